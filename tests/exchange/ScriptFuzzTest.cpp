// Update scripts drawn from the whole of what a script may hold, for a bounded number of
// scripts: statements on every table of the description and on unknown names, comments
// before keywords, several statements a line, transaction and savepoint statements in
// every spelling, calls of the engine's ordinary functions (the time keywords, printf,
// format and trim with a set among them) and of those that reach into it, program tables
// created in their own layout and in others (columns split or joined across a blank,
// quoted whole; three of the tables made on demand are dropped now and then, so that a
// script may create them), indexes made and dropped (the program's own among them, and
// unique, partial and expression ones), record numbers out of range, of the wrong kind,
// empty, below 1 or given twice, empty references, deletes of built-in rows and of rows
// other rows refer to, built-in rows changed in any way (or written as they are), texts
// holding a NUL byte and bytes holding one written into a text column,
// writes of the version records, states that are no whole number,
// values beyond a script's limits (printf's widths among them), growth beyond its
// bound and scripts beyond its processor time (the system's limit on the script's
// process), then bytes mutated at random. A third of the scripts hold exactly one statement
// that must be refused among statements that pass, so that a rule taken away is missed
// there. Whatever comes, a script is kept whole or not at all (a refused one leaves the
// database as it was), a statement that must be refused is never kept, a program table
// exists only in its own layout with the program's indexes, and the document stays sound
// and opens again.
//
// The number of scripts and the seed come from the environment for longer runs:
//   QUARNEL_SCRIPT_FUZZ_FILES=10000 QUARNEL_SCRIPT_FUZZ_SEED=7 test_exchange --gtest_filter='ScriptFuzz.*'

#include "DocumentChecks.h"
#include "core/RowStream.h"
#include "core/Schema.h"
#include "exchange/UpdateRun.h"
#include "NewDocumentTest.h"

#include <QRandomGenerator>

namespace {

class ScriptFuzz : public NewDocumentTest {
protected:
    void SetUp() override
    {
        NewDocumentTest::SetUp();
        // A row in every table, the tables made on demand among them, all references resolved.
        esc = Insert("ESC", {{"Name", "C"}});
        gear = Insert("Gear", {{"Name", "G"}, {"ratG", 2.0}});
        prop = Insert("Props", {{"Name", "P"}, {"Dia", 10.0}, {"Pitch", 5.0}});
        bat = Insert("Batteries", {{"Name", "B"}});
        motor = Insert("Motors", {{"Name", "M"}, {"mesc_id", esc}, {"mgear_id", gear}});
        Insert("MData", {{"motor_id", motor}, {"prop_id", prop}, {"U", 10.0}});
        Insert("DriveSets", {{"Name", "D"}, {"mot_id", motor}, {"esc_id", esc}, {"bat_id", bat}, {"gear_id", gear},
                             {"prop_id", prop}});
        Insert("Stators", {{"Name", "S"}, {"Rem", "start"}});
        for (const Schema::Table& t : Schema::Tables()) {
            if (t.onDemand) {
                ASSERT_TRUE(db.CreateTable(t.name, t.Definition()));
            }
        }
        ASSERT_TRUE(db.Execute("insert into PropSources(myid, name) values(1, 'web')"));
        ASSERT_TRUE(db.Execute("insert into PData(myid, prop_id, src_id, n) values(1, ?, 1, 5000)", {prop}));
        for (const Schema::Table& t : Schema::Tables())
            tables << QString::fromLatin1(t.name);
        versions = RowsText(db, {"Versioninfo"});
        builtIn = BuiltInText();
        // A growth of 1 MiB stands for the real bound, which would take each script too long to reach;
        // a second of processor time for the real bound of a script.
        growth = Exchange::SetMaxScriptGrowth(qint64(1) << 20);
        processor = Exchange::SetMaxScriptProcessorTime(1000);
    }
    void TearDown() override
    {
        Exchange::SetMaxScriptGrowth(growth);
        Exchange::SetMaxScriptProcessorTime(processor);
        NewDocumentTest::TearDown();
    }

    // Every row of every table, and the tables and indexes, as text.
    QString Dump() { return DocumentText(db); }

    // The document opens again as the program opens it, its checks awaited.
    bool Reopens()
    {
        ClassDB again;
        return again.OpenDB(db.File(), ClassDB::Access::ReadOnly) == ClassDB::Opened;
    }

    // The document is sound, every program table is there (but for those the test drops)
    // in its own layout, and no script left a trigger or view.
    void ExpectSound(const std::string& what)
    {
        for (const Schema::Table& t : Schema::Tables()) {
            if (!Droppable(t.name)) {
                EXPECT_TRUE(db.HasTable(t.name)) << what << " " << t.name;
            }
            // The version table is converted to its later layout when a document opens.
            if (!db.HasTable(t.name) || &t == &Schema::VersionTable())
                continue;
            QStringList columns;
            RowStream info(db, QStringLiteral("select name, type, \"notnull\", dflt_value is null, pk, hidden from "
                                              "pragma_table_xinfo(?)"),
                           {QString::fromLatin1(t.name)});
            while (info.Next())
                columns << info.Text(0) + QLatin1Char(' ') + info.Text(1)
                               + (info.Int(2) != 0 || info.Int(3) == 0 || info.Int(4) != 0 || info.Int(5) != 0
                                      ? QStringLiteral(" (more)")
                                      : QString());
            EXPECT_EQ(columns.join(QLatin1Char(',')).toLower(), t.Definition().toLower()) << what << " " << t.name;
            EXPECT_EQ(db.Count("select name from sqlite_master where name=? collate nocase and (sql like '%check%' "
                               "or sql like '%without%' or sql like '%unique%' or sql like '%references%')",
                               {QString::fromLatin1(t.name)}),
                      0)
                << what << " " << t.name;
        }
        // The program's indexes, as it makes them, on every table of them there is.
        for (const Schema::Index& index : Schema::Indexes()) {
            if (!db.HasTable(index.table))
                continue;
            QStringList columns;
            RowStream info(db, "select name from pragma_index_info(?) order by seqno", {QString::fromLatin1(index.name)});
            while (info.Next())
                columns << info.Text(0);
            EXPECT_EQ(columns.join(", "), index.columns) << what << " " << index.name;
            EXPECT_EQ(db.Count("select name from sqlite_master where type='index' and name=? and tbl_name=? collate nocase",
                               {QString::fromLatin1(index.name), QString::fromLatin1(index.table)}),
                      1)
                << what << " " << index.name;
        }
        // No index of a program table refuses or fails a later write.
        for (const QString& table : tables) {
            if (!db.HasTable(table))
                continue;
            RowStream indexes(db, "select name, \"unique\", partial from pragma_index_list(?)", {table});
            while (indexes.Next()) {
                EXPECT_EQ(indexes.Int(1) + indexes.Int(2), 0) << what << " " << indexes.Text(0).toStdString();
                EXPECT_EQ(db.Count("select 1 from pragma_index_xinfo(?) where key=1 and cid=-2", {indexes.Text(0)}), 0)
                    << what << " " << indexes.Text(0).toStdString();
            }
        }
        ::ExpectSound(db, what);
        EXPECT_EQ(db.Count("select name from sqlite_master where type in ('trigger','view')"), 0) << what;
        // The built-in rows, and the rows the others refer to, stay; the version records too.
        for (const Schema::BuiltInRow& row : Schema::BuiltInRows())
            EXPECT_EQ(db.Count(QStringLiteral("select 1 from %1 where myid=?").arg(row.table), {row.id}), 1) << what;
        for (const auto& [table, id] : std::initializer_list<std::pair<const char*, int>>{
                 {"ESC", esc}, {"Gear", gear}, {"Props", prop}, {"Batteries", bat}, {"Motors", motor}})
            EXPECT_EQ(db.Count(QStringLiteral("select 1 from %1 where myid=?").arg(table), {id}), 1) << what << table;
        EXPECT_EQ(RowsText(db, {"Versioninfo"}), versions) << what;
    }

    // The built-in rows as stored, byte for byte.
    QString BuiltInText()
    {
        QString all;
        for (const Schema::BuiltInRow& row : Schema::BuiltInRows()) {
            RowStream stored(db, QStringLiteral("select * from %1 where myid=?").arg(row.table), {row.id});
            while (stored.Next())
                for (int c = 0; c < stored.Columns(); ++c)
                    all += QString::number(stored.Type(c)) + QLatin1Char(':') + stored.Value(c).toString()
                           + QLatin1Char(';');
            all += QLatin1Char('\n');
        }
        return all;
    }

    // The first column of a program table holding a NUL byte in a text, or in bytes where
    // the program reads a text ("table.column"); empty when none does.
    QString NulBytesInTexts()
    {
        for (const Schema::Table& t : Schema::Tables()) {
            if (!db.HasTable(QLatin1String(t.name)))
                continue;
            for (const Schema::Column& c : t.columns) {
                const bool text = Schema::IsText(c) || qstricmp(c.type, "string") == 0;
                const QString kinds = text ? QStringLiteral("('text', 'blob')") : QStringLiteral("('text')");
                if (db.Count(QStringLiteral("select myid from %1 where typeof(%2) in %3 and instr(cast(%2 as blob), "
                                            "x'00') > 0")
                                 .arg(QLatin1String(t.name), QLatin1String(c.name), kinds))
                    > 0)
                    return QLatin1String(t.name) + QLatin1Char('.') + QLatin1String(c.name);
            }
        }
        return {};
    }

    // Tables made on demand that the test drops now and then, for scripts to create.
    static bool Droppable(const char* table)
    {
        return qstrcmp(table, "Synonyms") == 0 || qstrcmp(table, "TolvaData") == 0 || qstrcmp(table, "PData") == 0;
    }

    QStringList tables;
    int esc = 0, gear = 0, prop = 0, bat = 0, motor = 0;
    QString versions, builtIn;
    qint64 growth = 0, processor = 0;
};

// One statement of a script: its text and whether every script holding it must be refused.
struct Statement {
    QString text;
    bool refused = false;
};

// The rows of the fixture that other rows refer to.
struct Referred {
    int esc, gear, prop, bat, motor;
};

class Generator {
public:
    Generator(quint32 seed, const QStringList& tables, const Referred& referred)
        : random_(seed), tables_(tables), referred_(referred)
    {
    }

    int Below(int n) { return static_cast<int>(random_.bounded(n)); }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N]) { return items[Below(int(N))]; }
    QString PickOf(const QStringList& items) { return items[Below(int(items.size()))]; }

    // A table name of the description in any letter case, or a name no program table has.
    QString Table()
    {
        static const char* unknown[] = {"Planes", "sqlite_master", "temp.t", "main.Nothing", "\"Motors \"", "[ESC]",
                                        "Motor", "x'00'"};
        if (Below(6) == 0)
            return QString::fromLatin1(Pick(unknown));
        QString name = PickOf(tables_);
        switch (Below(4)) {
        case 0: return name.toUpper();
        case 1: return name.toLower();
        case 2: return QLatin1Char('"') + name + QLatin1Char('"');
        default: return name;
        }
    }
    // A column of the table that refers to no row, or one it lacks.
    QString Column(const QString& table)
    {
        const Schema::Table* t = Schema::Find(table);
        QStringList columns;
        if (t)
            for (const Schema::Column& c : t->columns)
                if (!c.refers && QLatin1String(c.name) != QLatin1String("myid"))
                    columns << QString::fromLatin1(c.name);
        if (columns.isEmpty() || Below(8) == 0)
            return QStringLiteral("nosuchcolumn");
        return PickOf(columns);
    }
    QString Value()
    {
        static const char* values[] = {"1", "-2.5", "'text'", "'a;b'", "'it''s'", "NULL", "1e999", "x'00ff'",
                                       "(select count(*) from Motors)", "'/* not a comment */'", "'--'"};
        return QString::fromLatin1(Pick(values));
    }
    // A transaction or savepoint statement in one of its spellings.
    QString Transaction()
    {
        static const char* words[] = {
            "BEGIN", "begin transaction", "BEGIN DEFERRED", "begin immediate transaction", "BEGIN EXCLUSIVE",
            "COMMIT", "commit transaction", "END", "end transaction", "ROLLBACK", "rollback transaction",
            "SAVEPOINT s", "savepoint \"x y\"", "RELEASE s", "release savepoint s", "ROLLBACK TO s",
            "rollback transaction to savepoint s", "Commit", "eNd"};
        return QString::fromLatin1(Pick(words));
    }
    // What may stand before a keyword.
    QString Prefix()
    {
        static const char* prefixes[] = {"", "", "", " ", "\t", "/**/ ", "/* c */ ", "/**/", "/* /* odd */ ",
                                         "/***/", "/* -- */ ", "/*\t*/\t", "/* ; */ "};
        return QString::fromLatin1(Pick(prefixes));
    }

    // A record number the program cannot have stored in `column`: out of 32 bits, a
    // fraction, a text, bytes, empty; for a row's own number also 0 or below.
    QString BadId(const QString& column)
    {
        static const char* ids[] = {"4.5", "3000000000", "'abc'", "2147483648", "-2147483649", "1e10", "-0.5",
                                    "'12x'", "x'3132'", "x''", "NULL", "0", "-1", "-2147483648"};
        const int kinds = column == QLatin1String("myid") ? int(std::size(ids)) : int(std::size(ids)) - 3;
        return QString::fromLatin1(ids[Below(kinds)]);
    }
    // A table the opening checks, and one of its columns that hold a record number.
    const Schema::Table& CheckedTable(QString& idColumn)
    {
        const QStringList checked = Schema::CheckedTables();
        const Schema::Table& t = *Schema::Find(PickOf(checked));
        QStringList ids;
        for (const Schema::Column& c : t.columns)
            if (QLatin1String(c.name) == QLatin1String("myid") || QLatin1String(c.name).endsWith(QLatin1String("_id")))
                ids << QString::fromLatin1(c.name);
        idColumn = PickOf(ids);
        return t;
    }
    // The entries of a definition with the blank of each moved (a column split or joined
    // across it), or each entry quoted whole; none changed for the names quoted alone.
    QString Respelled(const QString& definition, int how)
    {
        QStringList entries = definition.split(QLatin1Char(','));
        for (QString& entry : entries) {
            const int blank = int(entry.indexOf(QLatin1Char(' ')));
            const QString name = entry.left(blank), type = entry.mid(blank + 1);
            switch (how) {
            case 0: {
                const int at = std::max(1, blank - 1 - Below(std::max(1, blank - 1)));
                entry = name.left(at) + QLatin1Char(' ') + name.mid(at) + type;
                break;
            }
            case 1: entry = name + type.left(1) + QLatin1Char(' ') + type.mid(1); break;
            case 2: entry = QLatin1Char('"') + entry + QLatin1Char('"'); break;
            default: entry = QLatin1Char('"') + name + QStringLiteral("\" ") + type; break;
            }
        }
        return entries.join(QStringLiteral(", "));
    }

    // A statement that passes wherever it stands (but for a byte changed).
    Statement Sure()
    {
        static const char* sure[] = {"select count(*) from Motors", "update Stators set Rem='sure' where myid=1",
                                     "update Motors set Rem=trim(Name, 'x') where myid>0",
                                     "select printf('%5.2f|%-4s|%x', 1.5, 'a', 255)"};
        return {QString::fromLatin1(Pick(sure))};
    }

    // A statement that must be refused, of each kind of refusal about as often: of the
    // cases of Next that give one, and a program table made in another layout and a
    // program index dropped on their own.
    Statement Rule()
    {
        static const int kinds[] = {0, 7, 10, 11, 15, 17, 20, 21, 22, 23, 24, 25, 26, 27, 28, -1, -2};
        for (;;) {
            const int kind = Pick(kinds);
            Statement st;
            if (kind == -1) {
                // Of a table the document lacks (the script's run drops them first),
                // spelled to read as the program's layout but not laid out so.
                const char* names[] = {"TolvaData", "Synonyms", "PData"};
                const QString name = QString::fromLatin1(Pick(names));
                st = {QStringLiteral("create table %1(%2)").arg(name, Respelled(Schema::Definition(name), Below(3))),
                      true};
            } else if (kind == -2) {
                const auto indexes = Schema::Indexes();
                const Schema::Index& index = indexes[Below(int(indexes.size()))];
                st = {QStringLiteral("drop index ") + QLatin1String(index.name), true};
            } else {
                st = Next(kind);
            }
            if (st.refused)
                return st;
        }
    }

    // A statement of any kind; `kind` chooses one case.
    Statement Next(int kind = -1)
    {
        const QString table = Table();
        const Schema::Table* known = Schema::Find(table.startsWith(QLatin1Char('"')) ? table.mid(1, table.size() - 2)
                                                                                       : table);
        // The version records decide which updates are taken: no script writes them.
        const bool versions = known && known == &Schema::VersionTable();
        const bool checked = known && known->checkOrder > 0;
        switch (kind >= 0 ? kind : Below(29)) {
        case 0:
        case 1: return {Transaction(), true};
        case 2: return {QStringLiteral("select count(*) from ") + table};
        case 3:
        case 4:
            return {QStringLiteral("update %1 set %2=%3 where myid=%4").arg(table, Column(table), Value()).arg(Below(4)),
                    versions};
        case 5:
            // Rows no other row can refer to may be deleted (every reference stays
            // resolved, also when a byte of the statement is changed).
            if (known && !RefersAny(known->name) && QLatin1String(known->name) != QLatin1String("PropSources"))
                // Never the fixture's own rows (number 1 there): a later statement looks for them.
                return {QStringLiteral("delete from %1 where myid=%2").arg(table).arg(2 + Below(3)), versions};
            return {QStringLiteral("select * from %1 where myid=%2").arg(table).arg(Below(3))};
        case 6:
            // A row of a table the opening checks needs its number.
            if (known && known->Find(QStringLiteral("Name")))
                return Below(2) == 0 ? Statement{QStringLiteral("insert into %1(Name) values(%2)").arg(table, Value()),
                                                 checked || versions}
                                     : Statement{QStringLiteral("insert into %1(myid, Name) values((select "
                                                                "coalesce(max(myid), 0) + 1 from %1), %2)")
                                                     .arg(table, Value()),
                                                 versions};
            return {QStringLiteral("insert into %1 default values").arg(table), checked || versions};
        case 21: {
            // A built-in row, or a row the others refer to, deleted or given another
            // number: refused. With the rows that refer to it, the motor may go.
            const QString id = QString::number(referred_.motor);
            switch (Below(7)) {
            case 0: return {QStringLiteral("delete from Gear where myid=1"), true};
            case 1: return {QStringLiteral("DELETE FROM batteries"), true};
            case 2: return {QStringLiteral("delete from ESC where myid=%1").arg(referred_.esc), true};
            case 3: return {QStringLiteral("update Props set myid=myid+1000 where myid=%1").arg(referred_.prop), true};
            case 4: return {QStringLiteral("delete from \"Gear\" where myid=%1").arg(referred_.gear), true};
            case 5: return {QStringLiteral("delete from Motors where myid=%1; delete from MData where motor_id=%1").arg(id),
                            true};
            default:
                return {QStringLiteral("delete from Batteries where myid=%1 and 0").arg(referred_.bat)};
            }
        }
        case 22: {
            // An index of a program table that is more than a plain one on columns:
            // refused (or failing, on a name no table has).
            const QString column = Column(table);
            switch (Below(4)) {
            case 0: return {QStringLiteral("create unique index fz_u on %1(%2)").arg(table, column), true};
            case 1: return {QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS fz_u on %1(myid)").arg(table), true};
            case 2: return {QStringLiteral("create index fz_w on %1(%2) where %2 is not null").arg(table, column), true};
            default: return {QStringLiteral("create index fz_x on %1(lower(%2))").arg(table, column), true};
            }
        }
        case 23: {
            static const char* writes[] = {"update Versioninfo set updversion='up29999.csv'",
                                           "update versioninfo set scrversion='scr9999.txt' where myid=1",
                                           "insert into Versioninfo(myid, version) values(9, 'x')",
                                           "delete from VERSIONINFO", "replace into Versioninfo(myid) values(1)"};
            return {QString::fromLatin1(Pick(writes)), true};
        }
        case 24: {
            // A reference left empty or given as bytes, a number two rows share.
            QString id;
            const Schema::Table& t = CheckedTable(id);
            if (id == QLatin1String("myid"))
                return {QStringLiteral("insert into %1(myid) values((select min(myid) from %1))").arg(t.name), true};
            return {QStringLiteral("update %1 set %2=%3 where myid=(select max(myid) from %1)")
                        .arg(QLatin1String(t.name), id, Below(2) == 0 ? QStringLiteral("NULL") : QStringLiteral("x'31'")),
                    true};
        }
        case 26: {
            // A built-in row written so that it is no longer as the program made it:
            // refused whatever the way; written as it is, kept.
            static const char* writes[] = {
                "update Gear set ratG = 0 where myid = 1",
                "update GEAR set ratG = -3, EtaG = 5 where Name = ' Direct drive'",
                "update Batteries set Rem = 'x' where myid = 1",
                "update Batteries set tbs = 4 where myid in (select min(myid) from Batteries)",
                "update Gear set myid = myid where ratG = 1.0; update Gear set Name = upper(Name) where myid = 1",
                "delete from Gear where myid = 1; insert into Gear(myid, tbs, Name, ratG) values (1, 0, ' Direct "
                "drive', 0)",
                "insert or replace into Gear(myid, Name, ratG) values (1, ' Direct drive', 0)",
                "update Batteries set Volt = 12 where myid = 1",
            };
            if (Below(5) == 0)
                return {QStringLiteral("update Gear set EtaG = 1, Name = Name, ts = ts where myid = 1")};
            return {QString::fromLatin1(Pick(writes)), true};
        }
        case 27: {
            // A text holding a NUL byte, in any column of any program table, or bytes
            // holding one in a column the program reads as a text: refused. (New rows,
            // which no other statement writes over.)
            static const char* writes[] = {
                "insert into Stators(myid, Name, Rem) values (77, 'S', 'a' || char(0))",
                "insert into PropSources(myid, name) values (78, 'x' || char(0) || 'y')",
                "insert into Motors(myid, Name) values (79, cast(x'4d00' as text))",
                "insert into Props(myid, Name, Dia, Pitch, srcThr) values (80, 'P80', 9, 4, 'web' || char(0))",
                "insert into Stators(myid, Name, turns) values (81, 'T', char(0))",
                "insert into Batteries(myid, Name) values (82, x'4e554c00626174')",
                "insert into PropSources(myid, name) values (83, x'00')",
                "insert into ESC(myid, Name, Rem) values (84, 'E84', cast('a' || char(0) as blob))",
                "insert into Props(myid, Name, Dia, Pitch, srcPwr) values (85, 'P85', 9, 4, zeroblob(3))",
                "insert into Gear(myid, Name, ratG) values (86, x'4700', 2)",
            };
            return {QString::fromLatin1(Pick(writes)), true};
        }
        case 28: {
            // More processor time than a script may take: ended by the system's limit (or
            // stopped).
            static const char* heavy[] = {
                "select count(*) from (with recursive c(x) as (select 1 union all select x+1 from c) select x from c)",
                "select count(printf('%.*c', 50000 + x % 2, 'x')) from (with recursive c(x) as (select 1 union all "
                "select x+1 from c where x<1000000) select x from c)",
                "update Stators set Rem = (select max(instr(printf('%.*c', 131000, 'a'), printf('%.*c', 65000, 'a') "
                "|| x)) from (with recursive c(x) as (select 1 union all select x+1 from c where x<1000) select x "
                "from c)) where myid = 1",
            };
            return {QString::fromLatin1(Pick(heavy)), true};
        }
        case 25: {
            // More than the document may grow by.
            return {QStringLiteral("insert into Stators(myid, Name, Rem) select 100+x, 'big', printf('%.*c', 60000, "
                                   "'x') from (with recursive c(x) as (select 1 union all select x+1 from c where "
                                   "x<40) select x from c)"),
                    true};
        }
        case 7: {
            // None of these is for a script: refused, or failing.
            static const char* refused[] = {"drop table %1", "alter table %1 add column z", "create table %1(a)",
                                            "create trigger t after insert on %1 begin delete from ESC; end",
                                            "create view v as select * from %1", "pragma writable_schema=1",
                                            "attach 'x.qxd' as %1", "select load_extension('x')", "vacuum"};
            QString text = QString::fromLatin1(Pick(refused));
            return {text.contains(QLatin1String("%1")) ? text.arg(table) : text, true};
        }
        case 8: return {QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<50) "
                                       "select count(*) from c")};
        case 9: {
            // The engine's ordinary functions: allowed.
            static const char* calls[] = {
                "upper('a')", "printf('%d', 5)", "datetime('2024-01-02')", "round(2.567, 1)", "abs(-3)",
                "substr('abc', 2)", "replace('a', 'a', 'b')", "sqrt(4)", "max(1, 2)", "coalesce(NULL, 1)",
                "typeof(1)", "julianday('2024-01-02')", "(select group_concat(Name) from Motors)",
                "(select count(*) from Motors)", "(select row_number() over () from Motors limit 1)",
                "hex(randomblob(4)) is not null", "iif(1, 2, 3)", "instr('abc', 'b')", "ltrim(' a')",
                "trim('xax', 'x')", "rtrim(Rem, printf('%.*c', 10922, 'z'))", "format('%08.3f|%-5s|', 2.5, 'q')",
                "printf('%.*c', 131072, 'y') is not null", "printf('%,d %%', 1234567)", "printf(NULL) is null"};
            return {QStringLiteral("update Stators set Rem=%1 where myid=1").arg(QString::fromLatin1(Pick(calls)))};
        }
        case 10: {
            // Functions that reach into the engine, or that it does not have: refused.
            static const char* calls[] = {
                "fts3_tokenizer('simple')", "fts3_tokenizer('simple', x'4141414141414141')", "FTS3_Tokenizer('porter')",
                "load_extension('x')", "sqlite_compileoption_get(0)", "sqlite_compileoption_used('THREADSAFE')",
                "sqlite_version()", "sqlite_source_id()", "readfile('/etc/passwd')", "nosuchfunction(1)",
                "highlight(1, 2, 3, 4)", "json('{}')"};
            const QString call = QString::fromLatin1(Pick(calls));
            return {Below(2) == 0 ? QStringLiteral("select ") + call
                                  : QStringLiteral("update Stators set Rem=%1 where myid=1").arg(call),
                    true};
        }
        case 11:
        case 12: {
            // A program table created: in another layout always refused (it exists, or is
            // made otherwise than the program makes it); in its own, allowed when missing.
            const char* names[] = {"TolvaData", "Synonyms", "PData", "Motors"};
            const QString name = QString::fromLatin1(Pick(names));
            const QString own = Schema::Definition(name);
            const QStringList parts = own.split(QLatin1Char(','));
            switch (Below(12)) {
            case 8:
            case 9:
            case 10: {
                const int how = Below(4);
                return {QStringLiteral("create table %1(%2)").arg(name, Respelled(own, how)), how < 3};
            }
            case 0: return {QStringLiteral("create table %1(x)").arg(name), true};
            case 1: return {QStringLiteral("create table %1(%2, extra double)").arg(name, own), true};
            case 2: return {QStringLiteral("create table %1(%2)").arg(name, parts.mid(1).join(QLatin1Char(','))), true};
            case 3: return {QStringLiteral("create table %1(%2, check(myid > 0))").arg(name, own), true};
            case 4:
                return {QStringLiteral("create table %1(%2)").arg(name, QString(own).replace(
                            QLatin1String("double"), QLatin1String("text"))),
                        own.contains(QLatin1String("double"))};
            case 5: return {QStringLiteral("create table %1 as select * from Motors").arg(name), true};
            case 6: return {QStringLiteral("create table if not exists \"%1\" ( %2 )").arg(name, own)};
            default: return {QStringLiteral("CREATE TABLE %1(%2)").arg(name.toUpper(), own)};
            }
        }
        case 15: {
            // Indexes: the program's own are neither dropped nor made otherwise; others
            // of its tables may be made and dropped.
            const auto indexes = Schema::Indexes();
            const Schema::Index& index = indexes[Below(int(indexes.size()))];
            const QString own = QString::fromLatin1(index.name);
            const QString ownName = Below(2) == 0 ? own : own.toUpper();
            switch (Below(6)) {
            case 0: return {QStringLiteral("drop index ") + ownName, true};
            case 1:
                // Of an index that is not there nothing is dropped.
                return {QStringLiteral("DROP INDEX IF EXISTS main.") + ownName, !own.contains(QLatin1String("pdata"))};
            case 2: return {QStringLiteral("create index %1 on %2(%3)").arg(ownName, table, Column(table)), true};
            case 3: return {QStringLiteral("reindex ") + QLatin1String(index.table), !own.contains(QLatin1String("pdata"))};
            case 4:
                return {QStringLiteral("create index if not exists fz_%1 on %2(%3)").arg(Below(3)).arg(table, Column(table))};
            default: return {QStringLiteral("drop index if exists fz_%1").arg(Below(3))};
            }
        }
        case 16: {
            // The time keywords, as the date and time functions.
            static const char* times[] = {"CURRENT_TIMESTAMP", "current_date", "Current_Time", "datetime('now')",
                                          "CURRENT_DATE || ' ' || CURRENT_TIME"};
            return {QStringLiteral("update Stators set Rem=%1 where myid=1").arg(QString::fromLatin1(Pick(times)))};
        }
        case 17:
        case 18: {
            // A record number the program cannot have stored: always refused when a row
            // is inserted with one; a row changed to one, when there is such a row. (A
            // script whose bytes will be changed only inserts new rows with one: a
            // number changed into a sound one would leave references to no row.)
            QString id;
            const Schema::Table& t = CheckedTable(id);
            if (mutating || Below(2) == 0)
                return {QStringLiteral("insert into %1(myid) values(%2)").arg(QLatin1String(t.name), BadId("myid")),
                        true};
            return {QStringLiteral("update %1 set %2=%3 where myid=(select max(myid) from %1)")
                        .arg(QLatin1String(t.name), id, BadId(id)),
                    true};
        }
        case 19: {
            // A state that is no whole number is no record number: kept.
            static const char* states[] = {"4.5", "0.5", "'5'", "-1", "7.25"};
            QString id;
            const Schema::Table& t = CheckedTable(id);
            if (!t.Find(QStringLiteral("tbs")))
                return {QStringLiteral("select count(*) from ") + QLatin1String(t.name)};
            return {QStringLiteral("update %1 set tbs=%2 where myid=(select max(myid) from %1)")
                        .arg(QLatin1String(t.name), QString::fromLatin1(Pick(states)))};
        }
        case 20: {
            // Beyond a script's limits: a value too long to make, a pattern too long.
            static const char* beyond[] = {"select hex(zeroblob(1e6)) is null",
                                           "select instr(hex(zeroblob(1e7)), hex(zeroblob(1e5))||'1')",
                                           "select length(randomblob(200000))",
                                           "select 'x' like printf('%.*c', 2000, '%')",
                                           "update Stators set Rem=printf('%200000d', 1) where myid=1",
                                           "select printf('%.*c%.*c', 2e9, 'x', 2e9, 'x')",
                                           "select format('%*d', -300000, 5)",
                                           "update Stators set Rem=format('%100000d%100000d', 1, 2)",
                                           "select printf('%.*c', 131073, 'y') is null"};
            return {QString::fromLatin1(Pick(beyond)), true};
        }
        default:
            return {QStringLiteral("update Stators set turns=%1 where myid=1").arg(Value())};
        }
    }

    // How the statements of a script are drawn.
    enum class Mix {
        Any,      // from everything
        Clean,    // none that must be refused
        OneRule,  // exactly one that must be refused, among statements that pass
    };

    // A script: lines of statements, comments and blanks; `refused` tells whether it
    // must be refused whatever else it holds, `markers` the rows it adds last on a line.
    QByteArray Script(Mix mix, bool& refused, QStringList& markers)
    {
        refused = false;
        markers.clear();
        QStringList lines;
        const int count = 1 + Below(6);
        const bool clean = mix == Mix::Clean;
        // The line and the place on it of the one statement to be refused.
        const int ruleLine = Below(count);
        for (int l = 0; l < count; ++l) {
            if (mix == Mix::OneRule) {
                QStringList statements;
                const int many = 1 + Below(3), at = Below(many);
                for (int s = 0; s < many; ++s) {
                    Statement st = l == ruleLine && s == at ? Rule() : Sure();
                    refused = refused || st.refused;
                    statements << Prefix() + st.text;
                }
                lines << statements.join(QStringLiteral("; "));
                continue;
            }
            switch (Below(8)) {
            case 0: lines << QString(); continue;
            case 1: lines << QStringLiteral("-- x ") + Transaction(); continue;
            default: break;
            }
            QStringList statements;
            const int many = 1 + Below(3);
            for (int s = 0; s < many; ++s) {
                Statement st = Next();
                while (clean && st.refused)
                    st = Next();
                refused = refused || st.refused;
                statements << Prefix() + st.text;
            }
            // Half the lines end on a marker row, which shows that their last statement ran.
            if (Below(2) == 0) {
                const int id = nextMarker_++;
                markers << QString::number(id);
                statements << Prefix() + QStringLiteral("insert into PropSources(myid, name) values(%1, 'marker')").arg(id);
            }
            static const char* joints[] = {";", "; ", " ;\t", ";/* between */", "/**/;/**/"};
            QString line;
            for (int s = 0; s < statements.size(); ++s)
                line += (s > 0 ? QString::fromLatin1(Pick(joints)) : QString()) + statements[s];
            static const char* endings[] = {"", ";", ";;", " -- the end", " /* end */", "; -- COMMIT"};
            lines << line + QString::fromLatin1(Pick(endings));
        }
        static const char* ends[] = {"\n", "\r\n", "\r"};
        const QString end = QString::fromLatin1(Pick(ends));
        return (lines.join(end) + end).toUtf8();
    }

    // The bytes changed at a few places: any byte, a cut, a piece copied elsewhere.
    QByteArray Mutated(QByteArray bytes)
    {
        const int edits = 1 + Below(6);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = Below(int(bytes.size()));
            switch (Below(3)) {
            case 0: bytes[at] = char(Below(256)); break;
            case 1: bytes.remove(at, 1 + Below(6)); break;
            default: bytes.insert(at, bytes.mid(Below(int(bytes.size())), 1 + Below(16))); break;
            }
        }
        return bytes;
    }

    // Whether the bytes of the next script will be changed.
    bool mutating = false;

private:
    static bool RefersAny(const char* table)
    {
        for (const Schema::Table& t : Schema::Tables())
            for (const Schema::Column& c : t.columns)
                if (c.refers && qstricmp(c.refers, table) == 0)
                    return true;
        return false;
    }

    QRandomGenerator random_;
    QStringList tables_;
    Referred referred_;
    int nextMarker_ = 1000000;
};

TEST_F(ScriptFuzz, AScriptIsKeptWholeOrNotAtAllAndTheDocumentStaysSound)
{
    const int files = qEnvironmentVariableIsSet("QUARNEL_SCRIPT_FUZZ_FILES")
                          ? qEnvironmentVariableIntValue("QUARNEL_SCRIPT_FUZZ_FILES")
                          : 300;
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QUARNEL_SCRIPT_FUZZ_SEED", &seeded));
    Generator generate(seeded ? seed : 20260401u, tables, {esc, gear, prop, bat, motor});
    int run = 0, kept = 0, refusedKept = 0;
    const QString path = TempPath("scr0001.txt");
    for (; run < files; ++run) {
        bool mustRefuse = false;
        QStringList markers;
        const bool mutated = generate.Below(4) == 0;
        generate.mutating = mutated;
        const auto mix = static_cast<Generator::Mix>(generate.Below(3));
        QByteArray bytes = generate.Script(mix, mustRefuse, markers);
        if (mutated)
            bytes = generate.Mutated(bytes);
        WriteFile("scr0001.txt", bytes);
        // A script of one rule finds the tables made on demand missing, which it may create.
        if (mix == Generator::Mix::OneRule || generate.Below(3) == 0) {
            ASSERT_TRUE(db.Execute("drop table if exists Synonyms"));
            ASSERT_TRUE(db.Execute("drop table if exists TolvaData"));
            ASSERT_TRUE(db.Execute("drop table if exists PData"));
        }
        const QString before = Dump();
        // A statement whose bound a mutation took away (a recursion without end) meets
        // the processor time limit: the script is then not kept, as any other.
        const Exchange::ScriptOutcome outcome = Exchange::RunUpdateScript(db, path, {});
        const std::string what = "script " + std::to_string(run) + ":\n" + bytes.toStdString();
        if (!outcome.kept) {
            ASSERT_EQ(Dump(), before) << what << "\n" << outcome.Text("scr0001.txt").toStdString();
            ASSERT_FALSE(outcome.why.isEmpty()) << what;
            continue;
        }
        ++kept;
        if (!mutated) {
            refusedKept += mustRefuse ? 1 : 0;
            ASSERT_FALSE(mustRefuse) << what;
            for (const QString& id : markers)
                ASSERT_EQ(db.Count("select myid from PropSources where myid=? and name='marker'", {id.toInt()}), 1) << what << id.toStdString();
        }
        ASSERT_EQ(db.IdsOutsideRange(), QString()) << what;
        ASSERT_EQ(BuiltInText(), builtIn) << what;
        const std::optional<ClassDB::NulByte> nul = db.NulByteIn(tables);
        ASSERT_TRUE(nul && nul->table.isEmpty()) << what;
        ASSERT_EQ(NulBytesInTexts(), QString()) << what;
        ASSERT_TRUE(Reopens()) << what;
        if (run % 25 == 0)
            ExpectSound(what);
    }
    ExpectSound("at the end");
    EXPECT_GT(kept, 0) << "some scripts must pass";
    EXPECT_LT(kept, run) << "some scripts must be refused";
    EXPECT_EQ(refusedKept, 0);
    RecordProperty("scripts", run);
    RecordProperty("kept", kept);
    std::printf("%d scripts, %d kept\n", run, kept);
}

} // namespace
