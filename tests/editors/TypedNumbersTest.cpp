// Numbers as people type them, typed into the real fields of the editors, the
// constants and measuring-motor windows and the main window, on a desktop whose
// decimal separator is "." and on one whose separator is ",": both separators read
// alike, and a text that is not a number is refused with its field named, never cut.

#include "EditorFixture.h"
#include "editors/ConstantsWindow.h"
#include "editors/GearDialog.h"
#include "editors/MessmotorWindow.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "core/Prefs.h"
#include "model/PropellerFit.h"

#include <QLocale>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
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

INSTANTIATE_TEST_SUITE_P(Locales, TypedNumbers, ::testing::Values("en_US", "de_DE"));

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
    // Shown again as stored, in the desktop's form where the field has a pattern.
    EXPECT_EQ(e->EditF[Voltage(0)]->text(), "10.8");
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
    const auto editCell = [c](int row, int column, const QString& text) {
        c->ListPairs->setFocus();
        c->ListPairs->selectRow(row);
        c->ListPairs->setCurrentCell(row, column);
        QTest::keyClick(c->ListPairs, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();   // the view commits the edit once the key is handled
    };
    dialogs.Clear();
    editCell(0, 1, "350.5.0");
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Power [W]\", row 1: \"350.5.0\" is not a number."}));
    EXPECT_EQ(c->ListPairs->item(0, 1)->text(), "350,5");
    EXPECT_DOUBLE_EQ(c->YMax, 350.5);
    editCell(0, 1, "360.5");
    EXPECT_EQ(c->ListPairs->item(0, 1)->text(), "360.5");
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
    // Altitude and temperature keep "." in the preferences.
    for (const auto& [index, typed, stored] : {std::tuple{1, "300,5", "300.5"}, std::tuple{2, "21,5", "21.5"}}) {
        Type(w->EditMain[index], typed);
        QTest::keyClick(w->EditMain[index], Qt::Key_Return);
        EXPECT_EQ(Prefs::Text(index == 1 ? Prefs::Key::Altitude : Prefs::Key::Temp), stored);
    }
    dialogs.Clear();
    Type(w->EditMain[1], "300 m");
    QTest::keyClick(w->EditMain[1], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Please type the altitude as a number of metres."}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "300.5");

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

}
