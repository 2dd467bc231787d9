// A select read row by row must give every value exactly as the same select read
// into a record set gives it, report a failure once, and run again with new values.
#include "core/ClassDB.h"
#include "core/RowStream.h"
#include "TestEnvironment.h"

#include <cmath>

namespace {

class Streams : public QuarnelTest {
protected:
    Streams()
    {
        const QString path = TempPath("stream.qxd");
        {
            ClassDB maker;
            EXPECT_TRUE(maker.NewDB(path));
        }
        EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
        // A column without a declared type keeps every value in the class it is given.
        EXPECT_TRUE(db.Execute("create table Cells(k integer, v)"));
        dialogs.Clear();
    }

    ClassDB db;
};

// The same number of the same kind: also tells infinities, -0 and signs apart.
bool SameDouble(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

TEST_F(Streams, EveryValueConvertsAsARecordSetConvertsIt)
{
    // Each value as an SQL literal, with the storage class the engine gives it.
    const struct { const char* literal; const char* type; } values[] = {
        {"0", "integer"}, {"1", "integer"}, {"-1", "integer"}, {"2147483647", "integer"},
        {"2147483648", "integer"}, {"-2147483649", "integer"}, {"9223372036854775807", "integer"},
        {"-9223372036854775808", "integer"},
        {"2.5", "real"}, {"-2.5", "real"}, {"2.9999", "real"}, {"-0.5", "real"}, {"3.0", "real"},
        {"-0.0", "real"}, {"0.1", "real"}, {"1e300", "real"}, {"-1e-300", "real"}, {"2147483648.0", "real"},
        {"-3e9", "real"}, {"9e999", "real"}, {"-9e999", "real"},
        {"'12'", "text"}, {"' 12 '", "text"}, {"'12.5'", "text"}, {"'-3e2'", "text"}, {"'1,5'", "text"},
        {"'.5'", "text"}, {"'0x10'", "text"}, {"'99999999999'", "text"}, {"'12abc'", "text"},
        {"'abc'", "text"}, {"''", "text"}, {"'  '", "text"}, {"'Grüße ½'", "text"},
        {"'a'||char(0)||'b'", "text"}, {"cast(x'ff41' as text)", "text"},
        {"x'3132'", "blob"}, {"x''", "blob"}, {"x'00ff'", "blob"}, {"x'372e35'", "blob"},
        {"NULL", "null"},
    };
    int k = 0;
    for (const auto& v : values)
        ASSERT_TRUE(db.Execute(QStringLiteral("insert into Cells(k, v) values(%1, %2)").arg(++k).arg(v.literal)))
            << v.literal;

    const QString sql = "select v, typeof(v), k from Cells order by k";
    auto rs = db.GetRecordSet(sql);
    ASSERT_TRUE(rs);
    RowStream row(db, sql);
    ASSERT_EQ(row.Columns(), 3);
    int n = 0;
    for (const auto& v : values) {
        SCOPED_TRACE(v.literal);
        ASSERT_TRUE(row.Next());
        ASSERT_FALSE(rs->AtEnd());
        ASSERT_EQ(row.Int(2), ++n);
        EXPECT_EQ(row.Text(1), v.type);  // the fixture holds the class the case names

        const QVariant held = rs->ColumnValue(1);
        const QVariant streamed = row.Value(0);
        EXPECT_EQ(streamed.typeId(), held.typeId());
        EXPECT_EQ(streamed.isNull(), held.isNull());
        if (held.typeId() == QMetaType::Double)
            EXPECT_TRUE(SameDouble(streamed.toDouble(), held.toDouble()));
        else
            EXPECT_EQ(streamed, held);

        EXPECT_EQ(row.Int(0), DatabaseRecord::IntOf(held));
        EXPECT_TRUE(SameDouble(row.Double(0), DatabaseRecord::DoubleOf(held)))
            << row.Double(0) << " vs " << DatabaseRecord::DoubleOf(held);
        EXPECT_EQ(row.Text(0), DatabaseRecord::TextOf(held));
        EXPECT_EQ(row.Text(0).isNull(), DatabaseRecord::TextOf(held).isNull());
        // A record read by name sees the same.
        EXPECT_EQ(row.Int(0), rs->Int("v"));
        EXPECT_EQ(row.Text(0), rs->Text("v"));
        rs->MoveNext();
    }
    EXPECT_FALSE(row.Next());
    EXPECT_FALSE(row.Failed());
    EXPECT_TRUE(rs->AtEnd());
    EXPECT_TRUE(dialogs.log.empty());

    // A text is read whole: one holding a NUL byte is not cut off at it, so that nothing
    // read and written back comes back shorter.
    RowStream nul(db, "select v from Cells where v='a'||char(0)||'b'");
    ASSERT_TRUE(nul.Next());
    EXPECT_EQ(nul.Text(0), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    EXPECT_EQ(nul.Value(0).toString(), nul.Text(0));
}

TEST_F(Streams, AFailedSelectIsReportedOnceAndYieldsNoRows)
{
    ASSERT_TRUE(db.Execute("insert into Cells(k, v) values(1, 'one'), (2, 'two')"));
    const struct { const char* what; QString sql; QVariantList params; QString message; } cases[] = {
        {"cannot be prepared", "select v from Nowhere", {}, "no such table: Nowhere"},
        {"fails while it runs", "select k, abs(v) from Cells", {}, "integer overflow"},
        {"more values than marks", "select v from Cells where k=?", {1, 2}, "column index out of range"},
    };
    ASSERT_TRUE(db.Execute("insert into Cells(k, v) values(3, -9223372036854775808)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.Clear();
        RowStream row(db, c.sql, c.params);
        int rows = 0;
        while (row.Next())
            ++rows;
        EXPECT_TRUE(row.Failed());
        if (c.sql.contains("abs"))
            EXPECT_EQ(rows, 2);  // the rows before the failure came
        else
            EXPECT_EQ(rows, 0);
        EXPECT_FALSE(row.Next());  // and nothing more after it
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].contains(c.message)) << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(db.LastError(), dialogs.Messages()[0]);
    }
    // The document goes on reading, also the text that failed at its run, and
    // a new stream clears the last error.
    dialogs.Clear();
    ASSERT_TRUE(db.Execute("delete from Cells where k=3"));
    RowStream again(db, "select k, abs(v) from Cells");
    int rows = 0;
    while (again.Next())
        ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(again.Failed());
    EXPECT_TRUE(db.LastError().isEmpty());
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Streams, ARerunStartsAgainWithItsNewValues)
{
    for (int k = 1; k <= 5; ++k)
        ASSERT_TRUE(db.Execute("insert into Cells(k, v) values(?, ?)", {k, QStringLiteral("v%1").arg(k)}));
    const auto rest = [](RowStream& row) {
        QStringList seen;
        while (row.Next())
            seen << row.Text(0);
        return seen.join(',');
    };
    RowStream row(db, "select v from Cells where k>? and k<? order by k", {1, 5});
    ASSERT_TRUE(row.Next());  // left in the middle
    EXPECT_EQ(row.Text(0), "v2");
    row.Rerun({3, 9});
    EXPECT_EQ(rest(row), "v4,v5");
    row.Rerun({0, 3});
    EXPECT_EQ(rest(row), "v1,v2");
    row.Rerun({"4", QVariant()});  // text compared as the column's number; no upper bound matches nothing
    EXPECT_EQ(rest(row), "");
    row.Rerun({2.5, 4.5});
    EXPECT_EQ(rest(row), "v3,v4");
    EXPECT_FALSE(row.Failed());
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Streams, StreamsOfOneTextOpenAtOnceEachReadTheirOwnRows)
{
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(db.Execute("insert into Cells(k, v) values(?, ?)", {k, k * 10}));
    const QString sql = "select k, v from Cells where k<=? order by k";
    QStringList seen;
    for (int pass = 0; pass < 2; ++pass) {  // the second pass takes the kept statements
        seen.clear();
        RowStream outer(db, sql, {3});
        while (outer.Next()) {
            QString line = QString::number(outer.Int(0)) + ':';
            RowStream inner(db, sql, {outer.Int(0)});
            while (inner.Next()) {
                RowStream innermost(db, sql, {1});
                ASSERT_TRUE(innermost.Next());
                EXPECT_EQ(innermost.Int(1), 10);
                EXPECT_FALSE(innermost.Next());
                line += QString::number(inner.Int(1)) + ' ';
            }
            // A record set of the same text meanwhile.
            auto rs = db.GetRecordSet(sql, {outer.Int(0)});
            ASSERT_TRUE(rs);
            EXPECT_EQ(rs->RecordCount(), outer.Int(0));
            seen << line.trimmed() + QStringLiteral(" (v=%1)").arg(outer.Int(1));
        }
        EXPECT_FALSE(outer.Failed());
    }
    EXPECT_EQ(seen, QStringList({"1:10 (v=10)", "2:10 20 (v=20)", "3:10 20 30 (v=30)"}));
    EXPECT_TRUE(dialogs.log.empty());
}

}
