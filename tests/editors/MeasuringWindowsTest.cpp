// The measuring-motor window and the constants windows as the user works in them: Add
// pressed again after a refusal, the air typed for a series of readings, Tab in the pairs
// list.

#include "WindowCommandTest.h"
#include "core/Prefs.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "editors/PropDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>

#include <functional>

namespace {

class MeasuringWindows : public WindowCommandTest {
protected:
    static QStringList Row(const ConstantsWindow* c, int row)
    {
        QStringList texts;
        for (int col = 0; col < 4; ++col)
            texts << c->ListPairs->item(row, col)->text();
        return texts;
    }
    QStringList Refusals() const { return dialogs.Messages().filter("is not a number"); }
};

// A press of Add is a new request: after the refusal of "1.234,5", a second press, by a
// click or by Return in a field, refuses it again (it did nothing and said nothing), and
// the number written plainly then goes in.
TEST_F(MeasuringWindows, AddRefusedIsRefusedAgainAtEveryPress)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> m = OpenMeasuringMotor(power);
    ASSERT_TRUE(m && power);
    power->ListPairs->setRowCount(0);

    struct Window {
        const char* name;
        QWidget* window;
        QLineEdit* refused;   // the field typed with "1.234,5"
        QLineEdit* last;      // the field Return is pressed in
        QPushButton* add;
        std::function<void()> typeTheRest;
        QString caption;      // the refusal names it
    };
    const Window windows[] = {
        {"measuring motor", m, m->EditFieldU, m->EditFieldrpm, m->ButtonAdd,
         [&] { Type(m->EditFieldrpm, "9000"); }, "\"Voltage [V]\""},
        {"constants window", power, power->EditF[0], power->EditF[1], power->ButtonAdd,
         [&] { Type(power->EditF[1], "25"); }, "\"" + power->ListPairs->horizontalHeaderItem(0)->text() + "\""},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        dialogs.Clear();
        Activate(window.window);
        Type(window.refused, "1.234,5");
        window.typeTheRest();
        ASSERT_TRUE(window.add->isEnabled());
        QTest::mouseClick(window.add, Qt::LeftButton);
        QTest::mouseClick(window.add, Qt::LeftButton);
        window.last->setFocus();
        QTest::keyClick(window.last, Qt::Key_Return);
        const QStringList refusals = Refusals();
        ASSERT_EQ(refusals.size(), 3) << dialogs.Messages().join('\n').toStdString();
        for (const QString& refusal : refusals)
            EXPECT_TRUE(refusal.startsWith(window.caption)) << refusal.toStdString();
        EXPECT_EQ(power->ListPairs->rowCount(), 0) << "nothing was added";

        Type(window.refused, "9000");
        QTest::mouseClick(window.add, Qt::LeftButton);
        EXPECT_EQ(Refusals().size(), 3);
        ASSERT_EQ(power->ListPairs->rowCount(), 1) << "the number written plainly goes in";
        power->ListPairs->setRowCount(0);
    }
}

// Add with a thrust opens the thrust constants window and brings the measuring-motor
// window back to the front: that is no return of the user from elsewhere, nor is a visit
// to that window, so the altitude and temperature typed stay and the next pair goes in at
// them (they were the preferences' again, 0 m and 15 °C). Coming back from the main window
// takes those of the preferences again.
TEST_F(MeasuringWindows, TheThrustWindowAddOpenedKeepsTheAirTyped)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> m = OpenMeasuringMotor(power);
    ASSERT_TRUE(m && power);
    auto* editor = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->ThrConstantsDW);
    power->ListPairs->setRowCount(0);
    Activate(m);
    ASSERT_EQ(m->EditFieldH->text(), Prefs::Text(Prefs::Key::Altitude));
    const auto reading = [&](const char* speed, const char* thrust) {
        Type(m->EditFieldU, "11");
        Type(m->EditFieldrpm, speed);
        Type(m->EditFieldThr, thrust);
        QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    };
    Type(m->EditFieldH, "2250");
    Type(m->EditFieldT, "32");
    reading("9000", "500");
    QPointer<ConstantsWindow> thrust = editor->ThrConstantsDW;
    ASSERT_TRUE(thrust) << "Add opened the thrust window";
    // The measuring-motor window comes to the front again once the thrust window took it.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == m; }, 10000));
    EXPECT_EQ(m->EditFieldH->text(), "2250");
    EXPECT_EQ(m->EditFieldT->text(), "32");

    // A look at the thrust window the measuring-motor window opened, and back.
    Activate(thrust);
    Activate(m);
    EXPECT_EQ(m->EditFieldH->text(), "2250");
    reading("9500", "520");
    ASSERT_EQ(thrust->ListPairs->rowCount(), 2);
    EXPECT_EQ(Row(thrust, 1), QStringList({"9500", "520", "2250", "32"}));
    ASSERT_EQ(power->ListPairs->rowCount(), 2);
    EXPECT_EQ(Row(power, 1).mid(2), QStringList({"2250", "32"}));

    // From another window, the preferences' air again.
    Activate(w);
    Activate(m);
    EXPECT_EQ(m->EditFieldH->text(), Prefs::Text(Prefs::Key::Altitude));
    EXPECT_EQ(m->EditFieldT->text(), Prefs::Text(Prefs::Key::Temp));
}

// The altitude and temperature typed in the main window show in the measuring-motor window
// at once, beside it, before the user comes back to it; an air typed there stays.
TEST_F(MeasuringWindows, TheAirTypedInTheMainWindowShowsAtOnce)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> m = OpenMeasuringMotor(power);
    ASSERT_TRUE(m && power);
    const auto mainAir = [this](int field, const char* text) {
        Activate(w);
        w->EditMain[field]->setFocus();
        w->EditMain[field]->selectAll();
        QTest::keyClicks(w->EditMain[field], text);
        QTest::keyClick(w->EditMain[field], Qt::Key_Return);
    };
    mainAir(1, "1200");
    mainAir(2, "28");
    EXPECT_EQ(m->EditFieldH->text(), "1200");
    EXPECT_EQ(m->EditFieldT->text(), "28");
    Activate(m);
    Type(m->EditFieldT, "31");
    mainAir(1, "900");
    EXPECT_EQ(m->EditFieldH->text(), "900");
    EXPECT_EQ(m->EditFieldT->text(), "31") << "typed there";
}

// The air typed lasts while the user goes only to the thrust window Add opened. Any other
// window of the program in front meanwhile, before or after that one, takes the
// preferences' air again when the user comes back, and the next pair goes in at it.
TEST_F(MeasuringWindows, AnyOtherWindowInFrontMeanwhileTakesThePreferencesAirAgain)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> m = OpenMeasuringMotor(power);
    ASSERT_TRUE(m && power);
    auto* editor = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(editor);
    Activate(m);
    Type(m->EditFieldU, "11");
    Type(m->EditFieldrpm, "9000");
    Type(m->EditFieldThr, "500");
    QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    QPointer<ConstantsWindow> thrust = editor->ThrConstantsDW;
    ASSERT_TRUE(thrust) << "Add opened the thrust window";
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == m; }, 10000));
    const QStringList preferences = {Prefs::Text(Prefs::Key::Altitude), Prefs::Text(Prefs::Key::Temp)};
    ASSERT_EQ(preferences, QStringList({"0", "15"}));

    const struct {
        const char* name;
        std::vector<QWidget*> inFront;   // one after the other, then the measuring motor again
        bool kept;
    } cases[] = {
        {"the thrust window", {thrust}, true},
        {"the thrust window twice", {thrust, thrust}, true},
        {"the thrust window, then the main window", {thrust, w}, false},
        {"the main window, then the thrust window", {w, thrust}, false},
        {"the power window that opened it", {power}, false},
        {"the propeller editor, then the thrust window", {editor, thrust}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Activate(m);
        Type(m->EditFieldH, "2250");
        Type(m->EditFieldT, "32");
        for (QWidget* window : c.inFront)
            Activate(window);
        Activate(m);
        const QStringList air = {m->EditFieldH->text(), m->EditFieldT->text()};
        EXPECT_EQ(air, c.kept ? QStringList({"2250", "32"}) : preferences);

        // The next reading goes in at the air shown.
        const int powerRows = power->ListPairs->rowCount();
        const int thrustRows = thrust->ListPairs->rowCount();
        Type(m->EditFieldU, "11");
        Type(m->EditFieldrpm, "9500");
        Type(m->EditFieldThr, "520");
        QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
        ASSERT_EQ(power->ListPairs->rowCount(), powerRows + 1);
        ASSERT_EQ(thrust->ListPairs->rowCount(), thrustRows + 1);
        EXPECT_EQ(Row(thrust, thrustRows), QStringList({"9500", "520"}) + air);
        EXPECT_EQ(Row(power, powerRows).mid(2), air);
    }
}

// The pairs list is one Tab stop: Tab leaves it for the next control, while Tab in a cell
// being edited stores the cell and goes on to edit the next one.
TEST_F(MeasuringWindows, TabLeavesThePairsListAndGoesOnFromACellBeingEdited)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> m = OpenMeasuringMotor(power);
    ASSERT_TRUE(m && power);
    m->close();
    power->ListPairs->setRowCount(0);
    Activate(power);
    Type(power->EditF[0], "9000");
    Type(power->EditF[1], "25");
    QTest::mouseClick(power->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(power->ListPairs->rowCount(), 1);

    QTableWidget* list = power->ListPairs;
    list->setFocus();
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_F2);
    auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(cell && list->isAncestorOf(cell)) << "F2 edits the cell";
    cell->selectAll();
    QTest::keyClicks(cell, "9100");
    QTest::keyClick(cell, Qt::Key_Tab);
    EXPECT_EQ(list->item(0, 0)->text(), "9100");
    QWidget* next = QApplication::focusWidget();
    EXPECT_TRUE(next && list->isAncestorOf(next)) << "the next cell is edited";
    EXPECT_EQ(list->currentColumn(), 1);
    QTest::keyClick(next, Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list) << "Tab leaves the list";
    EXPECT_EQ(list->currentColumn(), 1);
}

}
