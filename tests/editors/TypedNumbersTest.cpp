// Numbers as people type them, typed into the real fields of the editors, the
// constants and measuring-motor windows, the calculators and the main window, on the
// plain C desktop, on one whose decimal separator is "." and on one whose separator is
// ",": read by the desktop's convention (its decimal separator always decimal, the other
// of "," and "." too but for the shape of the desktop's grouping), and a text that is not
// plainly one number is refused with its field named, never cut. A field whose record
// column keeps fractions keeps them; a field of whole numbers refuses a fraction or a
// value out of its range.

#include "WindowCommandTest.h"
#include "editors/ConstantsWindow.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MessmotorWindow.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "core/Prefs.h"
#include "tools/RotorCalc.h"
#include "tools/ToolsMenu.h"
#include "tools/SimpleCalc.h"
#include "model/PropellerFit.h"

#include <QFocusEvent>
#include <QLocale>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <map>
#include <numbers>

namespace {

using namespace MotorFields;

class TypedNumbers : public EditorTest, public ::testing::WithParamInterface<const char*> {
protected:
    TypedNumbers() { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    ~TypedNumbers() override { QLocale::setDefault(QLocale::c()); }

    // The messages that refuse a text as a number.
    QStringList Refusals() const { return dialogs.Messages().filter("is not a number"); }
};

INSTANTIATE_TEST_SUITE_P(Locales, TypedNumbers, ::testing::Values("C", "en_US", "de_DE"));

TEST_P(TypedNumbers, TheMotorEditorStoresCommaAndPointAndRefusesTheRestByName)
{
    Open();
    auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
    ASSERT_TRUE(e);
    TypeName(e, "Comma 1");
    Type(e->EditF[Voltage(0)], "10,8");
    Type(e->EditF[Speed(0)], "3000.5");
    Type(e->EditF[Current(0)], "1,2");
    Type(e->EditF[Rm], "100,5");
    Type(e->EditF[Weight], "55 g");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Weight [g]\": \"55 g\" is not a number."}));
    EXPECT_EQ(IdOf("Motors", "Comma 1"), 0) << "nothing stored";
    EXPECT_TRUE(e->PushB[2]->isEnabled()) << "the entries stay for the correction";

    Type(e->EditF[Weight], "55,5");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(Refusals().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    const int id = IdOf("Motors", "Comma 1");
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(Column("Motors", "Rm", id).toDouble(), 0.1005);
    EXPECT_DOUBLE_EQ(Column("Motors", "Weight", id).toDouble(), 55.5);
    auto point = db->GetRecordSet("select U, n, I from MData where motor_id=?", {id});
    ASSERT_TRUE(point && !point->AtEnd());
    EXPECT_DOUBLE_EQ(point->ColumnValue(1).toDouble(), 10.8);
    EXPECT_NEAR(point->ColumnValue(2).toDouble(), 3000.5, 1e-9);
    EXPECT_DOUBLE_EQ(point->ColumnValue(3).toDouble(), 1.2);
    // Shown again as stored, in the desktop's form.
    EXPECT_EQ(e->EditF[Voltage(0)]->text(), QLocale().toString(10.8));
    EXPECT_EQ(e->EditF[Weight]->text(), QLocale().toString(55.5, 'f', 1));

    // A line's field is named by its line; a second save after the correction stores.
    Type(e->EditF[Current(0)], "1,2,5");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Line 1, I [A]\": \"1,2,5\" is not a number."}));
    Type(e->EditF[Current(0)], "1.25");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(Refusals().isEmpty());
    EXPECT_EQ(db->Count("select * from MData where motor_id=? and I=1.25", {id}), 1);
}

TEST_P(TypedNumbers, TheGearboxAndBatteryEditorsStoreTheCommaTyped)
{
    Open();
    auto* gear = NewFromPicker<GearDialog>(w->PopupGear, "New Gearbox", w->GearDia);
    ASSERT_TRUE(gear);
    TypeName(gear, "Spur 2,5");
    Type(gear->EditF[0], "2,5");
    Type(gear->EditF[1], "92,5");
    Click(gear, 2);
    const int spur = IdOf("Gear", "Spur 2,5");
    ASSERT_GT(spur, 0);
    EXPECT_DOUBLE_EQ(Column("Gear", "ratG", spur).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(Column("Gear", "EtaG", spur).toDouble(), 0.925);
    EXPECT_EQ(w->drv->gear_id, spur);

    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    auto* bat = qobject_cast<ComponentEditor*>(w->BatDia.data());
    ASSERT_TRUE(bat);
    Type(bat->EditF[6], "3,85");
    Type(bat->EditF[5], "4.5");
    Click(bat, 2);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Volt", Pack2200).toDouble(), 3.85);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Ri", Pack2200).toDouble(), 4.5);
    EXPECT_TRUE(Refusals().isEmpty());
}

TEST_P(TypedNumbers, TheMeasuringMotorAndTheConstantsWindowReadTheCommaAndRefuseTheRest)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditPropeller"));
    auto* e = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(e);
    QTest::mouseClick(e->GeneratePwr, Qt::LeftButton);
    ConstantsWindow* c = e->PwrConstantsDW.data();
    ASSERT_TRUE(c);
    c->ListPairs->setRowCount(0);
    QTest::mouseClick(c->BevelButtonMM, Qt::LeftButton);
    MessmotorWindow* m = c->MessMotW;
    ASSERT_TRUE(m);
    Activate(m);

    // 11,1 V is 11.1 V, not 11: the power handed on is the model's at 11.1 V.
    Type(m->EditFieldU, "11,1");
    Type(m->EditFieldrpm, "9000");
    const double power = PropellerFit::ShaftPower(w->drv->m, 11.1, 9000 * std::numbers::pi / 30, w->drv->gear_eta);
    EXPECT_EQ(m->StaticP->text(), MessmotorWindow::PowerText(power));
    QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(c->ListPairs->rowCount(), 1);
    EXPECT_EQ(c->ListPairs->item(0, 1)->text(), Globals::Format(power, "####.00"));

    // A pair typed with a comma is the number typed.
    Activate(c);
    const QString texts[4] = {"8000", "350,5", "", ""};
    for (int i = 0; i < 4; ++i)
        Type(c->EditF[static_cast<size_t>(i)], texts[i]);
    QTest::mouseClick(c->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(c->ListPairs->rowCount(), 2);
    ASSERT_LT(power, 350);
    EXPECT_DOUBLE_EQ(c->YMax, 350.5);
    EXPECT_EQ(c->ListPairs->item(0, 0)->text(), "8000") << "sorted by speed";

    // An entry that is no number is named and not added; a cell edited into one gets
    // its number back.
    dialogs.Clear();
    Type(c->EditF[0], "7000");
    Type(c->EditF[1], ",");
    QTest::mouseClick(c->ButtonAdd, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Power [W]\": \",\" is not a number."}));
    EXPECT_EQ(c->ListPairs->rowCount(), 2);
    dialogs.Clear();
    EditCell(c->ListPairs, 0, 1, "350.5.0");
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Power [W]\", row 1: \"350.5.0\" is not a number."}));
    // Listed as read, in the desktop's form, and so kept.
    EXPECT_EQ(c->ListPairs->item(0, 1)->text(), Globals::FormatTyped(350.5));
    EXPECT_DOUBLE_EQ(c->YMax, 350.5);
    EditCell(c->ListPairs, 0, 1, "360.5");
    EXPECT_EQ(c->ListPairs->item(0, 1)->text(), Globals::FormatTyped(360.5));
    EXPECT_DOUBLE_EQ(c->YMax, 360.5);

    // The measuring motor names its own fields.
    Activate(m);
    dialogs.Clear();
    Type(m->EditFieldU, "11,1");
    Type(m->EditFieldrpm, "9000");
    Type(m->EditFieldThr, ".");
    QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Thrust [g]\": \".\" is not a number."}));
    EXPECT_EQ(c->ListPairs->rowCount(), 2);
    EXPECT_EQ(m->EditFieldU->text(), "11,1") << "the entries stay";
}

TEST_P(TypedNumbers, TheMainWindowsFieldsReadTheCommaAndRefuseTheRestByName)
{
    Open(DriveB);   // a pack of cells: 12 V
    // The temperature keeps "." in the preferences; the altitude is whole metres.
    for (const auto& [index, typed, stored] : {std::tuple{1, "300", "300"}, std::tuple{2, "21,5", "21.5"}}) {
        Type(w->EditMain[index], typed);
        QTest::keyClick(w->EditMain[index], Qt::Key_Return);
        EXPECT_EQ(Prefs::Text(index == 1 ? Prefs::Key::Altitude : Prefs::Key::Temp), stored);
    }
    dialogs.Clear();
    for (const char* typed : {"300 m", "300,5"}) {
        Type(w->EditMain[1], typed);
        QTest::keyClick(w->EditMain[1], Qt::Key_Return);
    }
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"\"Altitude [m]\": \"300 m\" is not a number.",
                           "\"Altitude [m]\": \"300,5\" is not a whole number from -1000 to 16948."}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "300");
    EXPECT_EQ(w->EditMain[1]->text(), "300") << "the altitude in use";

    // The propeller speed of a drive without propeller.
    Pick(w->PopupProps, " Virtual Load");
    // A click on the shown speed opens its field.
    QTest::mouseClick(w->Label(ReadoutLabel::PropSpeed), Qt::LeftButton);
    ASSERT_TRUE(w->EditMain[9]->isVisible());
    dialogs.Clear();
    Type(w->EditMain[9], "4000,5");
    QTest::keyClick(w->EditMain[9], Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->drv->Prop_n, 4000.5);
    QTest::mouseClick(w->Label(ReadoutLabel::PropSpeed), Qt::LeftButton);
    ASSERT_TRUE(w->EditMain[9]->isVisible());
    Type(w->EditMain[9], "4000 x");
    QTest::keyClick(w->EditMain[9], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Propeller speed [rpm]\": \"4000 x\" is not a number."}));
    EXPECT_DOUBLE_EQ(w->drv->Prop_n, 4000.5);
    EXPECT_TRUE(w->EditMain[9]->isVisible()) << "left for the correction";
    // Left unchanged, it keeps the text for the correction and says nothing more.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w->EditMain[9], &leave);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(w->EditMain[9]->isVisible());
    EXPECT_EQ(w->EditMain[9]->text(), "4000 x");

    // A constant supply of 7,4 V is 7.4 V.
    Pick(w->PopupBat, "  Constant voltage");
    dialogs.Clear();
    Type(w->EditMain[0], "7,4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->drv->bat_U, 7.4);
    Type(w->EditMain[0], "7,4V");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Supply voltage [V]\": \"7,4V\" is not a number."}));
    EXPECT_DOUBLE_EQ(w->drv->bat_U, 7.4);
    EXPECT_EQ(w->EditMain[0]->text(), Globals::Format(7.4, "###.0#"));
    // Typed again, it is refused again.
    Type(w->EditMain[0], "7,4V");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages().size(), 2);
}


// Each component editor reached from the main window; `field` typed with `text` and
// saved: refused with `refusal`, or stored as `stored` in `column` of the record.
struct FieldCase {
    const char* command;   // the Edit menu command that opens the editor
    int field;
    const char* text;
    const char* refusal;   // nullptr: saved
    const char* table;
    const char* column;
    double stored;
};

TEST_P(TypedNumbers, FieldsKeepTheFractionsTheirColumnsHoldAndWholeNumberFieldsRefuseTheRestByName)
{
    const int line2Alt = Altitude(1);
    const FieldCase cases[] = {
        // Columns that hold fractions keep them.
        {"EditBattery", 3, "2200,7", nullptr, "Batteries", "Capacity", 2200.7},
        {"EditBattery", 3, "1e30", nullptr, "Batteries", "Capacity", 1e30},
        {"EditPropeller", 7, "20,5", nullptr, "Props", "TmpThr", 20.5},
        {"EditPropeller", 13, "21,5", nullptr, "Props", "TmpPwr", 21.5},
        // Whole numbers: a fraction or a value out of range is refused by name.
        {"EditPropeller", 6, "500,7", "\"Static thrust constants: Altitude [m]\": \"500,7\" is not a whole number "
                                     "from -2147483648 to 2147483647.", "Props", "AltThr", 0},
        {"EditPropeller", 12, "500", nullptr, "Props", "AltPwr", 500},
        {"EditPropeller", 0, "9000,5", "\"max rpm\": \"9000,5\" is not a whole number from 0 to 2147483647.",
         "Props", "MaxRPM", 0},
        {"EditMotor", line2Alt, "500,7", "\"Line 2, Alt [m]\": \"500,7\" is not a whole number "
                                         "from -1000 to 20000.", "MData", "Alt", 0},
        {"EditMotor", line2Alt, "25000", "\"Line 2, Alt [m]\": \"25000\" is not a whole number "
                                         "from -1000 to 20000.", "MData", "Alt", 0},
        {"EditMotor", line2Alt, "501", nullptr, "MData", "Alt", 501},
        {"EditESC", 5, "2,5", "\"LiPo min\": \"2,5\" is not a whole number from 0 to 32767.", "ESC", "LiPomin", 0},
        {"EditESC", 3, "1e30", "\"NiMH min\": \"1e30\" is not a whole number from 0 to 32767.", "ESC", "NiMHmin", 0},
        {"EditESC", 4, "-1", "\"NiMH max\": \"-1\" is not a whole number from 0 to 32767.", "ESC", "NiMHmax", 0},
        {"EditESC", 6, "6", nullptr, "ESC", "LiPomax", 6},
        {"EditGearbox", 2, "2,6", "\"Stages\": \"2,6\" is not a whole number from 0 to 32767.", "Gear", "Stages", 0},
        {"EditGearbox", 2, "3", nullptr, "Gear", "Stages", 3},
    };
    Open();
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " field " + std::to_string(c.field) + " \"" + c.text + "\"");
        Activate(w);
        ASSERT_TRUE(app->Dispatch(c.command));
        const std::map<std::string, QWidget*> editors = {{"EditBattery", w->BatDia}, {"EditESC", w->EscDia},
                                                         {"EditGearbox", w->GearDia}, {"EditMotor", w->MotDia},
                                                         {"EditPropeller", w->propdia}};
        auto* e = qobject_cast<ComponentEditor*>(editors.at(c.command));
        ASSERT_TRUE(e);
        Activate(e);
        // The drive runs on the direct drive: the gearbox is picked in the editor.
        if (std::string(c.command) == "EditGearbox")
            PickRow(e, "Planetary 2:1");
        const std::map<std::string, int> ids = {{"EditBattery", w->drv->bat.id}, {"EditESC", w->drv->esc_id},
                                                {"EditGearbox", Planetary}, {"EditMotor", w->drv->m.id},
                                                {"EditPropeller", w->drv->p.id}};
        const int id = ids.at(c.command);
        ASSERT_GT(id, 0);
        const QString where = QString::fromLatin1(c.table) == "MData"
                                  ? QStringLiteral("select Alt from MData where motor_id=? order by myid limit 1 offset 1")
                                  : QStringLiteral("select ") + c.column + QStringLiteral(" from ") + c.table
                                        + QStringLiteral(" where myid=?");
        auto before = db->GetRecordSet(where, {id});
        ASSERT_TRUE(before && !before->AtEnd());
        const QVariant old = before->ColumnValue(1);
        Type(e->EditF[static_cast<size_t>(c.field)], QString::fromUtf8(c.text));
        dialogs.Clear();
        Click(e, 2);
        auto after = db->GetRecordSet(where, {id});
        ASSERT_TRUE(after && !after->AtEnd());
        if (c.refusal) {
            EXPECT_EQ(dialogs.Messages(), QStringList({QString::fromUtf8(c.refusal)}));
            EXPECT_EQ(after->ColumnValue(1), old) << "nothing stored";
            EXPECT_TRUE(e->PushB[2]->isEnabled()) << "the entry stays for the correction";
            // The field put right, the next save stores.
            Type(e->EditF[static_cast<size_t>(c.field)], e->EditF[static_cast<size_t>(c.field)]->text().isEmpty()
                                                              ? QStringLiteral("0") : QStringLiteral("7"));
            dialogs.Clear();
            Click(e, 2);
            EXPECT_TRUE(dialogs.Messages().filter("whole number").isEmpty()) << dialogs.Messages().join('\n').toStdString();
            auto corrected = db->GetRecordSet(where, {id});
            ASSERT_TRUE(corrected && !corrected->AtEnd());
            EXPECT_EQ(corrected->ColumnValue(1).toDouble(), 7);
        } else {
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
            EXPECT_EQ(after->ColumnValue(1).toDouble(), c.stored);
            // Shown again as kept, with its fraction.
            EXPECT_DOUBLE_EQ(Globals::ValTyped(e->EditF[static_cast<size_t>(c.field)]->text()).value_or(-1), c.stored)
                << e->EditF[static_cast<size_t>(c.field)]->text().toStdString();
        }
        e->close();
    }
}

// The propeller editor keeps Save disabled while its diameter is no number: leaving the
// field says why, with how to write it, and the number written so is stored.
TEST_P(TypedNumbers, ThePropellerEditorSaysWhyADiameterKeepsSaveDisabled)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditPropeller"));
    auto* e = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(e);
    Activate(e);
    const int id = w->drv->p.id;
    const QString group = QLocale().groupSeparator();
    const QString point = QLocale().decimalPoint();
    const QString grouped = "1" + group + "234";
    const QString dia = "\"Diameter [inch]\"";

    dialogs.Clear();
    e->EditF[1]->setFocus();
    Type(e->EditF[1], grouped);
    QTest::keyClick(e->EditF[1], Qt::Key_Tab);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_EQ(dialogs.Messages(), QStringList({dia + ": \"" + grouped + "\" is not a number: \"" + group
                                               + "\" may separate thousands or decimals; write 1234, or 1" + point + "234."}));
    // Return, then the focus gone: said once.
    dialogs.Clear();
    e->EditF[1]->setFocus();
    Type(e->EditF[1], "12 inch");
    QTest::keyClick(e->EditF[1], Qt::Key_Return);
    QTest::keyClick(e->EditF[1], Qt::Key_Tab);
    EXPECT_EQ(dialogs.Messages(), QStringList({dia + ": \"12 inch\" is not a number."}));

    // Written as the message says, the diameter is stored.
    dialogs.Clear();
    e->EditF[1]->setFocus();
    Type(e->EditF[1], "1" + point + "234");
    QTest::keyClick(e->EditF[1], Qt::Key_Tab);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    Click(e, 2);
    auto stored = db->GetRecordSet(QStringLiteral("select Dia from Props where myid=?"), {id});
    ASSERT_TRUE(stored && !stored->AtEnd());
    EXPECT_DOUBLE_EQ(stored->ColumnValue(1).toDouble(), 1.234);
    e->close();
}

TEST_P(TypedNumbers, TheMainWindowsCellsAndLimitsTakeWhatIsTypedOrRefuseItByName)
{
    Open();   // a pack of 3 cells
    ASSERT_GT(w->drv->bat.id, 1);
    const int cells = w->drv->bat.cells;
    dialogs.Clear();
    Type(w->EditMain[0], "3,5");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Cells\": \"3,5\" is not a whole number from 1 to 1000."}));
    EXPECT_EQ(w->drv->bat.cells, cells);
    Type(w->EditMain[0], "4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(w->drv->bat.cells, 4);

    // The limits take a fraction and every key typed; what is no number, or out of
    // range, is refused by name and the limit stays.
    const struct {
        int field;
        const char* typed;
        const char* stored;   // the preference after it
        const char* refusal;
    } limits[] = {
        {4, "10,8", "10.8", nullptr},
        {3, "1234", "1234", nullptr},
        {3, "1.234,5", "1234", "\"Weight limit\": \"1.234,5\" is not a number: thousands separators are not read; "
                               "write 1234.5."},
        {4, "12000", "10.8", "\"Current limit\": \"12000\" is not a number from 0 to 9999."},
        {4, "12 A", "10.8", "\"Current limit\": \"12 A\" is not a number."},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.typed);
        w->EditMain[static_cast<size_t>(l.field)]->setFocus();
        Type(w->EditMain[static_cast<size_t>(l.field)], QString::fromUtf8(l.typed));
        EXPECT_EQ(w->EditMain[static_cast<size_t>(l.field)]->text(), QString::fromUtf8(l.typed)) << "no key was eaten";
        dialogs.Clear();
        QTest::keyClick(w->EditMain[static_cast<size_t>(l.field)], Qt::Key_Return);
        // The way to write it is in the desktop's form.
        const QString refusal = QString::fromUtf8(l.refusal).replace("1234.5.", "1234" + QLocale().decimalPoint() + "5.");
        EXPECT_EQ(dialogs.Messages(), l.refusal ? QStringList({refusal}) : QStringList());
        EXPECT_EQ(Prefs::Text(l.field == 3 ? Prefs::Key::WeightLimit : Prefs::Key::CurrentLimit), l.stored);
    }
}

// The pairs of the Generate window and the fields of the Simple Prop Calculator take
// every key; what is not plainly one number is refused by name, never read in part.
TEST_P(TypedNumbers, TheGenerateWindowAndTheSimpleCalculatorRefuseWhatIsNotPlainlyOneNumber)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditPropeller"));
    auto* e = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(e);
    QTest::mouseClick(e->GenerateThr, Qt::LeftButton);
    ConstantsWindow* c = e->ThrConstantsDW.data();
    ASSERT_TRUE(c);
    Activate(c);
    c->ListPairs->setRowCount(0);
    const int rows = c->ListPairs->rowCount();
    Type(c->EditF[0], "8000");
    Type(c->EditF[1], "1.234,5");
    EXPECT_EQ(c->EditF[1]->text(), "1.234,5") << "no key was eaten";
    dialogs.Clear();
    QTest::mouseClick(c->ButtonAdd, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Static thrust [g]\": \"1.234,5\" is not a number: thousands separators "
                                               "are not read; write 1234" + QLocale().decimalPoint() + "5."}));
    EXPECT_EQ(c->ListPairs->rowCount(), rows) << "nothing went into the fit";
    Type(c->EditF[1], "1234,5");
    QTest::mouseClick(c->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(c->ListPairs->rowCount(), rows + 1);
    EXPECT_DOUBLE_EQ(c->YMax, 1234.5);
    c->close();

    Activate(w);
    app->Dispatch("ToolsSimplePropCalculator");
    auto* calc = qobject_cast<SimpleCalc*>(w->SimpleCalcWindow.data());
    ASSERT_TRUE(calc);
    Activate(calc);
    // "8,450" where the desktop groups digits with "," (and "8.450" where it groups with
    // ".") may be eight thousand or eight: refused with how to write it.
    const QString group = QLocale().groupSeparator();
    const QString point = QLocale().decimalPoint();
    const struct {
        int field;
        QString typed;
        QString refusal;
    } fields[] = {
        {1, "1.234,5", "\"Voltage [V]\": \"1.234,5\" is not a number: thousands separators are not read; write 1234"
                           + point + "5."},
        {2, "10,8.1", "\"Current [A]\": \"10,8.1\" is not a number."},
        {0, "8" + group + "450", "\"rpm\": \"8" + group + "450\" is not a number: \"" + group
                                     + "\" may separate thousands or decimals; write 8450, or 8" + point + "45."},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.typed.toStdString());
        calc->EditS[static_cast<size_t>(f.field)]->setFocus();
        Type(calc->EditS[static_cast<size_t>(f.field)], f.typed);
        EXPECT_EQ(calc->EditS[static_cast<size_t>(f.field)]->text(), f.typed) << "no key was eaten";
        dialogs.Clear();
        QTest::keyClick(calc->EditS[static_cast<size_t>(f.field)], Qt::Key_Return);
        EXPECT_EQ(dialogs.Messages(), QStringList({f.refusal}));
        Type(calc->EditS[static_cast<size_t>(f.field)], QString());
    }
    // A voltage and current typed plainly give the power drawn.
    Type(calc->EditS[1], "11,1");
    Type(calc->EditS[2], "10");
    dialogs.Clear();
    QTest::keyClick(calc->EditS[2], Qt::Key_Return);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(calc->StaticT[4]->text(), "Pin " + Globals::Format(111, "###.0") + " W");

    // The rotor calculator's counts are whole numbers.
    ToolsMenu::AddMenuHandlers(*app);   // as the program's start installs them
    Activate(w);
    app->Dispatch("ToolsRotorCalculator");
    RotorCalc* rotor = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<RotorCalc*>(t))
            rotor = r;
    ASSERT_TRUE(rotor);
    Activate(rotor);
    for (const auto& [field, typed, refusal] :
         {std::tuple{3, "14,5", "\"Poles\": \"14,5\" is not a whole number from 0 to 32767."},
          std::tuple{4, "1e30", "\"Magnets per pole stacked\": \"1e30\" is not a whole number from 0 to 32767."}}) {
        rotor->EditF[static_cast<size_t>(field)]->setFocus();
        Type(rotor->EditF[static_cast<size_t>(field)], QString::fromUtf8(typed));
        dialogs.Clear();
        QTest::keyClick(rotor->EditF[static_cast<size_t>(field)], Qt::Key_Return);
        EXPECT_EQ(dialogs.Messages(), QStringList({QString::fromUtf8(refusal)}));
        Type(rotor->EditF[static_cast<size_t>(field)], "2");
    }
    rotor->close();
}

// A number typed in the shape of the desktop's own digit grouping ("7,000" on a C or
// English desktop, "7.000" on a German one) may be seven thousand or seven: it is
// refused, with how to write it. The desktop's decimal separator is always decimal
// ("7,000" on a German desktop is 7), and so is the other of "," and "." elsewhere.
TEST_P(TypedNumbers, ANumberThatMayHoldAThousandsSeparatorIsRefusedWithHowToWriteIt)
{
    Open(DriveB);
    Pick(w->PopupProps, " Virtual Load");
    const bool germanDesktop = QLocale().groupSeparator() == ".";
    const struct {
        const char* typed;
        std::optional<double> read;
        QString refusal;
    } cases[] = {
        {"7,000", germanDesktop ? std::optional(7.0) : std::nullopt,
         germanDesktop ? QString() : "\"Propeller speed [rpm]\": \"7,000\" is not a number: \",\" may separate thousands "
                                     "or decimals; write 7000, or 7.0."},
        {"8,450", germanDesktop ? std::optional(8.45) : std::nullopt,
         germanDesktop ? QString() : "\"Propeller speed [rpm]\": \"8,450\" is not a number: \",\" may separate thousands "
                                     "or decimals; write 8450, or 8.45."},
        {"8.450", germanDesktop ? std::nullopt : std::optional(8.45),
         germanDesktop ? "\"Propeller speed [rpm]\": \"8.450\" is not a number: \".\" may separate thousands or "
                         "decimals; write 8450, or 8,45." : QString()},
        {"1.234,5", std::nullopt,
         QString("\"Propeller speed [rpm]\": \"1.234,5\" is not a number: thousands separators are not read; write 1234")
             + (germanDesktop ? "," : ".") + "5."},
        {"0,125", 0.125, {}},
        {"7000", 7000, {}},
        {"8,45", 8.45, {}},
        {"12.3456", 12.3456, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const double before = w->drv->Prop_n;
        QTest::mouseClick(w->Label(ReadoutLabel::PropSpeed), Qt::LeftButton);
        ASSERT_TRUE(w->EditMain[9]->isVisible());
        dialogs.Clear();
        Type(w->EditMain[9], QString::fromUtf8(c.typed));
        QTest::keyClick(w->EditMain[9], Qt::Key_Return);
        if (c.read) {
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
            EXPECT_DOUBLE_EQ(w->drv->Prop_n, *c.read);
        } else {
            EXPECT_EQ(dialogs.Messages(), QStringList({c.refusal}));
            EXPECT_DOUBLE_EQ(w->drv->Prop_n, before);
            QTest::keyClick(w->EditMain[9], Qt::Key_Escape);
        }
    }
}

// The motor editor shows every number in the desktop's form, the measured points'
// voltages and currents as well as the rest.
TEST_P(TypedNumbers, TheMotorEditorShowsEveryNumberInTheDesktopsForm)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditMotor"));
    auto* e = qobject_cast<MotDialog*>(w->MotDia.data());
    ASSERT_TRUE(e);
    const QChar foreign = QLocale().decimalPoint() == "," ? '.' : ',';
    int withFraction = 0;
    for (int i = Kv; i <= Temperature(5); ++i) {
        const QString text = e->EditF[static_cast<size_t>(i)]->text();
        if (text.isEmpty() || text == "n.a." || i == Termination)
            continue;
        EXPECT_FALSE(text.contains(foreign)) << Caption(i).toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(Globals::ValTyped(text).has_value()) << Caption(i).toStdString() << ": " << text.toStdString();
        withFraction += text.contains(QLocale().decimalPoint()) ? 1 : 0;
    }
    // The fixture's currents 1.2 and 0.9 A and resistance 50.0 mOhm at least.
    EXPECT_GE(withFraction, 3);
    EXPECT_EQ(e->EditF[Current(0)]->text(), QLocale().toString(1.2));
}

// The winding calculator shows "n.a." for a maximum of turns beyond sense.
TEST_P(TypedNumbers, TheWindingCalculatorShowsNoMaximumTurnsForAbsurdParallelWires)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("ToolsWireCalculator"));
    auto* e = qobject_cast<WireDialog*>(w->StatDia.data());
    ASSERT_TRUE(e);
    Activate(e);
    for (const auto& [field, text] : {std::pair{0, "0,5"}, {1, "1"}, {2, "10"}, {3, "3"}, {4, "5"}, {5, "4"},
                                      {6, "10"}, {8, "3"}}) {
        Type(e->EditF[static_cast<size_t>(field)], QString::fromUtf8(text));
        QTest::keyClick(e->EditF[static_cast<size_t>(field)], Qt::Key_Return);
    }
    EXPECT_EQ(e->StaticT[19]->text(), "69");
    const struct {
        const char* wires;
        const char* maximum;
    } cases[] = {{"2", "34,5"}, {"1e30", "n.a."}, {"1e-30", "n.a."}, {"3", "23"}};
    for (const auto& c : cases) {
        Type(e->EditF[1], QString::fromUtf8(c.wires));
        QTest::keyClick(e->EditF[1], Qt::Key_Return);
        EXPECT_EQ(e->StaticT[19]->text(), QString::fromUtf8(c.maximum).replace(",", QLocale().decimalPoint())) << c.wires;
    }
}

// A number typed with a decimal separator other than the desktop's ("2.500" on a French
// desktop, "12.5" on a German one, "2,5" on an English one) shows, once its field has
// taken it, in the desktop's form: the number it is used as. In the main window as Tab
// leaves it, in an editor as the field is left, in a calculator at Return, in the
// measuring motor at Add. A text in the desktop's form stays as typed, and so does one
// refused.
class NumbersAsRead : public WindowCommandTest, public ::testing::WithParamInterface<const char*> {
protected:
    NumbersAsRead() { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    ~NumbersAsRead() override { QLocale::setDefault(QLocale::c()); }

    // A number ("12.5") with the other of "," and "." as decimal separator, and in the
    // desktop's form.
    static QString Other(const char* number)
    {
        return QString::fromLatin1(number).replace('.', QLocale().decimalPoint() == "," ? "." : ",");
    }
    static QString Desktops(const char* number) { return QString::fromLatin1(number).replace('.', QLocale().decimalPoint()); }
};

INSTANTIATE_TEST_SUITE_P(Locales, NumbersAsRead, ::testing::Values("fr_FR", "de_DE", "en_US"));

TEST_P(NumbersAsRead, ANumberTakenShowsInTheDesktopsForm)
{
    Open(DriveB);
    // The main window: the temperature, a constant supply's voltage, the current limit.
    // On a French desktop "2.500" is 2.5 (its digits are grouped by a narrow space).
    const bool french = QLocale().decimalPoint() == "," && QLocale().groupSeparator() != ".";
    Enter(w->EditMain[2], french ? "2.500" : Other("2.50"));
    EXPECT_EQ(w->EditMain[2]->text(), Desktops("2.5"));
    EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "2.5");
    Pick(w->PopupBat, "  Constant voltage");
    Enter(w->EditMain[0], Other("12.5"));
    EXPECT_EQ(w->EditMain[0]->text(), Desktops("12.5"));
    EXPECT_DOUBLE_EQ(w->drv->bat_U, 12.5);
    Enter(w->EditMain[4], Other("10.8"));
    EXPECT_EQ(w->EditMain[4]->text(), Desktops("10.8"));
    EXPECT_EQ(Prefs::Text(Prefs::Key::CurrentLimit), "10.8");
    // In the desktop's form it stays as typed.
    Enter(w->EditMain[0], Desktops("12.50"));
    EXPECT_EQ(w->EditMain[0]->text(), Desktops("12.50"));
    EXPECT_TRUE(dialogs.Messages().filter("not a").isEmpty()) << dialogs.Messages().join('\n').toStdString();

    // An editor: the battery's capacity and a motor's measured voltage as each is left; a
    // text refused stays as typed. Saved, the numbers are those read.
    ComponentEditor* bat = EditRecord("EditBattery", "Batteries", "LiPo 2200");
    ASSERT_TRUE(bat);
    Enter(bat->EditF[3], Other("2200.5"));
    EXPECT_EQ(bat->EditF[3]->text(), Desktops("2200.5"));
    Enter(bat->EditF[5], "4,5 mOhm");
    EXPECT_EQ(bat->EditF[5]->text(), "4,5 mOhm");
    Enter(bat->EditF[5], Other("4.5"));
    EXPECT_EQ(bat->EditF[5]->text(), Desktops("4.5"));
    dialogs.Clear();
    Click(bat, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(Column("Batteries", "Capacity", Pack2200).toDouble(), 2200.5);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Ri", Pack2200).toDouble(), 4.5);
    bat->close();
    ComponentEditor* motor = EditRecord("EditMotor", "Motors", "Outrunner A");
    ASSERT_TRUE(motor);
    Enter(motor->EditF[Voltage(1)], Other("10.8"));
    EXPECT_EQ(motor->EditF[Voltage(1)]->text(), Desktops("10.8"));
    dialogs.answers.push_back(Answer::Alternate);   // "Save Changes?": give it up
    motor->close();

    // The Simple Prop Calculator at Return.
    Activate(w);
    app->Dispatch("ToolsSimplePropCalculator");
    auto* calc = qobject_cast<SimpleCalc*>(w->SimpleCalcWindow.data());
    ASSERT_TRUE(calc);
    Activate(calc);
    calc->EditS[1]->setFocus();
    Type(calc->EditS[1], Other("11.1"));
    QTest::keyClick(calc->EditS[1], Qt::Key_Return);
    EXPECT_EQ(calc->EditS[1]->text(), Desktops("11.1"));
    calc->close();
}

// The motor editor's measured points refuse a text they cannot take as the field is left,
// as every field of the main window and the editors does: said once for the text, again at
// Save, which stores nothing; the text stays for its correction. Left for a button (New), the
// click goes on to what it does, never under a box. An altitude, whole
// metres, is told only whole numbers as the way to write a grouped one, as the main
// window's altitude is.
TEST_P(NumbersAsRead, TheMotorEditorsPointsRefuseATextAsTheFieldIsLeft)
{
    const bool french = QLocale().groupSeparator() != "," && QLocale().groupSeparator() != ".";
    // The desktop's grouping of 2500 metres; on a French desktop with a decimal part.
    const QString grouped = french ? "2 500,5" : "2" + QLocale().groupSeparator() + "500";
    const QString hint = french ? ": thousands separators are not read; write 2500, or 2501."
                                : ": \"" + QLocale().groupSeparator() + "\" may separate thousands or decimals; write 2500.";
    Open();
    dialogs.Clear();
    Enter(w->EditMain[1], grouped);
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Altitude [m]\": \"" + grouped + "\" is not a number" + hint}));

    ComponentEditor* e = EditRecord("EditMotor", "Motors", "Outrunner A");
    ASSERT_TRUE(e);
    const int id = IdOf("Motors", "Outrunner A");
    // Line 3 as corrected below, stored.
    const auto points = [&] { return db->Count("select * from MData where motor_id=? and U=10 and Alt=2500", {id}); };
    const struct {
        int field;
        QString typed, refusal, corrected;
    } cases[] = {
        {Voltage(2), "10 V", "\"Line 3, U [V]\": \"10 V\" is not a number.", "10"},
        {Altitude(2), grouped, "\"Line 3, Alt [m]\": \"" + grouped + "\" is not a number" + hint, "2500"},
        {Altitude(2), "2500" + QLocale().decimalPoint() + "5",
         "\"Line 3, Alt [m]\": \"2500" + QLocale().decimalPoint() + "5\" is not a whole number from -1000 to 20000.",
         "2500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QLineEdit* field = e->EditF[static_cast<size_t>(c.field)];
        dialogs.Clear();
        Enter(field, c.typed);
        EXPECT_EQ(dialogs.Messages(), QStringList({c.refusal})) << "said as the field is left";
        EXPECT_EQ(field->text(), c.typed);
        // Left once more unchanged, it is not said again; Save says it and stores nothing.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(dialogs.Messages().size(), 1);
        Click(e, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({c.refusal, c.refusal}));
        EXPECT_EQ(points(), 0);
        EXPECT_EQ(field->text(), c.typed);
        // New clicked from the field: the click goes on to its question (Cancel: stay).
        dialogs.Clear();
        field->setFocus();
        dialogs.answers.push_back(Answer::Cancel);
        QTest::mouseClick(e->PushB[1], Qt::LeftButton);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_EQ(dialogs.Texts("ask").size(), 1);
        EXPECT_EQ(field->text(), c.typed);
        Enter(field, c.corrected);
    }
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().filter("not a").isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(points(), 1);
    e->close();
}

// A text that does not read as what its field takes (as a number, a whole number, Y or D),
// typed where the stored value is 0 or none, so that it reads as the stored value: the field
// is the user's all the same. Every editor refuses it by the field's name whichever way the
// user saves (the Save button, Ctrl+S, Ctrl+W and "Save"), writes nothing (not the state, not
// the time stamp) and keeps the window with the text; put right, the same way stores it. On a
// French desktop (its digits grouped by a narrow space) and a German one (by ".").
class UnreadTexts : public WindowCommandTest, public ::testing::WithParamInterface<const char*> {
protected:
    UnreadTexts() { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    ~UnreadTexts() override { QLocale::setDefault(QLocale::c()); }
};

INSTANTIATE_TEST_SUITE_P(Locales, UnreadTexts, ::testing::Values("fr_FR", "de_DE"));

TEST_P(UnreadTexts, ATextThatDoesNotReadIsRefusedByItsFieldHoweverTheRecordIsSaved)
{
    Insert("Stators", {"myid", "Name", "StatorDia", "StatorH", "Teethpp", "WireDia", "Wirecount"},
           {1, "Stator 22", 22.0, 10.0, 12, 0.3, 1});
    db->Commit();
    // The digits grouped as the desktop groups them.
    const QString grouped = "15" + QLocale().groupSeparator() + "000";
    enum class Way { Button, CtrlS, CtrlW };
    const struct Case {
        const char* command;
        QString table, name;
        const char* setUp;   // the stored value the text reads as
        int field;
        QString typed, refusal;   // the refusal's beginning
        QString column;           // of the record's table, or of line 3's point (MData)
        QString corrected;
        double stored;
        Way way;
    } cases[] = {
        {"EditPropeller", "Props", "Sport", "update Props set tbs=5 where myid=2", 0, "15 000",
         "\"max rpm\": \"15 000\" is not a", "MaxRPM", "15000", 15000, Way::CtrlW},
        {"EditPropeller", "Props", "Sport", "update Props set MaxRPM=0 where myid=2", 0, grouped, "\"max rpm\": \"" + grouped + "\" is not a",
         "MaxRPM", "15000", 15000, Way::CtrlS},
        {"EditMotor", "Motors", "Outrunner A", nullptr, Turns, "12 5", "\"Turns\": \"12 5\" is not a", "Turns",
         "12", 12, Way::CtrlS},
        {"EditMotor", "Motors", "Outrunner A", nullptr, Altitude(2), "1 000",
         "\"Line 3, Alt [m]\": \"1 000\" is not a", "MData.Alt", "1000", 1000, Way::Button},
        {"EditMotor", "Motors", "Outrunner A", nullptr, Termination, "X",
         "\"Termination ( Y/D)\": \"X\" is neither Y nor D.", "Delta", "D", 2, Way::CtrlW},
        {"EditBattery", "Batteries", "LiPo 2200", "update Batteries set Weight=0 where myid=2", 4, "4 5",
         "\"Weight [g]\": \"4 5\" is not a", "Weight", "45", 45, Way::CtrlW},
        {"EditESC", "ESC", "Hawk 40", nullptr, 5, "0,5", "\"LiPo min\": \"0,5\" is not a whole number", "LiPomin",
         "3", 3, Way::CtrlS},
        {"EditGearbox", "Gear", "Planetary", "update Gear set weight=0 where myid=2", 3, grouped,
         "\"Weight [g]\": \"" + grouped + "\" is not a", "weight", "15", 15, Way::Button},
        {"EditStator", "Stators", "Stator 22", nullptr, 5, "1 5", "\"Tooth width d [mm]\": \"1 5\" is not a",
         "ToothW", "1" + QLocale().decimalPoint() + "5", 1.5, Way::CtrlS},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.command + (" " + c.typed)).toStdString());
        if (c.setUp) {
            ASSERT_TRUE(db->Execute(c.setUp));
        }
        QPointer<ComponentEditor> e = EditRecord(c.command, c.table, c.name);
        ASSERT_TRUE(e);
        const int id = IdOf(c.table, c.name);
        // The value the text reads as: a column of the record, or of the motor's third point.
        const auto value = [&] {
            if (!c.column.startsWith("MData."))
                return Column(c.table, c.column, id);
            auto point = db->GetRecordSet("select " + c.column.mid(6) + " from MData where motor_id=? order by myid "
                                          "limit 1 offset 2", {id});
            return point && !point->AtEnd() ? point->ColumnValue(1) : QVariant();
        };
        const QVariant before = value(), state = Column(c.table, "tbs", id), stamp = Column(c.table, "ts", id);
        QLineEdit* field = e->EditF[static_cast<size_t>(c.field)];
        const auto save = [&] {
            switch (c.way) {
            case Way::Button: Click(e, 2); break;
            case Way::CtrlS: SaveByKey(e, c.field); break;
            case Way::CtrlW:
                dialogs.answers.push_front(Answer::Default);   // "Save Changes?": "Save"
                ASSERT_TRUE(Front(e));
                QTest::keyClick(e, Qt::Key_W, Qt::ControlModifier);
                QApplication::processEvents();
                break;
            }
        };
        ASSERT_TRUE(Front(e));
        field->setFocus();
        Type(field, c.typed);
        dialogs.Clear();
        save();
        ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
        EXPECT_TRUE(dialogs.Messages()[0].startsWith(c.refusal)) << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(value(), before) << "nothing written";
        EXPECT_EQ(Column(c.table, "tbs", id), state);
        EXPECT_EQ(Column(c.table, "ts", id), stamp);
        ASSERT_TRUE(e && e->isVisible()) << "the window stays";
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_TRUE(e->SaveEnabled());

        // Put right, the same way stores it (after "Do you really want to modify...": Yes).
        Type(field, c.corrected);
        dialogs.Clear();
        if (Schema::Tbs::IsReceived(state.toInt()))
            dialogs.answers.push_back(Answer::Alternate);
        save();
        EXPECT_TRUE(dialogs.Messages().filter(c.refusal.section(':', 0, 0)).isEmpty())
            << dialogs.Messages().join('\n').toStdString();
        EXPECT_DOUBLE_EQ(value().toDouble(), c.stored);
        if (c.way == Way::CtrlW) {
            EXPECT_TRUE(!e || !e->isVisible()) << "saved, the window closes";
            continue;
        }
        EXPECT_DOUBLE_EQ(EditorFields::Number(field->text()), c.stored);
        EXPECT_FALSE(e->SaveEnabled());
        e->close();
    }
}

}
