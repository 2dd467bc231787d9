// The fixed layouts at the platform's default font: the main window in its views and
// with a pack of a hundred volts and more, and every tool window, each opened the way
// a user opens it, with nothing clipped and nothing overlapping.

#include "ActivateWindow.h"
#include "app/About.h"
#include "app/App.h"
#include "tools/Converter.h"
#include "core/Globals.h"
#include "LayoutCheck.h"
#include "app/MenuBars.h"
#include "dialogs/PrintSelect.h"
#include "tools/RotorCalc.h"
#include "tools/SimpleCalc.h"
#include "tools/ToolsMenu.h"
#include "tools/Units.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTest>

namespace {

class LayoutFit : public WindowFixture {
protected:
    LayoutFit()
    {
        app->InstallMenuBar(Mainmenu::Instance());
        ToolsMenu::AddMenuHandlers(*app);
        w->show();
        Front(w);
    }
    ~LayoutFit() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != w && window->isVisible())
                window->close();
        QApplication::processEvents();
    }

    // Brings the window to the front.
    static void Front(QWidget* window)
    {
        Activate(window);
        ASSERT_EQ(QApplication::activeWindow(), window);
    }
    // The newest visible top-level window of a class.
    template <class W>
    static W* Newest()
    {
        W* found = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<W*>(window); t && t->isVisible())
                found = t;
        return found;
    }
    // Picks a drive in the motor picker, as the user does.
    void Pick(int id) { w->PopupMotors->setCurrentIndex(Globals::IndexFromTag(w->PopupMotors, id)); }

    App* app = App::Instance();
};

TEST_F(LayoutFit, MainWindowInEveryViewShowsItsTextsWhole)
{
    QStringList faults;
    // "Hot" overloads pack and controller: the red warnings show.
    Pick(Hot);
    ASSERT_TRUE(w->Label(ReadoutLabel::EscNote)->isVisible());
    const QString note = w->Label(ReadoutLabel::EscNote)->text();
    EXPECT_TRUE(note.startsWith("ESC ")) << note.toStdString();
    faults << LayoutCheck::Faults(w, "motor view, overloaded drive");

    Pick(Outrunner);
    faults << LayoutCheck::Faults(w, "motor view");
    QTest::mouseClick(w->RadioMain[1], Qt::LeftButton);
    faults << LayoutCheck::Faults(w, "propeller view");

    QTest::mouseClick(w->PushScan, Qt::LeftButton);
    ASSERT_EQ(w->OnDisplay, 2);
    faults << LayoutCheck::Faults(w, "scan view");

    QTest::mouseClick(w->RadioMain[0], Qt::LeftButton);
    Front(w);
    app->Dispatch("ToolsReConfigurator");
    ASSERT_EQ(w->OnDisplay, 3);
    faults << LayoutCheck::Faults(w, "reconfigurator");

    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(LayoutFit, APackOfAHundredVoltsAndMoreShowsItsVoltageWhole)
{
    Pick(Outrunner);
    QStringList faults;
    for (const char* cells : {"30", "40"}) {
        w->EditMain[0]->setFocus();
        w->EditMain[0]->selectAll();
        QTest::keyClicks(w->EditMain[0], cells);
        QTest::keyClick(w->EditMain[0], Qt::Key_Return);
        QLabel* voltage = w->Label(ReadoutLabel::PackVoltage);
        ASSERT_TRUE(voltage->isVisible()) << cells;
        EXPECT_TRUE(voltage->text().contains(QRegularExpression("^\\d{3}\\.\\d\\d V$"))) << voltage->text().toStdString();
        faults << LayoutCheck::Faults(w, QString(cells) + " cells");
    }
    // The constant-voltage supply holds the volts in the field itself.
    w->PopupBat->setCurrentIndex(Globals::IndexFromTag(w->PopupBat, 1));
    w->EditMain[0]->setFocus();
    w->EditMain[0]->selectAll();
    QTest::keyClicks(w->EditMain[0], "125.25");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_EQ(w->EditMain[0]->text(), "125.25");
    faults << LayoutCheck::Faults(w, "constant voltage");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(LayoutFit, ToolWindowsShowTheirTextsWhole)
{
    QStringList faults;
    const struct {
        const char* item;
        QWidget* (*window)();
    } commands[] = {
        {"ToolsSimplePropCalculator", [] { return static_cast<QWidget*>(Newest<SimpleCalc>()); }},
        {"ToolsRotorCalculator", [] { return static_cast<QWidget*>(Newest<RotorCalc>()); }},
        {"ToolsUnitconversion", [] { return static_cast<QWidget*>(Newest<Units>()); }},
        {"FilePrintSelection", [] { return static_cast<QWidget*>(Newest<PrintSelect>()); }},
        {"AppleAboutQuarnel", [] { return static_cast<QWidget*>(Newest<About>()); }},
    };
    for (const auto& c : commands) {
        // Chosen as from the menu, which is enabled for the window in front when it opens:
        // an item's state left by an earlier window or test does not count.
        Front(w);
        app->Dispatch(c.item);
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr) << c.item;
        QApplication::processEvents();
        faults << LayoutCheck::Faults(window, c.item);
    }

    // The calculator's read-outs with a computed propeller.
    SimpleCalc* calc = Newest<SimpleCalc>();
    ASSERT_NE(calc, nullptr);
    Front(calc);
    for (const auto& [field, text] : {std::pair{0, "12000"}, {1, "11.1"}, {2, "35"}}) {
        calc->EditS[field]->setFocus();
        QTest::keyClicks(calc->EditS[field], text);
        QTest::keyClick(calc->EditS[field], Qt::Key_Tab);
    }
    EXPECT_TRUE(calc->StaticT[2]->text().contains(QRegularExpression("\\d"))) << calc->StaticT[2]->text().toStdString();
    faults << LayoutCheck::Faults(calc, "simple calculator, computed");

    // The unit converter of a number field opens on a contextual click.
    Front(w);
    QTest::mouseClick(w->EditMain[1], Qt::RightButton);
    Converter* converter = Newest<Converter>();
    ASSERT_NE(converter, nullptr);
    faults << LayoutCheck::Faults(converter, "converter");
    converter->close();
    // Every pair of units the number fields open it with.
    for (const char* kind : {"g_oz", "Ncm_ozin", "cm_in", "mm_in", "mm2_in2", "m_ft", "km_miles", "C_F", "mm_AWG"}) {
        Converter* c = Converter::Open(w->EditMain[1], 1, kind);
        faults << LayoutCheck::Faults(c, QString("converter ") + kind);
        c->close();
    }

    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST(LayoutCheck, FindsClippedTextsCaptionsAndNumbersAndOverlapsOfVisibleControls)
{
    QWidget window;
    window.resize(300, 200);
    auto* fits = new QLabel("Fits", &window);
    fits->setGeometry(10, 10, 200, 30);
    auto* clipped = new QLabel("A caption far too long for its place", &window);
    clipped->setGeometry(10, 50, 40, 30);
    auto* under = new QLabel("Under", &window);
    under->setGeometry(10, 20, 100, 30);
    auto* hidden = new QLabel("A hidden caption far too long", &window);
    hidden->setGeometry(10, 10, 20, 10);
    hidden->hide();
    // A number is shown whole or not at all; free text scrolls in its field.
    auto* number = new QLineEdit("123456.5", &window);
    number->setGeometry(10, 90, 40, 20);
    auto* free = new QLineEdit("Some remark far longer than its field", &window);
    free->setGeometry(10, 120, 40, 20);
    // A button shows its caption whole; the controls inside a group box count too.
    auto* button = new QPushButton("A caption far too wide", &window);
    button->setGeometry(10, 150, 40, 20);
    auto* group = new QGroupBox("Group", &window);
    group->setGeometry(100, 90, 190, 100);
    auto* inside = new QLabel("Inside a group, too long", group);
    inside->setGeometry(10, 20, 30, 20);
    auto* wide = new QPushButton("OK", group);
    wide->setGeometry(10, 50, 80, 20);
    window.show();
    const QStringList faults = LayoutCheck::Faults(&window);
    ASSERT_EQ(faults.size(), 5) << faults.join("\n").toStdString();
    EXPECT_TRUE(faults[0].contains("far too long") && faults[0].contains("needs"));
    EXPECT_TRUE(faults[1].contains("\"123456.5\" needs text width"));
    EXPECT_TRUE(faults[2].contains("far too wide") && faults[2].contains("needs caption width"));
    EXPECT_TRUE(faults[3].contains("Inside a group") && faults[3].contains("at 110,110"));
    EXPECT_TRUE(faults[4].contains("\"Fits\" overlaps") && faults[4].contains("\"Under\""));
}

}
