// Composing the drive shown: the pickers' rows, picking, the New rows, the speed
// controller warning, the Hold boxes, a component a filter hides, and the input fields.

#include "CompositionFixture.h"
#include "core/ChangeNotices.h"
#include "tools/Converter.h"
#include "core/Prefs.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QFile>
#include <QDir>
#include <QTimer>

namespace {

// The read-out labels by name.
using enum ReadoutLabel;

using RowList = std::vector<std::pair<QString, int>>;

TEST_F(CompositionTest, PickersListTheDatabaseWithTheirSpecialRows)
{
    Open();
    const QString sep;   // a separator row has no text
    EXPECT_EQ(Rows(w->PopupBat), (RowList{{"  Constant voltage", 1}, {"LiPo 2200", 2}, {"LiPo 5000", 3}, {sep, 0},
                                       {"New Battery", 0}}));
    // The stored " not registered" controller gives way to the picker's own first row.
    EXPECT_EQ(Rows(w->PopupESC), (RowList{{" not registered", 0}, {"Hawk 40", 2}, {"Other 60", 3}, {sep, 0},
                                       {"New ESC", 0}}));
    // Every ratio of exactly 1 is the built-in direct drive; a name is cut to 16 characters.
    EXPECT_EQ(Rows(w->PopupGear), (RowList{{" Direct drive", 1}, {" Direct drive", 1}, {"Planetary 2:1", 2},
                                        {"Standard 4:1", 3}, {sep, 0}, {"New Gearbox", 0}}));
    EXPECT_EQ(Rows(w->PopupProps), (RowList{{" Virtual Load", 0}, {" not registered", 0}, {"10x6 Sport", 2},
                                         {"12x8 Folder 40mm", 3}, {"20x12 Huge", 4}, {sep, 0},
                                         {"New Propeller", 0}}));
    // Drives by name; a drive whose motor is gone is not listed.
    EXPECT_EQ(Rows(w->PopupMotors), (RowList{{"Inrunner B", 2}, {"Outrunner A", 1}, {sep, 0}, {"New motor", 0}}));

    // Filling again gives the same rows and leaves the drive alone.
    const int shown = w->drv->id;
    w->DB2PopupGear();
    EXPECT_EQ(w->PopupGear->count(), 6);
    EXPECT_EQ(w->PopupGear->currentIndex(), -1);
    EXPECT_EQ(w->drv->id, shown);
}

TEST_F(CompositionTest, OpeningPicksTheStoredDriveAndShowsIt)
{
    Open(DriveA);
    EXPECT_EQ(w->drv->id, DriveA);
    EXPECT_EQ(w->PopupMotors->currentText(), "Outrunner A");
    EXPECT_EQ(w->PopupBat->currentText(), "LiPo 2200");
    EXPECT_EQ(w->PopupESC->currentText(), "Hawk 40");
    EXPECT_EQ(w->PopupGear->currentData().toInt(), 1);
    EXPECT_EQ(w->PopupProps->currentText(), "10x6 Sport");
    EXPECT_EQ(w->EditMain[0]->text(), "3");
    EXPECT_EQ(Text(SupplyUnit), "cells");
    EXPECT_EQ(w->StaticRem->text(), "Strong and light");
    EXPECT_EQ(w->Static_weight->text(), "Weight 150 g");
    EXPECT_TRUE(Text(PropSpeed).endsWith(" rpm"));
    EXPECT_EQ(Text(TotalWeight), "Total weight 315 g");   // 3 x 45 g + 30 g + 150 g
    EXPECT_TRUE(Text(FlyingTime).startsWith("WOT flying time 0:")) << Text(FlyingTime).toStdString();
}

TEST_F(CompositionTest, EveryPickerAppliesItsRowAndRecomputes)
{
    Open(DriveA);
    const double current = w->drv->Prop_I;

    Pick(w->PopupBat, "LiPo 5000");
    EXPECT_EQ(w->drv->bat.id, Pack5000);
    EXPECT_EQ(w->drv->bat.cells, 3);
    EXPECT_EQ(Text(PackWeight), "Weight 285 g");

    Pick(w->PopupGear, "Planetary 2:1");
    EXPECT_EQ(w->drv->gear.id, Planetary);
    EXPECT_EQ(Text(GearEfficiency), "Gear eta 95 %");
    EXPECT_EQ(Text(GearWeight), "Weight 25 g");
    EXPECT_TRUE(Shown(GearEfficiency) && Shown(GearWeight));

    // Without a propeller the drive runs at the speed it had.
    Pick(w->PopupProps, " Virtual Load");
    EXPECT_EQ(w->drv->p.id, 0);
    EXPECT_EQ(Text(ThrustEfficiencyCaption), "n100W");
    EXPECT_EQ(Text(StaticThrust), "-");
    // Its speed is typed over the speed read-out, also in the read-out's own form.
    w->EditMain[9]->show();
    w->EditMain[9]->setText("4000 rpm");   // the motor turns twice as fast behind the 2:1 gearbox
    QTest::keyClick(w->EditMain[9], Qt::Key_Return);
    EXPECT_EQ(w->drv->Prop_n, 4000);
    EXPECT_EQ(Text(PropSpeed), "4000 rpm");
    EXPECT_TRUE(w->EditMain[9]->isHidden());
    EXPECT_GT(w->drv->Prop_I, 0);

    Pick(w->PopupProps, "20x12 Huge");
    EXPECT_EQ(w->drv->p.id, Huge);
    EXPECT_NE(w->drv->Prop_I, current);

    Pick(w->PopupESC, "Other 60");   // asked first (see below); the scripted answer changes anyway
    EXPECT_EQ(w->drv->esc.id, Other);

    Pick(w->PopupMotors, "Inrunner B");
    EXPECT_EQ(w->drv->id, DriveB);
    EXPECT_EQ(w->drv->m.Name, "Inrunner B");
    EXPECT_EQ(w->drv->bat.id, 1);
    EXPECT_EQ(Text(SupplyUnit), "V");
    EXPECT_EQ(w->EditMain[0]->text(), "12.0");
    EXPECT_FALSE(Shown(TotalWeight));   // constant voltage: no total weight, no flying time
    EXPECT_FALSE(Shown(FlyingTime));
}

TEST_F(CompositionTest, PickingTheShownComponentAgainChangesNothing)
{
    Open(DriveA);
    w->drv->Prop_I = -1;   // a recalculation would overwrite it
    for (QComboBox* popup : {w->PopupMotors, w->PopupGear, w->PopupProps, w->PopupESC})
        emit popup->currentIndexChanged(popup->currentIndex());
    EXPECT_EQ(w->drv->Prop_I, -1);
}

TEST_F(CompositionTest, TheNewRowOpensNothingElseAndKeepsTheDrive)
{
    Open(DriveA);
    struct Case { QComboBox* popup; const char* row; bool MainWindow::*flag; int kept; };
    const Case cases[] = {
        {w->PopupBat, "New Battery", &MainWindow::NewBat, 2},
        {w->PopupESC, "New ESC", &MainWindow::NewESC, 2},
        {w->PopupMotors, "New motor", &MainWindow::NewMotor, 1},
        {w->PopupGear, "New Gearbox", &MainWindow::NewGear, 1},
        {w->PopupProps, "New Propeller", &MainWindow::NewProp, 2},
    };
    for (const auto& c : cases) {
        Pick(c.popup, c.row);
        // No editor of the kind is built here: no new record is awaited, so a later
        // change notice is never taken for one.
        EXPECT_FALSE(w->*c.flag) << c.row;
        EXPECT_EQ(Globals::TagOf(c.popup, c.popup->currentIndex()), c.kept) << c.row;
    }
    EXPECT_EQ(w->drv->id, DriveA);
    EXPECT_EQ(w->drv->p.id, Sport);

    // The separator applies nothing.
    w->drv->Prop_I = -1;
    w->PopupProps->setCurrentIndex(w->PopupProps->count() - 2);
    EXPECT_EQ(w->drv->Prop_I, -1);
}

TEST_F(CompositionTest, AnotherControllerThanTheMeasuringOneIsQuestioned)
{
    Open(DriveA);   // motor measured with Hawk 40 (6 points), drive on Hawk 40
    dialogs.answers = {DialogHost::Answer::Default};   // "Reset"
    Pick(w->PopupESC, "Other 60");
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].text, "It is advisable not to change the ESC setting.");
    EXPECT_EQ(dialogs.log[0].explanation,
              "Selecting an ESC different from the Hawk 40 used for the measurement will degrade the computation "
              "accuracy.");
    EXPECT_EQ(dialogs.log[0].buttons.mid(0, 2), (QStringList{"Reset", "Change anyway"}));
    EXPECT_EQ(w->drv->esc.id, Hawk);
    EXPECT_EQ(w->PopupESC->currentText(), "Hawk 40");

    dialogs.Clear();
    dialogs.answers = {DialogHost::Answer::Cancel};   // "Change anyway"
    Pick(w->PopupESC, "Other 60");
    EXPECT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(w->drv->esc.id, Other);
    EXPECT_EQ(w->PopupESC->currentText(), "Other 60");

    // Back to the measuring controller: no question. A motor without one: none either.
    dialogs.Clear();
    Pick(w->PopupESC, "Hawk 40");
    Pick(w->PopupMotors, "Inrunner B");
    Pick(w->PopupESC, " not registered");
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(w->drv->esc_id, 0);
    EXPECT_EQ(Text(EscNote), "");
}

TEST_F(CompositionTest, HoldBoxesKeepTheirComponentForTheNextDrive)
{
    Open(DriveA);
    Pick(w->PopupBat, "LiPo 5000");
    w->EditMain[0]->setText("4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    ASSERT_EQ(w->drv->bat.cells, 4);
    Pick(w->PopupGear, "Standard 4:1");
    Pick(w->PopupProps, "20x12 Huge");
    for (QCheckBox* hold : w->CheckHold)
        hold->setChecked(true);

    Pick(w->PopupMotors, "Inrunner B");   // stored with constant voltage, Planetary and Folder
    EXPECT_EQ(w->drv->id, DriveB);
    EXPECT_EQ(w->drv->bat.id, Pack5000);
    EXPECT_EQ(w->drv->bat.cells, 4);
    EXPECT_EQ(w->drv->gear.id, Spur);
    EXPECT_EQ(w->drv->p.id, Huge);

    // Unticked, the next drive brings its own components.
    for (QCheckBox* hold : w->CheckHold)
        hold->setChecked(false);
    Pick(w->PopupMotors, "Outrunner A");
    EXPECT_EQ(w->drv->bat.id, Pack2200);
    EXPECT_EQ(w->drv->gear.id, 1);
    EXPECT_EQ(w->drv->p.id, Sport);
}

TEST_F(CompositionTest, AComponentAFilterHidesIsNeverReplaced)
{
    Open(DriveA);
    // A filter that hides the drive's propeller, then a display of the drive.
    w->propfilter = SqlFilter{" where myid<>?", {Sport}};
    w->DB2PopupProps();
    w->Result2Display(*w->drv);
    EXPECT_EQ(w->drv->p.id, Sport);
    EXPECT_EQ(w->PopupProps->currentIndex(), -1);
    EXPECT_EQ(w->PopupProps->placeholderText(), "10x6 Sport");

    // The New row goes back to the hidden propeller, not to a neighbour.
    Pick(w->PopupProps, "New Propeller");
    EXPECT_EQ(w->drv->p.id, Sport);
    EXPECT_EQ(w->PopupProps->currentIndex(), -1);

    // Held, the hidden propeller stays with the next drive.
    w->CheckHold[2]->setChecked(true);
    Pick(w->PopupMotors, "Inrunner B");
    EXPECT_EQ(w->drv->p.id, Sport);

    // A motor filter that hides the drive shown: the drive stays.
    w->motorfilter = SqlFilter{" where Motors.myid=?", {1}};
    w->DB2PopupMotors();
    w->Result2Display(*w->drv);
    EXPECT_EQ(w->drv->id, DriveB);
    EXPECT_EQ(w->PopupMotors->placeholderText(), "Inrunner B");
}

TEST_F(CompositionTest, ASavedRecordAFilterHidesIsNotPickedInItsPlace)
{
    Open(DriveA);
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Folder, false));   // folding propellers are not listed
    AddProp(6, "New folder", 11, 7, 15, 2, 0.2, 3.2, 7000, true, 32);
    w->NewProp = true;   // "New Propeller" was picked, and the editor saved propeller 6
    emit ChangeNotices::Instance().RecordSaved(db.get(), Schema::TableId::Props, 6);
    EXPECT_FALSE(w->NewProp);
    EXPECT_EQ(w->PopupProps->findText("11x7 New folder 32mm"), -1);
    EXPECT_EQ(w->drv->p.id, Sport);
}

TEST_F(CompositionTest, SupplyFieldTakesVoltsOrCellsOnReturn)
{
    Open(DriveB);   // constant voltage
    w->EditMain[0]->setText("12.6");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->drv->bat_U, 12.6);
    EXPECT_EQ(w->EditMain[0]->text(), "12.6");

    // Nothing usable typed: the supply's default voltage.
    for (const char* typed : {"", "abc", "-5"}) {
        w->EditMain[0]->setText(typed);
        QTest::keyClick(w->EditMain[0], Qt::Key_Return);
        EXPECT_DOUBLE_EQ(w->drv->bat_U, 10.0) << typed;
    }

    Pick(w->PopupBat, "LiPo 2200");
    const int cells = w->drv->bat.cells;
    // Cells are whole: 3.6 cells are refused, not rounded.
    dialogs.Clear();
    w->EditMain[0]->setText("3.6");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Cells\": \"3.6\" is not a whole number from 1 to 1000."}));
    EXPECT_EQ(w->drv->bat.cells, cells);
    EXPECT_EQ(w->EditMain[0]->text(), QString::number(cells));
    w->EditMain[0]->setText("4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(w->drv->bat.cells, 4);
    EXPECT_NEAR(w->drv->bat_U, 3.7 * 4, 1e-12);
    EXPECT_EQ(w->EditMain[0]->text(), "4");
}

TEST_F(CompositionTest, AltitudeAndTemperatureApplyOnceOnReturnOrFocusLoss)
{
    Open(DriveA);
    const double thrust = w->drv->Thrust;
    QLineEdit* altitude = w->EditMain[1];
    EXPECT_EQ(altitude->text(), "0");

    altitude->setText("2000");
    EXPECT_TRUE(w->textchanged);
    QTest::keyClick(altitude, Qt::Key_Enter);   // the keypad's Enter does not apply
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "0");
    QTest::keyClick(altitude, Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "2000");
    EXPECT_LT(w->drv->Thrust, thrust);   // thinner air
    EXPECT_FALSE(w->textchanged);

    // Leaving the field with the same text recalculates nothing.
    w->drv->Prop_I = -1;
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(altitude, &leave);
    EXPECT_EQ(w->drv->Prop_I, -1);

    // Leaving the temperature field typed over applies it.
    w->EditMain[2]->selectAll();
    QTest::keyClicks(w->EditMain[2], "35");
    QCoreApplication::sendEvent(w->EditMain[2], &leave);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "35");
    EXPECT_GT(w->drv->Prop_I, 0);

    // A typo is refused with a message that quotes it and loses nothing.
    for (const char* typo : {"2OOO", "12;3", "x"}) {
        dialogs.Clear();
        altitude->setText(typo);
        QTest::keyClick(altitude, Qt::Key_Return);
        EXPECT_EQ(dialogs.Messages(),
                  QStringList{QStringLiteral("\"Altitude [m]\": \"%1\" is not a number.").arg(typo)});
        EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "2000");
        EXPECT_EQ(altitude->text(), "2000");
    }
}

TEST_F(CompositionTest, NumberFieldsReadTheDecimalCommaTheyShow)
{
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    Globals::DoSave = true;
    Open(DriveB);   // constant voltage, 12 V
    QLineEdit* supply = w->EditMain[0];
    EXPECT_EQ(supply->text(), "12,0");
    const QString rpm = Text(PropSpeed);

    // Clicking into the field and out again changes nothing.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(supply, &leave);
    EXPECT_DOUBLE_EQ(w->drv->bat_U, 12.0);
    EXPECT_EQ(Text(PropSpeed), rpm);
    EXPECT_EQ(supply->text(), "12,0");

    // Both separators are read; the stored voltage keeps ".".
    for (const char* typed : {"7,4", "7.4"}) {
        supply->setText("12");
        QTest::keyClick(supply, Qt::Key_Return);
        supply->setText(typed);
        QTest::keyClick(supply, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(w->drv->bat_U, 7.4) << typed;
        EXPECT_EQ(supply->text(), "7,4") << typed;
        QCoreApplication::sendEvent(supply, &leave);
        EXPECT_DOUBLE_EQ(w->drv->bat_U, 7.4) << typed;
    }
    w->SaveTimer_Action();
    EXPECT_DOUBLE_EQ(Stored("last_U", DriveB).toDouble(), 7.4);
    EXPECT_TRUE(Stored("last_U", DriveB).toString().contains('.'));

    // A temperature with a decimal comma is kept with "." in the preferences; an altitude
    // is whole metres.
    w->EditMain[1]->setText("1500");
    QTest::keyClick(w->EditMain[1], Qt::Key_Return);
    w->EditMain[2]->setText("20,5");
    QTest::keyClick(w->EditMain[2], Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "1500");
    EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "20.5");
    EXPECT_DOUBLE_EQ(w->GetRho(), Globals::CalcRho(1500, 20.5));
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // A read-out value opens the converter with its decimals.
    Pick(w->PopupProps, "10x6 Sport");
    const QString efficiency = Text(ThrustEfficiency);
    ASSERT_TRUE(efficiency.contains(',')) << efficiency.toStdString();
    QTest::mouseClick(w->Label(ThrustEfficiency), Qt::RightButton);
    std::vector<Converter*> converters;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<Converter*>(top); c && c->isVisible())
            converters.push_back(c);
    ASSERT_EQ(converters.size(), 1u);
    const double expected = QLocale().toDouble(efficiency.section(' ', 0, 0));
    ASSERT_GT(expected, 0);
    EXPECT_DOUBLE_EQ(converters[0]->unitval, expected);
}

TEST_F(CompositionTest, ImpossibleAirAndSupplyAreRefusedWhereTyped)
{
    Open(DriveA);   // 3 cells
    const QString rpm = Text(PropSpeed);
    const struct {
        int field;
        const char* typed;
        const char* message;
    } cases[] = {
        {1, "16950", "\"Altitude [m]\": \"16950\" is not a whole number from -1000 to 16948."},
        {1, "1e308", "\"Altitude [m]\": \"1e308\" is not a whole number from -1000 to 16948."},
        {1, "2500.5", "\"Altitude [m]\": \"2500.5\" is not a whole number from -1000 to 16948."},
        {2, "-273.15", "\"Temperature [°C]\": \"-273.15\" is not a number above -273.15 and below 1000."},
        {2, "-300", "\"Temperature [°C]\": \"-300\" is not a number above -273.15 and below 1000."},
        {2, "1e308", "\"Temperature [°C]\": \"1e308\" is not a number above -273.15 and below 1000."},
        {0, "0", "A battery pack needs at least one cell."},
        {0, "0.4", "\"Cells\": \"0.4\" is not a whole number from 1 to 1000."},
        {0, "-3", "A battery pack needs at least one cell. Please type a number of cells from 1 to 1000."},
        {0, "1001", "\"Cells\": \"1001\" is not a whole number from 1 to 1000."},
        {0, "40000", "\"Cells\": \"40000\" is not a whole number from 1 to 1000."},
        {0, "1e308", "\"Cells\": \"1e308\" is not a whole number from 1 to 1000."},
        {0, "4000000000", "\"Cells\": \"4000000000\" is not a whole number from 1 to 1000."},
        {0, "", "A battery pack needs at least one cell."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in field " + std::to_string(c.field));
        dialogs.Clear();
        QLineEdit* field = w->EditMain[c.field];
        const QString before = field->text();
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].startsWith(c.message)) << dialogs.Messages()[0].toStdString();
        // Nothing is stored, the field shows what is in use, the read-out stays true to it.
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "0");
        EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "15");
        EXPECT_EQ(w->drv->bat.cells, 3);
        EXPECT_EQ(Text(PropSpeed), rpm);
        // Leaving the field afterwards applies nothing more.
        dialogs.Clear();
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &leave);
        EXPECT_TRUE(dialogs.Messages().isEmpty());
    }

    // The edges that can be computed are taken.
    w->EditMain[1]->setText("16900");
    QTest::keyClick(w->EditMain[1], Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "16900");
    w->EditMain[2]->setText("-273");
    QTest::keyClick(w->EditMain[2], Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "-273");
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // A constant supply of an impossible voltage is refused too.
    Pick(w->PopupBat, "  Constant voltage");
    const double volts = w->drv->bat_U;
    for (const char* typed : {"1e308", "5000"}) {
        dialogs.Clear();
        w->EditMain[0]->setText(typed);
        QTest::keyClick(w->EditMain[0], Qt::Key_Return);
        EXPECT_EQ(dialogs.Messages(), QStringList{"Please type a supply voltage up to 1000 V."}) << typed;
        EXPECT_DOUBLE_EQ(w->drv->bat_U, volts) << typed;
        EXPECT_EQ(w->EditMain[0]->text(), Globals::Format(volts, "###.0#")) << typed;
    }
}

TEST_F(CompositionTest, AFailedComputationShowsNoResultAndSaysSoOnce)
{
    Open(DriveA);   // 3 cells
    const auto speedCurvePixels = [this] {
        int n = 0;
        for (int y = 0; y < w->pict.height(); ++y)
            for (int x = 0; x < w->pict.width(); ++x)
                n += (w->pict.pixel(x, y) & 0xFFFFFFu) == 0x0000FFu;
        return n;
    };
    ASSERT_GT(speedCurvePixels(), 20);
    const auto type = [this](int field, const char* text) {
        dialogs.Clear();
        w->EditMain[field]->setText(text);
        QTest::keyClick(w->EditMain[field], Qt::Key_Return);
    };
    const auto showsNoResult = [&] {
        EXPECT_EQ(Text(PropSpeedCaption), "No result");
        for (ReadoutLabel value :
             {PropSpeed, StaticThrust, ThrustEfficiency, Current, PowerIn, PowerOut, DriveEfficiency})
            EXPECT_EQ(Text(value), "") << static_cast<int>(value);
        EXPECT_FALSE(Shown(FlyingTime));   // no flying time
        EXPECT_EQ(speedCurvePixels(), 0);
    };

    // 99 cells cannot be computed: one message, and no read-out of the 3 cells before.
    type(0, "99");
    EXPECT_EQ(dialogs.Messages(), QStringList{"Outrunner A: Computation error"});
    EXPECT_EQ(w->EditMain[0]->text(), "99");
    showsNoResult();

    // Later edits while the 99 cells stand say nothing more, and show no result either.
    type(1, "100");
    type(2, "20");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    showsNoResult();
    dialogs.Clear();
    QTest::mouseClick(w->RadioMain[1], Qt::LeftButton);   // propeller view
    w->Y_Toggle(1);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    showsNoResult();
    QTest::mouseClick(w->RadioMain[0], Qt::LeftButton);

    // Another supply that fails is a new input: said once again.
    type(0, "98");
    EXPECT_EQ(dialogs.Messages(), QStringList{"Outrunner A: Computation error"});
    showsNoResult();

    // A supply that computes brings the read-out back; a failure after it is said again.
    type(0, "3");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(Text(PropSpeedCaption), "Prop speed");
    EXPECT_TRUE(Text(PropSpeed).endsWith(" rpm"));
    EXPECT_GT(speedCurvePixels(), 20);
    type(0, "99");
    EXPECT_EQ(dialogs.Messages(), QStringList{"Outrunner A: Computation error"});
}

// A name that turns the writing direction is shown isolated in every picker, so that it
// turns nothing after it (a ratio, a hub); typing its beginning on the picker still finds
// it, and the drive takes the component with its name as stored.
TEST_F(CompositionTest, ANameThatTurnsTheWritingDirectionIsShownIsolatedAndFoundByTyping)
{
    const QString pack = QStringLiteral("Pack \u202eRTL"), esc = QStringLiteral("Volt \u202bctl"),
                  gear = QStringLiteral("Gear \u202eon"), prop = QStringLiteral("Prop \u2067open"),
                  drive = QStringLiteral("Zed \u202edrive");
    Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
           {7, pack, 3000.0, 50.0, 70.0, 4.0, 3.7, 60.0});
    Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R", "Weight"}, {7, esc, 50.0, 70.0, 6.0, 35.0});
    Insert("Gear", {"myid", "Name", "ratG", "EtaG", "weight"}, {7, gear, 3.0, 0.95, 20.0});
    AddProp(7, prop, 11, 7, 15.0, 2.0, 0.2, 3.2, 7000, true, 42);
    AddDrive(7, drive, 2, Other, 1, Planetary, Folder, 12.0);
    db->Commit();
    Open(DriveA);
    const auto shown = [](QComboBox* popup, int tag) { return popup->itemText(Globals::IndexFromTag(popup, tag)); };
    EXPECT_EQ(shown(w->PopupBat, 7), QStringLiteral("Pack \u2068\u202eRTL\u202c\u2069"));
    EXPECT_EQ(shown(w->PopupESC, 7), QStringLiteral("Volt \u2068\u202bctl\u202c\u2069"));
    EXPECT_EQ(shown(w->PopupGear, 7), QStringLiteral("Gear \u2068\u202eon\u202c\u2069 3:1"));
    EXPECT_EQ(shown(w->PopupProps, 7), QStringLiteral("11x7 Prop \u2068\u2067open\u2069\u2069 42mm"));
    EXPECT_EQ(shown(w->PopupMotors, 7), QStringLiteral("Zed \u2068\u202edrive\u202c\u2069"));

    // Typed on the closed pickers, as a user picks by name: each name one search, however
    // slowly a loaded machine takes the keys.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(600000);
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    QTest::keyClicks(w->PopupMotors, "zed");
    ASSERT_EQ(w->drv->id, 7);
    EXPECT_EQ(w->drv->Name, drive);
    EXPECT_EQ(w->PopupMotors->currentText(), QStringLiteral("Zed \u2068\u202edrive\u202c\u2069"));
    QTest::keyClicks(w->PopupBat, "pack");
    EXPECT_EQ(w->drv->bat.id, 7);
    EXPECT_EQ(w->drv->bat.Name, pack);
    QTest::keyClicks(w->PopupESC, "volt");
    EXPECT_EQ(w->drv->esc.id, 7);
    EXPECT_EQ(w->drv->esc.Name, esc);
    QTest::keyClicks(w->PopupGear, "gear");
    EXPECT_EQ(w->drv->gear.id, 7);
    EXPECT_EQ(w->drv->gear.Name, gear);
    QTest::keyClicks(w->PopupProps, "11");
    EXPECT_EQ(w->drv->p.id, 7);
    EXPECT_EQ(w->drv->p.Name, prop);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    // Nothing was written: the names stay as stored.
    EXPECT_EQ(db->Count("select myid from Batteries where myid=7 and Name=?", {pack}), 1);
    EXPECT_EQ(db->Count("select myid from DriveSets where myid=7 and Name=?", {drive}), 1);
}

TEST_F(CompositionTest, DatabaseTextIsShownAsPlainText)
{
    const QString remark = QStringLiteral("<i>r</i> & <b>strong</b>");
    ASSERT_TRUE(db->Execute("update Motors set Rem=? where myid=1", {remark}));
    db->Commit();
    Open(DriveA);
    ASSERT_EQ(w->StaticRem->text(), remark);
    // Shown character for character: as wide as the plain text, not as the markup renders.
    const auto plain = [](const QLabel* label) {
        return label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(label->text());
    };
    EXPECT_TRUE(plain(w->StaticRem));
    // Every label of the read-out, the run-time members of the point table among them.
    for (QLabel* label : w->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            continue;
        label->setText(remark);
        EXPECT_TRUE(plain(label)) << label->objectName().toStdString() << " "
                                  << label->property("index").toInt();
    }
}

TEST_F(CompositionTest, ALimitTypedWithItsBoxTickedFiltersTheMotors)
{
    Open(DriveA);
    w->CheckMFilter[5]->setChecked(true);   // "Weight limit", no limit typed yet
    ASSERT_EQ(w->PopupMotors->count(), 4);
    w->EditMain[3]->setText("200");
    QTest::keyClick(w->EditMain[3], Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::WeightLimit), "200");
    // Outrunner A weighs 150 g; Inrunner B has no weight and is left out.
    EXPECT_EQ(Rows(w->PopupMotors), (RowList{{"Outrunner A", 1}, {"", 0}, {"New motor", 0}}));
    EXPECT_EQ(w->drv->id, DriveA);

    // A limit the preferences cannot hold is refused with a message; the filter stays.
    for (const char* typed : {"1=2", "1;2"}) {
        dialogs.Clear();
        w->EditMain[3]->setText(typed);
        QTest::keyClick(w->EditMain[3], Qt::Key_Return);
        ASSERT_EQ(dialogs.Messages().size(), 1) << typed;
        EXPECT_TRUE(dialogs.Messages()[0].contains("Weight limit")) << typed;
        EXPECT_EQ(w->EditMain[3]->text(), "200") << typed;
        EXPECT_EQ(Prefs::Text(Prefs::Key::WeightLimit), "200") << typed;
        EXPECT_EQ(w->PopupMotors->count(), 3) << typed;
    }
}

TEST_F(CompositionTest, ContextualClicksOpenHelpAndLeaveTheControls)
{
    QDir(TempPath(".")).mkpath("QXHelp");
    QFile help(TempPath("QXHelp/help_en.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html>\n<a name=\"power\"></a>\nPower supply\n<a name=\"mainwindow\"></a>\nMain window\n</html>\n");
    help.close();
    Open(DriveA);

    QTest::mouseClick(w->PopupBat, Qt::RightButton);
    QTest::mouseClick(w->CheckHold[1], Qt::RightButton);
    QTest::mouseClick(w->CheckHold[1], Qt::LeftButton, Qt::ControlModifier);
    const QStringList pages = dialogs.Texts("document");
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].endsWith("power.html"));
    EXPECT_TRUE(pages[1].endsWith("mainwindow.html"));
    EXPECT_FALSE(w->CheckHold[1]->isChecked());
    EXPECT_EQ(w->drv->bat.id, Pack2200);

    // A number field opens the unit converter with its value; the current limit has none.
    auto converters = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            n += top->inherits("Converter") && top->isVisible();
        return n;
    };
    w->EditMain[2]->setText("20");
    QTest::mouseClick(w->EditMain[2], Qt::RightButton);
    EXPECT_EQ(converters(), 1);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "15");   // the click applied nothing
    // (A click into another field of the active window leaves this one, which applies it.)
    QTest::mouseClick(w->EditMain[4], Qt::RightButton);
    EXPECT_EQ(converters(), 1);
}

}
