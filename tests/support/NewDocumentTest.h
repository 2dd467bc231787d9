#pragma once
// A test on a new document ("x.qxd" in the test's folder), open for writing as `db`,
// with rows put in by hand.

#include "TestEnvironment.h"
#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"

#include <QVariant>

#include <initializer_list>
#include <utility>

class NewDocumentTest : public QuarnelTest {
protected:
    void SetUp() override
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(TempPath("x.qxd")));
        ASSERT_EQ(db.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
        dialogs.Clear();
    }
    // Inserts a row of `table` with these columns; its new id.
    int Insert(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        DatabaseRecord r;
        for (const auto& [k, v] : values)
            r.Column(k, v);
        return db.SetRecord(table, r, 0);
    }

    ClassDB db;
};
