#pragma once
// Checks of a whole document after a run that may have changed it: its rows as one text,
// to show that nothing changed, and its soundness.

#include "core/ClassDB.h"
#include "core/RowStream.h"
#include "core/Schema.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <string>

// Every row of these tables in key order, as text, each table headed by its name.
inline QString RowsText(ClassDB& db, const QStringList& tables)
{
    QString all;
    for (const QString& table : tables) {
        RowStream rows(db, QStringLiteral("select * from \"%1\" order by rowid").arg(table));
        all += table + QLatin1Char('\n');
        while (rows.Next()) {
            for (int c = 0; c < rows.Columns(); ++c)
                all += rows.Text(c) + QLatin1Char(';');
            all += QLatin1Char('\n');
        }
    }
    return all;
}

// The whole document as text: every row of every table, and every table and index the
// engine lists with the statement that made it.
inline QString DocumentText(ClassDB& db)
{
    QString all = RowsText(db, db.TableNames());
    RowStream entries(db, "select type, name, tbl_name, sql from sqlite_master order by type, name");
    while (entries.Next())
        all += entries.Text(0) + QLatin1Char(' ') + entries.Text(1) + QLatin1Char(' ') + entries.Text(2)
               + QLatin1Char(' ') + entries.Text(3) + QLatin1Char('\n');
    return all;
}

// The engine's check passes and every reference names a stored row (in the tables made
// on demand only when they are there).
inline void ExpectSound(ClassDB& db, const std::string& what)
{
    RowStream check(db, "pragma integrity_check");
    ASSERT_TRUE(check.Next()) << what;
    EXPECT_EQ(check.Text(0), "ok") << what;
    for (const Schema::Table& t : Schema::Tables())
        for (const Schema::Column& c : t.columns)
            if (c.refers && (!t.onDemand || db.HasTable(t.name))) {
                RowStream row(db, QStringLiteral("select count(*) from %1 where %2<>0 and %2 not in (select myid from %3)")
                                      .arg(t.name, c.name, c.refers));
                ASSERT_TRUE(row.Next());
                EXPECT_EQ(row.Int(0), 0) << what << " " << t.name << "." << c.name;
            }
}
