// The merge of update files into a document, run as the update runs it: files written
// by the test or by the record export, name conflicts answered by a script.

#include "DocumentChecks.h"
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/RowStream.h"
#include "core/Schema.h"
#include "exchange/ClassUpdate.h"
#include "exchange/RecordExport.h"
#include "exchange/TextLines.h"
#include "exchange/UpdateRun.h"
#include "RecordingProgress.h"
#include "NewDocumentTest.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <thread>
#include <deque>
#include <map>
#include <optional>

using Exchange::ConflictAnswer;
using Schema::TableId;

namespace {

// Answers the name-conflict questions from a script and notes what each one listed.
class ScriptedConflicts final : public Exchange::NameConflicts {
public:
    struct Asked {
        TableId table;
        std::vector<Exchange::ConflictRow> rows;
    };
    std::deque<std::pair<ConflictAnswer, QString>> answers;  // the name for Rename
    std::vector<Asked> asked;

    ConflictAnswer Ask(TableId table, const DatabaseRecord& existing, DatabaseRecord& incoming) override
    {
        asked.push_back({table, Exchange::ConflictRows(table, existing, incoming)});
        if (answers.empty())
            return ConflictAnswer::Discard;
        const auto [answer, name] = answers.front();
        answers.pop_front();
        if (answer == ConflictAnswer::Rename)
            incoming.Column(QStringLiteral("Name"), name);
        return answer;
    }
};

class UpdateMerge : public NewDocumentTest {
protected:
    // Merges the lines as one update file; true when it was merged.
    bool Merge(const QStringList& lines, Progress& progress = NoProgress::Shared())
    {
        const QString file = WriteFile("update.txt", (lines.join('\n') + '\n').toUtf8());
        protocol.clear();
        update.protocol = [this](const QString& l) { protocol << l; };
        return update.DoUpdate(file, progress);
    }
    QVariant Value(const QString& sql, const QVariantList& params = {})
    {
        RowStream row(db, sql, params);
        return row.Next() ? row.Value(0) : QVariant();
    }
    int Count(const QString& table) { return Value("select count(*) from " + table).toInt(); }
    // The rows of the latest update (state 5) turned into an earlier update's (4), in
    // every table, the measured points too; how many there were.
    int TurnLatest()
    {
        int rows = 0;
        for (const Schema::Table& t : Schema::Tables())
            if (t.Find("tbs") && (!t.onDemand || db.HasTable(t.name))) {
                rows += Count(QStringLiteral("%1 where tbs=5").arg(t.name));
                db.Execute(QStringLiteral("update %1 set tbs=4 where tbs=5").arg(t.name));
            }
        return rows;
    }
    // Every table's rows in key order, as text: to show that nothing changed.
    QString Dump()
    {
        QStringList tables;
        for (const Schema::Table& t : Schema::Tables())
            if (!t.onDemand || db.HasTable(t.name))
                tables << t.name;
        return RowsText(db, tables);
    }

    // The document's own export of every row (or of the rows of `tables` with the rows
    // related to them), as the record export writes it, each line given `state` (-1: as written).
    QStringList OwnExport(int state,
                          const QStringList& tables = {"Batteries", "ESC", "Gear", "Props", "Stators", "Motors"})
    {
        QString text;
        QTextStream out(&text);
        for (const QString& table : tables)
            Exchange::DB2CSV(db, table,
                             QStringLiteral("select * from %1 where myid>%2 order by myid")
                                 .arg(table)
                                 .arg(Schema::DefaultReference(table)),
                             Schema::Tbs::Received, out);
        out.flush();
        QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        if (state >= 0)
            for (QString& line : lines)
                line.replace(QRegularExpression("^(v32;[^;]*;[^;]*;)[^;]*;"), QStringLiteral("\\1%1;").arg(state));
        return lines;
    }

    ScriptedConflicts conflicts;
    Exchange::ClassUpdate update{db, conflicts};
    QStringList protocol;
};

QString Bat(int id, int tbs, const QString& name, double imax = 20, const QString& rem = "")
{
    return QStringLiteral("v32;Batteries;%1;%2;%3;%4;%5;30;2200;180;0.01;3.7;2025-03-04 05:06:07")
        .arg(id)
        .arg(tbs)
        .arg(name, rem, Globals::Str(imax));
}

// The outcome of one battery row of the file against a stored row of the same name.
struct BatteryCase {
    const char* what;
    int storedTbs;       // -1: no stored row of that name
    int fileTbs;
    double fileImax;     // the stored row has 20
    ConflictAnswer answer;
    int questions;
    int countNew, countMod;
    const char* storedName;  // the name under which the file's Imax is stored afterwards; "" none
    int tbsAfter;            // of the file's row where stored
};

// A row's state is read from its text: only a whole number's text is a whole state. A
// text that reads as 1 without being written so ("0.99999999999999999999") is no mark of
// the user's own, but the state of a received row, as any state that is no whole number.
TEST_F(UpdateMerge, AStateIsWholeOnlyWhenWrittenAsAWholeNumber)
{
    const struct {
        const char* state;
        int tbsAfter;
    } cases[] = {
        {"1", 1}, {"1.0", 1}, {" 00001.000 ", 1}, {"-0", 0}, {"", 0}, {"0.99999999999999999999", 5},
        {"1.00000000000000000001", 5}, {"1e0", 5}, {"0.5", 5}, {"4", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        db.Execute("delete from Batteries where myid>1");
        ASSERT_TRUE(Merge({QStringLiteral("v32;Batteries;7;%1;Pack;;25;30;2200;180;0.01;3.7;2025-03-04 05:06:07")
                               .arg(c.state)}));
        const QVariant tbs = Value("select tbs from Batteries where Name='Pack'");
        ASSERT_TRUE(tbs.isValid()) << "the row is stored";
        EXPECT_EQ(tbs.toInt(), c.tbsAfter);
    }
}

TEST_F(UpdateMerge, BatteryRowsFollowTheStatesOfTheDecisionTable)
{
    const BatteryCase cases[] = {
        {"new name: inserted, state 5", -1, 4, 25, ConflictAnswer::Discard, 0, 1, 0, "Pack", 5},
        {"new name of state 1 keeps it", -1, 1, 25, ConflictAnswer::Discard, 0, 1, 0, "Pack", 1},
        {"full export row of a stored name: left", 0, 4, 25, ConflictAnswer::Discard, 0, 0, 0, "", 0},
        {"related row of a stored received name: left", 4, 6, 25, ConflictAnswer::Discard, 0, 0, 0, "", 0},
        {"own row, identical: left without a question", 0, 7, 20.0001, ConflictAnswer::Replace, 0, 0, 0, "", 0},
        {"own row, different, discarded", 0, 8, 25, ConflictAnswer::Discard, 1, 0, 0, "", 0},
        {"own row, different, replaced", 0, 8, 25, ConflictAnswer::Replace, 1, 0, 1, "Pack", 5},
        {"marked row, different, new name", 1, 7, 25, ConflictAnswer::Rename, 1, 1, 0, "Pack 2", 5},
        {"submitted row, state 8: written over", 2, 8, 25, ConflictAnswer::Discard, 0, 0, 1, "Pack", 5},
        {"submitted row, state 7: left", 2, 7, 25, ConflictAnswer::Discard, 0, 0, 0, "", 0},
        {"latest received row: written over", 5, 8, 25, ConflictAnswer::Discard, 0, 0, 1, "Pack", 5},
        {"state 3: left", 3, 8, 25, ConflictAnswer::Discard, 0, 0, 0, "", 0},
    };
    for (const BatteryCase& c : cases) {
        SCOPED_TRACE(c.what);
        db.Execute("delete from Batteries where myid>1");
        if (c.storedTbs >= 0)
            Insert("Batteries", {{"Name", "Pack"}, {"tbs", c.storedTbs}, {"Imax", 20.0}, {"Ipeak", 30.0},
                                 {"Capacity", 2200.0}, {"Weight", 180.0}, {"Ri", 0.01}, {"Volt", 3.7}});
        conflicts.asked.clear();
        conflicts.answers = {{c.answer, "Pack 2"}};
        update.count_new = update.count_mod = 0;
        ASSERT_TRUE(Merge({Bat(7, c.fileTbs, "Pack", c.fileImax)}));
        EXPECT_EQ(static_cast<int>(conflicts.asked.size()), c.questions);
        EXPECT_EQ(update.count_new, c.countNew);
        EXPECT_EQ(update.count_mod, c.countMod);
        const int written = db.GetID("select myid from Batteries where Imax=?", {c.fileImax});
        if (*c.storedName) {
            ASSERT_GT(written, 1);
            EXPECT_EQ(db.GetEntry("Batteries", "Name", written).toString(), c.storedName);
            EXPECT_EQ(db.GetEntry("Batteries", "tbs", written).toInt(), c.tbsAfter);
            EXPECT_EQ(protocol, QStringList{QStringLiteral("  Battery ") + c.storedName});
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_TRUE(protocol.isEmpty());
        }
    }
}

TEST_F(UpdateMerge, TheDeveloperBuildComparesEveryStoredCounterpartFirst)
{
    update.compareAll = true;
    const int stored = Insert("Batteries", {{"Name", "Pack"}, {"tbs", 4}, {"Imax", 20.0}, {"Ipeak", 30.0},
                                            {"Capacity", 2200.0}, {"Weight", 180.0}, {"Ri", 0.01}, {"Volt", 3.7}});
    ASSERT_TRUE(Merge({Bat(7, 8, "Pack", 20)}));
    EXPECT_TRUE(conflicts.asked.empty());
    EXPECT_EQ(update.count_mod, 0);  // identical: not written although received
    conflicts.answers = {{ConflictAnswer::Discard, ""}};
    ASSERT_TRUE(Merge({Bat(7, 8, "Pack", 25)}));
    EXPECT_EQ(conflicts.asked.size(), 1u);
    EXPECT_EQ(update.count_mod, 1);  // different: asked, then written over as a received row
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", stored).toDouble(), 25.0);
}

TEST_F(UpdateMerge, ComparisonToleranceAndSkippedColumns)
{
    struct Case {
        double stored, file;
        bool identical;
    } cases[] = {{0, 0.00001, false}, {1.0, 1.00005, true}, {1.0, 1.0002, false}, {100, 100.02, false}, {0, 0, true}};
    for (const Case& c : cases) {
        DatabaseRecord stored, file;
        stored.Column("Name", "Pack");
        file.Column("Name", "PACK");
        stored.Column("Ri", c.stored);
        file.Column("Ri", c.file);
        stored.Column("tbs", 0);
        file.Column("tbs", 5);
        EXPECT_EQ(Exchange::ContentIdentical(TableId::Batteries, file, stored), c.identical) << c.stored << " " << c.file;
    }
    // Motors: the fitted constants, the bookmark and the references are not compared; a whole number is.
    DatabaseRecord stored, file;
    for (auto* r : {&stored, &file})
        r->Column("Name", "M");
    stored.Column("kV", 1000.0);
    file.Column("kV", 1200.0);
    stored.Column("match", 1);
    file.Column("mesc_id", 4);
    file.Column("kL", 0.5);
    EXPECT_TRUE(Exchange::ContentIdentical(TableId::Motors, file, stored));
    file.Column("Delta", 1);
    EXPECT_FALSE(Exchange::ContentIdentical(TableId::Motors, file, stored));
}

TEST_F(UpdateMerge, ConflictListsTheComparedColumnsOfEachTable)
{
    const std::pair<TableId, QStringList> tables[] = {
        {TableId::Batteries, {"Name", "Rem", "Imax", "Ipeak", "Capacity", "Weight", "Ri", "Volt"}},
        {TableId::ESC, {"Name", "Rem", "Imax", "Ipeak", "R", "Weight", "NiMHmin", "NiMHmax", "LiPomin", "LiPomax"}},
        {TableId::Gear, {"Name", "Rem", "ratG", "EtaG", "Stages", "weight"}},
        {TableId::Props, {"Name", "Dia", "Pitch", "a", "b", "AltThr", "TmpThr", "srcThr", "c", "d", "AltPwr", "TmpPwr",
                          "srcPwr", "n10N", "n100W", "Folder", "Hub", "MaxRPM", "Rely"}},
        {TableId::Stators, {"Name", "Rem", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW", "Teethpp",
                            "turns", "WireDia", "Wirecount"}},
        {TableId::Motors, {"Name", "Rem", "custom", "meas", "StatDia", "StatH", "Turns", "WireDia", "Delta", "Imax",
                           "Weight", "kV", "Rm", "K", "MvK"}},
    };
    for (const auto& [table, expected] : tables) {
        DatabaseRecord existing, incoming;
        existing.Column("Name", "a");
        incoming.Column("Name", "A");
        QStringList fields;
        for (const auto& row : Exchange::ConflictRows(table, existing, incoming)) {
            fields << row.field;
            EXPECT_FALSE(row.differs) << row.field.toStdString();  // letter case alone is no difference
        }
        EXPECT_EQ(fields, expected) << Schema::NameOf(table).toStdString();
    }
}

TEST_F(UpdateMerge, ANewNameThatIsTakenIsAskedAgain)
{
    Insert("Batteries", {{"Name", "Pack"}, {"tbs", 0}, {"Imax", 20.0}});
    Insert("Batteries", {{"Name", "Other"}, {"tbs", 0}, {"Imax", 20.0}});
    conflicts.answers = {{ConflictAnswer::Rename, "Other"}, {ConflictAnswer::Rename, "Pack B"}};
    ASSERT_TRUE(Merge({Bat(3, 7, "Pack", 40)}));
    ASSERT_EQ(conflicts.asked.size(), 2u);
    // The second question shows the name typed last.
    EXPECT_EQ(conflicts.asked[1].rows[0].incoming, "Other");
    EXPECT_EQ(db.GetID("select myid from Batteries where Name=? and Imax=40", {"Pack B"}), 4);
    EXPECT_EQ(update.count_new, 1);

    // A taken name, then "Replace": the stored row keeps its own name.
    conflicts.asked.clear();
    conflicts.answers = {{ConflictAnswer::Rename, "Other"}, {ConflictAnswer::Replace, ""}};
    ASSERT_TRUE(Merge({Bat(3, 7, "Pack", 50)}));
    ASSERT_EQ(conflicts.asked.size(), 2u);
    EXPECT_EQ(db.GetEntry("Batteries", "Name", 2).toString(), "Pack");
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", 2).toDouble(), 50.0);
    EXPECT_EQ(Value("select count(*) from Batteries where Name='Other'").toInt(), 1);
}

TEST_F(UpdateMerge, APropellerIsFoundByNameAndSizeButANewNameMustBeFreeInEverySize)
{
    const int own = Insert("Props", {{"Name", "APC"}, {"tbs", 0}, {"Dia", 10.0}, {"Pitch", 5.0}, {"a", 1.0}});
    Insert("Props", {{"Name", "APC 2"}, {"tbs", 4}, {"Dia", 12.0}, {"Pitch", 6.0}});
    conflicts.answers = {{ConflictAnswer::Rename, "APC 2"}, {ConflictAnswer::Rename, "APC 3"}};
    ASSERT_TRUE(Merge({"v32;Props;1;7;APC;10;5;2;2;0;20;;1;2;0;20;;5000;3000;0;0;0;0;0;"}));
    ASSERT_EQ(conflicts.asked.size(), 2u);
    EXPECT_EQ(conflicts.asked[0].table, TableId::Props);
    EXPECT_EQ(db.GetEntry("Props", "a", own).toDouble(), 1.0);
    EXPECT_EQ(db.GetID("select myid from Props where Name='APC 3' and a=2"), 3);
    EXPECT_EQ(protocol, QStringList{"  Propeller 10x5 APC 3"});
}

TEST_F(UpdateMerge, FormatsGearRatiosPropellerSizesAndBlankNames)
{
    Insert("Gear", {{"Name", "G"}, {"tbs", 4}, {"ratG", 3.0}});
    Insert("Props", {{"Name", "P"}, {"tbs", 4}, {"Dia", 10.0}, {"Pitch", 5.0}, {"Hub", 0.0}});
    Insert("Batteries", {{"Name", "Old format"}, {"tbs", 4}});
    ASSERT_TRUE(Merge({
        "V32;gear;5;7;G;;4.4;0.95;1;20;",                            // another ratio: a further gearbox
        "v32;Props;5;7;P;10;6;1;2;0;20;;1;2;0;20;;5000;3000;1;30;0;0;0;",  // another pitch, folding
        "v31;Batteries;9;7;Old format;;1;1;1;1;1;1;",                  // older formats map nothing
        "Batteries;10;7;Old format;;1;1;1;1;1;1;",
        "v32;Batteries;3;8; Constant voltage;;1;1;1;1;1;1;",            // a built-in row is never merged
        "v32;Stators;3;4; Hidden;;1;1;1;1;1;1;6;9;0.3;1;",
        "v31;DriveSets;3;4;Old drive;;0;1;1;1;0;1;0;0;0;0;",           // drives only from v32
        "Versioninfo;1;x",
    }));
    EXPECT_EQ(protocol, (QStringList{"  Gearbox G 4.4:1", "  Propeller 10x6 P 30mm", "  Battery Old format",
                                     "  Battery Old format",
                                     "update.txt, line 8: the merge takes no rows of table Versioninfo; the line was "
                                     "passed over."}));
    EXPECT_EQ(update.count_new, 4);
    EXPECT_EQ(Count("Gear"), 3);
    EXPECT_EQ(Value("select Name from Batteries where myid=1").toString(), " Constant voltage");
    EXPECT_EQ(Count("Stators"), 0);
    EXPECT_EQ(Count("DriveSets"), 0);
    EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
}

TEST_F(UpdateMerge, MotorWithPointsIsRefittedAndItsLaterRowsAreReferred)
{
    // A motor whose speed controller, gearbox, drive battery and point propeller are new
    // and come after it in the file, as the record export writes them (the battery last).
    const QString ts = "2025-01-02 03:04:05";
    QStringList lines = {
        "v32;Motors;7;6;New motor;rem;0;0;1;28;10;12;0.3;1;40;120;4;3;1000;0.1;0.0001;0.05;0.0;" + ts,
        "v32;MData;70;6;7;10;0;0.8;1;0;0;20",
        "v32;MData;71;6;7;10.2;7800;8;0;5;0;20",
        "v32;Props;5;6;Prop A;10;5;1.2e-6;2.5;0;20;;6e-7;3;0;20;;5000;3000;0;0;0;0;0;" + ts,
        "v32;MData;72;6;7;10.4;7200;14;0;5;0;20",
        "v32;MData;73;6;99;1;1;1;0;0;0;0",  // another motor's point: ignored
        "v32;ESC;3;6;Controller;;40;50;0.005;30;6;18;2;6;" + ts,
        "v32;Gear;4;6;Gear 3:1;;3;0.95;1;20;" + ts,
        "v32;DriveSets;9;6;My drive;;3;2;7;4;5;11.1;20;300;0;0;" + ts,
        "v32;Batteries;2;4;Pack;;20;30;2200;180;0.01;3.7;" + ts,
    };
    // The model's points: U = ke*w + I*R with ke for 1000 rpm/V and R = 0.05, controller 0.005.
    const double ke = 30 / M_PI / 1000, R = 0.05 + 0.005;
    const double I[] = {0.8, 8, 14}, n[] = {9800, 7800, 7200};
    for (int k = 0; k < 3; ++k) {
        const double U = ke * n[k] * M_PI / 30 + I[k] * R;
        const QString line = QStringLiteral("v32;MData;%1;6;7;%2;%3;%4;%5;%6;0;20")
                                 .arg(70 + k)
                                 .arg(Globals::Str(U), Globals::Str(n[k]), Globals::Str(I[k]))
                                 .arg(k == 0 ? 1 : 0)
                                 .arg(k == 0 ? 0 : 5);
        lines[k == 2 ? 4 : 1 + k] = line;
    }
    ASSERT_TRUE(Merge(lines));
    EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
    const int motor = db.GetID("select myid from Motors where Name='New motor'");
    ASSERT_GT(motor, 0);
    const int esc = db.GetID("select myid from ESC where Name='Controller'");
    const int gear = db.GetID("select myid from Gear where Name='Gear 3:1'");
    const int prop = db.GetID("select myid from Props where Name='Prop A'");
    const int bat = db.GetID("select myid from Batteries where Name='Pack'");
    EXPECT_EQ(db.GetEntry("Motors", "mesc_id", motor).toInt(), esc);
    EXPECT_EQ(db.GetEntry("Motors", "mgear_id", motor).toInt(), gear);
    EXPECT_EQ(db.GetEntry("Motors", "meas", motor).toInt(), 3);
    EXPECT_EQ(db.GetEntry("Motors", "tbs", motor).toInt(), 5);
    // Fitted from the points, not the file's 1000 rpm/V and its loss constant 0.
    EXPECT_NEAR(db.GetEntry("Motors", "kV", motor).toDouble(), 1000, 30);
    EXPECT_NE(db.GetEntry("Motors", "kL", motor).toDouble(), 0.0);
    EXPECT_EQ(Count("MData"), 3);
    EXPECT_EQ(Value("select count(*) from MData where motor_id=? and tbs=5 and prop_id=?", {motor, prop}).toInt(), 2);
    EXPECT_NEAR(Value("select n from MData where motor_id=? order by myid", {motor}).toDouble(), 9800, 1e-6);
    // The drive: motor, controller, gearbox and propeller translated, the battery set once merged.
    const int drive = db.GetID("select myid from DriveSets where Name='My drive'");
    ASSERT_GT(drive, 0);
    EXPECT_EQ(db.GetEntry("DriveSets", "mot_id", drive).toInt(), motor);
    EXPECT_EQ(db.GetEntry("DriveSets", "esc_id", drive).toInt(), esc);
    EXPECT_EQ(db.GetEntry("DriveSets", "gear_id", drive).toInt(), gear);
    EXPECT_EQ(db.GetEntry("DriveSets", "bat_id", drive).toInt(), bat);
    EXPECT_EQ(db.GetEntry("DriveSets", "prop_id", drive).toInt(), prop);
    EXPECT_EQ(db.GetEntry("DriveSets", "tbs", drive).toInt(), 5);
    EXPECT_EQ(update.count_new, 5);  // motor, propeller, controller, gearbox, battery; drives are not counted
}

TEST_F(UpdateMerge, StatorTurnsAndBookmarksSurvive)
{
    const int stator = Insert("Stators", {{"Name", "S"}, {"tbs", 4}, {"turns", 5.0}});
    const int motor = Insert("Motors", {{"Name", "M"}, {"tbs", 4}, {"match", 1}, {"kV", 900.0}, {"mgear_id", 1}});
    const int prop = Insert("Props", {{"Name", "P"}, {"tbs", 5}, {"match", 1}, {"Dia", 10.0}, {"Pitch", 5.0}});
    ASSERT_TRUE(Merge({
        "v32;Stators;1;7;S;;22;10;5;2;1.5;2;6;12;0.3;2;",
        "v32;Motors;1;8;M;;0;0;0;0;0;0;0;0;0;0;1;0;950;0.1;0;0;0;",
        "v32;Props;1;7;P;10;5;1;2;0;20;;1;2;0;20;;5000;3000;0;0;0;0;0;",
    }));
    EXPECT_EQ(update.count_mod, 3);
    EXPECT_EQ(db.GetEntry("Stators", "turns", stator).toDouble(), 12.0);
    EXPECT_EQ(db.GetEntry("Motors", "match", motor).toInt(), 1);
    EXPECT_EQ(db.GetEntry("Motors", "kV", motor).toDouble(), 950.0);
    EXPECT_EQ(db.GetEntry("Props", "match", prop).toInt(), 1);
}

TEST_F(UpdateMerge, AnExportMergesIntoAnotherDocumentAndASecondMergeChangesNothing)
{
    // The source: a motor with its points, controller, gearbox and a drive; a battery.
    ClassDB source;
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(TempPath("source.qxd")));
    }
    ASSERT_EQ(source.OpenDB(TempPath("source.qxd")), ClassDB::Opened);
    auto put = [&source](const char* table, std::initializer_list<std::pair<const char*, QVariant>> values) {
        DatabaseRecord r;
        for (const auto& [k, v] : values)
            r.Column(k, v);
        return source.SetRecord(table, r, 0);
    };
    const int esc = put("ESC", {{"Name", "C 40"}, {"tbs", 4}, {"Imax", 40.0}});
    const int gear = put("Gear", {{"Name", "G 4:1"}, {"tbs", 4}, {"ratG", 4.0}, {"EtaG", 0.95}});
    const int bat = put("Batteries", {{"Name", "3s 2200"}, {"tbs", 4}, {"Volt", 11.1}});
    const int prop = put("Props", {{"Name", "P 10x5"}, {"tbs", 4}, {"Dia", 10.0}, {"Pitch", 5.0}});
    const int motor = put("Motors", {{"Name", "M"}, {"tbs", 4}, {"kV", 1000.0}, {"Rm", 0.05}, {"mesc_id", esc},
                                     {"mgear_id", gear}, {"meas", 2}});
    put("MData", {{"motor_id", motor}, {"U", 9.55}, {"n", 9500.0}, {"I", 1.0}, {"IsNoLoad", 1}});
    put("MData", {{"motor_id", motor}, {"U", 8.8}, {"n", 8200.0}, {"I", 12.0}, {"prop_id", prop}});
    put("DriveSets", {{"Name", "D"}, {"mot_id", motor}, {"esc_id", esc}, {"gear_id", gear}, {"bat_id", bat},
                      {"prop_id", prop}});
    QString text;
    QTextStream out(&text);
    Exchange::DB2CSV(source, "Motors", "select * from Motors", Schema::Tbs::Received, out);
    Exchange::DB2CSV(source, "Batteries", "select * from Batteries where myid>1", Schema::Tbs::Received, out);
    out.flush();

    // Unrelated rows first, so that ids differ between the documents.
    Insert("ESC", {{"Name", "here"}});
    Insert("Props", {{"Name", "here"}});
    ASSERT_TRUE(Merge(text.split('\n', Qt::SkipEmptyParts)));
    EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
    EXPECT_EQ(update.count_new, 5);
    const int drive = db.GetID("select myid from DriveSets where Name='D'");
    ASSERT_GT(drive, 0);
    EXPECT_EQ(db.GetEntry("DriveSets", "prop_id", drive).toInt(), db.GetID("select myid from Props where Name='P 10x5'"));
    EXPECT_EQ(db.GetEntry("DriveSets", "esc_id", drive).toInt(), db.GetID("select myid from ESC where Name='C 40'"));
    EXPECT_EQ(db.GetEntry("DriveSets", "bat_id", drive).toInt(), db.GetID("select myid from Batteries where Name='3s 2200'"));
    EXPECT_EQ(Count("MData"), 2);

    // The rows of the first merge are an earlier update when the second begins; nothing else changes.
    for (const char* table : {"Batteries", "ESC", "Gear", "Props", "Motors", "DriveSets", "Stators"})
        db.Execute(QStringLiteral("update %1 set tbs=4 where tbs=5").arg(table));
    const QString before = Dump();
    update.count_new = update.count_mod = 0;
    ASSERT_TRUE(Merge(text.split('\n', Qt::SkipEmptyParts)));
    EXPECT_EQ(update.count_new, 0);
    EXPECT_EQ(update.count_mod, 0);
    EXPECT_EQ(Dump(), before);
}

// A document of received rows with names that two rows share: gearboxes, drives.
class UpdateMergeShared : public UpdateMerge {
protected:
    void SetUp() override
    {
        UpdateMerge::SetUp();
        first = Insert("Gear", {{"Name", "Planetary 2.2:1"}, {"tbs", 4}, {"ratG", 2.2}, {"EtaG", 0.921}, {"Stages", 1}});
        second = Insert("Gear", {{"Name", "Planetary 2.2:1"}, {"tbs", 4}, {"ratG", 2.2}, {"EtaG", 0.967}, {"Stages", 1}});
        const int esc = Insert("ESC", {{"Name", "C 40"}, {"tbs", 4}, {"Imax", 40.0}});
        const int bat = Insert("Batteries", {{"Name", "3s"}, {"tbs", 4}, {"Volt", 11.1}});
        const int p1 = Insert("Props", {{"Name", "P"}, {"tbs", 4}, {"Dia", 10.0}, {"Pitch", 5.0}});
        const int p2 = Insert("Props", {{"Name", "P"}, {"tbs", 4}, {"Dia", 11.0}, {"Pitch", 7.0}});
        for (int k = 0; k < 2; ++k) {
            const int motor = Insert("Motors", {{"Name", "M"}, {"tbs", 4}, {"kV", 1000.0 + k}, {"Rm", 0.05},
                                                {"mgear_id", k ? second : first}, {"mesc_id", esc}, {"meas", 0}});
            for (int d = 0; d < 2; ++d)
                Insert("DriveSets", {{"Name", "Drive"}, {"tbs", 4}, {"mot_id", motor}, {"esc_id", esc}, {"bat_id", bat},
                                     {"gear_id", k ? second : first}, {"prop_id", d ? p2 : p1}, {"last_U", 11.1},
                                     {"Imatch", 10.0 * d}});
        }
    }
    int first = 0, second = 0;
};

TEST_F(UpdateMergeShared, TheOwnExportChangesNothingAndEveryStoredRowKeepsItsData)
{
    const QString before = Dump();
    for (const int state : {-1, 7, 8}) {
        SCOPED_TRACE(state);
        conflicts.answers.assign(50, {ConflictAnswer::Replace, ""});
        update.count_new = update.count_mod = 0;
        ASSERT_TRUE(Merge(OwnExport(state)));
        EXPECT_EQ(update.count_new, 0);
        EXPECT_EQ(update.count_mod, 0);
        EXPECT_TRUE(conflicts.asked.empty());
        // Rows of state 7 and 8 confirm every received row: 2 gearboxes, a speed
        // controller, a battery, 2 propellers, 2 motors, 4 drives.
        EXPECT_EQ(TurnLatest(), state < 0 ? 0 : 12);
        EXPECT_EQ(Dump(), before);
    }
    EXPECT_EQ(db.GetEntry("Gear", "EtaG", first).toDouble(), 0.921);
    EXPECT_EQ(db.GetEntry("Gear", "EtaG", second).toDouble(), 0.967);
}

TEST_F(UpdateMergeShared, EachFileRowMatchesOneStoredRowAtMost)
{
    // The second gearbox changed, the first as it was, in the other order; a third of
    // the name is new.
    ASSERT_TRUE(Merge({"v32;Gear;8;8;Planetary 2.2:1;;2.2;0.97;1;0;", "v32;Gear;9;8;Planetary 2.2:1;;2.2;0.921;1;0;",
                       "v32;Gear;10;8;Planetary 2.2:1;;2.2;0.5;1;0;"}));
    EXPECT_EQ(update.count_mod, 1);
    EXPECT_EQ(update.count_new, 1);
    EXPECT_EQ(db.GetEntry("Gear", "EtaG", first).toDouble(), 0.921);
    EXPECT_EQ(db.GetEntry("Gear", "EtaG", second).toDouble(), 0.97);
    EXPECT_EQ(Count("Gear where Name='Planetary 2.2:1'"), 3);
    // A row the file repeats (a related row) is one row: merged once.
    update.count_new = update.count_mod = 0;
    ASSERT_TRUE(Merge({"v32;ESC;4;8;New C;;10;0;0;0;0;0;0;0;", "v32;ESC;4;8;New C;;10;0;0;0;0;0;0;0;"}));
    EXPECT_EQ(update.count_new, 1);
    EXPECT_EQ(Count("ESC where Name='New C'"), 1);
}

TEST_F(UpdateMergeShared, AReceivedDriveIsAddedBesideTheUsersOwnDriveOfItsName)
{
    const int own = db.GetID("select myid from DriveSets where Name='Drive' order by myid");
    db.Execute("update DriveSets set tbs=0, Rem='mine' where myid=?", {own});
    QStringList file = OwnExport(8);
    // The drive changed by the maker: another stored voltage.
    for (QString& line : file)
        if (line.startsWith(QStringLiteral("v32;DriveSets;%1;").arg(own)))
            line.replace(";mine;", ";;").replace(";11.1;", ";12.6;");
    ASSERT_TRUE(Merge(file));
    EXPECT_EQ(Value("select tbs || Rem || last_U || prop_id from DriveSets where myid=?", {own}),
              Value("select '0mine11.1' || prop_id from DriveSets where myid=?", {own}));
    const int added = db.GetID("select myid from DriveSets where Name='Drive' and last_U=12.6");
    ASSERT_GT(added, 0);
    EXPECT_EQ(db.GetEntry("DriveSets", "tbs", added).toInt(), 5);
    EXPECT_EQ(db.GetEntry("DriveSets", "mot_id", added), db.GetEntry("DriveSets", "mot_id", own));
    EXPECT_EQ(protocol.filter("Drive Drive").size(), 1);
    EXPECT_TRUE(protocol.contains("  Drive Drive: added beside your own drive of this name, which stays as it is"));
    EXPECT_EQ(Count("DriveSets"), 5);
    // Again: nothing more.
    TurnLatest();
    const QString after = Dump();
    update.count_new = update.count_mod = 0;
    ASSERT_TRUE(Merge(file));
    EXPECT_EQ(update.count_mod, 0);
    EXPECT_EQ(db.GetEntry("DriveSets", "tbs", own).toInt(), 0);
    TurnLatest();
    EXPECT_EQ(Dump(), after);
}

TEST_F(UpdateMerge, TheSameFileTwiceChangesNothingTheSecondTimeAndPointsKeepTheFilesValues)
{
    const QString ts = "2025-01-02 03:04:05";
    const double ke = 30 / M_PI / 1000, R = 0.05;
    const double I[] = {0.8, 8, 14}, n[] = {9800, 8000, 7200};
    QStringList lines = {
        Bat(2, 8, "Pack"),
        "v32;ESC;3;7;Controller;;40;50;0;30;6;18;2;6;" + ts,
        "v32;Gear;4;8;Gear 3:1;;3;0.95;1;20;" + ts,
        "v32;Props;5;8;Prop A;10;5;1.2e-6;2.5;0;20;;6e-7;3;0;20;;5000;3000;0;0;0;0;0;" + ts,
        "v32;Stators;6;7;St;;22;10;5;2;1.5;2;6;12;0.3;2;" + ts,
        "v32;Motors;7;8;New motor;rem;0;3;0;28;10;12;0.3;1;40;120;4;3;1000;0.05;0.0001;0.05;0.0;" + ts,
    };
    for (int k = 0; k < 3; ++k)
        lines << QStringLiteral("v32;MData;%1;8;7;%2;%3;%4;%5;%6;100;20.5")
                     .arg(70 + k)
                     .arg(Globals::Str(ke * n[k] * M_PI / 30 + I[k] * R), Globals::Str(n[k]), Globals::Str(I[k]))
                     .arg(k == 0 ? 1 : 0)
                     .arg(k == 0 ? 0 : 5);
    lines << "v32;DriveSets;9;8;My drive;;3;2;7;4;5;11.1;20;300;0;0;" + ts;
    const QString file = WriteFile("twice.txt", (lines.join('\n') + '\n').toUtf8());
    update.protocol = [this](const QString& l) { protocol << l; };
    ASSERT_TRUE(Exchange::MergeUpdateFiles(update, {file}));
    EXPECT_EQ(update.count_new, 6);
    // The points hold what the file holds, the speeds in rpm as written.
    QList<double> stored;
    for (RowStream row(db, "select n, U, I, Alt, Temp from MData order by myid"); row.Next();) {
        stored << row.Double(0);
        EXPECT_EQ(row.Double(3), 100);
        EXPECT_EQ(row.Double(4), 20.5);
    }
    EXPECT_EQ(stored, (QList<double>{9800, 8000, 7200}));
    EXPECT_EQ(Value("select U from MData where n=8000").toDouble(), ke * 8000 * M_PI / 30 + 8 * R);

    TurnLatest();  // as the next update begins
    const QString before = Dump();
    update.count_new = update.count_mod = 0;
    protocol.clear();
    ASSERT_TRUE(Exchange::MergeUpdateFiles(update, {file}));
    EXPECT_EQ(protocol, (QStringList{"Processing twice.txt ...", "", "New entries: 0", "Entries changed: 0"}));
    // Every row but the state: its rows are those of the latest update again, the
    // motor's three points too.
    EXPECT_EQ(TurnLatest(), 10);
    EXPECT_EQ(Dump(), before);

    // One point changed: the motor is written and evaluated again.
    lines[7].replace(";8000;", ";8100;");
    update.count_new = update.count_mod = 0;
    protocol.clear();
    ASSERT_TRUE(Exchange::MergeUpdateFiles(update, {WriteFile("changed.txt", (lines.join('\n') + '\n').toUtf8())}));
    EXPECT_EQ(protocol, (QStringList{"Processing changed.txt ...", "  Motor New motor", "", "New entries: 0",
                                     "Entries changed: 1"}));
    EXPECT_EQ(Value("select count(*) from MData where n=8100 and tbs=5").toInt(), 1);
}

TEST_F(UpdateMerge, AFailedWriteOrStopLeavesTheDocumentAsItWas)
{
    Insert("Batteries", {{"Name", "Kept"}, {"tbs", 5}});
    db.base()->exec("create trigger refuse before insert on ESC when new.Name='Refused' "
                    "begin select raise(abort, 'refused by the test'); end");
    const QString before = Dump();
    const QStringList lines = {Bat(2, 4, "First"), Bat(3, 4, "Second"),
                               "v32;ESC;1;4;Refused;;40;50;0.005;30;6;18;2;6;", Bat(4, 4, "Third")};
    EXPECT_FALSE(Merge(lines));
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(update.count_new, 0);
    ASSERT_EQ(update.messages.size(), 1);
    EXPECT_TRUE(update.messages[0].startsWith("update.txt, line 3: ")) << update.messages[0].toStdString();
    EXPECT_TRUE(update.messages[0].contains("the database is as it was"));
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // Stop during the first pass, which reads the whole file before a line is merged
    // (its progress in kilobytes of the file), and during the second line's merge.
    db.base()->exec("drop trigger refuse");
    for (const auto& [steps, message] : {std::pair{1, "update.txt: Stopped."}, {lines.size() + 1, "update.txt, line 2: Stopped."}}) {
        update.messages.clear();
        RecordingProgress stop;
        stop.cancelAfterSteps = static_cast<int>(steps);
        EXPECT_FALSE(Merge(lines, stop));
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(update.messages.size(), 1);
        EXPECT_TRUE(update.messages[0].startsWith(message)) << update.messages[0].toStdString();
        ASSERT_FALSE(stop.begun.isEmpty());
        EXPECT_EQ(stop.begun[0], "0:Reading update.txt ...");
    }

    // The next merge of the same file goes through.
    EXPECT_TRUE(Merge(lines));
    EXPECT_EQ(update.count_new, 4);
}

// Stop pressed while the merge is in a step: told by the pass it has begun and how far
// it has come, or by the statement the engine runs on the document's connection as Stop is
// asked.
class StopIn final : public Progress {
public:
    explicit StopIn(std::function<bool(const StopIn&)> inStep) : inStep_(std::move(inStep)) {}
    void Begin(int total, const QString& title) override
    {
        this->total = total;
        pass = title;
        reached = 0;
    }
    void Step(int at, const QString&) override
    {
        stepsThere = at == reached && at > 0 ? stepsThere + 1 : 1;
        reached = at;
    }
    bool Cancelled() const override
    {
        pressed = pressed || inStep_(*this);
        return pressed;
    }
    QString pass;
    int total = 0, reached = 0;
    int stepsThere = 0;  // told in a row at `reached`: the commit's looks follow the last line's step
    mutable bool pressed = false;

private:
    std::function<bool(const StopIn&)> inStep_;
};

// Whether the engine runs a statement on the document's connection whose text begins so.
bool Running(ClassDB& db, const char* begins)
{
    sqlite3* handle = db.base()->getHandle();
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
        if (sqlite3_stmt_busy(s) && QByteArray(sqlite3_sql(s)).startsWith(begins))
            return true;
    return false;
}

// Stop is heard in every step of a merge, also within a statement that runs over a whole
// table, and just before the commit: the file is undone, the document is as it was, the
// merge says it was stopped; merged again, the file is taken.
TEST_F(UpdateMerge, StopIsHeardInEveryStepOfAMerge)
{
    // Enough stored rows that a statement over a whole table runs a while: the latest
    // update's batteries, whose states every merge turns, and a name the file shares.
    ASSERT_TRUE(db.Execute("insert into Batteries (myid, tbs, Name) with recursive n(i) as (select 100 union all "
                           "select i+1 from n where i<3100) select i, 5, 'Pack ' || i from n"));
    const QStringList lines = {Bat(2, 7, "Pack 100", 25), Bat(3, 4, "Second"), Bat(4, 4, "Third")};
    const QString before = Dump();
    const struct {
        const char* step;
        std::function<bool(const StopIn&)> inStep;
        const char* told;
    } cases[] = {
        {"the states of the latest update turned", [&](const StopIn&) { return Running(db, "update Batteries set tbs="); },
         "update.txt: Stopped."},
        {"the stored rows of the file's names read",
         [&](const StopIn&) { return Running(db, "select myid, tbs, Name from Batteries"); }, "update.txt: Stopped."},
        {"the first pass", [](const StopIn& p) { return p.pass.startsWith("Reading"); }, "update.txt: Stopped."},
        {"the second pass", [](const StopIn& p) { return p.pass.startsWith("Processing") && p.reached == 2; },
         "update.txt, line 3: Stopped."},
        {"its last line merged, before the commit",
         [&](const StopIn& p) { return p.pass.startsWith("Processing") && p.reached == int(lines.size()); },
         "update.txt: Stopped."},
        {"the commit, before the file's rows reach the document's file",
         [&](const StopIn& p) {
             return p.pass.startsWith("Processing") && p.reached == int(lines.size()) && p.stepsThere > 1;
         },
         "update.txt: Stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        update.messages.clear();
        StopIn stop(c.inStep);
        EXPECT_FALSE(Merge(lines, stop));
        EXPECT_TRUE(stop.pressed);
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(update.messages, QStringList({QStringLiteral("%1 The file was not merged; the database is as it was.")
                                                    .arg(QLatin1String(c.told))}));
        EXPECT_TRUE(dialogs.Messages().isEmpty());
    }
    update.messages.clear();
    EXPECT_TRUE(Merge(lines));
    EXPECT_EQ(update.count_new, 2);
    EXPECT_EQ(update.count_mod, 1);
}

// Stop pressed while the second pass merges the lines of a file of thousands of rows: heard
// at the line after the one merged last, no line is merged after it; the file is undone,
// the document is as it was, and the message names that line.
TEST_F(UpdateMerge, StopWhileThousandsOfLinesAreMergedIsHeardAtTheNextLine)
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << Bat(100 + i, 4, QStringLiteral("Bulk %1").arg(i));
    const QString before = Dump();
    // Pressed as the second pass tells its thousandth line merged; the steps told after it
    // are counted.
    struct Pressing final : Progress {
        QString pass;
        int total = 0, reached = 0, stepsAfter = 0;
        bool pressed = false;
        void Begin(int t, const QString& title) override
        {
            total = t;
            pass = title;
        }
        void Step(int at, const QString&) override
        {
            stepsAfter += pressed ? 1 : 0;
            reached = at;
            pressed = pressed || (pass.startsWith("Processing") && at == 1000);
        }
        bool Cancelled() const override { return pressed; }
    } stop;
    EXPECT_FALSE(Merge(lines, stop));
    EXPECT_TRUE(stop.pressed);
    EXPECT_EQ(stop.total, 3000);
    EXPECT_EQ(stop.stepsAfter, 0) << "lines were merged after Stop, as far as line " << stop.reached;
    EXPECT_EQ(update.messages,
              QStringList{"update.txt, line 1001: Stopped. The file was not merged; the database is as it was."});
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(update.count_new, 0);
    EXPECT_EQ(db.Count("select myid from Batteries where Name like 'Bulk %'"), 0);
}

// A file's rows are matched to the stored rows of their table, read whole first, in the
// order of their ids. A read that ends part-way for another cause than Stop (a stored name
// longer than the engine lets a statement read: its length limit lowered here) fails the
// file: a stored row past that row would be taken for a new one.
TEST_F(UpdateMerge, AStoredTableReadInPartFailsTheFile)
{
    ASSERT_TRUE(db.Execute("insert into Batteries (myid, tbs, Name, Imax, Ipeak, Capacity, Weight, Ri, Volt, ts) "
                           "with recursive n(i) as (select 100 union all select i+1 from n where i<3099) "
                           "select i, 4, 'Pack ' || i, 20, 30, 2200, 180, 0.01, 3.7, '2025-03-04 05:06:07' from n"));
    ASSERT_TRUE(db.Execute("update Batteries set Name=printf('%.2000c', 'L') where myid=1500"));
    sqlite3* handle = db.base()->getHandle();
    const int limit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1000);
    const auto lastRows = [this] { return Value("select count(*) from Batteries where myid>=3000").toInt(); };
    ASSERT_EQ(lastRows(), 100);
    EXPECT_FALSE(Merge({Bat(7, 4, "Pack 3099")}));
    EXPECT_EQ(update.count_new, 0);
    EXPECT_EQ(lastRows(), 100) << "no stored row taken for a new one";
    ASSERT_EQ(update.messages.size(), 1);
    EXPECT_TRUE(update.messages[0].contains("too big")) << update.messages[0].toStdString();
    EXPECT_TRUE(update.messages[0].endsWith("The file was not merged; the database is as it was."))
        << update.messages[0].toStdString();
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, limit);
}

// A document just opened whose whole-file checks still run: the merge's first write awaits
// them, and Stop pressed meanwhile is heard there.
TEST_F(UpdateMerge, StopIsHeardWhileTheChecksOfADocumentJustOpenedRun)
{
    ASSERT_TRUE(db.Execute("insert into Batteries (myid, tbs, Name) with recursive n(i) as (select 100 union all "
                           "select i+1 from n where i<3100) select i, 4, 'Pack ' || i from n"));
    db.CloseDB();
    const std::thread::id windowThread = std::this_thread::get_id();
    for (int attempt = 0;; ++attempt) {
        // The checks are held at their end until Stop is pressed; a copy whose checks ended
        // before they could be held is opened anew.
        ASSERT_LT(attempt, 10) << "the checks always ended before they could be held";
        const QString copy = TempPath(QStringLiteral("opened%1.qxd").arg(attempt));
        ASSERT_TRUE(QFile::copy(TempPath("x.qxd"), copy));
        ClassDB opened;
        ASSERT_EQ(opened.OpenDB(copy, ClassDB::Access::AsFileAllows, ClassDB::Checks::Deferred), ClassDB::Opened);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> held = false, endedEarly = false, checksEnded = false;
        opened.WhenChecksEnd([&, released] {
            if (std::this_thread::get_id() == windowThread) {
                endedEarly = true;
                return;
            }
            held = true;
            // Released once Stop is pressed; a merge that never asks finds them ended after a while.
            released.wait_for(std::chrono::seconds(30));
            checksEnded = true;
        });
        if (endedEarly) {
            release.set_value();
            continue;
        }
        const QString rows = RowsText(opened, {"Batteries"});
        ScriptedConflicts none;
        Exchange::ClassUpdate merge(opened, none);
        bool heardWhileHeld = false;
        StopIn stop([&](const StopIn&) {
            if (!held)
                return false;
            heardWhileHeld = !checksEnded;
            release.set_value();
            return true;
        });
        const QString file = WriteFile("update.txt", (Bat(2, 7, "Pack 100", 25) + '\n').toUtf8());
        EXPECT_FALSE(merge.DoUpdate(file, stop));
        EXPECT_TRUE(stop.pressed);
        EXPECT_TRUE(heardWhileHeld) << "Stop was heard once the checks had ended";
        EXPECT_EQ(merge.messages, QStringList({"update.txt: Stopped. The file was not merged; the database is as it was."}));
        if (!stop.pressed)
            release.set_value();
        EXPECT_EQ(RowsText(opened, {"Batteries"}), rows);
        merge.messages.clear();
        EXPECT_TRUE(merge.DoUpdate(file, NoProgress::Shared()));
        EXPECT_EQ(merge.count_mod, 1);
        break;
    }
}

TEST_F(UpdateMerge, LinesOfTablesTheMergeDoesNotTakeArePassedOverEachNamed)
{
    // Every table of the description the merge does not copy (the version row and the
    // tables made on demand), an unknown name, a table name alone.
    const QStringList merged = {"Batteries", "ESC", "Gear", "Stators", "Props", "Motors", "MData", "DriveSets"};
    QStringList lines, expected;
    for (const Schema::Table& t : Schema::Tables()) {
        if (merged.contains(t.name))
            continue;
        for (const QString& line : {QStringLiteral("v32;%1;1;2;3"), QStringLiteral("%1"), QStringLiteral("v31;%1;1;4;X")}) {
            lines << line.arg(t.name);
            expected << QStringLiteral("update.txt, line %1: the merge takes no rows of table %2; the line was passed over.")
                            .arg(lines.size())
                            .arg(t.name);
        }
    }
    lines << "v32;Planes;1;4;X" << ";;;" << "";
    expected << QStringLiteral("update.txt, line %1: \"Planes\" is no table of an update file; the line was passed over.")
                    .arg(lines.size() - 2)
             << QStringLiteral("update.txt, line %1: the line names no table; the line was passed over.").arg(lines.size() - 1);
    lines << Bat(2, 4, "After them");
    const QString before = Dump();
    ASSERT_TRUE(Merge(lines));
    expected << "  Battery After them";
    EXPECT_EQ(protocol, expected);
    EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
    EXPECT_EQ(update.count_new, 1);
    // Merged as a file: an update run records it and does not offer it again.
    db.Execute("delete from Batteries where Name='After them'");
    EXPECT_EQ(Dump(), before);
}

TEST_F(UpdateMerge, MalformedLinesArePassedOverAndNeverBreakTheDocument)
{
    Insert("Motors", {{"Name", "Stored"}, {"tbs", 4}, {"kV", 900.0}});
    update.turnLatest = false;
    // An update file cut after 100 bytes, in the middle of its second row.
    const QString cut = (Bat(2, 4, "Whole") + '\n' + Bat(3, 4, "Cut off")).left(100);
    ASSERT_TRUE(cut.contains("Cut off") && !cut.endsWith("05:06:07"));
    struct Case {
        const char* what;
        QStringList lines;
        const char* passedOver;  // the end of the protocol line of the last line; "" none
        const char* message;     // a part of the one message expected; "" none
    };
    QStringList manyPoints = {"v32;Motors;1;4;Many;;0;8;0;0;0;0;0;0;0;0;1;0;1000;0.05;0;0;0;"};
    for (int k = 0; k < 8; ++k)
        manyPoints << QStringLiteral("v32;MData;%1;6;1;10;%2;%3;0;0;0;20").arg(k).arg(9000 - 300 * k).arg(2 + 2 * k);
    const Case cases[] = {
        {"a ';' inside a value", {"v32;Batteries;2;4;A;B;C;1;1;1;1;1;1;2025-01-01 00:00:00"},
         "12 values where Batteries has 11", ""},
        {"a file cut off", cut.split('\n'), "6 values where Batteries has 11", ""},
        {"a motor line cut after its state", {"v32;Motors;1;4"}, "2 values where Motors has 22", ""},
        {"the points of a motor passed over are not the motor's before it",
         {"v32;Motors;1;4;Prev;;0;0;0;0;0;0;0;0;0;0;1;0;1000;0.05;0;0;0;", "v32;Motors;1;4;Half;;0;1;0;0",
          "v32;MData;1;6;1;10;8000;10;0;0;0;20"},
         "", ""},
        {"a point cut off", {"v32;Motors;1;4;Cut;;0;1;0;0;0;0;0;0;0;0;1;0;1000;0.05;0;0;0;", "v32;MData;1;6;1;10"},
         "4 values where MData has 10", ""},
        {"an empty name", {"v32;ESC;2;4;;;40;50;0.005;30;6;18;2;6;"}, "the name is empty", ""},
        {"a name of blanks", {"v32;Props;2;4;  ;10;5;1;2;0;20;;1;2;0;20;;5000;3000;0;0;0;0;0;"}, "the name is empty", ""},
        {"words for numbers", {"v32;ESC;2;4;Words;;many;x;y;z;a;b;c;d;e"}, "\"many\" in column Imax is no number", ""},
        {"a number followed by a word", {"v32;Gear;2;4;G;;3x;0.95;1;20;"}, "\"3x\" in column ratG is no number", ""},
        {"infinity", {"v32;Batteries;2;4;Inf;;inf;30;2200;180;0.01;3.7;"}, "\"inf\" in column Imax is no number", ""},
        {"not a number", {"v32;Batteries;2;4;NaN;;1;nan;2200;180;0.01;3.7;"}, "\"nan\" in column Ipeak is no number", ""},
        {"beyond every number", {"v32;Stators;2;4;Big;;1e999;10;5;2;1.5;2;6;12;0.3;2;"},
         "\"1e999\" in column StatorDia is no number", ""},
        {"a time cut off", {"v32;Gear;2;4;G;;3;0.95;1;20;2025-03-04 0"}, "\"2025-03-04 0\" in column ts is no time", ""},
        {"kV 0 with one point",
         {"v32;Motors;1;4;Zero;;0;1;0;0;0;0;0;0;0;0;1;0;0;0.05;0;0;0;", "v32;MData;1;6;1;10;8000;10;0;0;0;20"}, "",
         "no speed constant"},
        {"more than six points", manyPoints, "", "more than 6 measured points"},
        {"a drive of no motor", {"v32;DriveSets;1;4;Lost;;0;1;55;1;0;0;0;0;0;0;"},
         "drive \"Lost\" names no motor of the file", ""},
        {"points before any motor", {"v32;MData;1;6;0;10;8000;10;0;0;0;20"}, "", ""},
        {"references to ids no row carries", {"v32;Motors;2;4;Refs;;0;0;0;0;0;0;0;0;0;0;77;88;1000;0.05;0;0;0;"}, "", ""},
        {"a bookmark as a word", {"v32;Props;2;4;Word mark;10;5;1;2;0;20;;1;2;0;20;;5000;3000;0;0;0;True;0;"}, "", ""},
        // A NUL byte would come back cut off: "NUL" shown, and "NUL" written back by a save.
        {"a NUL byte in a name", {Bat(2, 4, QStringLiteral("NUL") + QChar(0) + QStringLiteral("bat"))},
         "the value of column Name holds a NUL byte, which no name or text of the program may hold", ""},
        {"a NUL byte in a remark", {Bat(2, 4, "Remark", 20, QStringLiteral("re") + QChar(0))},
         "the value of column Rem holds a NUL byte, which no name or text of the program may hold", ""},
        {"a NUL byte after a number", {QStringLiteral("v32;Gear;2;4;G;;3") + QChar(0) + QStringLiteral(";0.95;1;20;")},
         "the value of column ratG holds a NUL byte, which no name or text of the program may hold", ""},
        {"a NUL byte alone, a value too many", {QStringLiteral("v32;ESC;2;4;E;;40;50;0.005;30;6;18;2;6;;") + QChar(0)},
         "a value holds a NUL byte, which no name or text of the program may hold", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        update.messages.clear();
        const QString before = Dump();
        EXPECT_TRUE(Merge(c.lines));
        if (*c.passedOver) {
            ASSERT_FALSE(protocol.isEmpty());
            EXPECT_EQ(protocol.last(), QStringLiteral("update.txt, line %1: %2; the line was passed over.")
                                           .arg(c.lines.size())
                                           .arg(c.passedOver));
        }
        if (*c.message) {
            ASSERT_EQ(update.messages.size(), 1);
            EXPECT_TRUE(update.messages[0].contains(c.message)) << update.messages[0].toStdString();
        } else {
            EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
        }
        // A line passed over adds no row: no battery of 0 V, no motor without a name.
        if (*c.passedOver && c.lines.size() == 1) {
            EXPECT_EQ(Dump(), before);
        }
        ExpectSound(db, c.what);
    }
    EXPECT_EQ(Value("select count(*) from Batteries where Name='Whole'").toInt(), 1);
    EXPECT_EQ(Value("select count(*) from Batteries where Volt=0 or Name=''").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from Motors where Name='' or Name is null").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from MData where motor_id=(select myid from Motors where Name='Many')").toInt(), 6);
    EXPECT_EQ(Value("select count(*) from MData where motor_id=(select myid from Motors where Name='Cut')").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from MData where motor_id=(select myid from Motors where Name='Prev')").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from Motors where Name='Half'").toInt(), 0);
    EXPECT_EQ(Value("select mgear_id from Motors where Name='Refs'").toInt(), 1);
    EXPECT_EQ(Value("select match from Props where Name='Word mark'").toInt(), 1);
    EXPECT_EQ(Value("select count(*) from Batteries where Name like 'NUL%' or Name='Remark'").toInt(), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(UpdateMerge, AHugeLineAndABinaryFileAreRead)
{
    const QString file = TempPath("huge.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Bat(2, 4, "Before").toUtf8() + "\nv32;Batteries;3;4;");
        const QByteArray megabyte(1024 * 1024, 'x');
        for (int i = 0; i < 100; ++i)
            out.write(megabyte);
        out.write("\n" + Bat(4, 4, "After").toUtf8() + "\n");
    }
    protocol.clear();
    update.protocol = [this](const QString& l) { protocol << l; };
    EXPECT_TRUE(update.DoUpdate(file));
    EXPECT_EQ(update.count_new, 2);
    EXPECT_TRUE(update.messages.isEmpty());
    EXPECT_TRUE(protocol.contains("huge.txt, line 2: the line is too long; the line was passed over."))
        << protocol.join('\n').toStdString();

    QByteArray binary(200000, '\0');
    QRandomGenerator random(7);
    for (char& b : binary)
        b = static_cast<char>(random.bounded(256));
    protocol.clear();
    EXPECT_TRUE(update.DoUpdate(WriteFile("binary.txt", binary)));
    ExpectSound(db, "binary");
    // The protocol names the first lines passed over and counts them all.
    ASSERT_EQ(protocol.size(), Exchange::ClassUpdate::NamedPassedOver + 1);
    EXPECT_TRUE(protocol.last().startsWith("binary.txt: ")) << protocol.last().toStdString();
    EXPECT_TRUE(protocol.last().endsWith(" lines in all were passed over.")) << protocol.last().toStdString();
}

// Files drawn from the whole input space: good lines of every table the merge takes,
// mutated (fields cut, removed, inserted, changed to odd values, NUL bytes and invisible
// characters among them, to any character of the whole range of code points, ids and
// states beyond their range, a ";" at the end), earlier lines again under their ids,
// lines of every other table of the description and of unknown names, lines cut off
// anywhere, every tag.
// A run of 80 files by default; QUARNEL_MERGE_FUZZ_FILES sets another number of files
// (a long run) and QUARNEL_MERGE_FUZZ_SEED the seed.
TEST_F(UpdateMerge, FuzzedFilesLeaveASoundDocument)
{
    const QStringList good = {
        Bat(2, 4, "Pack"), "v32;ESC;3;7;Controller;;40;50;0.005;30;6;18;2;6;",
        "v32;Gear;4;8;Gear;;3;0.95;1;20;", "v32;Props;5;6;Prop;10;5;1e-6;2.5;0;20;;6e-7;3;0;20;;5000;3000;0;0;0;0;0;",
        "v32;Stators;6;7;St;;22;10;5;2;1.5;2;6;12;0.3;2;",
        "v32;Motors;7;4;Mot;;0;2;0;28;10;12;0.3;1;40;120;4;3;1000;0.1;0.0001;0.05;0;",
        "v32;MData;1;6;7;10;9500;1;1;0;0;20", "v32;MData;2;6;7;10;8000;12;0;5;0;20",
        "v32;DriveSets;9;6;Drive;;3;2;7;4;5;11.1;20;300;0;0;",
    };
    QStringList tables;
    for (const Schema::Table& t : Schema::Tables())
        tables << t.name << QString(t.name).toLower();
    tables << "Planes" << "" << " Motors" << "Batteries " << "v32" << "MDat";
    const QStringList odd = {"inf", "-inf", "nan", "1e999", "-0", "", " ", "99999999999", "-2147483649", "1e-320",
                             "0x10", "1,5", "3.7V", "True", "\t", "2025-13-45 99:99:99", "2025-03-04 0", "\xC3\xA9",
                             "'", "\"", "%", "_", "\x1b[31m", "\a", "\x01", "\x7f", "\u0085", "\u009b", "\u202e",
                             "\u2028", QString(QChar(0)), QStringLiteral("NUL") + QChar(0) + QStringLiteral("bat"),
                             "Soft\u00adhyphen", "\u061cmark", "joined\u2060", "tag\U000E0041\U000E007F", "\uFEFF",
                             "\u2066open", "\u180e\u200b\u2064"};
    const QStringList tags = {"v32;", "V32;", "v31;", "", "v33;", "v32;v32;"};
    // Ids and states beyond 32 and 16 bits, negative, fractional, whole numbers written with a fraction.
    const QStringList ids = {"0", "1", "7", "-1", "3.5", "2147483647", "2147483648", "2147483649", "4294967303",
                             "9223372036854775808", "-2147483648", "-2147483649", "1e10", "7.0", "0.999999"};
    const QStringList states = {"-1", "-7", "0", "1", "2", "4", "5", "7", "8", "65536", "65543", "4294967303",
                                "-2147483649", "1e20", "0.5", "-0.5", "1.9", "7.5", "8.000001", "1.0", "7.0",
                                "1e300", "-1e300", "NaN", "1e-320", "-0", "0.99999999999999999999",
                                "1.00000000000000000001", "1e0", "0.1e1", "7.99999999999999999999", "00001.000"};
    // The names of the rows of the user's own (state 0 or 1) that the lines may bring: of
    // the lines whose state is written as the whole number 0 or 1 (digits, a fraction of
    // zeros at most), or may not be read at all. A line whose state is written otherwise
    // brings no such row, also when it reads as 0 or 1 ("0.99999999999999999999", "1e0").
    const auto ownNames = [](const QStringList& lines) {
        QSet<QString> names;
        for (const QString& line : lines)
            for (const QString& piece : line.split(QRegularExpression("[\r\n]"))) {
                QStringList fields = piece.split(';');
                if (fields[0].compare("v32", Qt::CaseInsensitive) == 0 || fields[0].compare("v31", Qt::CaseInsensitive) == 0)
                    fields.removeFirst();
                const QString state = fields.value(2).trimmed();
                const QString whole = state.section('.', 0, 0), fraction = state.section('.', 1);
                const bool zeros = !fraction.contains(QRegularExpression("[^0]")) && state.count('.') <= 1;
                const std::optional<double> v = Globals::ValWhole(whole);
                if (state.isEmpty() || !Globals::ValWhole(state)
                    || (zeros && !whole.contains(QRegularExpression("[eE]")) && v && *v >= 0 && *v <= 1))
                    names << fields.value(3);
            }
        return names;
    };
    const char* const named[] = {"Batteries", "ESC", "Gear", "Props", "Stators", "Motors", "DriveSets"};
    // What a protocol line or message may not show raw: control characters, the line and
    // paragraph separators, formatting characters (by the expression engine's own table
    // of characters) and the tag characters.
    const QRegularExpression hidden(QStringLiteral("[\\x{0}-\\x{8}\\x{a}-\\x{1f}\\x{7f}-\\x{9f}\\x{2028}\\x{2029}\\p{Cf}"
                                                   "\\x{e0000}-\\x{e007f}]"));

    // The document the files merge into, made again every few hundred files so that
    // a long run stays as fast as a short one.
    const auto seedDocument = [this] {
        for (const char* table : {"Batteries", "ESC", "Gear", "Props", "Stators", "Motors", "MData", "DriveSets"})
            db.Execute(QStringLiteral("delete from %1 where myid>%2").arg(table).arg(Schema::DefaultReference(table)));
        const int motor = Insert("Motors", {{"Name", "Mot"}, {"tbs", 0}, {"kV", 900.0}, {"mgear_id", 1}, {"mesc_id", 0}});
        Insert("Props", {{"Name", "Prop"}, {"tbs", 1}, {"Dia", 10.0}, {"Pitch", 5.0}});
        Insert("Gear", {{"Name", "Gear"}, {"tbs", 4}, {"ratG", 3.0}});
        Insert("Gear", {{"Name", "Gear"}, {"tbs", 5}, {"ratG", 3.0}});
        Insert("DriveSets", {{"Name", "Drive"}, {"tbs", 0}, {"mot_id", motor}, {"gear_id", 1}, {"bat_id", 1}});
    };
    seedDocument();

    const int wanted = qEnvironmentVariableIsSet("QUARNEL_MERGE_FUZZ_FILES")
                           ? qEnvironmentVariableIntValue("QUARNEL_MERGE_FUZZ_FILES")
                           : 80;
    const quint32 seed = qEnvironmentVariableIsSet("QUARNEL_MERGE_FUZZ_SEED")
                             ? static_cast<quint32>(qEnvironmentVariableIntValue("QUARNEL_MERGE_FUZZ_SEED"))
                             : 20260115u;
    QRandomGenerator random(seed);
    int files = 0;
    conflicts.answers.clear();
    while (files < wanted) {
        QStringList lines;
        const int n = 1 + random.bounded(30);
        for (int i = 0; i < n; ++i) {
            QStringList fields;
            switch (random.bounded(10)) {
            case 2:
                if (!lines.isEmpty()) {
                    // An earlier line again under its id: the same, or with its name or a value changed.
                    fields = lines[random.bounded(lines.size())].split(';');
                    if (fields.size() > 4 && random.bounded(3))
                        fields[4 + random.bounded(fields.size() - 4)] += QStringLiteral("x");
                    lines << fields.join(';');
                    continue;
                }
                break;
            case 0: {
                // A line of any table of the description, or of no table, with any values.
                fields << tables[random.bounded(tables.size())];
                const int values = random.bounded(25);
                for (int v = 0; v < values; ++v)
                    fields << (random.bounded(2) ? QString::number(random.bounded(12) - 1) : odd[random.bounded(odd.size())]);
                lines << tags[random.bounded(tags.size())] + fields.join(';');
                continue;
            }
            case 1: {
                // A good line cut off anywhere.
                const QString line = good[random.bounded(good.size())];
                lines << line.left(random.bounded(line.size() + 1));
                continue;
            }
            default: break;
            }
            fields = good[random.bounded(good.size())].split(';');
            const int mutations = random.bounded(4);
            for (int m = 0; m < mutations; ++m) {
                const int f = random.bounded(fields.size());
                switch (random.bounded(11)) {
                case 8: fields[random.bounded(2) ? 2 : f] = ids[random.bounded(ids.size())]; break;  // its id or another
                case 9: fields[std::min<qsizetype>(3, fields.size() - 1)] = states[random.bounded(states.size())]; break;
                case 10: fields << ""; break;  // ended by ";"
                case 0: fields[f] = QString::number(random.bounded(12) - 1); break;
                case 1: fields[f] = QString::number(random.generateDouble() * 1e6 - 5e5); break;
                case 2: fields[f].clear(); break;
                case 3: fields.removeAt(f); break;
                case 4: fields.insert(f, " x"); break;
                case 5: fields[f] = odd[random.bounded(odd.size())]; break;
                case 6: fields[f] = tables[random.bounded(tables.size())]; break;
                default: {
                    // Any character but a surrogate, which UTF-8 cannot carry.
                    char32_t code = random.bounded(0x110000 - 0x800);
                    if (code >= 0xd800)
                        code += 0x800;
                    fields[f] = QString::fromUcs4(&code, 1);
                    break;
                }
                }
                if (fields.isEmpty())
                    fields << "";
            }
            lines << fields.join(';');
        }
        // Answers of every kind, renames to free and taken names.
        for (int i = 0; i < 4; ++i)
            conflicts.answers.push_back({static_cast<ConflictAnswer>(std::array{0, 2, -1}[random.bounded(3)]),
                                         i % 2 ? "Mot" : QString("renamed %1").arg(files * 10 + i)});
        const auto counted = [this] {
            int rows = 0;
            for (const char* table : {"Batteries", "ESC", "Gear", "Props", "Stators", "Motors"})
                rows += Count(table);
            return rows;
        };
        const int rowsBefore = counted(), newBefore = update.count_new;
        std::map<QString, int> lastIds;
        for (const char* table : named)
            lastIds[table] = Value(QStringLiteral("select coalesce(max(myid), 0) from %1").arg(table)).toInt();
        update.messages.clear();
        const bool merged = Merge(lines);
        conflicts.answers.clear();
        const std::string what = "seed " + std::to_string(seed) + ", file " + std::to_string(files) + ":\n"
                                 + lines.join('\n').toStdString();
        ExpectSound(db, what);
        // Control bytes of the file are shown escaped; a file not merged lists no row.
        for (const QString& line : protocol + update.messages)
            EXPECT_FALSE(line.contains(hidden)) << line.toStdString() << "\n" << what;
        if (!merged) {
            EXPECT_TRUE(protocol.filter(QRegularExpression("^  ")).isEmpty()) << protocol.join('\n').toStdString() << what;
        }
        const QSet<QString> own = ownNames(lines);
        for (const char* table : named) {
            RowStream row(db, QStringLiteral("select Name from %1 where myid>? and tbs in (0, 1)").arg(table),
                          {lastIds[table]});
            while (row.Next())
                EXPECT_TRUE(own.contains(row.Text(0))) << table << " " << row.Text(0).toStdString() << "\n" << what;
        }
        // No text the merge stores holds a NUL byte: the database would hand it back cut off.
        for (const Schema::Table& t : Schema::Tables()) {
            if (t.onDemand && !db.HasTable(t.name))
                continue;
            for (const Schema::Column& c : t.columns) {
                if (!Schema::IsText(c))
                    continue;
                const QString sql = QStringLiteral("select count(*) from %1 where instr(cast(%2 as blob), x'00') > 0");
                EXPECT_EQ(Value(sql.arg(t.name, c.name)).toInt(), 0) << t.name << "." << c.name << "\n" << what;
            }
        }
        // "New entries" counts the rows added; every row is the user's own (0, 1) or received (4, 5).
        EXPECT_EQ(update.count_new - newBefore, counted() - rowsBefore) << what;
        for (const char* table : {"Batteries", "ESC", "Gear", "Props", "Stators", "Motors", "MData", "DriveSets"})
            EXPECT_EQ(Count(QStringLiteral("%1 where tbs not in (0, 1, 4, 5)").arg(table)), 0) << table << what;
        if (files % 16 == 0) {
            // The document's own export, every line in state 8, changes nothing but the
            // state of the received rows it confirms.
            TurnLatest();
            const QString before = Dump();
            const int countNew = update.count_new, countMod = update.count_mod;
            conflicts.answers.assign(20, {ConflictAnswer::Replace, ""});
            conflicts.asked.clear();
            Merge(OwnExport(8));
            conflicts.answers.clear();
            EXPECT_EQ(update.count_new, countNew) << what;
            EXPECT_EQ(update.count_mod, countMod) << what;
            EXPECT_TRUE(conflicts.asked.empty()) << what;
            TurnLatest();
            EXPECT_EQ(Dump(), before) << what;
        }
        if (HasFailure())
            break;
        if (++files % 250 == 0)
            seedDocument();
        if (files % 1000 == 0) {
            std::printf("%d files merged\n", files);
            std::fflush(stdout);
        }
    }
    EXPECT_EQ(files, wanted);
}

TEST_F(UpdateMerge, ASeriesReportsItsStepsAndCounts)
{
    Insert("Batteries", {{"Name", "Old"}, {"tbs", 5}});
    const QString a = WriteFile("a.up2", (Bat(2, 4, "A") + '\n').toUtf8());
    const QString b = WriteFile("b.up2", (Bat(2, 8, "Old", 33) + '\n').toUtf8());
    protocol.clear();
    update.protocol = [this](const QString& l) { protocol << l; };
    EXPECT_TRUE(Exchange::MergeUpdateFiles(update, {a, b}));
    EXPECT_EQ(protocol, (QStringList{"Processing a.up2 ...", "  Battery A", "Processing b.up2 ...", "  Battery Old", "",
                                     "New entries: 1", "Entries changed: 1"}));
    // The row of the first file is an earlier update once the second begins.
    EXPECT_EQ(Value("select tbs from Batteries where Name='A'").toInt(), 4);
}

// A row of state 7 or 8 that holds what a received row (or, in state 8, a submitted one)
// holds is not written nor counted, but takes the state of the latest update, which the
// update window lists and which ends the user's claim on a submitted row.
TEST_F(UpdateMerge, AConfirmedRowTakesTheStateOfTheLatestUpdate)
{
    update.turnLatest = false;
    const struct {
        int storedTbs, fileTbs, tbsAfter;
    } cases[] = {
        {4, 7, 5}, {4, 8, 5}, {5, 8, 5}, {2, 8, 5}, {2, 7, 2}, {0, 8, 0}, {1, 7, 1}, {3, 8, 3}, {4, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("stored %1, file %2").arg(c.storedTbs).arg(c.fileTbs).toStdString());
        db.Execute("delete from Batteries where myid>1");
        const int stored = Insert("Batteries", {{"Name", "Pack"}, {"tbs", c.storedTbs}, {"Imax", 20.0}, {"Ipeak", 30.0},
                                                {"Capacity", 2200.0}, {"Weight", 180.0}, {"Ri", 0.01}, {"Volt", 3.7},
                                                {"ts", "2025-03-04 05:06:07"}});
        update.count_new = update.count_mod = 0;
        ASSERT_TRUE(Merge({Bat(7, c.fileTbs, "Pack")}));
        EXPECT_TRUE(conflicts.asked.empty());
        EXPECT_EQ(update.count_new + update.count_mod, 0);
        EXPECT_TRUE(protocol.isEmpty()) << protocol.join('\n').toStdString();
        EXPECT_EQ(Count("Batteries"), 2);
        EXPECT_EQ(db.GetEntry("Batteries", "tbs", stored).toInt(), c.tbsAfter);
    }

    // A motor with its points and its drive, as an export of them writes them in state 8.
    db.Execute("delete from Batteries where myid>1");
    const int motor = Insert("Motors", {{"Name", "M"}, {"tbs", 4}, {"kV", 1000.0}, {"Rm", 0.05}, {"meas", 2}});
    Insert("MData", {{"motor_id", motor}, {"tbs", 4}, {"U", 9.55}, {"n", 9500.0}, {"I", 1.0}, {"IsNoLoad", 1}});
    Insert("MData", {{"motor_id", motor}, {"tbs", 4}, {"U", 8.8}, {"n", 8200.0}, {"I", 12.0}});
    const int drive = Insert("DriveSets", {{"Name", "D"}, {"tbs", 2}, {"mot_id", motor}, {"gear_id", 1}, {"bat_id", 1}});
    // The stored constants are those the points give, as a merge of them would store them.
    ASSERT_TRUE(Merge(OwnExport(8, {"Motors"})));
    db.Execute("update Motors set tbs=4");
    db.Execute("update MData set tbs=4");
    db.Execute("update DriveSets set tbs=2");
    const QString before = Dump();
    update.count_new = update.count_mod = 0;
    ASSERT_TRUE(Merge(OwnExport(8, {"Motors"})));
    EXPECT_EQ(update.count_new + update.count_mod, 0);
    EXPECT_EQ(db.GetEntry("Motors", "tbs", motor).toInt(), 5);
    EXPECT_EQ(Value("select count(*) from MData where motor_id=? and tbs=5", {motor}).toInt(), 2);
    EXPECT_EQ(db.GetEntry("DriveSets", "tbs", drive).toInt(), 5);
    // Nothing else changed.
    for (const char* table : {"Motors", "MData", "DriveSets"})
        db.Execute(QStringLiteral("update %1 set tbs=case when tbs=5 then %2 else tbs end")
                       .arg(table)
                       .arg(QString(table) == "DriveSets" ? 2 : 4));
    EXPECT_EQ(Dump(), before);

    // The update window lists what the latest update confirmed.
    db.Execute("update Motors set tbs=5");
    bool complete = false;
    EXPECT_TRUE(Exchange::LastUpdateEntries(db, complete).contains("  Motor M"));
}

// A received row written over keeps the references the file cannot tell: a file of the
// motors alone carries their speed controllers and gearboxes, not the batteries and
// propellers of their drives.
TEST_F(UpdateMerge, AnOverwrittenRowKeepsTheStoredRowsTheFileDoesNotCarry)
{
    const int esc = Insert("ESC", {{"Name", "C"}, {"tbs", 4}, {"Imax", 40.0}});
    const int gear = Insert("Gear", {{"Name", "G"}, {"tbs", 4}, {"ratG", 3.0}});
    const int bat = Insert("Batteries", {{"Name", "B"}, {"tbs", 4}, {"Volt", 11.1}});
    const int prop = Insert("Props", {{"Name", "P"}, {"tbs", 4}, {"Dia", 10.0}, {"Pitch", 5.0}});
    const int motor = Insert("Motors", {{"Name", "M"}, {"tbs", 4}, {"kV", 1000.0}, {"Rm", 0.05}, {"mesc_id", esc},
                                        {"mgear_id", gear}, {"meas", 0}});
    std::vector<int> drives;
    for (int d = 0; d < 4; ++d)
        drives.push_back(Insert("DriveSets", {{"Name", QStringLiteral("D%1").arg(d)}, {"tbs", 4}, {"mot_id", motor},
                                              {"esc_id", esc}, {"bat_id", bat}, {"gear_id", gear}, {"prop_id", prop},
                                              {"last_U", 11.1}}));
    QStringList file = OwnExport(8, {"Motors"});
    ASSERT_FALSE(file.filter(QRegularExpression("^v32;(Batteries|Props);")).size());
    // The maker changed the motor and two drives, and left the speed controller out.
    for (QString& line : file) {
        if (line.startsWith("v32;Motors;"))
            line.replace(";1000;", ";1100;");
        if (line.startsWith("v32;DriveSets;") && (line.contains(";D1;") || line.contains(";D3;")))
            line.replace(";11.1;", ";12.6;");
    }
    file.removeIf([](const QString& line) { return line.startsWith("v32;ESC;"); });
    ASSERT_TRUE(Merge(file));
    EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
    EXPECT_EQ(update.count_mod, 1);
    EXPECT_EQ(db.GetEntry("Motors", "kV", motor).toDouble(), 1100.0);
    EXPECT_EQ(db.GetEntry("Motors", "mesc_id", motor).toInt(), esc);
    EXPECT_EQ(db.GetEntry("Motors", "mgear_id", motor).toInt(), gear);
    for (size_t d = 0; d < drives.size(); ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Value("select prop_id || ' ' || bat_id || ' ' || esc_id || ' ' || gear_id from DriveSets where myid=?",
                        {drives[d]}),
                  QStringLiteral("%1 %2 %3 %4").arg(prop).arg(bat).arg(esc).arg(gear));
        EXPECT_EQ(db.GetEntry("DriveSets", "last_U", drives[d]).toDouble(), d % 2 ? 12.6 : 11.1);
    }
    EXPECT_EQ(Count("DriveSets"), 4);
}

// A line ended by ";" (one empty field after its last value, as some writers of the
// format leave it) is read as the line without it; two are one too many.
TEST_F(UpdateMerge, ALineEndedBySemicolonIsTaken)
{
    ASSERT_TRUE(Merge({
        Bat(2, 4, "Pack") + ";",
        "v32;Motors;7;4;M;;0;1;0;0;0;0;0;0;0;0;1;0;1000;0.05;0;0;0;2025-01-02 03:04:05;",
        "v32;MData;70;6;7;10;8000;10;0;0;0;20;",
        "v32;Gear;4;4;G;;3;0.95;1;20;2025-01-02 03:04:05; ",
        "v32;ESC;3;4;C;;40;50;0.005;30;6;18;2;6;;;",
    }));
    EXPECT_EQ(protocol, (QStringList{"  Battery Pack", "  Motor M", "  Gearbox G 3:1",
                                     "update.txt, line 5: 15 values where ESC has 13; the line was passed over."}));
    EXPECT_EQ(update.count_new, 3);
    EXPECT_EQ(Value("select Volt from Batteries where Name='Pack'").toDouble(), 3.7);
    EXPECT_EQ(Value("select count(*) from MData where motor_id=(select myid from Motors where Name='M')").toInt(), 1);
    EXPECT_EQ(Count("ESC"), 0);
}

// An id is a whole number within 32 bits (a row's own from 1, a reference from 0); a
// line with another is passed over, as is a line giving a row the id of another row of
// its table, so that a reference reaches the row the first line gave that id.
TEST_F(UpdateMerge, IdsOutOfRangeOrGivenTwiceArePassedOverEachNamed)
{
    const QString esc = "v32;ESC;%1;4;%2;;%3;50;0.005;30;6;18;2;6;";
    const QString motor = "v32;Motors;%1;4;%2;;0;0;0;0;0;0;0;0;0;0;1;%3;1000;0.05;0;0;0;";
    const QStringList lines = {
        esc.arg("2147483648", "Big", "40"),
        esc.arg("2147483649", "Bigger", "40"),
        esc.arg("9223372036854775808", "Biggest", "40"),
        esc.arg("-3", "Negative", "40"),
        esc.arg("0", "Zero", "40"),
        esc.arg("3.5", "Half", "40"),
        motor.arg("1", "Far", "2147483649"),
        motor.arg("2", "Below", "-1"),
        esc.arg("5", "First", "40"),
        esc.arg("5", "Second", "45"),
        esc.arg("6", "Same", "40"),
        esc.arg("6", "Same", "41"),
        esc.arg("5", "First", "40").replace(";4;First;", ";6;First;"),  // the first again, as a related row
        motor.arg("3", "Near", "5"),
        motor.arg("4", "Near too", "6"),
        motor.arg("2147483647", "Last id", "0"),
    };
    ASSERT_TRUE(Merge(lines));
    const QString passed = "update.txt, line %1: %2; the line was passed over.";
    const QString range = "the id \"%1\" in column %2 is out of range (a whole number from %3 to 2147483647)";
    EXPECT_EQ(protocol, (QStringList{
                            passed.arg(1).arg(range.arg("2147483648", "myid").arg(1)),
                            passed.arg(2).arg(range.arg("2147483649", "myid").arg(1)),
                            passed.arg(3).arg(range.arg("9223372036854775808", "myid").arg(1)),
                            passed.arg(4).arg(range.arg("-3", "myid").arg(1)),
                            passed.arg(5).arg(range.arg("0", "myid").arg(1)),
                            passed.arg(6).arg(range.arg("3.5", "myid").arg(1)),
                            passed.arg(7).arg(range.arg("2147483649", "mesc_id").arg(0)),
                            passed.arg(8).arg(range.arg("-1", "mesc_id").arg(0)),
                            "  ESC First",
                            passed.arg(10).arg("the id 5 was given to another row of ESC on an earlier line"),
                            "  ESC Same",
                            passed.arg(12).arg("the id 6 was given to another row of ESC on an earlier line"),
                            "  Motor Near",
                            "  Motor Near too",
                            "  Motor Last id",
                        }));
    EXPECT_EQ(update.count_new, 5);
    EXPECT_EQ(Count("ESC"), 2);
    EXPECT_EQ(Value("select e.Name || ' ' || e.Imax from Motors m join ESC e on e.myid=m.mesc_id where m.Name='Near'"),
              "First 40.0");
    EXPECT_EQ(Value("select e.Name || ' ' || e.Imax from Motors m join ESC e on e.myid=m.mesc_id where m.Name='Near too'"),
              "Same 40.0");
    EXPECT_TRUE(update.messages.isEmpty()) << update.messages.join('\n').toStdString();
}

// A row's state is the file's only for the user's own rows (0) and rows marked for
// submission (1); any other state, negative or beyond 16 bits too, gives the state of
// the latest update.
TEST_F(UpdateMerge, AWrittenRowTakesTheLatestStateOrKeepsAnOwnOne)
{
    const std::pair<const char*, int> cases[] = {
        {"-1", 5}, {"-2147483649", 5}, {"65536", 5}, {"4294967296", 5}, {"0", 0}, {"1", 1}, {"2", 5}, {"8", 5},
    };
    int id = 10;
    for (const auto& [state, stored] : cases) {
        SCOPED_TRACE(state);
        const QString name = QStringLiteral("Pack %1").arg(state);
        ASSERT_TRUE(Merge({QStringLiteral("v32;Batteries;%1;%2;%3;;20;30;2200;180;0.01;3.7;").arg(++id).arg(state, name)}));
        EXPECT_EQ(Value("select tbs from Batteries where Name=?", {name}).toInt(), stored);
    }
    // A drive's state follows the same rule; a drive needs its motor.
    ASSERT_TRUE(Merge({"v32;Motors;1;-1;M;;0;0;0;0;0;0;0;0;0;0;1;0;1000;0.05;0;0;0;",
                       "v32;DriveSets;1;-7;D;;0;1;1;1;0;11.1;0;0;0;0;"}));
    EXPECT_EQ(Value("select tbs from Motors where Name='M'").toInt(), 5);
    EXPECT_EQ(Value("select tbs from DriveSets where Name='D'").toInt(), 5);
    EXPECT_EQ(Value("select count(*) from Batteries where tbs<0 or tbs>5").toInt(), 0);
}

} // namespace
