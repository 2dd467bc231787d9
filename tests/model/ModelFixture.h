#pragma once
// A fresh component database for each test, opened as the program opens documents,
// with helpers that insert rows by plain SQL.

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "TestEnvironment.h"

#include <QVariantList>

class ModelTest : public QuarnelTest {
protected:
    ModelTest()
    {
        const QString path = TempPath(QStringLiteral("model.qxd"));
        {
            ClassDB maker;
            EXPECT_TRUE(maker.NewDB(path));
        }
        EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
        dialogs.Clear();
    }

    // Inserts a row given as column names and values; returns its myid.
    int Insert(const QString& table, const QStringList& columns, const QVariantList& values)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        EXPECT_TRUE(db.Execute(QStringLiteral("insert into ") + table + QLatin1Char('(') + columns.join(',')
                                   + QStringLiteral(") values(") + marks.join(',') + QLatin1Char(')'),
                               values));
        return values.value(columns.indexOf(QStringLiteral("myid"))).toInt();
    }

    QVariant Cell(const QString& sql, const QVariantList& params = {})
    {
        auto rs = db.GetRecordSet(sql, params);
        return rs && !rs->AtEnd() ? rs->ColumnValue(1) : QVariant();
    }

    ClassDB db;
};
