// The propeller editor: opened from the picker's "New Propeller" row, the Edit menu
// and the Window menu; the constant groups as the user confirms entries; the save
// checks; a saved propeller used by the main window, the propeller choice, Match Prop
// and the drives program; delete with a substitute; Cancel and the type names.

#include "EditorFixture.h"
#include "LayoutCheck.h"
#include "core/ChangeNotices.h"
#include "core/Prefs.h"
#include "editors/PropDialog.h"
#include "mainwindow/SubstituteDialog.h"
#include "model/ComponentTables.h"

#include <QCheckBox>
#include <QClipboard>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// Drives the propeller editor through a real main window and a fixture database, and checks each
// step in the editor's fields, in the stored rows and in the window that uses them. The helpers
// open the editor by menu, type and confirm entries, and read groups of fields as text. Dialog
// answers are queued before the click that raises the dialog, and messages are read back
// afterwards. Database triggers make a save or a delete fail halfway, so that the tests can check
// that nothing was half stored and that the same action works once the trigger is dropped.
class PropEditorTest : public EditorTest {
protected:
    // The main window is activated first so that the command is dispatched with it in front. The
    // cast gives null when no propeller editor is open, so callers assert the result before using
    // it.
    PropDialog* FromEditMenu()
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch("EditPropeller"));
        return qobject_cast<PropDialog*>(w->propdia.data());
    }
    // Chooses the editor's item of the Window menu.
    void FromWindowMenu(QWidget* editor)
    {
        for (QAction* item : app->InstalledMenuBar()->Menu("WindowMenu")->actions())
            if (auto* entry = qobject_cast<WindowMenuItem*>(item); entry && MenuText(entry->text()) == "Propeller")
                entry->trigger();
        Activate(editor);
    }
    // The user types into a field and presses Return.
    static void Enter(QLineEdit* field, const QString& text)
    {
        // Typing alone leaves the entry unconfirmed; the Return is what lets the editor rewrite
        // the entry's partners.
        Type(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Keeps the order of the indices given, so that one comparison covers a whole group and a
    // failure prints all its fields.
    static QStringList Texts(const PropDialog* e, std::initializer_list<int> fields)
    {
        QStringList texts;
        for (int i : fields)
            texts << e->EditF[i]->text();
        return texts;
    }
    // The CSV line of `drive` printed by the drives program on the fixture's file.
    QStringList DrivesProgramLine(int drive)
    {
        // The program is a separate process that opens the file itself, so it sees only what has
        // been committed.
        EXPECT_TRUE(db->Commit());
        QProcess program;
        program.start(QStringLiteral(QUARNEL_DRIVES_PROGRAM), {db->File()});
        EXPECT_TRUE(program.waitForFinished(120000));
        for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split('\n'))
            if (line.startsWith(QString::number(drive) + ','))
                return line.split(',');
        // No matching line gives an empty list, so a caller must check the size before it indexes.
        return {};
    }
};

// Follows one propeller from the picker to its row and on to each user of it. Both speeds end at
// 8000 rpm, which makes the expected constants easy to work out by hand.
TEST_F(PropEditorTest, ANewPropellerIsEnteredThroughItsConstantsAndUsedEverywhereAtOnce)
{
    Open();
    auto* e = NewFromPicker<PropDialog>(w->PopupProps, "New Propeller", w->propdia);
    ASSERT_TRUE(e);
    EXPECT_TRUE(w->NewProp);
    EXPECT_EQ(e->windowTitle(), "Propeller");
    EXPECT_TRUE(WindowMenu().contains("Propeller"));
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[1]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_TRUE(e->PushCancel->isVisible());
    EXPECT_EQ(LayoutCheck::Faults(e), QStringList());
    EXPECT_EQ(ChooserRows(e), QStringList({"", "Folder", "Huge", "Sport", "X not registered"}))
        << "a new propeller is offered the stored type names";
    // Altitude and temperature stand twice, once for the thrust data and once for the power data,
    // and both pairs start from the preferences.
    EXPECT_EQ(Texts(e, {6, 7, 12, 13}), QStringList({Prefs::Text(Prefs::Key::Altitude), Prefs::Text(Prefs::Key::Temp),
                                                     Prefs::Text(Prefs::Key::Altitude), Prefs::Text(Prefs::Key::Temp)}));
    EXPECT_TRUE(e->RadioProp[0]->isChecked());
    // The hub diameter belongs to folding propellers alone, so its field stays disabled until the
    // second radio button is chosen.
    EXPECT_FALSE(e->EditF[3]->isEnabled());

    TypeName(e, "Glide");
    QTest::mouseClick(e->RadioProp[1], Qt::LeftButton);
    EXPECT_TRUE(e->EditF[3]->isEnabled());
    Type(e->EditF[3], "42");
    Type(e->EditF[1], "10");
    Type(e->EditF[2], "6.5");
    Type(e->EditF[4], "15");
    Enter(e->EditF[5], "2");
    // The speed for 10 N, which is 1019.716 g: thrust is 15 g at 1000 rpm and grows with the
    // square of the speed, so 1000 * sqrt(1019.716 / 15) = 8245.1.
    EXPECT_EQ(e->EditF[8]->text(), "8245.1");
    EXPECT_FALSE(e->PushB[2]->isEnabled()) << "no power data yet";
    Enter(e->EditF[14], "8000");
    // A speed alone fixes the exponent at 3 and derives the factor for 100 W: 100 / 8^3 =
    // 0.1953125.
    EXPECT_EQ(Texts(e, {10, 11}), QStringList({"0.1953125", "3"}));
    Enter(e->EditF[8], "8000");
    // The speed now replaces the pair typed before: the exponent is 2 and the factor 1019.716231 /
    // 8^2 = 15.933066109375.
    EXPECT_EQ(Texts(e, {4, 5}), QStringList({"15.933066109375", "2"}));
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();

    const int id = IdOf("Props", "Glide");
    // An id above 5 means a newly added row; IdOf gives 0 for a name that is not stored.
    ASSERT_GT(id, 5);
    EXPECT_DOUBLE_EQ(Column("Props", "a", id).toDouble(), 15.933066109375);
    EXPECT_DOUBLE_EQ(Column("Props", "b", id).toDouble(), 2);
    EXPECT_DOUBLE_EQ(Column("Props", "n10N", id).toDouble(), 8000);
    EXPECT_DOUBLE_EQ(Column("Props", "c", id).toDouble(), 0.1953125);
    EXPECT_DOUBLE_EQ(Column("Props", "d", id).toDouble(), 3);
    EXPECT_DOUBLE_EQ(Column("Props", "n100W", id).toDouble(), 8000);
    EXPECT_EQ(Column("Props", "Folder", id).toInt(), 1);
    EXPECT_DOUBLE_EQ(Column("Props", "Hub", id).toDouble(), 42);
    EXPECT_EQ(e->Prop.id, id);
    EXPECT_EQ(e->Combo->currentText(), "Glide");
    // Once stored, the editor offers whole propellers with their sizes instead of bare type names.
    EXPECT_EQ(ChooserRows(e), QStringList({"", "10x6 Sport", "10x6.5 Glide 42mm", "12x8 Folder 40mm", "20x12 Huge"}))
        << "unregistered rows are left out";
    EXPECT_TRUE(e->PushB[0]->isEnabled());
    EXPECT_TRUE(e->PushCancel->isVisible()) << "Cancel still leads back";

    // The main window asked for it: its picker lists it and the drive takes it.
    EXPECT_FALSE(w->NewProp);
    EXPECT_EQ(w->PopupProps->currentText(), "10x6.5 Glide 42mm");
    EXPECT_EQ(w->drv->prop_id, id);
    // The choice of a propeller for a drive without one sees it.
    const auto tables = ComponentTables::Of(*db);
    ASSERT_TRUE(tables->choice);
    // The new propeller has 8000 rpm for both speeds, the middle of this narrow range.
    EXPECT_EQ(tables->choice->Middle(true, true, false, SpeedRange{7990, 8010}), id);
    // Match Prop scans with it.
    w->PushScan->click();
    EXPECT_EQ(w->CheckMFilter[4]->text(), "Match prop 10x6.5 Glide");
    // The drive shown computes with it as the drives program does.
    ASSERT_GT(w->drv->Prop_n, 0);
    // The drive must be written to the database first, because the drives program computes from
    // the stored row and not from the window.
    ASSERT_TRUE(w->drv->Drv2DB());
    ASSERT_EQ(Column("DriveSets", "prop_id", DriveA).toInt(), id);
    const QStringList line = DrivesProgramLine(DriveA);
    ASSERT_EQ(line.size(), 11) << line.join(',').toStdString();
    EXPECT_NEAR(line[3].toDouble(), w->drv->Prop_n, 1e-6 * w->drv->Prop_n);
    EXPECT_NEAR(line[4].toDouble(), w->drv->Prop_I, 1e-6 * w->drv->Prop_I);
    EXPECT_NEAR(line[7].toDouble(), w->drv->Thrust, 1e-6 * w->drv->Thrust);
}

// The speed is shown rounded and always implies a fixed exponent, so taking it over without an
// edit would destroy a pair the user typed. The test passes the focus through the field, presses
// Return there and saves from there before it types a speed.
TEST_F(PropEditorTest, OnlyAConfirmedTypedEntryRewritesItsGroup)
{
    Open();
    auto* e = FromEditMenu();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentText(), "Sport") << "the menu opens the drive's propeller";
    EXPECT_EQ(Texts(e, {1, 4, 5, 7, 8, 14}), QStringList({"10.0", "12.6", "2", "15.0", "", "8000"}));
    Activate(e);

    Enter(e->EditF[5], "2.5");
    const QString n10N = e->EditF[8]->text();
    // From 12.6 and 2.5: 1000 * (1019.716 / 12.6)^(1 / 2.5) = 5797.5.
    EXPECT_EQ(n10N, "5797.5");
    // An edit outside the groups, then the focus passes through n10N: nothing is rewritten.
    Type(e->EditF[1], "11");
    e->EditF[8]->setFocus();
    QTest::keyClick(e->EditF[8], Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), e->EditF[8]);
    // Had the speed been taken over, the pair would now read about 30.3 and 2.
    EXPECT_EQ(Texts(e, {4, 5, 8}), QStringList({"12.6", "2.5", n10N}));
    // Return without an edit takes nothing over either.
    QTest::keyClick(e->EditF[8], Qt::Key_Return);
    EXPECT_EQ(Texts(e, {4, 5}), QStringList({"12.6", "2.5"}));

    // Saved from the Window menu's editor with the focus in n10N: the typed pair stays.
    e->EditF[8]->setFocus();
    FromWindowMenu(e);
    ASSERT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_DOUBLE_EQ(Column("Props", "b", Sport).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(Column("Props", "a", Sport).toDouble(), 12.6);
    EXPECT_DOUBLE_EQ(Column("Props", "Dia", Sport).toDouble(), 11);
    // The tolerance allows for the one decimal the field shows.
    EXPECT_NEAR(Column("Props", "n10N", Sport).toDouble(), 5797.5, 0.05);
    EXPECT_EQ(Column("Props", "tbs", Sport).toInt(), 0);

    // A typed speed, confirmed by leaving the field, replaces the pair.
    e->EditF[8]->setFocus();
    Type(e->EditF[8], "8000");
    // Leaving the field confirms a typed entry just as Return does.
    QTest::keyClick(e->EditF[8], Qt::Key_Tab);
    EXPECT_EQ(Texts(e, {4, 5}), QStringList({"15.933066109375", "2"}));
    EXPECT_TRUE(e->PushB[2]->isEnabled());
}

// Each refusal must show its own message and add no row. The failed insert then checks that the
// editor and the main window stay as they were, so that a second click on Save can finish the job.
TEST_F(PropEditorTest, SaveRefusesIncompleteDuplicateAndUnusablePropellersAndAFailedSaveKeepsTheEdits)
{
    Open();
    auto* e = NewFromPicker<PropDialog>(w->PopupProps, "New Propeller", w->propdia);
    ASSERT_TRUE(e);
    // The rows run in one editor without a reset, so each sets every field it depends on. The last
    // has valid power data, since 8000 derives the pair, and so gets as far as the check for
    // duplicates, where 10.0 matches the stored 10.
    const struct {
        const char* name; const char* dia; const char* c; const char* d; const char* n100W; const char* message;
    } refused[] = {
        {"Glide", "10", "0", "0", "", "You cannot register a propeller without power data. Please fill in either power "
                                      "factor and exponent or n100W"},
        {"Glide", "10", "", "", "0", "The power factor and exponent must be numbers above 0"},
        {"Sport", "10.0", "", "", "8000", "Sport 10.0x6 is already registered"},
    };
    for (const auto& r : refused) {
        dialogs.Clear();
        TypeName(e, r.name);
        Type(e->EditF[1], r.dia);
        Type(e->EditF[2], "6");
        Type(e->EditF[10], r.c);
        Type(e->EditF[11], r.d);
        Type(e->EditF[14], r.n100W);
        Click(e, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({r.message})) << r.name;
        EXPECT_EQ(db->Count("select myid from Props"), 4) << r.message;
    }
    EXPECT_TRUE(e->PushB[2]->isEnabled()) << "what was typed can still be saved";

    // The engine refuses the row: nothing stored, nothing announced, the edits stay.
    ASSERT_TRUE(db->Execute("create trigger NoProps before insert on Props begin select raise(abort, 'disk full'); end"));
    // The spy spans both attempts: it must count 0 after the refused save and 1 after the one that
    // succeeds.
    QSignalSpy saved(&ChangeNotices::Instance(), &ChangeNotices::RecordSaved);
    dialogs.Clear();
    TypeName(e, "Glide");
    Enter(e->EditF[14], "6000");
    Click(e, 2);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("disk full")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(IdOf("Props", "Glide"), 0);
    EXPECT_EQ(e->Combo->currentText(), "Glide");
    // 6000 rpm gives 100 / 6^3 = 0.462962962962963; the save then writes the speed back from the
    // pair, with one decimal.
    EXPECT_EQ(Texts(e, {1, 10, 11, 14}), QStringList({"10.0", "0.462962962962963", "3", "6000.0"}));
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    EXPECT_TRUE(w->NewProp) << "the main window still waits for it";

    ASSERT_TRUE(db->Execute("drop trigger NoProps"));
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    const int id = IdOf("Props", "Glide");
    EXPECT_GT(id, 0);
    EXPECT_EQ(saved.count(), 1);
    // The request from the picker outlived the failure, so the drive takes the propeller on the
    // second attempt.
    EXPECT_EQ(w->drv->prop_id, id);
}

// Drives and measurements both refer to a propeller, so the move to the substitute and the delete
// must succeed or fail as one.
TEST_F(PropEditorTest, DeletingAPropellerMovesItsDrivesAndMeasurementsTogether)
{
    // Two measurements join the two drives that use the propeller, which makes the 4 uses the
    // substitute dialog reports.
    ASSERT_TRUE(db->Execute("update MData set prop_id=? where myid in (3,4)", {Sport}));
    Open();
    auto* e = FromEditMenu();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Prop.id, Sport);
    // Queues the replies for one delete, so it must run before each click. The id is captured by
    // value because the handler runs later, when the dialog opens.
    const auto substitute = [this](int id) {
        dialogs.answers.push_back(Answer::Cancel);   // "Delete"
        dialogs.modals.push_back([id](QDialog* d) {
            auto* dlg = static_cast<SubstituteDialog*>(d);
            EXPECT_EQ(dlg->count, 4);
            dlg->Combo->setCurrentIndex(dlg->Combo->findData(id));
            dlg->PushDelete->click();
            return 0;
        });
    };

    // The measurements cannot be rewritten: the drives keep their propeller too.
    ASSERT_TRUE(db->Execute("create trigger NoMData before update on MData begin select raise(abort, 'locked'); end"));
    substitute(Huge);
    Click(e, 0);
    // Both counts are checked: drives already moved when the measurements fail must be moved back.
    EXPECT_EQ(db->Count("select myid from DriveSets where prop_id=?", {Sport}), 2);
    EXPECT_EQ(db->Count("select myid from MData where prop_id=?", {Sport}), 2);
    EXPECT_EQ(Column("Props", "Name", Sport).toString(), "Sport");
    EXPECT_EQ(e->Prop.id, Sport);

    ASSERT_TRUE(db->Execute("drop trigger NoMData"));
    dialogs.Clear();
    substitute(Huge);
    Click(e, 0);
    // An invalid value means that the row itself is gone.
    EXPECT_FALSE(Column("Props", "Name", Sport).isValid());
    EXPECT_EQ(db->Count("select myid from DriveSets where prop_id=?", {Huge}), 2);
    EXPECT_EQ(db->Count("select myid from MData where prop_id=?", {Huge}), 2);
    EXPECT_EQ(e->Prop.id, Huge) << "the substitute is shown";
    EXPECT_EQ(e->Combo->currentText(), "Huge");
    EXPECT_EQ(w->drv->prop_id, Huge) << "the main window reads its drive again";
    EXPECT_EQ(w->PopupProps->findText("10x6 Sport"), -1);
}

// The new name differs from the stored one only in case, so it must neither be replaced by the
// stored spelling nor be refused as a duplicate of itself.
TEST_F(PropEditorTest, ANamePastedInOtherLetterCaseRenamesThePropeller)
{
    Open();
    auto* e = FromEditMenu();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Prop.id, Sport);
    QLineEdit* name = e->Combo->lineEdit();
    QApplication::clipboard()->setText("SPORT");
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(e->Combo->currentText(), "SPORT");
    EXPECT_EQ(e->Prop.Name, "SPORT");
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    Click(e, 2);
    // Read by the old id, which shows that the row was renamed and not added again.
    EXPECT_EQ(Column("Props", "Name", Sport).toString(), "SPORT");
    EXPECT_EQ(e->Combo->currentText(), "SPORT");
}

// Walks through the states of the editor: a stored propeller, a new one, a new one named after a
// type, back by Cancel, and a copy.
TEST_F(PropEditorTest, ATypeNameNamesTheNewPropellerAndCancelReturnsToTheOneShownBefore)
{
    Open();
    auto* e = FromEditMenu();
    ASSERT_TRUE(e);
    PickRow(e, "12x8 Folder 40mm");
    EXPECT_EQ(e->Prop.id, Folder);
    EXPECT_TRUE(e->RadioProp[1]->isChecked());
    EXPECT_EQ(e->EditF[3]->text(), "40");

    // The "Type" label puts the propeller shown on the main window's drive.
    QTest::mouseClick(e->StaticT[1], Qt::LeftButton);
    EXPECT_EQ(w->drv->prop_id, Folder);

    Click(e, 1);
    EXPECT_EQ(e->Prop.id, 0);
    QTest::mouseClick(e->StaticT[1], Qt::LeftButton);
    EXPECT_EQ(w->drv->prop_id, Folder) << "a propeller not stored yet is not picked";
    EXPECT_EQ(e->Combo->currentText(), "");
    EXPECT_EQ(e->EditF[3]->text(), "");
    EXPECT_TRUE(e->RadioProp[0]->isChecked());
    // While a propeller is new the list holds type names, so this row is "Huge" and not "20x12
    // Huge".
    PickRow(e, "Huge");
    EXPECT_EQ(e->Prop.Name, "Huge");
    EXPECT_EQ(e->Combo->currentText(), "Huge");
    EXPECT_EQ(e->Prop.id, 0) << "a type name loads nothing";
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[1]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    Type(e->EditF[1], "22");
    Type(e->EditF[2], "10");
    Type(e->EditF[14], "3000");
    EXPECT_TRUE(e->PushB[2]->isEnabled());

    // Cancel: "Save Changes?", "Don't save", and the folding propeller again.
    dialogs.answers.push_back(Answer::Alternate);
    QTest::mouseClick(e->PushCancel, Qt::LeftButton);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_EQ(e->Prop.id, Folder);
    EXPECT_EQ(e->Combo->currentText(), "Folder");
    EXPECT_FALSE(e->PushCancel->isVisible());
    EXPECT_TRUE(e->PushB[0]->isEnabled());
    EXPECT_TRUE(ChooserRows(e).contains("20x12 Huge"));
    // Still the one stored row: the discarded propeller of the same name left nothing behind.
    EXPECT_EQ(db->Count("select myid from Props where Name='Huge'"), 1);

    // Shift-click copies it, and the copy is a propeller of its own once saved.
    Click(e, 1, Qt::ShiftModifier);
    EXPECT_EQ(e->Combo->currentText(), "Folder copy");
    EXPECT_EQ(e->EditF[3]->text(), "40");
    EXPECT_TRUE(e->PushCancel->isVisible());
    Type(e->EditF[0], "9000");
    Click(e, 2);
    const int copy = IdOf("Props", "Folder copy");
    ASSERT_GT(copy, 5);
    EXPECT_EQ(Column("Props", "MaxRPM", copy).toInt(), 9000);
    EXPECT_EQ(Column("Props", "Folder", copy).toInt(), 1);
    EXPECT_EQ(Column("Props", "MaxRPM", Folder).toInt(), 0) << "the original stays";
}

}
