// Deleting a referenced component: counting the references, the substitute dialog,
// and the deletion that rewrites exactly the referring rows and removes the row in
// one transaction.

#include "mainwindow/SubstituteDialog.h"
#include "model/Motor.h"
#include "model/RecordOps.h"
#include "model/Substitution.h"

#include "../model/DriveFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

using T = Schema::TableId;

// Sets up rows so that drives 1 and 2 share a motor but differ in controller, battery, gearbox and
// propeller. A rewrite aimed at one drive's component must therefore leave the other drive
// untouched, and a test can see when it does not.
class SubstituteTest : public DriveTest {
protected:
    SubstituteTest()
    {
        // Propeller 2 is used by drive 1 and by two measured points; propeller 4 by drive 2.
        db.Execute("update MData set prop_id=? where myid in (1, 2)", {Prop10x6});
        // The arguments after the name are motor 1, controller 3, battery 1, gearbox Gear2 and
        // propeller PropHuge. The counts below depend on them: pointing this drive at Esc, for
        // example, would raise that controller's two references to three.
        AddDrive(2, "Second", 1, 3, 1, Gear2, PropHuge, 8.0);
        // Once committed, the setup can no longer be taken back by a rollback inside a later
        // deletion.
        db.Commit();
    }

    // The referring columns of every row, to see exactly what changed.
    QString References()
    {
        // Builds one string from three tables in a fixed order, motors, drives, then points. A
        // motor with id 1, controller 3 and gearbox 2 gives "1,3,2". Sorting by myid makes two
        // snapshots comparable as plain text.
        QStringList out;
        for (const char* sql : {"select myid, mesc_id, mgear_id from Motors order by myid",
                                   "select myid, esc_id, gear_id, bat_id, prop_id from DriveSets order by myid",
                                   "select myid, prop_id from MData order by myid"}) {
            auto rs = db.GetRecordSet(sql);
            // A query that fails gives a null record set and adds no rows, so a missing table
            // shortens the snapshot instead of crashing the test.
            for (; rs && !rs->AtEnd(); rs->MoveNext()) {
                QStringList row;
                // Columns are numbered from 1, so the loop runs up to and including FieldCount.
                for (int c = 1; c <= rs->FieldCount(); ++c)
                    row << rs->ColumnValue(c).toString();
                out << row.join(',');
            }
        }
        return out.join(' ');
    }

    // Asks as an editor does before its Delete, then deletes with the answer.
    int AskAndDelete(T table, int id)
    {
        // The answer has three meanings: -1 keeps the record, 0 deletes it with no substitute, and
        // a positive number is the id of the row that takes over the references.
        const int r = CheckSubstitute(db, nullptr, table, "x", id);
        if (r >= 0)
            outcome = RecordOps::Delete(db, {table, id, r, r});
        return r;
    }
    // Written only when the answer was 0 or more. After -1 it still holds its initial value, so
    // check the returned answer before reading it.
    RecordOps::Outcome outcome;

    // Queues a dialog run that chooses the row tagged `tag` and presses a button.
    void Choose(int tag, bool pressDelete = true)
    {
        // Both values are captured by copy because the queued function runs after Choose has
        // returned. The cast inside is unchecked: the next modal dialog to run must be a
        // SubstituteDialog.
        dialogs.modals.push_back([tag, pressDelete](QDialog* d) {
            auto* dlg = static_cast<SubstituteDialog*>(d);
            // findData gives -1 for an id that is not listed, which leaves the box with no row
            // selected, so a mistyped tag shows up as a wrong answer and not as an error here.
            dlg->Combo->setCurrentIndex(dlg->Combo->findData(tag));
            (pressDelete ? dlg->PushDelete : dlg->PushCancel)->click();
            return dlg->result();
        });
    }
};

TEST_F(SubstituteTest, ReferencesAreCountedPerTable)
{
    struct Case { T table; int id; int count; } cases[] = {
        {T::ESC, Esc, 2},        // motor 1 measured with it, drive 1 uses it
        {T::Gear, 1, 2},         // motor 1's own gearbox, drive 1
        {T::Gear, Gear2, 1},     // drive 2
        {T::Batteries, Pack, 1},
        {T::Props, Prop10x6, 3}, // two measured points and one drive
        {T::Props, PropTiny, 0},
        {T::Motors, 1, 0},       // nobody is asked about motors
    };
    for (const Case& c : cases)
        EXPECT_EQ(Substitution::CountReferences(db, c.table, c.id), c.count) << Schema::NameOf(c.table).toStdString() << c.id;
}

TEST_F(SubstituteTest, ChosenSubstituteRewritesExactlyTheReferringRows)
{
    // Taken before the rewrite. No point uses PropTiny yet, so the points not using Prop10x6 now
    // must equal the points not using PropTiny afterwards. If the two numbers differ, an unrelated
    // point was changed.
    const int otherPoints = db.Count("select myid from MData where not prop_id=?", {Prop10x6});
    Choose(PropTiny);
    const QString before = References();
    // Asking and deleting are called separately here, unlike in AskAndDelete, so that the snapshot
    // can be compared between the two steps.
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "10x6 Sport", Prop10x6), PropTiny);
    EXPECT_EQ(References(), before) << "the question writes nothing";
    ASSERT_TRUE(RecordOps::Delete(db, {T::Props, Prop10x6, PropTiny, PropTiny}));
    EXPECT_EQ(db.Count("select myid from Props where myid=?", {Prop10x6}), 0);

    EXPECT_EQ(Cell("select prop_id from DriveSets where myid=1").toInt(), PropTiny);
    EXPECT_EQ(Cell("select prop_id from DriveSets where myid=2").toInt(), PropHuge);
    EXPECT_EQ(db.Count("select myid from MData where prop_id=?", {PropTiny}), 2);
    EXPECT_EQ(db.Count("select myid from MData where not prop_id=?", {PropTiny}), otherPoints);
    EXPECT_EQ(db.Count("select myid from MData where prop_id=?", {Prop10x6}), 0);

    // Made permanent: a second connection sees the rewrite.
    ClassDB other;
    // A separate connection sees only committed data; reading through db alone would also show
    // changes still pending in its own transaction.
    ASSERT_EQ(other.OpenDB(TempPath("model.qxd")), ClassDB::Opened);
    EXPECT_EQ(other.Count("select myid from MData where prop_id=?", {PropTiny}), 2);
}

TEST_F(SubstituteTest, EmptyRowClearsTheReferences)
{
    dialogs.modals.push_back([](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        // Picks controller 3 first and then goes back to the blank row, so the test also fails if
        // an earlier choice is remembered. The expected answer is 0, not 3.
        dlg->Combo->setCurrentIndex(dlg->Combo->findData(3));
        dlg->Combo->setCurrentIndex(0);
        dlg->PushDelete->click();
        return 0;
    });
    EXPECT_EQ(AskAndDelete(T::ESC, Esc), 0);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(db.Count("select myid from Motors where mesc_id=0"), 1);
    EXPECT_EQ(db.Count("select myid from DriveSets where esc_id=0"), 1);
    EXPECT_EQ(db.Count("select myid from DriveSets where esc_id=3"), 1) << "drive 2 kept its controller";
}

TEST_F(SubstituteTest, DontDeleteEscapeAndClosingKeepEverything)
{
    const QString before = References();
    Choose(PropTiny, false);
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "x", Prop10x6), -1);

    dialogs.modals.push_back([](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        dlg->Combo->setCurrentIndex(dlg->Combo->findData(PropTiny));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the dialog has already settled its
        // result when the next line reads it.
        QApplication::sendEvent(dlg, &escape);
        return dlg->result();
    });
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "x", Prop10x6), -1);

    // A host that never runs the dialog (it closed some other way).
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "x", Prop10x6), -1);
    // One comparison covers all three refusals above, since none of them may write anything.
    EXPECT_EQ(References(), before);
}

TEST_F(SubstituteTest, TheNameOfTheEntryIsShownAsPlainText)
{
    const QString name = QStringLiteral("<i>r</i> <b>10x6</b>");
    bool plain = false;
    QString shown;
    dialogs.modals.push_back([&](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        shown = dlg->Headline->text();
        // Compares the label's preferred width with the width of the raw text, tags included. Read
        // as markup, the 28 characters would be laid out as the 14 of "Delete: r 10x6", and the
        // label would ask for less room. Checking text() alone would not show this, because it
        // returns the string as set either way.
        plain = dlg->Headline->sizeHint().width()
            >= dlg->Headline->fontMetrics().horizontalAdvance(dlg->Headline->text());
        dlg->PushCancel->click();
        return dlg->result();
    });
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, name, Prop10x6), -1);
    EXPECT_EQ(shown, "Delete: " + name);
    EXPECT_TRUE(plain);
}

TEST_F(SubstituteTest, UnreferencedRecordGoesWithoutDialog)
{
    // Here 0 comes back without a question, the same value as choosing the blank row; either way
    // the caller may go on and delete.
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "Tiny", PropTiny), 0);
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Stators, "x", 1), 0);
    EXPECT_TRUE(dialogs.Texts("modal").isEmpty());
}

TEST_F(SubstituteTest, FailedRewriteUndoesEverythingAndKeepsTheRecord)
{
    // The drive update fails after the measured points were already rewritten.
    ASSERT_TRUE(db.Execute("create trigger no_drive_change before update on DriveSets "
                           "begin select raise(abort, 'drives are locked'); end"));
    // Makes the trigger permanent before the deletion, so that the expected rollback cannot remove
    // it along with the rewrite.
    db.Commit();
    const QString before = References();
    Choose(PropTiny);
    // The answer is still the chosen propeller although the deletion fails; the failure is
    // reported only through outcome.
    EXPECT_EQ(AskAndDelete(T::Props, Prop10x6), PropTiny);
    EXPECT_EQ(outcome.status, RecordOps::Outcome::Failed);
    // raise(abort) undoes only the statement that failed, and earlier updates of the same
    // transaction would stay. An unchanged snapshot therefore shows that the deletion rolled back
    // the points as well.
    EXPECT_EQ(References(), before);
    EXPECT_EQ(db.Count("select myid from Props where myid=?", {Prop10x6}), 1);
    EXPECT_TRUE(outcome.message.startsWith("The entry could not be deleted."));
    EXPECT_TRUE(outcome.message.contains("drives are locked"));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "the cause is named once, by the window that shows the outcome";
}

TEST_F(SubstituteTest, AMotorGoesWithItsPointsAndDrivesInOneTransaction)
{
    AddDrive(3, "Another motor's", 99, Esc, Pack, 1, PropTiny, 11.1);
    Motor m(&db);
    ASSERT_EQ(m.DB2M(1), 1);
    RecordOps::RecordOf<Motor> motor(m, T::Motors, &Motor::M2DB);
    // A drive that cannot be deleted keeps everything.
    ASSERT_TRUE(db.Execute("create trigger keep before delete on DriveSets begin "
                           "select raise(abort, 'drives are locked'); end"));
    const int points = db.Count("select myid from MData where motor_id=1");
    // Without any points, the later comparison would hold as 0 equals 0 and prove nothing.
    ASSERT_GT(points, 0);
    RecordOps::Outcome gone = RecordOps::Delete(db, {T::Motors, motor.Id(), 0, 0});
    EXPECT_EQ(gone.status, RecordOps::Outcome::Failed);
    EXPECT_EQ(db.Count("select myid from MData where motor_id=1"), points);
    EXPECT_EQ(db.Count("select myid from Motors where myid=1"), 1);

    ASSERT_TRUE(db.Execute("drop trigger keep"));
    // Starts at 0 so that the expected 1 can come only from the hook being called with the motor's
    // id.
    int ownedHookRan = 0;
    gone = RecordOps::Delete(db, {T::Motors, motor.Id(), 0, 0, [&](ClassDB&, int id) {
                                      ownedHookRan = id;
                                      return true;
                                  }});
    ASSERT_TRUE(gone);
    EXPECT_EQ(ownedHookRan, 1);
    for (const char* sql : {"select myid from Motors where myid=1", "select myid from MData where motor_id=1",
                            "select myid from DriveSets where mot_id=1"})
        EXPECT_EQ(db.Count(sql), 0) << sql;
    // Drives 1 and 2 belong to motor 1 and go with it; only drive 3, set up for motor 99, is left.
    EXPECT_EQ(db.Count("select myid from DriveSets"), 1) << "the drive of no other motor goes";
}

TEST_F(SubstituteTest, FailedCountKeepsTheRecord)
{
    ASSERT_TRUE(db.Execute("drop table MData"));
    // A count that fails must not pass for a count of zero: that would give 0, and a propeller
    // still in use would be deleted.
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "x", Prop10x6), -1);
    EXPECT_TRUE(dialogs.Texts("modal").isEmpty());
    EXPECT_EQ(dialogs.Messages(), QStringList{"\"x\" could not be deleted: the references to it could not be counted "
                                              "(no such table: MData). It stays as it was."});
}

TEST_F(SubstituteTest, TypedTextMustNameAListedRow)
{
    dialogs.modals.push_back([this](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        // Setting the edit text does not move the box's current row, so the typed text itself has
        // to be matched against the list. Going by the row alone would ignore what was typed.
        dlg->Combo->setEditText("Nonexistent prop");
        dlg->PushDelete->click();
        EXPECT_EQ(dlg->Answer, -1);
        EXPECT_EQ(dialogs.Messages().size(), 1) << "refused with a message, dialog still open";
        dlg->Combo->setEditText("4x2 tiny");  // a listed row's text, typed in another letter case
        dlg->PushDelete->click();
        // Returns 0 although a substitute was accepted, yet PropTiny is expected below: the answer
        // is taken from the dialog object and not from the value its run returns.
        return 0;
    });
    EXPECT_EQ(CheckSubstitute(db, nullptr, T::Props, "x", Prop10x6), PropTiny);
}

// ---------------------------------------------------------------------------
// The dialog's texts and lists
// ---------------------------------------------------------------------------

QStringList Rows(const SubstituteDialog& dlg)
{
    QStringList rows;
    // Each entry is written as text, "#" and id, such as "4x2 Tiny#3", so one comparison checks
    // wording, order and stored id together. The blank row appears as "#0".
    for (int i = 0; i < dlg.Combo->count(); ++i)
        rows << dlg.Combo->itemText(i) + "#" + QString::number(dlg.Combo->itemData(i).toInt());
    return rows;
}

TEST_F(SubstituteTest, DialogTextsAndTitle)
{
    // The last argument is the number of references, which selects the singular or plural
    // sentence; 1 and 7 cover both.
    SubstituteDialog one(db, T::Gear, "Planetary 2:1", Gear2, 1);
    EXPECT_EQ(one.windowTitle(), "Delete");
    EXPECT_EQ(one.Headline->text(), "Delete: Planetary 2:1");
    EXPECT_TRUE(one.Description->text().startsWith("One data record refers to the entry you want to delete. "));
    SubstituteDialog seven(db, T::Gear, "x", Gear2, 7);
    EXPECT_TRUE(seven.Description->text().startsWith("7 data records refer to the entry you want to delete. "));
    EXPECT_TRUE(seven.Description->text().endsWith("leaving the substitute field empty."));
    EXPECT_EQ(seven.Combo->currentText(), "");
    EXPECT_EQ(seven.SubstituteID, 0);
}

TEST_F(SubstituteTest, ListsOfferTheOtherEntriesOfTheTable)
{
    // A gearbox without a name is listed by its ratio, here "Standard 3.5:1".
    Insert("Gear", {"myid", "Name", "ratG"}, {3, "", 3.5});
    Insert("Props", {"myid", "Name", "Dia", "Pitch", "Folder", "Hub"}, {5, "Wood", 10.0, 6.0, 1, 42.0});
    // With no diameter or pitch, the entry shows its bare name and comes first. Propeller 5 has
    // the same name but is listed with its size and hub, as "10x6 Wood 42mm".
    Insert("Props", {"myid", "Name", "Dia", "Pitch", "Folder", "Hub"}, {6, "Wood", 0.0, 0.0, 0, 0.0});
    // This row and the battery whose name begins with a blank must not appear in any list expected
    // below.
    Insert("Props", {"myid", "Name", "Dia", "Pitch"}, {7, "NOT Registered x", 9.0, 5.0});
    Insert("Batteries", {"myid", "Name", "Capacity"}, {3, " Hidden", 100});
    Insert("ESC", {"myid", "Name", "Imax"}, {4, "Hawk 40", 45.0});

    EXPECT_EQ(Rows(SubstituteDialog(db, T::Gear, "x", Gear2, 1)), QStringList({"#0", "Standard 3.5:1#3"}))
        << "the built-in direct drive is never offered";
    EXPECT_EQ(Rows(SubstituteDialog(db, T::Props, "x", PropHuge, 1)),
              QStringList({"#0", "Wood#6", "4x2 Tiny#3", "10x6 Sport#2", "10x6 Wood 42mm#5"}));
    EXPECT_EQ(Rows(SubstituteDialog(db, T::Batteries, "x", Pack, 1)), QStringList({"#0"}));
    EXPECT_EQ(Rows(SubstituteDialog(db, T::Batteries, "x", 3, 1)), QStringList({"#0", "LiPo 2200#2"}))
        << "a hidden entry being deleted removes no row";
    EXPECT_EQ(Rows(SubstituteDialog(db, T::ESC, "x", Esc, 1)), QStringList({"#0", "Hawk 40#4", "Other 60#3"}));
}

}
