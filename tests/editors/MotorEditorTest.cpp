// The motor editor as the user reaches it: the motor picker's "New motor" row, the
// Edit menu and the Window menu; showing a motor, entering one with its points, the
// save with its constants, refusals and failures, delete, and the links to speed
// controllers and gearboxes made in their editors.

#include "EditorFixture.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MotDialog.h"
#include "editors/PropDialog.h"
#include "mainwindow/SubstituteDialog.h"
#include "editors/MotorFields.h"
#include "tools/Converter.h"
#include "core/Prefs.h"
#include "LayoutCheck.h"

#include <QCheckBox>
#include <QProcess>
#include <QRadioButton>

#include <cmath>

namespace {

using namespace MotorFields;

const QString Insufficient = "Insufficient data. Quarnel cannot compute motor characteristics.";
const QString LoadRange = "The load range is very small.\r\rResults outside this range may not be accurate.";

class MotorEditor : public EditorTest {
protected:
    // The editor of the main window's Edit menu, on the drive's motor.
    MotDialog* FromEditMenu()
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch("EditMotor"));
        return qobject_cast<MotDialog*>(w->MotDia.data());
    }
    static void TypeLine(MotDialog* e, int k, const QString& U, const QString& n, const QString& I)
    {
        Type(e->EditF[Voltage(k)], U);
        Type(e->EditF[Speed(k)], n);
        Type(e->EditF[Current(k)], I);
    }
    bool AnyStoredValueNotANumber()
    {
        for (const char* sql : {"select count(*) from Motors where not (kV between -1e300 and 1e300 and Rm between "
                                "-1e300 and 1e300 and K between -1e300 and 1e300 and MvK between -1e300 and 1e300 and "
                                "kL between -1e300 and 1e300)",
                                "select count(*) from MData where not (U between -1e300 and 1e300 and n between -1e300 "
                                "and 1e300 and I between -1e300 and 1e300)"}) {
            auto rs = db->GetRecordSet(sql);
            if (!rs || rs->ColumnValue(1).toInt() != 0)
                return true;
        }
        return false;
    }
    int Rows(const char* table) { return db->Count(QStringLiteral("select * from ") + table); }
};

TEST_F(MotorEditor, TheNewMotorRowOpensTheEditorAndAMotorWithOnePointIsSavedAndShown)
{
    Open();
    auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
    ASSERT_TRUE(e);
    EXPECT_TRUE(w->NewMotor);
    EXPECT_EQ(e->windowTitle(), "Motor");
    // At least the layout's size: wider where its number fields need more room.
    EXPECT_EQ(e->height(), 496);
    EXPECT_GE(e->width(), 560);
    EXPECT_TRUE(WindowMenu().contains("Motor"));
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    // The serial capture opens on "manually", its instrument controls hidden.
    EXPECT_EQ(e->PopupAcq->currentText(), "manually");
    EXPECT_TRUE(e->PopupAcq->isEnabled());
    EXPECT_FALSE(e->StartStopButton->isVisible());
    EXPECT_FALSE(e->RadioMot[0]->isVisible());
    EXPECT_FALSE(e->CheckWriteLog->isVisible());
    EXPECT_FALSE(e->PopupProps[0]->isVisible());
    EXPECT_FALSE(e->CheckMotor[2]->isVisible());
    EXPECT_TRUE(e->CheckMotor[0]->isChecked());
    // A new motor's loaded lines take the altitude and temperature of the preferences.
    EXPECT_EQ(e->EditF[Altitude(3)]->text(), Prefs::Text(Prefs::Key::Altitude));
    EXPECT_EQ(e->EditF[Temperature(3)]->text(), Prefs::Text(Prefs::Key::Temp));
    EXPECT_TRUE(e->EditF[Kv]->isEnabled());

    TypeName(e, "Test 10");
    TypeLine(e, 0, "10", "3000", "1");
    Type(e->EditF[Rm], "100");
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    // While the save's warning is shown, the chooser names the motor saved.
    QStringList chooserWhileTold;
    dialogs.messageLoop = true;
    dialogs.messageLoopUntil = [] { return true; };
    dialogs.onMessage = [&](const QString&) { chooserWhileTold << e->Combo->currentText(); };
    Click(e, 2);
    dialogs.messageLoop = false;
    dialogs.onMessage = {};
    dialogs.messageLoopUntil = {};
    EXPECT_EQ(chooserWhileTold, QStringList({"Test 10"}));

    const int id = IdOf("Motors", "Test 10");
    ASSERT_GT(id, 2);
    EXPECT_NEAR(Column("Motors", "kV", id).toDouble(), 304.661, 5e-4);
    EXPECT_DOUBLE_EQ(Column("Motors", "Rm", id).toDouble(), 0.1);
    EXPECT_EQ(Column("Motors", "K", id).toDouble(), 0);
    EXPECT_EQ(db->Count("select * from MData where motor_id=?", {id}), 1);
    EXPECT_EQ(db->Count("select * from DriveSets where mot_id=?", {id}), 1);
    EXPECT_EQ(dialogs.Messages(), QStringList({LoadRange})) << "one point without load: its warning";
    // The editor shows the stored motor; the main window, having asked, shows its drive.
    EXPECT_EQ(e->m.id, id);
    EXPECT_EQ(e->Combo->currentText(), "Test 10");
    EXPECT_EQ(e->EditF[Kv]->text(), "304.7");
    EXPECT_EQ(e->EditF[Rm]->text(), "100.0");
    EXPECT_TRUE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_EQ(w->drv->mot_id, id);
    EXPECT_FALSE(w->NewMotor);
    EXPECT_EQ(Globals::TagOf(w->PopupMotors, w->PopupMotors->currentIndex()), w->drv->id);
}

// A speed is typed in rpm and the points compute in rad/s: the row holds the rpm typed,
// also after the motor is read again and saved once more, and after the main window
// evaluates it on the way.
TEST_F(MotorEditor, ASpeedIsStoredAsTypedAndStaysSoThroughLaterSaves)
{
    Open();
    auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
    ASSERT_TRUE(e);
    TypeName(e, "Typed 8000");
    // 8000 and 11000 rpm do not come back whole from rad/s.
    TypeLine(e, 0, "10", "8000", "1");
    Type(e->EditF[Rm], "100");
    Click(e, 2);
    const int id = IdOf("Motors", "Typed 8000");
    ASSERT_GT(id, 0);
    const auto speed = [this, id] {
        return db->GetRecordSet("select n from MData where motor_id=?", {id})->ColumnValue(1).toDouble();
    };
    EXPECT_EQ(speed(), 8000.0) << QString::number(speed(), 'g', 17).toStdString();
    // Kv from the one point: its speed at the voltage left after the winding's drop.
    EXPECT_NEAR(Column("Motors", "kV", id).toDouble(), 8000 / (10 - 0.153 * 1), 1e-9);
    EXPECT_EQ(e->EditF[Speed(0)]->text(), "8000.0");

    Type(e->EditF[Weight], "80");
    Click(e, 2);
    EXPECT_EQ(speed(), 8000.0) << "a speed read and saved again";
    Type(e->EditF[Speed(0)], "11000");
    Click(e, 2);
    EXPECT_EQ(speed(), 11000.0);
    // Recalc All evaluates every motor again and stores what changed.
    ASSERT_TRUE(db->Execute("update Motors set kL=0 where myid=?", {id}));
    Activate(w);
    app->Dispatch("EditRecalcall");
    EXPECT_NE(Column("Motors", "kL", id).toDouble(), 0.0);
    EXPECT_EQ(speed(), 11000.0) << QString::number(speed(), 'g', 17).toStdString();
}

TEST_F(MotorEditor, TheEditMenuShowsTheDrivesMotorWithItsPointsAndLinks)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentText(), "Outrunner A");
    EXPECT_EQ(e->EditF[Remarks]->text(), "Strong and light");
    EXPECT_EQ(e->EditF[Kv]->text(), "1000.0");
    ASSERT_GT(e->m.Rm, 0.04);
    EXPECT_EQ(e->EditF[Rm]->text(), Globals::Format(e->m.Rm * 1000, "#####.0")) << "six points: the evaluation's";
    EXPECT_FALSE(e->EditF[Rm]->isEnabled());
    EXPECT_FALSE(e->EditF[Kv]->isEnabled());
    EXPECT_EQ(e->EditF[Imax]->text(), "30.0");
    EXPECT_EQ(e->EditF[Speed(0)]->text(), "10920.0");
    EXPECT_EQ(e->EditF[Voltage(4)]->text(), "10");
    EXPECT_EQ(e->EditF[Current(5)]->text(), "25");
    EXPECT_EQ(e->PopupESC->currentText(), "Hawk 40");
    EXPECT_EQ(e->PopupGear->currentText(), " Direct drive");
    EXPECT_TRUE(e->CheckMotor[1]->isChecked());
    EXPECT_FALSE(e->PopupProps[1]->isVisibleTo(e)) << "a second no-load line has no propeller";
    EXPECT_EQ(e->StaticT[0]->text(), "2024-01-02");
    EXPECT_EQ(e->m.meas, 6);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_TRUE(e->PushB[0]->isEnabled());

    // The other motor: no points, Rm in milliohms and editable; Imax not given.
    PickRow(e, "Inrunner B");
    EXPECT_EQ(e->EditF[Rm]->text(), "20.0");
    EXPECT_TRUE(e->EditF[Rm]->isEnabled());
    EXPECT_EQ(e->EditF[Kv]->text(), "2500.0");
    EXPECT_EQ(e->PopupESC->currentText(), " not registered");
    EXPECT_EQ(e->EditF[Voltage(0)]->text(), "");

    // Asked again, the main window points the open editor at its motor; the Window menu brings it.
    Activate(w);
    EXPECT_TRUE(app->Dispatch("EditMotor"));
    EXPECT_EQ(w->MotDia.data(), e);
    EXPECT_EQ(e->m.id, 1);
    EXPECT_EQ(WindowMenu().count("Motor"), 1);
}

TEST_F(MotorEditor, SavingSixPointsEvaluatesTheMotorAndTheMainWindowComputesAsTheDrivesProgram)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    const double kvBefore = Column("Motors", "kV", 1).toDouble();
    Type(e->EditF[Current(5)], "28");
    Type(e->EditF[Weight], "155");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(Column("Motors", "Weight", 1).toDouble(), 155.0);
    EXPECT_EQ(db->Count("select * from MData where motor_id=1 and I=28"), 1);
    EXPECT_EQ(db->Count("select * from MData where motor_id=1"), 6);
    EXPECT_EQ(db->Count("select * from DriveSets where mot_id=1"), 1);
    EXPECT_NE(Column("Motors", "kL", 1).toDouble(), 0) << "evaluated";
    EXPECT_NE(Column("Motors", "kV", 1).toDouble(), kvBefore);
    if (!e->m.Report.isEmpty()) {
        EXPECT_EQ(dialogs.Messages().value(0), e->m.Report);
    }
    EXPECT_FALSE(AnyStoredValueNotANumber());
    // The main window read the motor at once.
    EXPECT_EQ(w->drv->mot_id, 1);
    EXPECT_DOUBLE_EQ(w->drv->m.Kv, Column("Motors", "kV", 1).toDouble());

    // The drives program computes drive A as the window shows it.
    db->Commit();
    QProcess bench;
    bench.start(QStringLiteral(QUARNEL_DRIVES_PROGRAM), {db->File()});
    ASSERT_TRUE(bench.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(bench.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList driveA;
    for (const QString& line : lines)
        if (line.startsWith("1,"))
            driveA = line.split(',');
    ASSERT_EQ(driveA.size(), 11);
    const double shown[] = {w->drv->U, w->drv->Motor_n, w->drv->Prop_n, w->drv->Prop_I, w->drv->Prop_Pout,
                            w->drv->Prop_Eta, w->drv->Thrust};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(driveA[i + 1].toDouble(), shown[i], 1e-6 * std::max(1.0, std::fabs(shown[i]))) << i;
    EXPECT_GT(w->drv->Prop_n, 0);
}

TEST_F(MotorEditor, EveryRefusalSaysWhyAndStoresNothing)
{
    Open();
    auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
    ASSERT_TRUE(e);
    const struct {
        const char* name;
        std::vector<std::array<const char*, 3>> lines;   // U, n, I
        const char* Rm;
        const char* message;
    } cases[] = {
        {"Test", {{"", "", ""}}, "", "You must at least register no load voltage and current in the first set."},
        {"Test", {{"10", "3000", "0"}}, "", "You must at least register no load voltage and current in the first set."},
        {"Inrunner B", {{"10", "3000", "1"}}, "100", "Inrunner B is already registered. Please choose a unique name"},
        {"Test", {{"10", "", "1"}}, "100", "You must register Kv and Rm, if no further measurement data are available"},
        // Voltage falling with speed: no motor model fits.
        {"Test", {{"5", "9549.3", "10"}, {"4", "19098.6", "10"}, {"3", "28647.9", "10"}}, "", "Insufficient data. Quarnel cannot compute motor characteristics."},
        {"Test", {{"10", "3000", "1"}, {"10", "0", "5"}}, "", "Line 2: the speed must be above 0."},
        {"Test", {{"10", "3000", "1"}, {"10", "2500", "0"}}, "", "Line 2: the current must be above 0."},
        {"Test", {{"10", "3000", "1"}, {"-10", "2500", "5"}}, "", "Line 2: the voltage must lie between 0 and 1000 V."},
        {"Test", {{"10", "3000", "1"}, {"10", "1e308", "5"}}, "", "Line 2: the speed must lie between 0 and 1000000 rpm."},
        {"Test", {{"10", "3000", "1"}, {"10", "2500", "5"}, {"10", "2500", "5"}}, "", "Lines 2 and 3 hold the same measurement."},
        {"Test", {{"10", "3000", "1"}, {"", "", ""}, {"10", "2500", "5"}}, "", "Line 2: the voltage must be above 0."},
    };
    const int motors = Rows("Motors"), points = Rows("MData"), drives = Rows("DriveSets");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Alternate);   // "Don't save" the case before
        PickRow(e, 0);
        TypeName(e, c.name);
        for (size_t k = 0; k < c.lines.size(); ++k)
            TypeLine(e, static_cast<int>(k), c.lines[k][0], c.lines[k][1], c.lines[k][2]);
        Type(e->EditF[Rm], c.Rm);
        Click(e, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({c.message}));
        EXPECT_TRUE(e->PushB[2]->isEnabled()) << "the entries stay unsaved";
        EXPECT_EQ(e->Combo->currentText(), c.name);
        EXPECT_EQ(Rows("Motors"), motors);
        EXPECT_EQ(Rows("MData"), points);
        EXPECT_EQ(Rows("DriveSets"), drives);
    }
    // An empty name is refused first; Save stays as it was.
    Type(e->EditF[Weight], "1");
    TypeName(e, "");
    EXPECT_FALSE(e->PushB[2]->isEnabled()) << "no name: nothing to save";
    EXPECT_FALSE(AnyStoredValueNotANumber());
}

TEST_F(MotorEditor, AFailedSaveKeepsTheEntriesAndTheNextSaveWorks)
{
    Open();
    auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
    ASSERT_TRUE(e);
    db->Execute("create trigger refuse before insert on DriveSets begin select raise(abort, 'disk is full'); end");
    TypeName(e, "Test 10");
    TypeLine(e, 0, "10", "3000", "1");
    Type(e->EditF[Rm], "100");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"The entry could not be saved.\r\rdisk is full\r\rThe changes stay in the window as they are; Save tries again."}));
    EXPECT_EQ(IdOf("Motors", "Test 10"), 0);
    EXPECT_EQ(db->Count("select * from MData where motor_id not in (1)"), 0);
    EXPECT_EQ(e->m.id, 0);
    EXPECT_EQ(e->EditF[Voltage(0)]->text(), "10");
    EXPECT_TRUE(e->PushB[2]->isEnabled());

    db->Execute("drop trigger refuse");
    dialogs.Clear();
    Click(e, 2);
    const int id = IdOf("Motors", "Test 10");
    ASSERT_GT(id, 0);
    EXPECT_EQ(db->Count("select * from MData where motor_id=?", {id}), 1);
    EXPECT_EQ(db->Count("select * from DriveSets where mot_id=?", {id}), 1);
    EXPECT_EQ(e->m.id, id);
}

TEST_F(MotorEditor, DeleteTakesThePointsAndDrivesWithoutASubstituteOrKeepsAll)
{
    Open(DriveB);
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->m.id, 2);
    ASSERT_EQ(e->Combo->currentText(), "Inrunner B");

    // "Don't delete": only the button is disabled.
    dialogs.answers.push_back(Answer::Default);
    Click(e, 0);
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_EQ(Column("Motors", "Name", 2).toString(), "Inrunner B");

    // A failure at any of the three tables keeps all of them, the motor shown included.
    PickRow(e, "Outrunner A");
    for (const char* table : {"MData", "DriveSets", "Motors"}) {
        db->Execute(QStringLiteral("create trigger refuse before delete on %1 begin select raise(abort, 'locked'); end").arg(table));
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Cancel);   // "Delete"
        Click(e, 0);
        db->Execute("drop trigger refuse");
        EXPECT_EQ(dialogs.Messages(), QStringList({"The entry could not be deleted.\r\rlocked\r\rIt stays as it was."})) << table;
        EXPECT_EQ(Column("Motors", "Name", 1).toString(), "Outrunner A") << table;
        EXPECT_EQ(db->Count("select * from MData where motor_id=1"), 6) << table;
        EXPECT_EQ(db->Count("select * from DriveSets where mot_id=1"), 1) << table;
        EXPECT_EQ(e->m.id, 1);
        PickRow(e, "Inrunner B");
        PickRow(e, "Outrunner A");
    }

    // Deleted: no substitute is asked; the chooser shows the row above (the empty row here).
    PickRow(e, "Inrunner B");
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Cancel);
    Click(e, 0);
    EXPECT_TRUE(dialogs.Texts("modal").isEmpty()) << "no substitute dialog";
    EXPECT_FALSE(Column("Motors", "Name", 2).isValid());
    EXPECT_EQ(db->Count("select * from DriveSets where mot_id=2"), 0);
    EXPECT_FALSE(ChooserRows(e).contains("Inrunner B"));
    EXPECT_EQ(e->Combo->currentIndex(), 0) << "the first row's motor: a new motor follows";
    EXPECT_EQ(e->Combo->currentText(), "");
    EXPECT_EQ(e->m.id, 0);
    // The main window no longer lists the drive and shows another one.
    EXPECT_EQ(w->PopupMotors->findText("Inrunner B"), -1);
    EXPECT_NE(w->drv->mot_id, 2);
}

TEST_F(MotorEditor, ANewControllerOrGearboxIsLinkedToTheMotorThatAskedAndNoOther)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    Pick(e->PopupESC, "New ESC");
    auto* esc = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(esc);
    EXPECT_EQ(esc->Combo->currentIndex(), 0) << "on a new controller";
    EXPECT_EQ(e->PopupESC->currentText(), "Hawk 40") << "the picker goes back to the link";
    TypeName(esc, "Falcon 30");
    Type(esc->EditF[1], "30");
    Click(esc, 2);
    const int falcon = IdOf("ESC", "Falcon 30");
    EXPECT_EQ(e->m.mesc_id, falcon);
    EXPECT_EQ(e->PopupESC->currentText(), "Falcon 30");
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    EXPECT_EQ(e->m.kL, 0);
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(Column("Motors", "mesc_id", 1).toInt(), falcon);

    // A gearbox asked for by motor 1, saved once the editor shows motor 2: linked to neither.
    Pick(e->PopupGear, "New Gearbox");
    auto* gear = qobject_cast<GearDialog*>(w->GearDia.data());
    ASSERT_TRUE(gear);
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save" the re-selection's edit
    PickRow(e, "Inrunner B");
    ASSERT_EQ(e->m.id, 2);
    TypeName(gear, "Spur 5");
    Type(gear->EditF[0], "5");
    Click(gear, 2);
    const int spur5 = IdOf("Gear", "Spur 5");
    ASSERT_GT(spur5, 0);
    EXPECT_EQ(e->m.mgear_id, 1);
    EXPECT_NE(e->PopupGear->findText("Spur5 5:1"), 0);
    EXPECT_GE(e->PopupGear->findText("Spur 5 5:1"), 0) << "listed all the same";
    EXPECT_EQ(Column("Motors", "mgear_id", 1).toInt(), 1);
    EXPECT_EQ(Column("Motors", "mgear_id", 2).toInt(), 1);
    EXPECT_FALSE(e->PushB[2]->isEnabled());

    // An editor closed without saving leaves nothing to link: a gearbox saved in the
    // next one, asked for by the main window, is not the motor's.
    Pick(e->PopupGear, "New Gearbox");
    ASSERT_TRUE(w->GearDia);
    w->GearDia->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* next = NewFromPicker<GearDialog>(w->PopupGear, "New Gearbox", w->GearDia);
    ASSERT_TRUE(next);
    TypeName(next, "Spur 6");
    Type(next->EditF[0], "6");
    Click(next, 2);
    ASSERT_GT(IdOf("Gear", "Spur 6"), 0);
    EXPECT_EQ(e->m.mgear_id, 1);
    EXPECT_EQ(Globals::TagOf(e->PopupGear, e->PopupGear->currentIndex()), 1);
}

TEST_F(MotorEditor, ANewGearboxFromItsPickerStartsAsAPlainNewAndAnEfficiencyOfZeroIsRefused)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    Pick(e->PopupGear, "New Gearbox");
    auto* gear = qobject_cast<GearDialog*>(w->GearDia.data());
    ASSERT_TRUE(gear);
    for (int field : {0, 1, 2, 3})
        EXPECT_EQ(gear->EditF[field]->text(), "") << field;
    TypeName(gear, "Spur 3");
    Type(gear->EditF[0], "3");
    for (const char* eta : {"0", "-5"}) {
        dialogs.Clear();
        Type(gear->EditF[1], eta);
        Click(gear, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({"The gear efficiency must be a number above 0"})) << eta;
        EXPECT_EQ(IdOf("Gear", "Spur 3"), 0) << eta;
        EXPECT_TRUE(gear->PushB[2]->isEnabled()) << "the entries stay for the correction";
    }
    // Emptied, the efficiency and the stages take the defaults of the save.
    dialogs.Clear();
    Type(gear->EditF[1], "");
    Click(gear, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    const int id = IdOf("Gear", "Spur 3");
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(Column("Gear", "EtaG", id).toDouble(), 0.95);
    EXPECT_EQ(Column("Gear", "Stages", id).toInt(), 1);
    EXPECT_EQ(e->m.mgear_id, id) << "linked to the motor that asked";
    EXPECT_DOUBLE_EQ(e->m.g.eta, 0.95);
}

TEST_F(MotorEditor, AMotorRefusedForInsufficientDataIsKeptUntilTheUserDecides)
{
    Open();
    auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
    ASSERT_TRUE(e);
    TypeName(e, "Odd one");
    const char* lines[][3] = {{"5", "9549.3", "10"}, {"4", "19098.6", "10"}, {"3", "28647.9", "10"}};
    for (int k = 0; k < 3; ++k)
        TypeLine(e, k, lines[k][0], lines[k][1], lines[k][2]);
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({Insufficient}));
    EXPECT_EQ(IdOf("Motors", "Odd one"), 0);
    EXPECT_TRUE(e->PushB[2]->isEnabled()) << "the motor typed is still unsaved";

    // Another motor, then closing: each asks first; Cancel keeps what was typed.
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Cancel);
    PickRow(e, "Inrunner B");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_EQ(e->Combo->currentText(), "Odd one");
    EXPECT_EQ(e->EditF[Voltage(2)]->text(), "3");
    dialogs.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(e->close());
    EXPECT_EQ(dialogs.Texts("ask").size(), 2);
    // "Save" there is refused again and keeps the window; "Don't save" closes it.
    dialogs.Clear();
    dialogs.answers = {Answer::Default};
    EXPECT_FALSE(e->close());
    EXPECT_EQ(dialogs.Messages(), QStringList({Insufficient}));
    dialogs.answers = {Answer::Alternate};
    EXPECT_TRUE(e->close());
    EXPECT_EQ(IdOf("Motors", "Odd one"), 0);
}

TEST_F(MotorEditor, ALineTypedAsAStoredLineShowsIsRefusedAsTheSameMeasurement)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    // Line 5 is stored with 8666 rpm and shown so.
    ASSERT_EQ(e->EditF[Speed(4)]->text(), "8666.0");
    TypeLine(e, 5, e->EditF[Voltage(4)]->text(), e->EditF[Speed(4)]->text(), e->EditF[Current(4)]->text());
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Lines 5 and 6 hold the same measurement."}));
    EXPECT_EQ(db->Count("select * from MData where motor_id=1 and I=20"), 1);
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    // Another speed is another measurement.
    Type(e->EditF[Speed(5)], "8666.5");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_FALSE(dialogs.Messages().contains("Lines 5 and 6 hold the same measurement."));
    EXPECT_EQ(db->Count("select * from MData where motor_id=1 and I=20"), 2);
}

TEST_F(MotorEditor, LeavingChangedEntriesAsksAndCancelKeepsThem)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    Type(e->EditF[Weight], "160");
    Type(e->EditF[Current(4)], "21");
    dialogs.answers.push_back(Answer::Cancel);
    PickRow(e, "Inrunner B");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_EQ(e->m.id, 1);
    EXPECT_EQ(e->EditF[Weight]->text(), "160.0");
    EXPECT_EQ(e->EditF[Current(4)]->text(), "21");
    EXPECT_EQ(e->m.a.Im[4], 21);
    EXPECT_TRUE(e->PushB[2]->isEnabled());

    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    PickRow(e, "Inrunner B");
    EXPECT_EQ(e->m.id, 2);
    EXPECT_EQ(Column("Motors", "Weight", 1).toDouble(), 150.0);

    // Closing with a change asks too.
    Type(e->EditF[Remarks], "x");
    dialogs.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(e->close());
    dialogs.answers.push_back(Answer::Alternate);
    EXPECT_TRUE(e->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->MotDia);
    EXPECT_FALSE(WindowMenu().contains("Motor"));
}

TEST_F(MotorEditor, FieldClicksEstimateImaxOrOpenTheConverterAndBoxesMarkTheMotor)
{
    Open(DriveB);
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    Type(e->EditF[WireDia], "0.5");
    Type(e->EditF[Termination], "D");
    QTest::mouseClick(e->EditF[Imax], Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(e->EditF[Imax]->text(), "22.1");
    EXPECT_DOUBLE_EQ(e->m.Imax, 22.1);

    // A contextual click on the weight opens the converter; on Turns nothing.
    emit e->EditF[Weight]->customContextMenuRequested({});
    EXPECT_EQ(e->findChildren<Converter*>().size(), 1);
    EXPECT_EQ(e->EditF[Turns]->contextMenuPolicy(), Qt::PreventContextMenu);

    // Line 1's no-load box: its propeller and conditions show when cleared.
    e->CheckMotor[1]->setChecked(true);
    EXPECT_FALSE(e->PopupProps[1]->isVisibleTo(e));
    e->CheckMotor[1]->setChecked(false);
    EXPECT_TRUE(e->PopupProps[1]->isVisibleTo(e));
    // The first line is always a no-load point.
    dialogs.Clear();
    e->CheckMotor[0]->setChecked(false);
    EXPECT_EQ(dialogs.Messages(), QStringList({"You must register no load data in the first set"}));
    EXPECT_TRUE(e->CheckMotor[0]->isChecked());

    // "Bookmarked" alone keeps the record state and the evaluation.
    dialogs.answers.push_back(Answer::Alternate);
    PickRow(e, "Outrunner A");
    const double kL = e->m.kL;
    e->CheckMotor[6]->setChecked(true);
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    EXPECT_EQ(e->m.kL, kL);
    EXPECT_TRUE(e->m.bookmarked);
}

TEST_F(MotorEditor, AMotorWhosePointsAreDamagedIsShownAndSaysSo)
{
    Open();
    db->Execute("update MData set n=1e999 where myid=4");
    dialogs.Clear();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentText(), "Outrunner A");
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"The stored measured points of Outrunner A are damaged. Line 4: the speed must lie between 0 "
                           "and 1000000 rpm."}));
    EXPECT_EQ(e->EditF[Speed(3)]->text(), "n.a.");
    // Saved as it is, the line is refused and nothing infinite is stored over it.
    Type(e->EditF[Weight], "151");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Line 4: the speed must lie between 0 and 1000000 rpm."}));
    EXPECT_EQ(Column("Motors", "Weight", 1).toDouble(), 150.0);
}

}

namespace {

TEST_F(MotorEditor, ShiftNewCopiesTheMotorWithItsPointsAndTheNameLabelShowsItsDrive)
{
    Open(DriveB);
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    EXPECT_TRUE(LayoutCheck::Faults(e).isEmpty()) << LayoutCheck::Faults(e).join('\n').toStdString();
    PickRow(e, "Outrunner A");

    // The "Name" label selects the motor's drive in the main window.
    ASSERT_EQ(w->drv->id, DriveB);
    QTest::mouseClick(e->StaticT[1], Qt::LeftButton);
    EXPECT_EQ(w->drv->id, DriveA);

    Click(e, 1, Qt::ShiftModifier);
    EXPECT_EQ(e->Combo->currentText(), "Outrunner A copy");
    EXPECT_EQ(e->EditF[Speed(2)]->text(), "10333.0");
    EXPECT_EQ(e->PopupESC->currentText(), "Hawk 40");
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    Type(e->EditF[Remarks], "Copied");
    dialogs.Clear();
    Click(e, 2);
    const int copy = IdOf("Motors", "Outrunner A copy");
    ASSERT_GT(copy, 2);
    EXPECT_EQ(db->Count("select * from MData where motor_id=?", {copy}), 6);
    EXPECT_EQ(db->Count("select * from MData where motor_id=1"), 6) << "the original keeps its points";
    EXPECT_EQ(Column("Motors", "mesc_id", copy).toInt(), Hawk);
    EXPECT_EQ(Column("Motors", "Rem", 1).toString(), "Strong and light");
    EXPECT_EQ(db->Count("select * from DriveSets where mot_id=?", {copy}), 1);

    // A plain New empties the motor; "New Propeller" opens the propeller editor on a new propeller.
    Click(e, 1);
    EXPECT_EQ(e->Combo->currentText(), "");
    EXPECT_EQ(e->EditF[Speed(2)]->text(), "");
    EXPECT_EQ(e->m.a.mpt, 1);
    EXPECT_EQ(e->PopupESC->currentIndex(), 0);
    Pick(e->PopupProps[2], "New Propeller");
    auto* prop = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(prop);
    EXPECT_EQ(prop->Combo->currentIndex(), 0);
    EXPECT_EQ(prop->Prop.id, 0);
    EXPECT_EQ(e->PopupProps[2]->currentIndex(), 0);
    // Saved there, the propeller becomes line 3's.
    TypeName(prop, "APC E");
    Type(prop->EditF[1], "10");
    Type(prop->EditF[2], "6");
    Type(prop->EditF[10], "0.5");
    Type(prop->EditF[11], "3");
    dialogs.Clear();
    Click(prop, 2);
    const int apc = IdOf("Props", "APC E");
    ASSERT_GT(apc, 0) << dialogs.Messages().join('|').toStdString();
    EXPECT_EQ(e->m.a.prop_id[2], apc);
    EXPECT_EQ(Globals::TagOf(e->PopupProps[2], e->PopupProps[2]->currentIndex()), apc);
    EXPECT_EQ(e->m.a.prop_id[3], 0) << "no other line";
}

}

namespace {

TEST_F(MotorEditor, ANewPropellerOnAMeasuredLineStartsWithThePowerLawOfTheMotorsModel)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    PickRow(e, "Outrunner A");
    Pick(e->PopupProps[2], "New Propeller");
    auto* prop = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(prop);
    EXPECT_EQ(prop->Prop.id, 0);
    EXPECT_EQ(prop->Prop.SrcPwr, "QX generated");
    EXPECT_GT(prop->Prop.pc, 0);
    EXPECT_EQ(prop->Prop.pd, 3);
    EXPECT_EQ(prop->EditF[11]->text(), "3");
}

TEST_F(MotorEditor, AControllerDeletedElsewhereMovesTheLinkAndKeepsPendingEntries)
{
    Open();
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    Type(e->EditF[Weight], "160");
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    auto* esc = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(esc);
    ASSERT_EQ(esc->ESC.id, Hawk);
    AnswerDeleteWithSubstitute(Other);
    Click(esc, 0);
    ASSERT_FALSE(Column("ESC", "Name", Hawk).isValid());
    EXPECT_EQ(e->m.mesc_id, Other);
    EXPECT_EQ(e->PopupESC->currentText(), "Other 60");
    EXPECT_EQ(e->PopupESC->findText("Hawk 40"), -1);
    EXPECT_EQ(e->EditF[Weight]->text(), "160") << "the entries shown stay";
    EXPECT_EQ(e->m.Weight, 160);
    EXPECT_TRUE(e->PushB[2]->isEnabled());
}

}

namespace {

TEST_F(MotorEditor, ARowReceivedWithAnUpdateKeepsItsTimeStampUntilTheUserEditsIt)
{
    Open();
    ASSERT_TRUE(db->Execute("update Motors set tbs=4 where myid=1"));
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    // "Bookmarked" alone leaves the row received: saved after asking, with its stamp.
    e->CheckMotor[6]->setChecked(true);
    dialogs.Clear();
    dialogs.answers = {Answer::Alternate};   // "Yes" to the modify question
    Click(e, 2);
    EXPECT_EQ(dialogs.Texts("ask").size(), 1);
    EXPECT_EQ(Column("Motors", "match", 1).toInt(), 1);
    EXPECT_EQ(Column("Motors", "ts", 1).toString(), "2024-01-02 03:04:05");
    // A typed value makes it the user's own row, stamped at the save (asked once more:
    // the stored row is still the received one).
    Type(e->EditF[Weight], "152");
    dialogs.Clear();
    dialogs.answers = {Answer::Alternate};
    Click(e, 2);
    EXPECT_EQ(dialogs.Texts("ask").size(), 1);
    EXPECT_EQ(Column("Motors", "Weight", 1).toDouble(), 152.0);
    EXPECT_NE(Column("Motors", "ts", 1).toString(), "2024-01-02 03:04:05");
    EXPECT_EQ(Column("Motors", "tbs", 1).toInt(), 0);
}

}
