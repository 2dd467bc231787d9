// Update scripts drawn from the whole of what a script may hold, for a bounded run:
// statements on every table of the description and on unknown names, comments before
// keywords, several statements a line, transaction and savepoint statements in every
// spelling, calls of the engine's ordinary functions (the time keywords among them) and
// of those that reach into it, program tables created in their own layout and in others
// (columns split or joined across a blank, quoted whole; three of the tables made on
// demand are dropped now and then, so that a script may create them), indexes made and
// dropped (the program's own among them), record numbers out of range or of the wrong
// kind, states that are no whole number, values beyond a script's limits, then bytes
// mutated at random. Whatever comes, a script is kept whole or not at all (a refused
// one leaves the database as it was), a statement of a transaction or a call of an
// internal function is never kept, a program table exists only in its own layout with
// the program's indexes, and the document stays sound and opens again.
//
// The number of scripts and the seed come from the environment for longer runs:
//   QUARNEL_SCRIPT_FUZZ_FILES=10000 QUARNEL_SCRIPT_FUZZ_SEED=7 test_exchange --gtest_filter='ScriptFuzz.*'
// Without them the run lasts about a second and a half.

#include "DocumentChecks.h"
#include "core/RowStream.h"
#include "core/Schema.h"
#include "exchange/UpdateRun.h"
#include "NewDocumentTest.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

class ScriptFuzz : public NewDocumentTest {
protected:
    void SetUp() override
    {
        NewDocumentTest::SetUp();
        // A row in every table, the tables made on demand among them, all references resolved.
        const int esc = Insert("ESC", {{"Name", "C"}});
        const int gear = Insert("Gear", {{"Name", "G"}, {"ratG", 2.0}});
        const int prop = Insert("Props", {{"Name", "P"}, {"Dia", 10.0}, {"Pitch", 5.0}});
        const int bat = Insert("Batteries", {{"Name", "B"}});
        const int motor = Insert("Motors", {{"Name", "M"}, {"mesc_id", esc}, {"mgear_id", gear}});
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
        ::ExpectSound(db, what);
        EXPECT_EQ(db.Count("select name from sqlite_master where type in ('trigger','view')"), 0) << what;
    }

    // Tables made on demand that the test drops now and then, for scripts to create.
    static bool Droppable(const char* table)
    {
        return qstrcmp(table, "Synonyms") == 0 || qstrcmp(table, "TolvaData") == 0 || qstrcmp(table, "PData") == 0;
    }

    QStringList tables;
};

// One statement of a script: its text and whether every script holding it must be refused.
struct Statement {
    QString text;
    bool refused = false;
};

class Generator {
public:
    Generator(quint32 seed, const QStringList& tables) : random_(seed), tables_(tables) {}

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

    // A record number the program cannot have stored: out of 32 bits, a fraction, a text.
    QString BadId()
    {
        static const char* ids[] = {"4.5", "3000000000", "'abc'", "2147483648", "-2147483649", "1e10", "-0.5", "'12x'"};
        return QString::fromLatin1(Pick(ids));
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

    Statement Next()
    {
        const QString table = Table();
        const Schema::Table* known = Schema::Find(table.startsWith(QLatin1Char('"')) ? table.mid(1, table.size() - 2)
                                                                                       : table);
        switch (Below(21)) {
        case 0:
        case 1: return {Transaction(), true};
        case 2: return {QStringLiteral("select count(*) from ") + table};
        case 3:
        case 4:
            return {QStringLiteral("update %1 set %2=%3 where myid=%4").arg(table, Column(table), Value()).arg(Below(4))};
        case 5:
            // Only rows no other row can refer to are deleted, so that every reference
            // stays resolved (also when a byte of the statement is changed).
            if (known && !RefersAny(known->name) && QLatin1String(known->name) != QLatin1String("PropSources"))
                return {QStringLiteral("delete from %1 where myid=%2").arg(table).arg(Below(3))};
            return {QStringLiteral("select * from %1 where myid=%2").arg(table).arg(Below(3))};
        case 6:
            if (known && known->Find(QStringLiteral("Name")))
                return {QStringLiteral("insert into %1(Name) values(%2)").arg(table, Value())};
            return {QStringLiteral("insert into %1 default values").arg(table)};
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
                "hex(randomblob(4)) is not null", "iif(1, 2, 3)", "instr('abc', 'b')", "ltrim(' a')"};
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
                return {QStringLiteral("insert into %1(myid) values(%2)").arg(QLatin1String(t.name), BadId()), true};
            return {QStringLiteral("update %1 set %2=%3 where myid=(select max(myid) from %1)")
                        .arg(QLatin1String(t.name), id, BadId())};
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
                                           "select 'x' like printf('%.*c', 2000, '%')"};
            return {QString::fromLatin1(Pick(beyond)), true};
        }
        default:
            return {QStringLiteral("update Stators set turns=%1 where myid=1").arg(Value())};
        }
    }

    // A script: lines of statements, comments and blanks; `refused` tells whether it
    // must be refused whatever else it holds, `markers` the rows it adds last on a line.
    QByteArray Script(bool& refused, QStringList& markers)
    {
        refused = false;
        markers.clear();
        QStringList lines;
        const int count = 1 + Below(6);
        // A third of the scripts hold no statement that must be refused.
        const bool clean = Below(3) == 0;
        for (int l = 0; l < count; ++l) {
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
    int nextMarker_ = 1000000;
};

TEST_F(ScriptFuzz, AScriptIsKeptWholeOrNotAtAllAndTheDocumentStaysSound)
{
    const int files = qEnvironmentVariableIntValue("QUARNEL_SCRIPT_FUZZ_FILES");
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QUARNEL_SCRIPT_FUZZ_SEED", &seeded));
    Generator generate(seeded ? seed : 20260401u, tables);
    QElapsedTimer clock;
    clock.start();
    int run = 0, kept = 0, refusedKept = 0;
    const QString path = TempPath("scr0001.txt");
    for (; files > 0 ? run < files : clock.elapsed() < 1500; ++run) {
        bool mustRefuse = false;
        QStringList markers;
        const bool mutated = generate.Below(4) == 0;
        generate.mutating = mutated;
        QByteArray bytes = generate.Script(mustRefuse, markers);
        if (mutated)
            bytes = generate.Mutated(bytes);
        WriteFile("scr0001.txt", bytes);
        if (generate.Below(3) == 0) {
            ASSERT_TRUE(db.Execute("drop table if exists Synonyms"));
            ASSERT_TRUE(db.Execute("drop table if exists TolvaData"));
            ASSERT_TRUE(db.Execute("drop table if exists PData"));
        }
        const QString before = Dump();
        // A statement whose bound a mutation took away (a recursion without end) is
        // stopped as a user would stop it: the script is then not kept, as any other.
        QElapsedTimer running;
        running.start();
        const Exchange::ScriptOutcome outcome =
            Exchange::RunUpdateScript(db, path, {}, [&running] { return running.elapsed() > 2000; });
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
                ASSERT_EQ(db.Count("select myid from PropSources where myid=?", {id.toInt()}), 1) << what << id.toStdString();
        }
        ASSERT_EQ(db.IdsOutsideRange(), QString()) << what;
        ASSERT_TRUE(Reopens()) << what;
        if (run % 200 == 0)
            ExpectSound(what);
    }
    ExpectSound("at the end");
    EXPECT_GT(run, 20);
    EXPECT_GT(kept, 0) << "some scripts must pass";
    EXPECT_LT(kept, run) << "some scripts must be refused";
    EXPECT_EQ(refusedKept, 0);
    RecordProperty("scripts", run);
    RecordProperty("kept", kept);
    std::printf("%d scripts, %d kept\n", run, kept);
}

} // namespace
