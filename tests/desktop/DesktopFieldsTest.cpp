// Numbers typed into the number fields of every window on the desktop's keyboard, English
// and German: in each field the largest value it lets in, with the decimals it keeps
// (its refusal's limits, or where none are set the largest a value of its kind plausibly
// takes), typed over what it held and left with Tab, shows whole and reads as what was
// typed; and a field left holds its text from the start. (Altitude "1234,567" showed
// "34,567", an ESC's Imax "120,125" showed ".20,125".)

#include "DesktopFixture.h"
#include "LayoutCheck.h"
#include "ToolTestSupport.h"
#include "core/Prefs.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/SearchPalette.h"
#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "mainwindow/ReadoutLabel.h"
#include "tools/Converter.h"
#include "tools/RotorCalc.h"
#include "tools/SimpleCalc.h"
#include "tools/ToolsMenu.h"
#include "tools/Units.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

#include <cmath>
#include <set>
#include <vector>

namespace {

class DesktopFields : public DesktopTest {
protected:
    DesktopFields() { ToolsMenu::AddMenuHandlers(*app); }

    // A number field and the widest number it lets in, written with "." (the largest or
    // the least, with the decimals the field keeps, sign included). A field whose window
    // writes a figure of its own in its place as it is left (the winding calculator's
    // turns follow their maximum) is `rewritten`. A number `beyondRoom` is wider than any
    // its field was made for (past what its kind plausibly takes): the field scrolls it
    // while it is typed and, once left, shows its start and holds it whole as tooltip.
    struct Number {
        QLineEdit* field;
        const char* text;
        QString name;
        bool rewritten = false;
        bool beyondRoom = false;
    };

    // The number in the desktop's form ("1234,567" on a German desktop).
    static QString Shown(const char* text)
    {
        return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }

    // The fields of the window a user types in: shown, enabled, not read-only, not the
    // line of a combo box (a chooser's name).
    static std::vector<QLineEdit*> Typable(QWidget* window)
    {
        std::vector<QLineEdit*> fields;
        for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
            if (field->window() != window || !field->isVisibleTo(window) || !field->isEnabled() || field->isReadOnly())
                continue;
            if (qobject_cast<QComboBox*>(field->parentWidget()) || qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
                continue;
            fields.push_back(field);
        }
        return fields;
    }

    // Types the number over what the field holds, with the window in front: the field
    // shows it whole as it is typed; and once Tab has left the field, it shows it whole
    // (from its start, as every field left does) and reads as the number typed.
    static void TypeAndLeave(QWidget* window, const Number& n, const QString& what)
    {
        const QString typed = Shown(n.text);
        const QString where = what + ", " + n.name;
        SCOPED_TRACE(where.toStdString());
        ASSERT_TRUE(KeyboardAt(window));
        n.field->setFocus();
        ASSERT_TRUE(WaitFor([&] { return n.field->hasFocus(); }, 10000)) << "the field takes no focus";
        ASSERT_TRUE(DesktopSession::Keys("ctrl+a " + KeysOf(typed)));
        ASSERT_TRUE(WaitFor([&] { return n.field->text() == typed; }, 10000))
            << "typed \"" << typed.toStdString() << "\", shows \"" << n.field->text().toStdString() << "\"";
        if (!n.beyondRoom) {
            EXPECT_LE(LayoutCheck::TextNeeds(n.field), LayoutCheck::TextRoom(n.field)) << "cut while it is typed";
        }
        ASSERT_TRUE(DesktopSession::Keys("Tab"));
        ASSERT_TRUE(WaitFor([&] { return !n.field->hasFocus(); }, 10000)) << "Tab does not leave the field";
        EXPECT_EQ(LayoutCheck::LeftFieldFaults(n.field, where, n.beyondRoom), QStringList());
        if (n.rewritten)
            return;
        const auto value = Globals::ValTyped(n.field->text());
        EXPECT_TRUE(value && *value == *Globals::ValTyped(typed))
            << "typed \"" << typed.toStdString() << "\", shows \"" << n.field->text().toStdString() << "\"";
    }

    // Types each number into its field and leaves it, then checks the window's layout
    // with the numbers in place. Every field a user types in is one of `numbers` or one of
    // `texts` (names, sources, remarks), so that none is passed over.
    void TypeInto(QWidget* window, const QString& what, const std::vector<Number>& numbers,
                  const std::vector<QLineEdit*>& texts = {})
    {
        SCOPED_TRACE(what.toStdString());
        ASSERT_TRUE(window) << "no window";
        std::set<const QLineEdit*> known(texts.begin(), texts.end());
        for (const Number& n : numbers)
            known.insert(n.field);
        for (QLineEdit* field : Typable(window))
            EXPECT_TRUE(known.count(field)) << "a field the test knows nothing of: " << LayoutCheck::NameOf(field).toStdString()
                                            << " at " << field->x() << "," << field->y();
        // The window as it opened: its numbers and texts whole, nothing overlapping (the
        // read-outs of what is typed next are figures of extreme drives, not the fields').
        ASSERT_TRUE(KeyboardAt(window));
        QStringList faults = LayoutCheck::Faults(window, what);
        faults.removeIf([](const QString& fault) { return fault.contains(LayoutCheck::OutsideTheScreen); });
        EXPECT_EQ(faults, QStringList());
        for (const Number& n : numbers)
            TypeAndLeave(window, n, what);
    }

    // The window's read-outs once the numbers typed are in place: the figures of the
    // extreme drive or winding they give each fit their label or, cut short, show whole
    // as its tooltip (as does every other text of the window).
    static void ReadoutsWhole(QWidget* window, const QString& what)
    {
        SCOPED_TRACE((what + ", read-outs").toStdString());
        ASSERT_TRUE(KeyboardAt(window));
        QStringList faults = LayoutCheck::Faults(window, what + ", read-outs");
        faults.removeIf([](const QString& fault) { return fault.contains(LayoutCheck::OutsideTheScreen); });
        EXPECT_EQ(faults, QStringList());
    }

    // Closes every window but the main window, discarding what was typed.
    void CloseAll()
    {
        dialogs.fallbackAnswer = Answer::Alternate;   // "Don't save"
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != w && window->isVisible() && window != app->BarWindow())
                window->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The main window: the supply, the altitude and the temperature (their refusals' limits),
// the weight and current limits; the reconfigurator's winding; the speed typed for a
// drive without propeller.
TEST_F(DesktopFields, TheMainWindowsFieldsShowTheirLargestNumbersWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveB);
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        ASSERT_TRUE(Front(w));
        Pick(w->PopupBat, "  Constant voltage");
        TypeInto(w, "the main window",
                 {{w->EditMain[0], "1000.000", "Supply [V]"},
                  {w->EditMain[1], "16948", "Altitude"},
                  {w->EditMain[2], "-273.149", "Temperature"},
                  {w->EditMain[3], "9998.999", "Weight limit"},
                  {w->EditMain[4], "9998.999", "Current limit"}});
        ReadoutsWhole(w, "the main window at 1000 V, 16948 m and -273,149 °C");
        // A pack's cells.
        Pick(w->PopupBat, "LiPo 2200");
        TypeInto(w, "the main window with a pack", {{w->EditMain[0], "1000", "Cells"},
                                                    {w->EditMain[1], "-1000", "Altitude"},
                                                    {w->EditMain[2], "999.999", "Temperature"},
                                                    {w->EditMain[3], "0.001", "Weight limit"},
                                                    {w->EditMain[4], "0.001", "Current limit"}});
        ReadoutsWhole(w, "the main window with a pack of 1000 cells at -1000 m and 999,999 °C");

        // The reconfigurator's page.
        ASSERT_TRUE(Front(w));
        QAction* reconfigurator = ItemOf(w, "ToolsReconfigurator");
        ASSERT_TRUE(reconfigurator);
        reconfigurator->trigger();
        ASSERT_TRUE(WaitFor([&] { return w->EditMain[5]->isVisible(); }, 10000));
        TypeInto(w, "the reconfigurator",
                 {{w->EditMain[5], "999.999", "Stator Height"},
                  {w->EditMain[6], "999.999", "Turns"},
                  {w->EditMain[7], "9.999", "Wire diameter [mm]"},
                  {w->EditMain[1], "16948", "Altitude"},
                  {w->EditMain[2], "-273.149", "Temperature"},
                  {w->EditMain[3], "9998.999", "Weight limit"},
                  {w->EditMain[4], "9998.999", "Current limit"},
                  {w->EditMain[0], "1000", "Cells"}},
                 {w->EditMain[8]});
        ReadoutsWhole(w, "the reconfigurator at its fields' limits");
        dialogs.Clear();

        // The speed of a drive without propeller, typed where the speed shows.
        ASSERT_TRUE(Front(w));
        Pick(w->PopupProps, " Virtual Load");
        QLabel* speed = w->Label(ReadoutLabel::PropSpeed);
        ASSERT_TRUE(WaitFor([&] { return speed->isVisible(); }, 10000));
        QTest::mouseClick(speed, Qt::LeftButton);
        QLineEdit* typed = w->EditMain[9];
        ASSERT_TRUE(WaitFor([&] { return typed->isVisible() && typed->hasFocus(); }, 10000));
        ASSERT_TRUE(KeyboardAt(w));
        ASSERT_TRUE(DesktopSession::Keys("ctrl+a " + KeysOf(Shown("99999.999"))));
        ASSERT_TRUE(WaitFor([&] { return typed->text() == Shown("99999.999"); }, 10000)) << typed->text().toStdString();
        // Shown whole while it is typed: the field has room for it beside the cursor.
        EXPECT_LE(LayoutCheck::TextNeeds(typed), LayoutCheck::TextRoom(typed));
        ASSERT_TRUE(DesktopSession::Keys("Return"));
        ASSERT_TRUE(WaitFor([&] { return !typed->isVisible(); }, 10000));
        EXPECT_DOUBLE_EQ(w->drv->Prop_n, 99999.999);
        ReadoutsWhole(w, "the main window at 99999,999 rpm without propeller");
        EXPECT_EQ(dialogs.Messages(), QStringList());
        // Back to the motor's view.
        ASSERT_TRUE(Front(w));
        QTest::mouseClick(w->RadioMain[0], Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !w->EditMain[5]->isVisible(); }, 10000));
    }
}

// An altitude typed in the main window and left without Tab, for the battery editor chosen
// by its access keys (Alt+E B) or for another window brought to the front as a click on
// it does, is applied as the main window loses the focus, once the menu has done its
// work: the static thrust shown is that of the altitude the field shows while the user
// works in the other window, on an English and a German desktop. (It stayed that of the
// altitude before until the next Tab.)
TEST_F(DesktopFields, AValueLeftWithoutTabIsAppliedAsAnotherWindowTakesTheFocus)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveA);
    const EnglishAfter english;
    QLabel* thrust = w->Label(ReadoutLabel::StaticThrust);
    QLineEdit* altitude = w->EditMain[1];
    // Typed and left with Tab: applied as always.
    const auto typedWithTab = [&](const char* metres) {
        ASSERT_TRUE(TabTo(w, altitude));
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a %1 Tab").arg(KeysOf(QString::fromLatin1(metres)))));
        ASSERT_TRUE(WaitFor([&] { return Prefs::Text(Prefs::Key::Altitude) == QLatin1String(metres); }, 10000));
    };
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        typedWithTab("0");
        const QString atSeaLevel = thrust->text();
        typedWithTab("3000");
        const QString at3000 = thrust->text();
        ASSERT_NE(at3000, atSeaLevel);
        typedWithTab("0");
        ASSERT_EQ(thrust->text(), atSeaLevel);

        // Alt+E B with 3000 typed: the battery editor comes up over the read-out of 3000 m.
        ASSERT_TRUE(TabTo(w, altitude));
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 3 0 0 0")));
        ASSERT_TRUE(WaitFor([&] { return altitude->text() == QLatin1String("3000"); }, 10000));
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery")));
        QPointer<BatDialog> editor;
        ASSERT_TRUE(WaitFor(
            [&] {
                editor = qobject_cast<BatDialog*>(QApplication::activeWindow());
                return editor && Prefs::Text(Prefs::Key::Altitude) == QLatin1String("3000");
            },
            20000))
            << "altitude " << Prefs::Text(Prefs::Key::Altitude).toStdString();
        EXPECT_EQ(thrust->text(), at3000);
        EXPECT_EQ(altitude->text(), QStringLiteral("3000"));
        EXPECT_EQ(dialogs.Messages(), QStringList());

        // 0 typed, and the battery editor brought to the front as by a click on it.
        ASSERT_TRUE(TabTo(w, altitude));
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 0")));
        ASSERT_TRUE(WaitFor([&] { return altitude->text() == QLatin1String("0"); }, 10000));
        ASSERT_TRUE(DesktopSession::ActivateWindow(editor->winId()));
        ASSERT_TRUE(WaitFor(
            [&] {
                return QApplication::activeWindow() == editor && Prefs::Text(Prefs::Key::Altitude) == QLatin1String("0");
            },
            20000))
            << "altitude " << Prefs::Text(Prefs::Key::Altitude).toStdString();
        EXPECT_EQ(thrust->text(), atSeaLevel);
        EXPECT_EQ(dialogs.Messages(), QStringList());
        ASSERT_TRUE(Keys(editor, QStringLiteral("ctrl+w")));
        ASSERT_TRUE(WaitFor([&] { return !editor || !editor->isVisible(); }, 10000));
    }
}

// An altitude typed and Tools > Match Prop chosen by its keys (Alt+T M): the scan runs at
// the altitude typed, and Tab afterwards leaves its view and read-out as they are (the scan
// ran at the altitude before, and Tab then left its view). Cells typed and File > Save
// Configuration (Alt+F S): the cells typed are stored. An English and a German desktop.
TEST_F(DesktopFields, ACommandChosenByItsKeysActsOnTheValueTyped)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveA);
    const EnglishAfter english;
    QLineEdit* cells = w->EditMain[0];
    QLineEdit* altitude = w->EditMain[1];
    const auto typed = [&](QLineEdit* field, const char* text, bool tab) {
        ASSERT_TRUE(TabTo(w, field));
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a %1%2").arg(KeysOf(QString::fromLatin1(text)),
                                                                            tab ? QStringLiteral(" Tab") : QString())));
        ASSERT_TRUE(WaitFor([&] { return tab ? !field->hasFocus() : field->text() == QLatin1String(text); }, 10000));
    };
    const auto storedCells = [&](int count) { return std::abs(Stored("last_U").toDouble() - count * 3.7) < 1e-9; };
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        typed(altitude, "0", true);
        ASSERT_EQ(w->OnDisplay, 0);
        typed(cells, "3", true);
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("FileSaveConfiguration")));
        ASSERT_TRUE(WaitFor([&] { return storedCells(3); }, 10000));

        typed(altitude, "3000", false);
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("ToolsMatchProp")));
        ASSERT_TRUE(WaitFor(
            [&] { return w->OnDisplay == 2 && Prefs::Text(Prefs::Key::Altitude) == QLatin1String("3000"); }, 20000))
            << "view " << w->OnDisplay << ", altitude " << Prefs::Text(Prefs::Key::Altitude).toStdString();
        const QString thrust = w->Label(ReadoutLabel::StaticThrust)->text();
        ASSERT_TRUE(Keys(w, QStringLiteral("Tab")));
        ASSERT_TRUE(WaitFor([&] { return !altitude->hasFocus(); }, 10000));
        EXPECT_EQ(w->OnDisplay, 2) << "Tab applies nothing more";
        EXPECT_EQ(w->Label(ReadoutLabel::StaticThrust)->text(), thrust);

        // Back to the drive's view (a changed altitude leaves the scan's).
        typed(altitude, "0", true);
        ASSERT_EQ(w->OnDisplay, 0);
        typed(cells, "6", false);
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("FileSaveConfiguration")));
        EXPECT_TRUE(WaitFor([&] { return storedCells(6); }, 10000)) << "stored " << Stored("last_U").toDouble();
        EXPECT_EQ(w->drv->bat.cells, 6);
        EXPECT_EQ(dialogs.Messages(), QStringList());
    }
}

// The battery, speed controller and gearbox editors, opened from the Edit menu.
TEST_F(DesktopFields, TheComponentEditorsFieldsShowTheirLargestNumbersWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        auto* battery = qobject_cast<ComponentEditor*>(Chosen("EditBattery"));
        ASSERT_TRUE(battery);
        TypeInto(battery, "battery",
                 {{battery->EditF[1], "9999.999", "Imax [A]"},
                  {battery->EditF[2], "9999.999", "Imax short [A]"},
                  {battery->EditF[3], "99999.999", "Capacity [mAh]"},
                  {battery->EditF[4], "9999.999", "Weight [g]"},
                  {battery->EditF[5], "9999.999", "Ri [mOhm]"},
                  {battery->EditF[6], "3.999", "Cell voltage [V]"},
                  // Past the plausible: "12345,67" showed, the rest cut off without a word.
                  {battery->EditF[1], "12345.678", "Imax [A] past the plausible", false, true},
                  {battery->EditF[4], "-12345.678", "Weight [g] past the plausible", false, true}},
                 {battery->EditF[0]});
        CloseAll();

        auto* esc = qobject_cast<ComponentEditor*>(Chosen("EditESC"));
        ASSERT_TRUE(esc);
        TypeInto(esc, "speed controller",
                 {{esc->EditF[1], "9999.999", "Imax [A]"},
                  {esc->EditF[2], "9999.999", "Imax short [A]"},
                  {esc->EditF[3], "32767", "NiMH min"},
                  {esc->EditF[4], "32767", "NiMH max"},
                  {esc->EditF[5], "32767", "LiPo min"},
                  {esc->EditF[6], "32767", "LiPo max"},
                  {esc->EditF[7], "9999.999", "Weight [g]"},
                  {esc->EditF[8], "9999.999", "R [mOhm]"}},
                 {esc->EditF[0]});
        CloseAll();

        auto* gear = qobject_cast<ComponentEditor*>(Chosen("EditGearbox"));
        ASSERT_TRUE(gear);
        TypeInto(gear, "gearbox",
                 {{gear->EditF[0], "999.999", "Gear ratio"},
                  {gear->EditF[1], "100.000", "Gear efficiency"},
                  {gear->EditF[2], "32767", "Stages"},
                  {gear->EditF[3], "9999.999", "Weight [g]"}},
                 {gear->EditF[4]});
        CloseAll();
    }
}

// The motor editor: the motor's figures, and every line of measured points at the limits
// a measurement has.
TEST_F(DesktopFields, TheMotorEditorsFieldsShowTheirLargestNumbersWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveB);   // a motor without measured points: Kv and Rm are typed
    const EnglishAfter english;
    using namespace MotorFields;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        auto* motor = qobject_cast<MotDialog*>(Chosen("EditMotor"));
        ASSERT_TRUE(motor);
        std::vector<Number> numbers = {
            {motor->EditF[Imax], "9999.999", "Imax [A]"},
            {motor->EditF[Kv], "99999.999", "Kv [rpm/V]"},
            {motor->EditF[Rm], "9999.999", "Rm [mOhm]"},
            {motor->EditF[Weight], "9999.999", "Weight [g]"},
            {motor->EditF[StatDia], "999.999", "Stator Diameter [mm]"},
            {motor->EditF[StatH], "999.999", "Stator Height [mm]"},
            {motor->EditF[Turns], "999.999", "Turns"},
            {motor->EditF[WireDia], "9.999", "Wire Diameter [mm]"},
        };
        for (int k = 0; k < 6; ++k) {
            const QString line = QStringLiteral("line %1, ").arg(k + 1);
            numbers.push_back({motor->EditF[Voltage(k)], "1000.000", line + "U [V]"});
            numbers.push_back({motor->EditF[Speed(k)], "1000000.000", line + "n [rpm]"});
            numbers.push_back({motor->EditF[Current(k)], "2000.000", line + "I [A]"});
            if (k > 0) {
                numbers.push_back({motor->EditF[Altitude(k)], "20000", line + "Alt [m]"});
                numbers.push_back({motor->EditF[Temperature(k)], "-100.000", line + "Temp [°C]"});
            }
        }
        TypeInto(motor, "motor", numbers, {motor->EditF[Remarks], motor->EditF[Termination]});
        CloseAll();
    }
}

// The propeller editor, its constants windows and the measuring motor.
TEST_F(DesktopFields, ThePropellerEditorsFieldsShowTheirLargestNumbersWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveB);   // a folding propeller: its hub is typed
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        auto* prop = qobject_cast<PropDialog*>(Chosen("EditPropeller"));
        ASSERT_TRUE(prop);
        const auto f = [prop](int i) { return prop->EditF[i]; };
        ASSERT_TRUE(Front(prop));
        QTest::mouseClick(prop->GenerateThr, Qt::LeftButton);
        QPointer<ConstantsWindow> thrust = prop->ThrConstantsDW;
        ASSERT_TRUE(thrust);
        TypeInto(thrust, "thrust constants",
                 {{thrust->EditF[0], "99999.999", "Prop speed [rpm]"},
                  {thrust->EditF[1], "99999.999", "Static thrust [g]"},
                  {thrust->EditF[2], "16948.999", "Alt [m]"},
                  {thrust->EditF[3], "-273.149", "T [°C]"}});
        ASSERT_TRUE(Front(prop));
        QTest::mouseClick(prop->GeneratePwr, Qt::LeftButton);
        QPointer<ConstantsWindow> power = prop->PwrConstantsDW;
        ASSERT_TRUE(power);
        TypeInto(power, "power constants",
                 {{power->EditF[0], "99999.999", "Prop speed [rpm]"},
                  {power->EditF[1], "99999.999", "Power [W]"},
                  {power->EditF[2], "16948.999", "Alt [m]"},
                  {power->EditF[3], "-273.149", "T [°C]"}});
        ASSERT_TRUE(Front(power));
        QTest::mouseClick(power->BevelButtonMM, Qt::LeftButton);
        QPointer<MessmotorWindow> measuring = power->MessMotW;
        ASSERT_TRUE(measuring);
        TypeInto(measuring, "measuring motor",
                 {{measuring->EditFieldH, "16948.999", "Alt [m]"},
                  {measuring->EditFieldT, "-273.149", "Temp [°C]"},
                  {measuring->EditFieldU, "999.999", "Voltage [V]"},
                  {measuring->EditFieldA, "9999.999", "Current [A]"},
                  {measuring->EditFieldrpm, "99999.999", "n [rpm]"},
                  {measuring->EditFieldThr, "99999.999", "Thrust [g]"}});
        // The propeller's own fields last: its constants windows draw the record's figures
        // (an altitude of -2147483648 m is no layout's to show).
        TypeInto(prop, "propeller",
                 {{f(3), "999.999", "Hub [mm]"},
                  {f(1), "99.999", "Diameter [inch]"},
                  {f(2), "99.999", "Pitch [inch]"},
                  {f(0), "2147483647", "max rpm"},
                  {f(4), "0.00508052634252909", "thrust Factor"},
                  {f(5), "3.12345678901234", "thrust Exponent"},
                  {f(6), "-2147483648", "thrust Altitude [m]"},
                  {f(7), "-273.149", "thrust Temperature [°C]"},
                  {f(8), "99999.999", "n10N"},
                  {f(10), "0.00508052634252909", "power Factor"},
                  {f(11), "3.12345678901234", "power Exponent"},
                  {f(12), "-2147483648", "power Altitude [m]"},
                  {f(13), "-273.149", "power Temperature [°C]"},
                  {f(14), "99999.999", "n100W"}},
                 {f(9), f(15)});
        CloseAll();
    }
}

// The winding calculator and the calculators of the Tools menu, and the converter a
// contextual click on a field opens.
TEST_F(DesktopFields, TheCalculatorsFieldsShowTheirLargestNumbersWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        auto* wire = qobject_cast<WireDialog*>(Chosen("ToolsWireCalculator"));
        ASSERT_TRUE(wire);
        const auto f = [wire](int i) { return wire->EditF[i]; };
        TypeInto(wire, "winding calculator",
                 {{f(0), "9.999", "Wire Diameter [mm]"},
                  {f(1), "32767", "Number of parallel wires"},
                  {f(2), "999.999", "Stator slot depth a [mm]"},
                  {f(3), "999.999", "Inner slot width b [mm]"},
                  {f(4), "999.999", "Outer slot width c [mm]"},
                  {f(5), "999.999", "Tooth width d [mm]"},
                  {f(6), "999.999", "Stator height e [mm]"},
                  {f(7), "999.999", "Stator Diameter [mm]"},
                  {f(8), "32767", "Teeth per phase"},
                  {f(10), "999.999", "Number of turns chosen", true}},
                 {f(9)});
        ReadoutsWhole(wire, "winding calculator at its fields' limits");
        CloseAll();

        auto* simple = qobject_cast<SimpleCalc*>(Chosen("ToolsSimplePropCalculator"));
        ASSERT_TRUE(simple);
        TypeInto(simple, "simple calculator",
                 {{simple->EditS[0], "99999.999", "Speed [rpm]"},
                  {simple->EditS[1], "999.999", "Voltage [V]"},
                  {simple->EditS[2], "9999.999", "Current [A]"}});
        ReadoutsWhole(simple, "simple calculator at its fields' limits");
        CloseAll();

        auto* rotor = qobject_cast<RotorCalc*>(Chosen("ToolsRotorCalculator"));
        ASSERT_TRUE(rotor);
        std::vector<Number> inputs;
        for (int i = 0; i < 8; ++i)
            inputs.push_back({rotor->EditF[i], i == 3 || i == 4 ? "32767" : "999.999", rotor->EditF[i]->objectName()});
        TypeInto(rotor, "rotor calculator", inputs);
        ReadoutsWhole(rotor, "rotor calculator at its fields' limits");
        CloseAll();

        auto* units = qobject_cast<Units*>(Chosen("ToolsUnitconversion"));
        ASSERT_TRUE(units);
        std::vector<Number> values;
        for (QLineEdit* field : {units->Editg, units->Editoz, units->EditNcm, units->Editozinch, units->Editcm,
                                 units->Editinch, units->Editm, units->Editft, units->Editkm, units->Editmiles, units->EditC,
                                 units->EditF, units->Editmm, units->EditAWG})
            values.push_back({field, "-99999.999", field->objectName()});
        TypeInto(units, "unit conversion", values);
        CloseAll();

        // The converter of the main window's altitude.
        ASSERT_TRUE(Front(w));
        auto* converter = OpenedBy<Converter>([&] { QTest::mouseClick(w->EditMain[1], Qt::RightButton); });
        ASSERT_TRUE(converter);
        TypeInto(converter, "converter",
                 {{converter->Metric, "-99999.999", "Metric"}, {converter->Imperial, "-99999.999", "Imperial"}});
        CloseAll();
    }
}

// The preferences' ports, the search palettes of Kv and weight, and the Website
// Evaluation's entry row.
TEST_F(DesktopFields, TheOtherWindowsFieldsShowTheirLargestNumbersWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        auto* prefs = qobject_cast<PrefsDia*>(Chosen("FilePreferences"));
        ASSERT_TRUE(prefs);
        // The proxy's fields take keys once the proxy is used.
        ASSERT_TRUE(Front(prefs));
        if (!prefs->CheckPref[4]->isChecked())
            QTest::mouseClick(prefs->CheckPref[4], Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return prefs->EditF[6]->isEnabled(); }, 10000));
        TypeInto(prefs, "preferences", {{prefs->EditF[2], "65535", "SMTP port"}, {prefs->EditF[6], "65535", "Proxy port"}},
                 {prefs->EditF[0], prefs->EditF[1], prefs->EditF[3], prefs->EditF[5], prefs->EditF[4]});
        CloseAll();

        auto* kv = qobject_cast<SearchPalette*>(Chosen("EditFindKV"));
        ASSERT_TRUE(kv);
        TypeInto(kv, "Search KV", {{kv->EditField1, "99999.999", "Kv"}});
        CloseAll();
        auto* weight = qobject_cast<SearchPalette*>(Chosen("EditFindWeight"));
        ASSERT_TRUE(weight);
        TypeInto(weight, "Search Weight", {{weight->EditField1, "9999.999", "Weight"}});
        CloseAll();

        auto* eval = qobject_cast<PropEvalWindow*>(Chosen("FileWebEval"));
        ASSERT_TRUE(eval);
        TypeInto(eval, "Website Evaluation",
                 {{eval->EditF[1], "99.999", "Dia"},
                  {eval->EditF[2], "99.999", "Pitch"},
                  {eval->EditF[3], "999.999", "Hub"},
                  {eval->EditF[4], "99999", "rpm"},
                  {eval->EditF[5], "99999", "Thrust"},
                  {eval->EditF[6], "16948", "Alt"},
                  {eval->EditF[7], "-273.149", "Temp"}},
                 {eval->EditField1, eval->EditF[0]});
        CloseAll();
    }
}

// The numbers, each in its window: shown whole once the field is left, and
// after Save as the editor stored them.
TEST_F(DesktopFields, NumbersThatShowedCutShowWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The second motor with its no-load point only: its Kv is typed, and it may be saved.
    Insert("MData", {"myid", "motor_id", "prop_id", "U", "I", "n", "IsNoLoad"}, {7, 2, 0, 11.0, 1.5, 0.0, 1});
    ASSERT_TRUE(db->Execute("update Motors set meas=1 where myid=2"));
    db->Commit();
    Open();
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        ASSERT_TRUE(Front(w));
        const std::vector<Number> mainFields = {{w->EditMain[1], "1234", "Altitude"},
                                                {w->EditMain[2], "20.125", "Temperature"},
                                                {w->EditMain[3], "1234.567", "Weight limit"}};
        for (const Number& n : mainFields) {
            TypeAndLeave(w, n, "the main window");
            EXPECT_EQ(n.field->text(), Shown(n.text));
        }

        // Typed in an editor and saved: shown whole, as stored.
        const struct {
            int drive;   // the drive shown, whose component the command opens
            const char* command;
            int field;
            const char* text;
            const char* table;
            const char* column;
            int id;
        } cases[] = {
            {DriveA, "EditESC", 1, "120.125", "ESC", "Imax", Hawk},
            {DriveA, "EditESC", 2, "150.125", "ESC", "Ipeak", Hawk},
            {DriveA, "EditESC", 7, "123.456", "ESC", "Weight", Hawk},
            {DriveA, "EditBattery", 1, "1234.567", "Batteries", "Imax", Pack2200},
            {DriveA, "EditBattery", 4, "1234.567", "Batteries", "Weight", Pack2200},
            {DriveB, "EditMotor", MotorFields::Weight, "166.125", "Motors", "Weight", 2},
            {DriveB, "EditMotor", MotorFields::Kv, "1234.567", "Motors", "kV", 2},
            {DriveB, "EditGearbox", 3, "1234.567", "Gear", "weight", Planetary},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.command + std::string(" ") + c.column);
            Globals::SetToTag(w->PopupMotors, c.drive);
            auto* editor = qobject_cast<ComponentEditor*>(Chosen(c.command));
            ASSERT_TRUE(editor);
            QLineEdit* field = editor->EditF[c.field];
            TypeAndLeave(editor, {field, c.text, QString::fromLatin1(c.column)}, QString::fromLatin1(c.command));
            EXPECT_EQ(field->text(), Shown(c.text));
            ASSERT_TRUE(editor->SaveEnabled());
            ASSERT_TRUE(Keys(editor, "ctrl+s"));
            ASSERT_TRUE(WaitFor([&] { return !editor->SaveEnabled(); }, 10000)) << dialogs.Messages().join('\n').toStdString();
            EXPECT_DOUBLE_EQ(db->GetEntry(c.table, c.column, c.id).toDouble(), Globals::Val(QString::fromLatin1(c.text)));
            // The stored number shows whole (with the decimals the editor shows of it).
            EXPECT_EQ(LayoutCheck::LeftFieldFaults(field, QString::fromLatin1(c.command) + " after Save"), QStringList());
            CloseAll();
        }
    }
}

// A field left holds its text from its start, however long: a source longer than its
// field, and a number longer than any its field lets in.
TEST_F(DesktopFields, AFieldLeftShowsItsTextFromTheStart)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    auto* gear = qobject_cast<ComponentEditor*>(Chosen("EditGearbox"));
    ASSERT_TRUE(gear);
    const struct {
        QLineEdit* field;
        const char* text;
    } cases[] = {
        {gear->EditF[4], "Measured on the clubs test stand in May, page 12 of the data sheet"},
        {gear->EditF[0], "123456789012345.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(KeyboardAt(gear));
        c.field->setFocus();
        ASSERT_TRUE(WaitFor([&] { return c.field->hasFocus(); }, 10000));
        ASSERT_TRUE(DesktopSession::Keys("ctrl+a " + KeysOf(QString::fromLatin1(c.text)) + " Tab"));
        ASSERT_TRUE(WaitFor([&] { return !c.field->hasFocus(); }, 10000));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.text));
        EXPECT_GT(LayoutCheck::TextNeeds(c.field), LayoutCheck::TextRoom(c.field)) << "longer than its field";
        EXPECT_EQ(c.field->cursorPosition(), 0) << "shows its end";
    }
}

}
