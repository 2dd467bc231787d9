// The record an editor shows, changed in the database while the editor is open: by an
// Offline Update, by a statement of the database browser, by another window's bookmark, by
// another program while a question of the save waits, deleted. Every editor shows what is
// stored of what the user did not change, keeps what the user typed, and a save writes the
// user's changes onto the row as it is stored after its last answer; a value changed on both
// sides is asked about, nothing of the user's left writes nothing, and a record gone is said
// and never written back unasked.

#include "diagrams/RecordingGraphics.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/EditBase.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/TextRowsModel.h"
#include "dialogs/UpdateWindow.h"
#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/EditorFields.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/PropFields.h"
#include "editors/WireDialog.h"
#include "exchange/ClassHTTP.h"
#include "model/PropellerFit.h"
#include "model/ThrustData.h"
#include "NoticeLog.h"
#include "tools/SimpleCalc.h"
#include "WindowCommandTest.h"

#include <numbers>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <SQLiteCpp/Database.h>

namespace {

class ChangedUnderEditor : public WindowCommandTest {
protected:
    ChangedUnderEditor() { EXPECT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder())); }

    // "Offline Update" of the update window with the file `name` of `lines`: its protocol.
    QString OfflineUpdate(const QString& name, const QString& lines)
    {
        const QString file = WriteFile("QXDownload/" + name, lines.toUtf8());
        auto* update = Command<UpdateWindow>("FileDatabaseUpdate");
        if (!update)
            update = qobject_cast<UpdateWindow*>(w->UpdWindow.data());
        EXPECT_TRUE(update);
        if (!update)
            return {};
        dialogs.files.push_back(file);
        update->PushFileUpdate->click();
        const QString protocol = update->Protocol->toPlainText();
        update->close();
        return protocol;
    }
    // A statement run in the database browser (File > Edit Database), which is closed then.
    void Browse(const QString& statement)
    {
        dialogs.files.push_back(db->File());
        auto* browser = Command<EditBase>("FileEditDatabase");
        ASSERT_TRUE(browser);
        browser->EditTab[1]->setText(statement);
        browser->PushTab[2]->click();
        browser->close();
        QApplication::processEvents();
    }
    // A statement of another program on the document's file, through a connection of its own:
    // the program is told nothing of it.
    void OtherProgram(const QString& statement)
    {
        SQLite::Database other(db->File().toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(20000);
        other.exec(statement.toStdString());
    }
    double Number(const QString& table, const QString& column, int id) { return Column(table, column, id).toDouble(); }
    static double Shown(const ComponentEditor* e, int field) { return EditorFields::Number(e->EditF[field]->text()); }
};

// Edit > Battery (and Edit > ESC) on a pack received with an update; an Offline Update of
// one line changes it. The editor shows the new values at once; a weight typed then and
// saved ("Do you really want to modify...": Yes) goes to the file with the update's values.
TEST_F(ChangedUnderEditor, AnOfflineUpdateUnderAnOpenEditorIsShownAndASaveKeepsIt)
{
    const struct Case {
        const char* command;
        QString table, name;
        QStringList columns;
        QVariantList values;
        QString line;
        int changed;   // the field the update changes
        double now;
        QString changedColumn;
        int typed;     // the field the user types
        QString typedColumn;
    } cases[] = {
        {"EditBattery", "Batteries", "Plain pack A",
         {"myid", "tbs", "Name", "Imax", "Ipeak", "Capacity", "Weight", "Ri", "Volt", "ts"},
         {7001, 4, "Plain pack A", 20.0, 30.0, 1000.0, 50.0, 10.0, 3.7, "2025-01-01 12:00:00"},
         "v32;Batteries;7001;8;Plain pack A;;20.0;30.0;2222.0;50.0;10.0;3.7;2025-07-01 12:00:00\n", 3, 2222,
         "Capacity", 4, "Weight"},
        {"EditESC", "ESC", "Plain ESC A",
         {"myid", "tbs", "Name", "Imax", "Ipeak", "R", "Weight", "ts"},
         {7002, 4, "Plain ESC A", 40.0, 50.0, 5.0, 30.0, "2025-01-01 12:00:00"},
         "v32;ESC;7002;8;Plain ESC A;;44.0;55.0;5.0;30.0;0;0;0;0;2025-07-01 12:00:00\n", 1, 44, "Imax", 7,
         "Weight"},
    };
    int file = 20041;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Insert(c.table, c.columns, c.values);
        db->Commit();
        if (!w)
            Open();
        ComponentEditor* e = EditRecord(c.command, c.table, c.name);
        ASSERT_TRUE(e);
        const int id = IdOf(c.table, c.name);
        const QString protocol = OfflineUpdate(QStringLiteral("up%1.csv").arg(file++), c.line);
        ASSERT_TRUE(protocol.contains("Entries changed: 1")) << protocol.toStdString();
        ASSERT_DOUBLE_EQ(Number(c.table, c.changedColumn, id), c.now);
        EXPECT_DOUBLE_EQ(Shown(e, c.changed), c.now) << "the editor shows what the update stored";
        EXPECT_FALSE(e->SaveEnabled()) << "nothing of the user's to save";

        Activate(e);
        Type(e->EditF[c.typed], "55");
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Alternate);   // "Do you really want to modify...": Yes
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Do you really want to modify this database entry?"}));
        EXPECT_DOUBLE_EQ(Number(c.table, c.changedColumn, id), c.now) << "the update's value stays";
        EXPECT_DOUBLE_EQ(Number(c.table, c.typedColumn, id), 55.0);
        EXPECT_DOUBLE_EQ(Shown(e, c.changed), c.now);
        EXPECT_FALSE(e->SaveEnabled());
        e->close();
    }
}

// Another window changes the record an editor shows (the database browser's statement,
// announced when it closes): every editor shows the stored value of the field the user did
// not change and keeps the one typed; Save writes both, and the next save asks nothing.
TEST_F(ChangedUnderEditor, EveryEditorShowsAnotherWindowsChangeAndKeepsWhatWasTyped)
{
    Insert("Stators", {"myid", "Name", "StatorDia", "StatorH", "Teethpp", "WireDia", "Wirecount"},
           {1, "Stator 22", 22.0, 10.0, 12, 0.3, 1});
    db->Commit();
    const struct Case {
        const char* command;
        QString table, name;
        int typed;
        QString typedText, typedColumn;
        double typedValue;
        int changed;
        QString changedColumn;
        double changedValue;
    } cases[] = {
        {"EditBattery", "Batteries", "LiPo 2200", 4, "55", "Weight", 55, 3, "Capacity", 2222},
        {"EditESC", "ESC", "Hawk 40", 7, "33", "Weight", 33, 1, "Imax", 44},
        {"EditGearbox", "Gear", "Planetary", 3, "27", "weight", 27, 0, "ratG", 3},
        {"EditPropeller", "Props", "Sport", 0, "9000", "MaxRPM", 9000, 1, "Dia", 11},
        {"EditMotor", "Motors", "Outrunner A", MotorFields::Weight, "160", "Weight", 160, MotorFields::Imax, "Imax",
         35},
        {"EditStator", "Stators", "Stator 22", 0, "0.5", "WireDia", 0.5, 6, "StatorH", 15},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ComponentEditor* e = EditRecord(c.command, c.table, c.name);
        ASSERT_TRUE(e);
        const int id = IdOf(c.table, c.name);
        Type(e->EditF[c.typed], c.typedText);
        ASSERT_TRUE(e->SaveEnabled());
        Browse(QStringLiteral("update %1 set %2=%3 where myid=%4").arg(c.table, c.changedColumn).arg(c.changedValue).arg(id));
        EXPECT_DOUBLE_EQ(Shown(e, c.changed), c.changedValue) << "the stored value is shown";
        EXPECT_EQ(e->EditF[c.typed]->text(), c.typedText) << "what was typed stays";
        EXPECT_TRUE(e->SaveEnabled());
        Activate(e);
        if (auto* wire = qobject_cast<WireDialog*>(e)) {
            // The figures are those of the fields as they show now, as Return computes them.
            const auto figures = [wire] {
                QStringList texts;
                for (const QLabel* label : wire->StaticT)
                    texts << (label ? label->text() : QString());
                return texts;
            };
            const QStringList shown = figures();
            QTest::keyClick(wire->EditF[c.typed], Qt::Key_Return);
            EXPECT_EQ(shown, figures());
        }
        dialogs.Clear();
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask"), QStringList()) << "nothing changed on both sides";
        EXPECT_DOUBLE_EQ(Number(c.table, c.changedColumn, id), c.changedValue) << "the other window's value stays";
        EXPECT_DOUBLE_EQ(Number(c.table, c.typedColumn, id), c.typedValue);
        EXPECT_DOUBLE_EQ(Shown(e, c.changed), c.changedValue);
        EXPECT_DOUBLE_EQ(Shown(e, c.typed), c.typedValue);
        EXPECT_FALSE(e->SaveEnabled());
        dialogs.Clear();
        // Nothing of the user's: another change simply shows.
        Browse(QStringLiteral("update %1 set %2=%3 where myid=%4")
                   .arg(c.table, c.changedColumn).arg(c.changedValue + 1).arg(id));
        EXPECT_DOUBLE_EQ(Shown(e, c.changed), c.changedValue + 1);
        EXPECT_FALSE(e->SaveEnabled());
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        e->close();
    }
}

// The motor editor with a typed weight and a typed point; another window changes other
// points (a current, a propeller) under it. The editor shows them and keeps what was typed;
// Save writes the typed values onto the points as stored then. A point the user changed
// that changed in the database too is asked about like a field: Take Stored shows it.
TEST_F(ChangedUnderEditor, TheMotorEditorsPointsFollowTheDatabaseAndASaveWritesOnlyTheTypedOnes)
{
    using namespace MotorFields;
    Open();
    ComponentEditor* e = EditRecord("EditMotor", "Motors", "Outrunner A");
    ASSERT_TRUE(e);
    auto* motor = qobject_cast<MotDialog*>(e);
    ASSERT_TRUE(motor);
    const int id = IdOf("Motors", "Outrunner A");
    const auto point = [this](int row, const char* column) { return Number("MData", column, row); };
    Type(e->EditF[Weight], "160");
    Type(e->EditF[Current(3)], "16");
    Browse("update MData set I=case myid when 5 then 21 else I end, prop_id=case myid when 6 then 2 else prop_id end "
           "where motor_id=1");
    EXPECT_DOUBLE_EQ(Shown(e, Current(4)), 21.0) << "the stored point is shown";
    EXPECT_EQ(motor->PopupProps[5]->currentData().toInt(), 2) << "and the stored propeller";
    EXPECT_EQ(e->EditF[Current(3)]->text(), "16") << "the typed point stays";
    EXPECT_EQ(e->EditF[Weight]->text(), "160");
    ASSERT_TRUE(e->SaveEnabled());

    Activate(e);
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList()) << "nothing changed on both sides";
    EXPECT_DOUBLE_EQ(point(5, "I"), 21.0) << "the other window's point stays";
    EXPECT_DOUBLE_EQ(point(6, "prop_id"), 2.0);
    EXPECT_DOUBLE_EQ(point(4, "I"), 16.0);
    EXPECT_DOUBLE_EQ(Number("Motors", "Weight", id), 160.0);
    EXPECT_FALSE(e->SaveEnabled());

    // Changed on both sides: asked, named by its line and column; Take Stored shows it.
    Type(e->EditF[Current(3)], "17");
    Type(e->EditF[Weight], "170");
    Browse("update MData set I=18 where myid=4");
    EXPECT_EQ(e->EditF[Current(3)]->text(), "17");
    Activate(e);
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // Take Stored
    Click(e, 2);
    ASSERT_EQ(dialogs.Texts("ask").size(), 1);
    EXPECT_EQ(dialogs.log[0].text, "The motor \"Outrunner A\" was changed in the database while you edited it.");
    EXPECT_TRUE(dialogs.log[0].explanation.contains("Line 4, I [A]: yours 17, stored 18"))
        << dialogs.log[0].explanation.toStdString();
    EXPECT_DOUBLE_EQ(point(4, "I"), 18.0);
    EXPECT_DOUBLE_EQ(Shown(e, Current(3)), 18.0);
    EXPECT_DOUBLE_EQ(Number("Motors", "Weight", id), 170.0) << "the rest of the user's changes";
    EXPECT_DOUBLE_EQ(point(5, "I"), 21.0);
    EXPECT_FALSE(e->SaveEnabled());
    e->close();
}

// Edit > Motor with a weight typed (not saved), then Edit > Recalc All from the main
// window, which reads a point another program changed: every motor's computed columns are
// stored recalculated; the editor follows them and the point under what was typed, Save
// stays enabled, and a Save writes the typed weight onto the row as recalculated, never
// the computed values or the point the editor had shown before.
TEST_F(ChangedUnderEditor, RecalcAllUnderAMotorEditorWithTypedChangesKeepsThemAndASaveWritesOverItsResult)
{
    using namespace MotorFields;
    const int id = IdOf("Motors", "Outrunner A");
    // Computed columns that are not what the motor's points give: Recalc All sets them right.
    const double oldK = 0.0123, oldMvK = 0.0456, oldKL = 0.0000789;
    ASSERT_TRUE(db->Execute("update Motors set K=?, MvK=?, kL=? where myid=?", {oldK, oldMvK, oldKL, id}));
    db->Commit();
    Open();
    ComponentEditor* e = EditRecord("EditMotor", "Motors", "Outrunner A");
    ASSERT_TRUE(e);
    auto* motor = qobject_cast<MotDialog*>(e);
    ASSERT_TRUE(motor);
    const double weight = Number("Motors", "Weight", id);
    const double shownK = motor->m.K;
    Type(e->EditF[Weight], "160");
    ASSERT_TRUE(e->SaveEnabled());
    // A point another program changed (no notice): the recalculation reads it.
    ASSERT_TRUE(db->Execute("update MData set I=21 where myid=5 and motor_id=?", {id}));

    Activate(w);
    dialogs.Clear();
    EXPECT_TRUE(app->Dispatch("EditRecalcall"));
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.Messages().join('\n').toStdString();
    const double K = Number("Motors", "K", id), MvK = Number("Motors", "MvK", id), kL = Number("Motors", "kL", id);
    EXPECT_NE(K, oldK);
    EXPECT_NE(K, shownK);
    EXPECT_NE(MvK, oldMvK);
    EXPECT_GT(kL, 0.0);
    EXPECT_NE(kL, oldKL);
    EXPECT_DOUBLE_EQ(Number("Motors", "Weight", id), weight) << "Recalc All writes no field of the user's";
    ASSERT_EQ(w->MotDia.data(), e);
    EXPECT_EQ(e->EditF[Weight]->text(), "160") << "what was typed stays";
    EXPECT_TRUE(e->SaveEnabled());
    EXPECT_DOUBLE_EQ(motor->m.K, K) << "the editor follows the recalculated columns";
    EXPECT_DOUBLE_EQ(motor->m.MvK, MvK);
    EXPECT_DOUBLE_EQ(Shown(e, Current(4)), 21.0) << "and the point it read";

    Activate(e);
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList()) << "nothing changed on both sides";
    EXPECT_DOUBLE_EQ(Number("Motors", "Weight", id), 160.0);
    EXPECT_NEAR(Number("Motors", "K", id), K, std::abs(K) * 1e-9) << "not the K read before Recalc All";
    EXPECT_NEAR(Number("Motors", "MvK", id), MvK, std::abs(MvK) * 1e-9);
    EXPECT_NEAR(Number("Motors", "kL", id), kL, std::abs(kL) * 1e-9);
    EXPECT_DOUBLE_EQ(Number("MData", "I", 5), 21.0);
    EXPECT_FALSE(e->SaveEnabled());
    e->close();
}

// A value the user typed that another window changed too: Save asks, over the editor,
// naming the record and the field with both values. Cancel saves nothing and keeps what
// was typed; Keep Mine writes the typed value, Take Stored keeps the stored one and shows
// it; either way the rest of the user's changes are written, and the next save asks nothing.
TEST_F(ChangedUnderEditor, AValueChangedOnBothSidesIsAskedAboutAndEachAnswerDoesWhatItSays)
{
    Open();
    for (const bool keepMine : {true, false}) {
        SCOPED_TRACE(keepMine ? "Keep Mine" : "Take Stored");
        ComponentEditor* e = EditRecord("EditBattery", "Batteries", "LiPo 2200");
        ASSERT_TRUE(e);
        Type(e->EditF[3], "3000");
        Type(e->EditF[4], "60");
        Browse(QStringLiteral("update Batteries set Capacity=%1, Ri=7 where myid=%2").arg(keepMine ? 2222 : 2333).arg(Pack2200));
        const double stored = keepMine ? 2222 : 2333;
        EXPECT_EQ(e->EditF[3]->text(), "3000");
        EXPECT_DOUBLE_EQ(Shown(e, 5), 7.0);

        Activate(e);
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Cancel);
        Click(e, 2);
        ASSERT_EQ(dialogs.log.size(), 1u);
        const auto& asked = dialogs.log[0];
        EXPECT_EQ(asked.text, "The battery \"LiPo 2200\" was changed in the database while you edited it.");
        EXPECT_TRUE(asked.explanation.contains(
            QStringLiteral("Capacity [mAh]: yours 3000, stored %1").arg(Globals::FormatTyped(stored))))
            << asked.explanation.toStdString();
        EXPECT_FALSE(asked.explanation.contains("Weight")) << "only what changed on both sides is named";
        EXPECT_EQ(asked.buttons, QStringList({"Keep Mine", "Cancel", "Take Stored"}));
        EXPECT_EQ(asked.over.data(), static_cast<QObject*>(e));
        EXPECT_DOUBLE_EQ(Number("Batteries", "Capacity", Pack2200), stored) << "Cancel saves nothing";
        EXPECT_DOUBLE_EQ(Number("Batteries", "Weight", Pack2200), 45.0);
        EXPECT_EQ(e->EditF[3]->text(), "3000");
        EXPECT_TRUE(e->SaveEnabled());

        dialogs.Clear();
        dialogs.answers.push_back(keepMine ? Answer::Default : Answer::Alternate);
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask").size(), 1);
        EXPECT_DOUBLE_EQ(Number("Batteries", "Capacity", Pack2200), keepMine ? 3000 : stored);
        EXPECT_DOUBLE_EQ(Number("Batteries", "Weight", Pack2200), 60.0) << "the rest of the user's changes";
        EXPECT_DOUBLE_EQ(Number("Batteries", "Ri", Pack2200), 7.0);
        EXPECT_DOUBLE_EQ(Shown(e, 3), keepMine ? 3000 : stored);
        EXPECT_FALSE(e->SaveEnabled());

        // The next change and save ask nothing.
        dialogs.Clear();
        Type(e->EditF[4], "61");
        Click(e, 2);
        EXPECT_TRUE(dialogs.log.empty());
        EXPECT_DOUBLE_EQ(Number("Batteries", "Weight", Pack2200), 61.0);
        EXPECT_DOUBLE_EQ(Number("Batteries", "Capacity", Pack2200), keepMine ? 3000 : stored);
        e->close();
        ASSERT_TRUE(db->Execute("update Batteries set Capacity=2200, Weight=45, Ri=5 where myid=?", {Pack2200}));
    }
}

// The record shown is deleted by another window. With nothing of the user's the editor says
// so and shows another record; with typed changes it says so and keeps them as a new
// record, which Save stores as a new row (the deleted one is not written back).
TEST_F(ChangedUnderEditor, ARecordDeletedUnderAnOpenEditorIsSaidAndNotWrittenBack)
{
    Open();
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed changes" : "nothing typed");
        Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
               {40, "Spare pack", 1300.0, 20.0, 30.0, 9.0, 3.7, 30.0});
        db->Commit();
        ComponentEditor* e = EditRecord("EditBattery", "Batteries", "Spare pack");
        ASSERT_TRUE(e);
        if (typed)
            Type(e->EditF[4], "33");
        dialogs.Clear();
        Browse("delete from Batteries where myid=40");
        ASSERT_EQ(db->Count("select myid from Batteries where myid=40"), 0);
        const QString said = "The battery \"Spare pack\" shown in the \"Battery\" window was deleted from the database.";
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].startsWith(said)) << dialogs.Messages()[0].toStdString();
        if (!typed) {
            EXPECT_NE(e->Combo->currentText(), "Spare pack");
            EXPECT_FALSE(e->SaveEnabled());
            EXPECT_EQ(e->Combo->findText("Spare pack"), -1);
            e->close();
            continue;
        }
        EXPECT_TRUE(dialogs.Messages()[0].contains("as a new battery")) << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(e->Combo->currentText(), "Spare pack");
        EXPECT_EQ(e->Combo->currentIndex(), 0) << "a new record";
        EXPECT_EQ(e->EditF[4]->text(), "33");
        EXPECT_TRUE(e->SaveEnabled());
        EXPECT_FALSE(e->PushB[0]->isEnabled()) << "nothing stored to delete";
        dialogs.Clear();
        Click(e, 2);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_EQ(db->Count("select myid from Batteries where myid=40"), 0) << "the deleted row stays gone";
        const int stored = IdOf("Batteries", "Spare pack");
        ASSERT_GT(stored, 0);
        EXPECT_DOUBLE_EQ(Number("Batteries", "Weight", stored), 33.0);
        EXPECT_DOUBLE_EQ(Number("Batteries", "Capacity", stored), 1300.0);
        EXPECT_EQ(e->Combo->currentText(), "Spare pack");
        EXPECT_FALSE(e->SaveEnabled());
        e->close();
    }
}

// A speed typed into the propeller editor's thrust group (n10N) is taken over when it is
// confirmed: the factor and exponent follow from it. The rows read again under it (another
// window's change, then the save's own reading) keep it typed, so that Ctrl+S with the focus
// still in the field stores the speed typed, not one from the pair of an earlier entry.
// Changed on both sides, it is asked about by its caption, and Keep Mine stores the typed one.
TEST_F(ChangedUnderEditor, ASpeedTypedInThePropellerEditorStaysTypedAcrossEveryReading)
{
    Open();
    for (const bool both : {false, true}) {
        SCOPED_TRACE(both ? "n10N changed by the other window too" : "max rpm changed by the other window");
        ASSERT_TRUE(db->Execute("update Props set a=12.6, b=2, n10N=0, MaxRPM=0 where myid=?", {Sport}));
        ComponentEditor* e = EditRecord("EditPropeller", "Props", "Sport");
        ASSERT_TRUE(e);
        ASSERT_TRUE(Front(e));
        e->EditF[8]->setFocus();
        Type(e->EditF[8], "5000");
        Browse(both ? QStringLiteral("update Props set n10N=4000, a=%1 where myid=%2")
                          .arg(PropFields::FactorOf(PropFields::Law::Thrust, 4000), 0, 'g', 17)
                          .arg(Sport)
                    : QStringLiteral("update Props set MaxRPM=12000 where myid=%1").arg(Sport));
        EXPECT_EQ(e->EditF[8]->text(), "5000") << "what was typed stays";
        EXPECT_EQ(e->EditF[0]->text(), both ? "" : "12000");

        // Typed again, saved by its key with the focus in the field.
        ASSERT_TRUE(Front(e));
        e->EditF[8]->setFocus();
        Type(e->EditF[8], "5500");
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Default);   // Keep Mine
        SaveByKey(e, 8);
        if (both) {
            ASSERT_EQ(dialogs.Texts("ask").size(), 1);
            EXPECT_TRUE(dialogs.log[0].explanation.contains("n10N: yours 5500, stored 4000"))
                << dialogs.log[0].explanation.toStdString();
        } else {
            EXPECT_EQ(dialogs.Texts("ask"), QStringList()) << "nothing changed on both sides";
        }
        EXPECT_FALSE(e->SaveEnabled());
        EXPECT_DOUBLE_EQ(Number("Props", "n10N", Sport), 5500.0) << "the speed typed last";
        EXPECT_NEAR(PropFields::SpeedOf(PropFields::Law::Thrust, Number("Props", "a", Sport), Number("Props", "b", Sport)),
                    5500.0, 0.5)
            << "the pair derived from it";
        EXPECT_DOUBLE_EQ(Number("Props", "MaxRPM", Sport), both ? 0.0 : 12000.0);
        EXPECT_EQ(e->EditF[8]->text(), "5500");
        e->close();
    }
}

// Another window of the program stores the record an editor shows while the user has typed
// into it: the main window's Edit > Add Bookmark (of the motor or the propeller of its drive),
// the update window's Offline Update. The editor shows what is stored at once and keeps what
// was typed; its save writes both without a question of what changed on both sides.
TEST_F(ChangedUnderEditor, AnotherWindowsSaveOfTheRecordShownIsShownOverWhatWasTyped)
{
    Insert("Batteries", {"myid", "tbs", "Name", "Imax", "Ipeak", "Capacity", "Weight", "Ri", "Volt", "ts"},
           {7003, 4, "Plain pack C", 20.0, 30.0, 1000.0, 50.0, 10.0, 3.7, "2025-01-01 12:00:00"});
    db->Commit();
    // The Add Bookmark window with only the box `box` ticked (0 the motor, 1 the propeller), added.
    const auto bookmark = [this](int box) {
        auto* add = Command<BookmarkAdd>("EditAddBookmark");
        ASSERT_TRUE(add);
        for (int i = 0; i < 2; ++i)
            if (add->CheckBook[static_cast<size_t>(i)]->isChecked() != (i == box))
                QTest::mouseClick(add->CheckBook[static_cast<size_t>(i)], Qt::LeftButton);
        QTest::mouseClick(add->PushOk, Qt::LeftButton);
    };
    const struct Case {
        const char* how;
        const char* command;
        QString table, name;
        int typed;
        QString typedText, typedColumn;
        std::function<void()> store;                   // the other window's save
        std::function<bool(ComponentEditor*)> shows;   // whether the editor shows it
        QString storedColumn;
        double stored;
        bool received;   // the save asks "Do you really want to modify..."
    } cases[] = {
        {"Add Bookmark of the motor", "EditMotor", "Motors", "Outrunner A", MotorFields::Weight, "160", "Weight",
         [&] { bookmark(0); },
         [](ComponentEditor* e) { return qobject_cast<MotDialog*>(e)->CheckMotor[6]->isChecked(); }, "match", 1,
         false},
        {"Add Bookmark of the propeller", "EditPropeller", "Props", "Sport", 0, "9000", "MaxRPM", [&] { bookmark(1); },
         [](ComponentEditor* e) { return qobject_cast<PropDialog*>(e)->CheckBook->isChecked(); }, "match", 1, false},
        {"Offline Update", "EditBattery", "Batteries", "Plain pack C", 4, "55", "Weight",
         [this] {
             const QString protocol = OfflineUpdate(
                 "up20051.csv", "v32;Batteries;7003;8;Plain pack C;;20.0;30.0;2222.0;50.0;10.0;3.7;2025-07-01 12:00:00\n");
             EXPECT_TRUE(protocol.contains("Entries changed: 1")) << protocol.toStdString();
         },
         [](ComponentEditor* e) { return Shown(e, 3) == 2222; }, "Capacity", 2222, true},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ComponentEditor* e = EditRecord(c.command, c.table, c.name);
        ASSERT_TRUE(e);
        const int id = IdOf(c.table, c.name);
        ASSERT_FALSE(c.shows(e));
        Type(e->EditF[static_cast<size_t>(c.typed)], c.typedText);
        ASSERT_TRUE(e->SaveEnabled());
        dialogs.Clear();
        c.store();
        ASSERT_DOUBLE_EQ(Number(c.table, c.storedColumn, id), c.stored);
        EXPECT_TRUE(c.shows(e)) << "the editor shows what the other window stored";
        EXPECT_EQ(e->EditF[static_cast<size_t>(c.typed)]->text(), c.typedText) << "what was typed stays";
        EXPECT_TRUE(e->SaveEnabled());
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();

        Activate(e);
        dialogs.Clear();
        if (c.received)
            dialogs.answers.push_back(Answer::Alternate);   // "Do you really want to modify...": Yes
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask"), c.received ? QStringList({"Do you really want to modify this database entry?"})
                                                   : QStringList());
        EXPECT_DOUBLE_EQ(Number(c.table, c.storedColumn, id), c.stored) << "the other window's value stays";
        EXPECT_DOUBLE_EQ(Number(c.table, c.typedColumn, id), c.typedText.toDouble());
        EXPECT_TRUE(c.shows(e));
        EXPECT_FALSE(e->SaveEnabled());
        e->close();
    }
}

// Another program writes the row while a question of the save waits ("Do you really want to
// modify this database entry?", or the question of a value changed on both sides): the save
// reads the row after the last answer, in the transaction that writes it. The file holds the
// other program's value of every column the user did not change, and the user's change; a
// value the user changed that the other program changed too meanwhile is asked about first.
TEST_F(ChangedUnderEditor, ASaveWritesOntoTheRowAsStoredAfterItsLastAnswer)
{
    const QString modify = "Do you really want to modify this database entry?";
    const QString both = "The battery \"LiPo 2200\" was changed in the database while you edited it.";
    const struct Case {
        const char* how;
        int tbs;
        const char* before;   // the other program's write before Save
        const char* during;   // its write while the first question waits
        QStringList asked;
        std::vector<Answer> answers;
        double capacity, weight, ri;   // the file's afterwards
    } cases[] = {
        {"received, Yes", 5, nullptr, "update Batteries set Capacity=3333, Ri=7 where myid=2", {modify},
         {Answer::Alternate}, 3333, 55, 7},
        {"changed on both sides, Keep Mine", 0, "update Batteries set Weight=50 where myid=2",
         "update Batteries set Capacity=3333, Ri=7 where myid=2", {both}, {Answer::Default}, 3333, 55, 7},
        // Yes once is enough: after Keep Mine the modify question is not asked again.
        {"received, the typed value changed while asked", 5, nullptr,
         "update Batteries set Weight=77, Ri=7 where myid=2", {modify, both},
         {Answer::Alternate, Answer::Default}, 2200, 55, 7},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(db->Execute("update Batteries set Capacity=2200, Weight=45, Ri=5, tbs=? where myid=?",
                                {c.tbs, Pack2200}));
        ComponentEditor* e = EditRecord("EditBattery", "Batteries", "LiPo 2200");
        ASSERT_TRUE(e);
        Type(e->EditF[4], "55");
        if (c.before)
            OtherProgram(c.before);
        dialogs.Clear();
        bool written = false;
        dialogs.onAsk = [&] {
            if (!std::exchange(written, true))
                OtherProgram(c.during);
        };
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        Click(e, 2);
        dialogs.onAsk = {};
        EXPECT_EQ(dialogs.Texts("ask"), c.asked);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_DOUBLE_EQ(Number("Batteries", "Capacity", Pack2200), c.capacity) << "not the value read before";
        EXPECT_DOUBLE_EQ(Number("Batteries", "Weight", Pack2200), c.weight);
        EXPECT_DOUBLE_EQ(Number("Batteries", "Ri", Pack2200), c.ri);
        EXPECT_EQ(Column("Batteries", "tbs", Pack2200).toInt(), 0);
        EXPECT_DOUBLE_EQ(Shown(e, 3), c.capacity) << "the editor shows what was stored";
        EXPECT_DOUBLE_EQ(Shown(e, 5), c.ri);
        EXPECT_FALSE(e->SaveEnabled());
        e->close();
    }
}

// A value typed that an update changed too, answered Take Stored, with nothing else of the
// user's: the save writes nothing (the row keeps its values, state and time stamp, and no
// window is told of a change) and asks nothing more; the editor shows the stored record as it
// is. By the Save button, by Ctrl+S, and on closing (Ctrl+W, "Save"), which then closes.
TEST_F(ChangedUnderEditor, TakeStoredWithNothingElseOfTheUsersWritesNothing)
{
    const QString both = "The battery \"LiPo 2200\" was changed in the database while you edited it.";
    const QString received = "2025-07-01 12:00:00";
    const struct Way {
        const char* way;
        std::function<void(ComponentEditor*)> save;
        QStringList asked;
    } ways[] = {
        {"Save", [](ComponentEditor* e) { Click(e, 2); }, {both}},
        {"Ctrl+S", [](ComponentEditor* e) { SaveByKey(e, 3); }, {both}},
        {"Ctrl+W", [](ComponentEditor* e) {
             Activate(e);
             QTest::keyClick(e, Qt::Key_W, Qt::ControlModifier);
             QApplication::processEvents();
         },
         {"Save Changes?", both}},
    };
    Open();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(db->Execute("update Batteries set Capacity=2200, tbs=0, ts='2024-01-01 00:00:00' where myid=?",
                                {Pack2200}));
        QPointer<ComponentEditor> e = EditRecord("EditBattery", "Batteries", "LiPo 2200");
        ASSERT_TRUE(e);
        Type(e->EditF[3], "4800");
        OtherProgram(QStringLiteral("update Batteries set Capacity=5555, tbs=5, ts='%1' where myid=2").arg(received));
        const NoticeLog heard(db.get());
        dialogs.Clear();
        if (way.asked.size() > 1)
            dialogs.answers.push_back(Answer::Default);   // "Save"
        dialogs.answers.push_back(Answer::Alternate);     // Take Stored
        way.save(e);
        EXPECT_EQ(dialogs.Texts("ask"), way.asked) << "nothing more is asked";
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_DOUBLE_EQ(Number("Batteries", "Capacity", Pack2200), 5555);
        EXPECT_EQ(Column("Batteries", "tbs", Pack2200).toInt(), 5) << "still received";
        EXPECT_EQ(Column("Batteries", "ts", Pack2200).toString(), received);
        EXPECT_TRUE(heard.heard.isEmpty()) << heard.heard.join('\n').toStdString();
        if (way.asked.size() > 1) {
            EXPECT_TRUE(!e || !e->isVisible()) << "the window closed";
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_DOUBLE_EQ(Shown(e, 3), 5555);
        EXPECT_FALSE(e->SaveEnabled());
        // Nothing of the user's: leaving asks nothing.
        dialogs.Clear();
        e->close();
        EXPECT_TRUE(dialogs.log.empty());
        EXPECT_TRUE(!e || !e->isVisible());
    }
}


// The thrust constants window of Sport, three pairs added; the air of its thrust constants
// changes while it is open: by an Offline Update (also while the editor shows a new propeller,
// which then has nothing to say of Sport: the window follows Sport's row itself), or typed
// into the propeller editor. The window fits the pairs for the air as it is now, and
// "Currently in the database" says the air stored (not one typed and not saved); Set and Save
// store constants fitted for the air stored beside them.
TEST_F(ChangedUnderEditor, TheConstantsWindowFitsForTheAirOfThePropellerAsItIsNow)
{
    const struct Case {
        const char* what;
        double altitude, temperature;
        QString read;     // the window's read-out of the air stored
        bool byUpdate;    // else typed into the editor
        bool editorOnNew = false;   // the editor shows a new propeller meanwhile (New)
    } cases[] = {
        {"an Offline Update", 500, 20, "Altitude 500m\nTemperature 20°C", true},
        {"an Offline Update, the editor on a new propeller", 700, 25, "Altitude 700m\nTemperature 25°C", true, true},
        {"typed in the editor", 0, 30, "Altitude 0m\nTemperature 15°C", false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->Execute("update Props set a=12.6, b=2, AltThr=0, TmpThr=15, tbs=4 where myid=?", {Sport}));
        db->Commit();
        auto* e = qobject_cast<PropDialog*>(EditRecord("EditPropeller", "Props", "Sport"));
        ASSERT_TRUE(e);
        QTest::mouseClick(e->GenerateThr, Qt::LeftButton);
        QPointer<ConstantsWindow> t = e->ThrConstantsDW.data();
        ASSERT_TRUE(t);
        ASSERT_EQ(t->StaticText7->text(), "Altitude 0m\nTemperature 15°C");
        const std::vector<PropellerFit::Pair> pairs = {{6000, 600, 0, 15}, {8000, 1100, 0, 15}, {10000, 1700, 0, 15}};
        for (const auto& pair : pairs) {
            Enter(t->EditF[0], Globals::FormatTyped(pair.speed));
            Enter(t->EditF[1], Globals::FormatTyped(pair.value));
            QTest::mouseClick(t->ButtonAdd, Qt::LeftButton);
        }
        ASSERT_EQ(t->ListPairs->rowCount(), 3);

        if (c.byUpdate) {
            if (c.editorOnNew) {
                Activate(e);
                Click(e, 1);
                ASSERT_EQ(e->Prop.id, 0);
            }
            const QString protocol = OfflineUpdate(
                "up20051.csv", QStringLiteral("v32;Props;2;8;Sport;10;6;12.6;2;%1;%2;;0.129;3.2;0;15;;0;8000;0;0;0;0;"
                                              "25;2025-07-01 12:00:00\n")
                                   .arg(c.altitude)
                                   .arg(c.temperature));
            ASSERT_TRUE(protocol.contains("Entries changed: 1")) << protocol.toStdString();
        } else {
            Activate(e);
            Type(e->EditF[7], "30");
        }
        const auto fit = PropellerFit::Fit(pairs, Globals::CalcRho(c.altitude, c.temperature), false);
        ASSERT_TRUE(fit.Usable());
        EXPECT_EQ(t->StaticText7->text(), c.read) << "the air stored";
        EXPECT_EQ(t->StaticText1->text(), "Factor\n" + QString::number(fit.factor, 'g', 10) + "\n\nExponent\n"
                                              + QString::number(fit.exponent, 'g', 10));
        EXPECT_DOUBLE_EQ(t->Rho, Globals::CalcRho(c.altitude, c.temperature));

        if (c.editorOnNew) {
            dialogs.answers.push_back(Answer::Alternate);   // "Don't set"
            t->close();
            e->close();
            continue;
        }
        Activate(t);
        QTest::mouseClick(t->ButtonSet, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(t) << "Set closes the window";
        EXPECT_EQ(e->EditF[4]->text(), Globals::Str(fit.factor));
        Activate(e);
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Alternate);   // "Do you really want to modify...": Yes
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Do you really want to modify this database entry?"}));
        EXPECT_DOUBLE_EQ(Number("Props", "a", Sport), fit.factor);
        EXPECT_DOUBLE_EQ(Number("Props", "b", Sport), fit.exponent);
        EXPECT_DOUBLE_EQ(Number("Props", "AltThr", Sport), c.altitude);
        EXPECT_DOUBLE_EQ(Number("Props", "TmpThr", Sport), c.temperature);
        e->close();
    }
}

// Sport's thrust constants stored for 15.04 °C, which the propeller editor shows as "15.0". A
// temperature typed there and typed back to the one shown leaves the editor holding the stored
// 15.04 again without a word to the constants window, which last fitted for 15.0: Set fits
// again for the air the editor holds as it hands the constants over, and Save stores constants
// fitted for the air stored beside them.
TEST_F(ChangedUnderEditor, SetFitsForTheAirTheEditorHoldsAsItHandsTheConstantsOver)
{
    ASSERT_TRUE(db->Execute("update Props set a=12.6, b=2, AltThr=0, TmpThr=15.04, tbs=0 where myid=?", {Sport}));
    db->Commit();
    Open();
    auto* e = qobject_cast<PropDialog*>(EditRecord("EditPropeller", "Props", "Sport"));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->EditF[7]->text(), "15.0");
    QTest::mouseClick(e->GenerateThr, Qt::LeftButton);
    QPointer<ConstantsWindow> t = e->ThrConstantsDW.data();
    ASSERT_TRUE(t);
    const std::vector<PropellerFit::Pair> pairs = {{6000, 600, 0, 15}, {8000, 1100, 0, 15}, {10000, 1700, 0, 15}};
    for (const auto& pair : pairs) {
        Enter(t->EditF[0], Globals::FormatTyped(pair.speed));
        Enter(t->EditF[1], Globals::FormatTyped(pair.value));
        QTest::mouseClick(t->ButtonAdd, Qt::LeftButton);
    }
    Activate(e);
    Type(e->EditF[7], "20");
    Type(e->EditF[7], "15.0");
    ASSERT_DOUBLE_EQ(e->Prop.TmpThr, 15.04) << "the value it held";
    const auto fit = PropellerFit::Fit(pairs, Globals::CalcRho(0, 15.04), false);
    ASSERT_NE(fit.factor, PropellerFit::Fit(pairs, Globals::CalcRho(0, 15.0), false).factor);

    Activate(t);
    QTest::mouseClick(t->ButtonSet, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(t) << "Set closes the window";
    Activate(e);
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(Number("Props", "a", Sport), fit.factor);
    EXPECT_DOUBLE_EQ(Number("Props", "b", Sport), fit.exponent);
    EXPECT_DOUBLE_EQ(Number("Props", "TmpThr", Sport), 15.04);
    e->close();
}

// The reconfigurator on a motor with a stator of 20 mm, its turns doubled by the user; the
// motor editor saves a stator height of 25 mm. The registered column, and the field the
// user did not change, show 25; the turns typed stay, and the modified motor is the
// registered one as stored now rewound with them. A German desktop.
TEST_F(ChangedUnderEditor, TheReconfiguratorFollowsTheRegisteredMotorAsItIsStored)
{
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(db->Execute("update Motors set StatDia=28, StatH=20, Turns=14, WireDia=0.45, Delta=1 where myid=1"));
    db->Commit();
    Open();
    ASSERT_TRUE(ChooseItem(w, "ToolsReconfigurator"));
    ASSERT_EQ(w->OnDisplay, 3);
    ASSERT_EQ(w->StaticM[6]->text(), "20,0");
    Activate(w);
    w->EditMain[6]->setFocus();
    Type(w->EditMain[6], "28");
    QTest::keyClick(w->EditMain[6], Qt::Key_Return);
    ASSERT_NEAR(w->drvm1->m.ke, 2 * w->drvm0->m.ke, 1e-9 * w->drvm0->m.ke);

    ComponentEditor* e = EditRecord("EditMotor", "Motors", "Outrunner A");
    ASSERT_TRUE(e);
    Type(e->EditF[MotorFields::StatH], "25");
    dialogs.Clear();
    Click(e, 2);
    ASSERT_DOUBLE_EQ(Number("Motors", "StatH", 1), 25.0);
    EXPECT_EQ(w->OnDisplay, 3);
    EXPECT_EQ(w->StaticM[6]->text(), "25,0") << "the registered winding as stored";
    EXPECT_EQ(w->EditMain[5]->text(), "25,0") << "a field the user did not change follows it";
    EXPECT_EQ(w->EditMain[6]->text(), "28") << "the turns typed stay";
    EXPECT_DOUBLE_EQ(w->drvm0->m.StatH, 25.0);
    EXPECT_DOUBLE_EQ(w->drvm1->m.StatH, 25.0);
    EXPECT_NEAR(w->drvm1->m.ke, 2 * w->drvm0->m.ke, 1e-9 * w->drvm0->m.ke) << "rewound from the motor as stored";
    EXPECT_EQ(dialogs.Messages(), QStringList());
    e->close();
}

// The measuring-motor window computes with the motor of the drive shown: a change of that
// motor stored by another window (the database browser's statement) changes its read-outs.
TEST_F(ChangedUnderEditor, TheMeasuringMotorWindowComputesWithTheMotorAsItIsStored)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> m = OpenMeasuringMotor(power);
    ASSERT_TRUE(m);
    Activate(m);
    Type(m->EditFieldU, "11");
    Type(m->EditFieldrpm, "9000");
    const QString before = m->StaticP->text();
    const double omega = 9000 * std::numbers::pi / 30;
    Browse("update Motors set kV=1100 where myid=1");
    ASSERT_TRUE(m);
    const Motor& motor = w->drv->m;
    ASSERT_NEAR(30 / (std::numbers::pi * motor.ke), 1100, 1e-6) << "the drive shown has the motor as stored";
    EXPECT_EQ(m->StaticP->text(),
              MessmotorWindow::PowerText(PropellerFit::ShaftPower(motor, 11, omega, w->drv->gear_eta)));
    EXPECT_NE(m->StaticP->text(), before);
    m->close();
    power->close();
}

// The windows that show a propeller: the simple calculator (Tools menu) on the drive's
// propeller, and the Website Evaluation showing its stored points. Another window renames
// it and changes its power law (the database browser's statement): both show it as
// stored, the calculator with its power from the new law. A propeller the calculator
// shows that is deleted leaves no figures of it there. Edit Bookmarks lists them as stored.
TEST_F(ChangedUnderEditor, TheWindowsShowingAPropellerFollowItAsStored)
{
    ASSERT_EQ(ThrustData::EnsureEvalTables(*db), QString());
    ASSERT_TRUE(db->Execute("insert into PData(prop_id,src_id,n,thr,Alt,Temp) values(?,0,6000,500,0,15)", {Sport}));
    db->Commit();
    Open();
    auto* calc = Command<SimpleCalc>("ToolsSimplePropCalculator");
    ASSERT_TRUE(calc);
    ASSERT_EQ(calc->PopupProps->currentText(), "10x6 Sport");
    Enter(calc->EditS[0], "8000");
    const double before = calc->Pout;
    ASSERT_GT(before, 0);
    auto* eval = Command<PropEvalWindow>("FileWebEval");
    ASSERT_TRUE(eval);
    const int row = eval->PopupProps->findData(Sport);
    ASSERT_GT(row, 0);
    eval->PopupProps->setCurrentIndex(row);
    emit eval->PopupProps->activated(row);
    ASSERT_EQ(eval->Row(0)[ThrustData::Type], "Sport");

    Browse(QStringLiteral("update Props set Name='Sport X', c=c*2 where myid=%1").arg(Sport));
    EXPECT_EQ(calc->PopupProps->currentText(), "10x6 Sport X");
    EXPECT_NEAR(calc->Pout, 2 * before, 1e-9 * before);
    EXPECT_EQ(calc->StaticT[1]->text(), "P " + Globals::Format(calc->Pout, "###.0") + " W");
    EXPECT_EQ(eval->PopupProps->currentText(), "10x6 Sport X");
    EXPECT_EQ(eval->Row(0)[ThrustData::Type], "Sport X") << "its stored points as stored";

    // The calculator on a propeller that another window deletes.
    calc->PopupProps->setCurrentIndex(calc->PopupProps->findData(Huge));
    ASSERT_NE(calc->StaticT[1]->text(), "Pout");
    Browse(QStringLiteral("delete from Props where myid=%1").arg(Huge));
    EXPECT_EQ(calc->PopupProps->findData(Huge), -1);
    EXPECT_EQ(calc->PopupProps->currentIndex(), -1);
    EXPECT_EQ(calc->StaticT[1]->text(), "Pout");
    EXPECT_EQ(calc->StaticT[2]->text(), "Thrust");
    EXPECT_EQ(dialogs.Messages(), QStringList());
    calc->close();
    eval->close();

    // Edit Bookmarks lists the propellers as stored: renamed and bookmarked elsewhere.
    auto* marks = Command<BookmarkEdit>("EditEditBookmarks");
    ASSERT_TRUE(marks);
    Browse(QStringLiteral("update Props set Name='Sport Y', match=1 where myid=%1").arg(Sport));
    const auto listed = marks->ListBookmarks[1]->findItems("10x6 Sport Y", Qt::MatchExactly);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(marks->ListBookmarks[1]->item(listed[0]->row(), 0)->checkState(), Qt::Checked);
    marks->close();
}

}
