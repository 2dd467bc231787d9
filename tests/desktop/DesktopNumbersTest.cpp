// Numbers on a German desktop, as a German user meets them: the program's own texts of
// its numbers read back as they are shown, so that saving a record whose numbers have
// three decimals ("7,874") changes none of them (its propeller editor once called its
// own "7,874" no number and kept Save greyed without a word).

#include "WindowCommandTest.h"
#include "editors/ComponentEditor.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/PropFields.h"
#include "editors/WireDialog.h"
#include "tools/ToolsMenu.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>

#include <cmath>
#include <functional>
#include <map>

namespace {

class DesktopGerman : public WindowCommandTest {
protected:
    // The desktop's convention as the program takes it from LANG=de_DE.UTF-8 at its start.
    DesktopGerman() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~DesktopGerman() override { QLocale::setDefault(QLocale::c()); }

    // Every column of the rows a query gives, by row and column name.
    std::map<QString, QVariant> Snapshot(const QString& sql, const QVariantList& values = {})
    {
        std::map<QString, QVariant> columns;
        auto rows = db->GetRecordSet(sql, values);
        EXPECT_TRUE(rows);
        for (int row = 0; rows && !rows->AtEnd(); rows->MoveNext(), ++row)
            for (int c = 1; c <= rows->FieldCount(); ++c)
                columns[QStringLiteral("row %1 %2").arg(row).arg(rows->ColumnName(c))] = rows->ColumnValue(c);
        return columns;
    }
};

// On a German desktop every component editor, opened by its command of the Edit menu on a
// document whose stored numbers have three decimals, shows them in the desktop's form; a
// flag (or a text) changed and saved, every stored number is as it was, and no number is
// refused.
TEST_F(DesktopGerman, SavingAFlagKeepsEveryStoredNumberWithItsThreeDecimals)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ToolsMenu::AddMenuHandlers(*app);
    // Three decimals wherever a record keeps fractions. The propeller's speeds are those
    // its constants give, as its editor derives them at a save.
    ASSERT_TRUE(db->Execute("update Batteries set Capacity=2200.125, Imax=40.125, Ipeak=60.375, Ri=5.125, Volt=3.725, "
                            "Weight=45.125 where myid=?", {Pack2200}));
    ASSERT_TRUE(db->Execute("update ESC set Imax=40.125, Ipeak=55.375, R=8.125, Weight=30.125, NiMHmin=6, LiPomin=2 "
                            "where myid=?", {Hawk}));
    ASSERT_TRUE(db->Execute("update Gear set ratG=2.125, EtaG=0.953, Stages=2, weight=25.125 where myid=?", {Planetary}));
    ASSERT_TRUE(db->Execute("update Props set Dia=7.874, Pitch=6.125, a=12.625, b=2.125, TmpThr=15.125, c=0.129, "
                            "d=3.125, TmpPwr=20.375, AltThr=250, AltPwr=125, MaxRPM=9000, srcThr='UIUC', srcPwr='UIUC' "
                            "where myid=?", {Sport}));
    ASSERT_TRUE(db->Execute("update Motors set StatDia=27.875, StatH=12.125, Turns=11.5, WireDia=0.315, Delta=1, "
                            "Imax=30.125, Weight=150.125 where myid=1"));
    ASSERT_TRUE(db->Execute("update MData set U=U+0.125, I=I+0.375, n=n+0.625, Alt=250, Temp=20.125 where motor_id=1"));
    Insert("Stators", {"myid", "Name", "Rem", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW", "Teethpp",
                       "turns", "WireDia", "Wirecount"},
           {1, "Stator 2212", "", 27.875, 12.125, 6.375, 3.125, 2.625, 2.875, 4, 11.5, 0.315, 3});
    db->Commit();
    // The propeller's speeds as its editor derives them from its constants at a save: to
    // one decimal.
    const auto derived = [](PropFields::Law law, double factor, double exponent) {
        return std::round(PropFields::SpeedOf(law, factor, exponent) * 10) / 10;
    };
    ASSERT_TRUE(db->Execute("update Props set n10N=?, n100W=? where myid=?",
                            {derived(PropFields::Law::Thrust, 12.625, 2.125), derived(PropFields::Law::Power, 0.129, 3.125),
                             Sport}));
    db->Commit();
    Open();

    struct Case {
        const char* command;                          // the Edit menu's command
        QString sql;                                  // the rows whose numbers the save must keep
        std::function<void(ComponentEditor*)> pick;   // the record, where the command opens another
        std::function<void(ComponentEditor*)> flag;   // the one change
        QStringList shown;                            // texts of number fields, as the editor shows them
        std::function<QStringList(ComponentEditor*)> fields;
    };
    const auto none = [](ComponentEditor*) {};
    const auto field = [](int i) { return [i](ComponentEditor* e) { return QStringList({e->EditF[i]->text()}); }; };
    const auto source = [](int i) {
        return [i](ComponentEditor* e) {
            e->EditF[i]->setFocus();
            e->EditF[i]->end(false);
            QTest::keyClicks(e->EditF[i], "x");
        };
    };
    const std::vector<Case> cases = {
        {"EditBattery", "select * from Batteries where myid=2", none, source(0), {"2200,125"}, field(3)},
        {"EditESC", "select * from ESC where myid=2", none, source(0), {"40,1"}, field(1)},
        {"EditGearbox", "select * from Gear where myid=2", [](ComponentEditor* e) { PickRow(e, Globals::IndexFromComboTag(e->Combo, Planetary)); },
         source(4), {"2,125"}, field(0)},
        {"EditMotor", "select * from Motors where myid=1",
         none, [](ComponentEditor* e) { QTest::mouseClick(static_cast<MotDialog*>(e)->CheckMotor[6], Qt::LeftButton); },
         {"27,88", "0,32"}, [](ComponentEditor* e) {
             return QStringList({e->EditF[MotorFields::StatDia]->text(), e->EditF[MotorFields::WireDia]->text()});
         }},
        {"EditPropeller", "select * from Props where myid=2", none,
         [](ComponentEditor* e) { QTest::mouseClick(static_cast<PropDialog*>(e)->CheckBook, Qt::LeftButton); },
         {"7,874", "6,125"}, [](ComponentEditor* e) { return QStringList({e->EditF[1]->text(), e->EditF[2]->text()}); }},
        {"EditStator", "select * from Stators where myid=1", [](ComponentEditor* e) { PickRow(e, Globals::IndexFromComboTag(e->Combo, 1)); },
         source(9), {"0,315"}, field(0)},
    };
    const QString points = "select * from MData where motor_id=1 order by myid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto* editor = Command<ComponentEditor>(c.command);
        ASSERT_TRUE(editor) << "no editor from " << c.command;
        ASSERT_TRUE(Front(editor));
        c.pick(editor);
        EXPECT_EQ(c.fields(editor), c.shown);
        const auto before = Snapshot(c.sql);
        const auto pointsBefore = Snapshot(points);
        ASSERT_FALSE(before.empty());
        c.flag(editor);
        ASSERT_TRUE(editor->SaveEnabled()) << "Save stays greyed";
        dialogs.Clear();
        // Saved as the user saves: the propeller with Ctrl+S, the others with the button.
        if (std::string(c.command) == "EditPropeller") {
            ASSERT_TRUE(Front(editor));
            QTest::keySequence(editor->focusWidget() ? editor->focusWidget() : editor, QKeySequence::Save);
        } else {
            QTest::mouseClick(editor->PushB[2], Qt::LeftButton);
        }
        QApplication::processEvents();
        EXPECT_FALSE(editor->SaveEnabled()) << "not saved";
        EXPECT_TRUE(dialogs.Messages().filter("number").isEmpty()) << dialogs.Messages().join('\n').toStdString();
        const auto after = Snapshot(c.sql);
        QStringList changed;
        for (const auto& [column, value] : before) {
            // The record's state, time and the flag or text changed are the save's to write.
            if (column.endsWith(" tbs") || column.endsWith(" ts") || column.endsWith(" match") || column.endsWith(" Rem"))
                continue;
            if (after.at(column) != value)
                changed << QStringLiteral("%1: %2 became %3").arg(column, value.toString(), after.at(column).toString());
        }
        if (std::string(c.command) == "EditMotor")
            for (const auto& [column, value] : Snapshot(points))
                if (!column.endsWith(" tbs") && pointsBefore.at(column) != value)
                    changed << QStringLiteral("MData %1: %2 became %3")
                                   .arg(column, pointsBefore.at(column).toString(), value.toString());
        EXPECT_TRUE(changed.isEmpty()) << changed.join('\n').toStdString();
        editor->close();
        QApplication::processEvents();
    }
}

}

#include "DesktopFixture.h"
#include "LayoutCheck.h"
#include "core/Prefs.h"

#include <QLabel>
#include <QRegularExpression>

namespace {

// Numbers typed on the desktop's keyboard, English and German, as a user types them.
class DesktopFigures : public DesktopTest {
protected:
    // Types `text` over the field's text with the window in front, and then `after`
    // ("Return", "ctrl+s"); false when the keys do not reach the field.
    static bool TypeOver(QWidget* window, QLineEdit* field, const QString& text, const QString& after)
    {
        if (!KeyboardAt(window))
            return false;
        field->setFocus();
        return DesktopSession::Keys(QStringLiteral("ctrl+a ") + KeysOf(text))
               && WaitFor([&] { return field->text() == text; }, 10000) && DesktopSession::Keys(after);
    }
    // The window an item of the main window's bar opens, reached as a user reaches it with
    // the keyboard: Alt and the marked letter of its menu, then the item's own letter.
    QWidget* ByAccessKeys(const QString& name)
    {
        return OpenedBy<QWidget>([&] {
            for (QMenuBar* bar : Bars(w))
                for (QAction* title : bar->actions())
                    if (QMenu* menu = title->menu())
                        for (QAction* item : menu->actions())
                            if (item->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                                const QString menuKey = QKeySequence::mnemonic(title->text()).toString().toLower();
                                const QKeySequence key = QKeySequence::mnemonic(item->text());
                                ASSERT_FALSE(key.isEmpty()) << name.toStdString() << ": no access key";
                                ASSERT_TRUE(Keys(w, menuKey)) << name.toStdString();
                                ASSERT_TRUE(WaitFor([menu] { return MenuOpen(menu); }, 10000)) << name.toStdString();
                                ASSERT_TRUE(DesktopSession::Keys(QString(QChar(key[0].key())).toLower())) << name.toStdString();
                                ASSERT_TRUE(WaitFor([menu] { return !menu->isVisible(); }, 10000)) << name.toStdString();
                                return;
                            }
            ADD_FAILURE() << name.toStdString() << ": no such item in the main window's bar";
        });
    }
    // The texts of a window's labels and fields that hold a figure without its zero: a
    // separator with no digit before it (",049", "-,5").
    static QStringList WithoutTheirZero(QWidget* window)
    {
        static const QRegularExpression bare(QStringLiteral("(^|[^0-9])[,.][0-9]"));
        QStringList found;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().contains(bare))
                found << label->text();
        for (QLineEdit* field : window->findChildren<QLineEdit*>())
            if (field->text().contains(bare))
                found << field->text();
        return found;
    }
};

// On a French desktop a figure below 1 shows its zero wherever it is shown: the winding
// calculator's cross-section, wire diameters and currents, the motor editor's stator
// height and wire diameter of 0, the speed controller's peak current of 0 and resistance
// (they showed ",049", ",354", ",00", ",0"); each window opened by its menu's access key
// and its own.
TEST_F(DesktopFigures, FiguresBelowOneShowTheirZeroOnAFrenchDesktop)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    constexpr int Stator = 1;
    Insert("Stators",
           {"myid", "tbs", "Name", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW", "Teethpp", "turns",
            "WireDia", "Wirecount", "ts"},
           {Stator, 0, "Stator 28", 28.0, 10.0, 10.0, 5.0, 3.0, 4.0, 3, 12.0, 0.25, 2, "2024-03-04 05:06:07"});
    ASSERT_TRUE(db->Execute("update Motors set StatH=0.75, WireDia=0 where myid=1"));
    ASSERT_TRUE(db->Execute("update ESC set Ipeak=0, R=0.5 where myid=?", {Hawk}));
    db->Commit();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::stator_id, Stator));
    Open();
    const EnglishAfter english;
    ASSERT_TRUE(Use(French()));

    using Texts = std::vector<std::pair<QString, QString>>;   // shown, expected
    const struct {
        const char* item;
        std::function<Texts(QWidget*)> figures;
    } windows[] = {
        {"ToolsWireCalculator",
         [](QWidget* window) {
             auto* wire = static_cast<WireDialog*>(window);
             return Texts{{wire->EditF[0]->text(), "0,25"}, {wire->StaticT[3]->text(), "0,098"},
                          {wire->StaticT[5]->text(), "0,354"}};
         }},
        {"EditMotor",
         [](QWidget* window) {
             auto* motor = static_cast<ComponentEditor*>(window);
             return Texts{{motor->EditF[MotorFields::StatH]->text(), "0,75"},
                          {motor->EditF[MotorFields::WireDia]->text(), "0,00"}};
         }},
        {"EditESC",
         [](QWidget* window) {
             auto* esc = static_cast<ComponentEditor*>(window);
             return Texts{{esc->EditF[2]->text(), "0,0"}, {esc->EditF[8]->text(), "0,5"}};
         }},
    };
    for (const auto& shown : windows) {
        SCOPED_TRACE(shown.item);
        QPointer<QWidget> window = ByAccessKeys(QString::fromLatin1(shown.item));
        ASSERT_TRUE(window) << "nothing opened";
        for (const auto& [text, expected] : shown.figures(window))
            EXPECT_EQ(text, expected);
        EXPECT_EQ(WithoutTheirZero(window), QStringList());
        ASSERT_TRUE(Keys(window, "ctrl+w"));
        ASSERT_TRUE(WaitFor([&] { return !window || !window->isVisible(); }, 10000));
    }
}

// On a French, a German and an English desktop, with the keyboard: a temperature typed with
// the other of "," and "." (French "2.500", German "2.5", English "2,5") and Tab shows the
// 2.5 °C it is used as in the desktop's form, and so does a constant supply of 12.5 V typed
// so and Return; an altitude typed in the desktop's grouping is refused with only whole
// metres offered.
TEST_F(DesktopFigures, ANumberTypedShowsAsItIsReadOnEveryDesktop)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveB);
    Pick(w->PopupBat, "  Constant voltage");
    const EnglishAfter english;
    const std::vector<DesktopLanguage> english_german = EnglishAndGerman();
    const struct {
        DesktopLanguage desktop;
        const char *temperature, *supply, *point;   // the point: the desktop's
        const char *altitude, *hint;
    } cases[] = {
        {French(), "2.500", "12.5", ",", "2 500,5", "thousands separators are not read; write 2500, or 2501."},
        {english_german[0], "2,5", "12,5", ".", "2,500", "\",\" may separate thousands or decimals; write 2500."},
        {english_german[1], "2.5", "12.5", ",", "2.500", "\".\" may separate thousands or decimals; write 2500."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop.name);
        ASSERT_TRUE(Use(c.desktop));
        const QString point = QString::fromLatin1(c.point);
        ASSERT_TRUE(TypeOver(w, w->EditMain[2], QString::fromUtf8(c.temperature), "Tab"));
        EXPECT_TRUE(WaitFor([&] { return w->EditMain[2]->text() == "2" + point + "5"; }, 10000))
            << w->EditMain[2]->text().toStdString();
        EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "2.5");
        ASSERT_TRUE(TypeOver(w, w->EditMain[0], QString::fromUtf8(c.supply), "Return"));
        EXPECT_TRUE(WaitFor([&] { return w->EditMain[0]->text() == "12" + point + "5"; }, 10000))
            << w->EditMain[0]->text().toStdString();
        EXPECT_DOUBLE_EQ(w->drv->bat_U, 12.5);
        dialogs.Clear();
        const QString altitude = QString::fromUtf8(c.altitude);
        ASSERT_TRUE(TypeOver(w, w->EditMain[1], altitude, "Tab"));
        ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }, 10000)) << "no refusal";
        EXPECT_EQ(dialogs.Messages(), QStringList({"\"Altitude [m]\": \"" + altitude + "\" is not a number: "
                                                   + QString::fromUtf8(c.hint)}));
        // The temperature back as it was, for the next desktop's to be taken anew.
        ASSERT_TRUE(TypeOver(w, w->EditMain[2], "15", "Tab"));
        EXPECT_TRUE(WaitFor([&] { return Prefs::Text(Prefs::Key::Temp) == "15"; }, 10000));
    }
}

// On an English and on a German desktop, with the keyboard: the stator of a 0.25 mm wire
// typed into the winding calculator shows its ten layers of wires whole (they showed
// "n.a."), a stator height giving a copper weight of 38.997 g shows "39" (it showed "39."),
// and every figure fits its read-out; in the motor editor an altitude beyond those a
// measurement has is refused with the field's range (it cited the range of the column's
// integers), and the altitude typed again is stored.
TEST_F(DesktopFigures, FiguresTypedWithTheKeyboardReadAsTheirValues)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const EnglishAfter english;
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        const auto shown = [](const char* number) {
            return QString::fromLatin1(number).replace('.', QLocale().decimalPoint());
        };

        QPointer<WireDialog> wire = qobject_cast<WireDialog*>(Chosen("ToolsWireCalculator"));
        ASSERT_TRUE(wire);
        for (const auto& [field, text] : {std::pair{0, "0.25"}, {1, "1"}, {2, "8"}, {3, "3"}, {4, "5"}, {5, "4"},
                                          {6, "10"}, {8, "3"}})
            ASSERT_TRUE(TypeOver(wire, wire->EditF[field], shown(text), "Return")) << field;
        EXPECT_TRUE(WaitFor([&] { return wire->StaticT[21]->text() == "29-28-28-28-28-28-26-19-13-7"; }, 10000))
            << wire->StaticT[21]->text().toStdString();
        EXPECT_EQ(LayoutCheck::Faults(wire), QStringList());
        for (const auto& [field, text] : {std::pair{0, "0.5"}, {2, "10"}, {6, "10.377"}})
            ASSERT_TRUE(TypeOver(wire, wire->EditF[field], shown(text), "Return")) << field;
        EXPECT_TRUE(WaitFor([&] { return wire->StaticT[36]->isVisible() && wire->StaticT[36]->text() == "39"; }, 10000))
            << wire->StaticT[36]->text().toStdString();
        EXPECT_EQ(LayoutCheck::Faults(wire), QStringList());
        ASSERT_TRUE(Keys(wire, "ctrl+w"));
        ASSERT_TRUE(WaitFor([&] { return !wire || !wire->isVisible(); }, 10000));

        QPointer<ComponentEditor> motor = qobject_cast<ComponentEditor*>(Chosen("EditMotor"));
        ASSERT_TRUE(motor);
        QLineEdit* altitude = motor->EditF[MotorFields::Altitude(2)];
        const auto stored = [&] {
            return db->GetRecordSet("select Alt from MData where motor_id=1 order by myid limit 1 offset 2")->ColumnValue(1);
        };
        const QVariant before = stored();
        dialogs.Clear();
        ASSERT_TRUE(TypeOver(motor, altitude, "25000", "ctrl+s"));
        ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }, 10000)) << "no refusal";
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({"\"Line 3, Alt [m]\": \"25000\" is not a whole number from -1000 to 20000."}));
        EXPECT_EQ(stored(), before);
        dialogs.Clear();
        ASSERT_TRUE(TypeOver(motor, altitude, "2500", "ctrl+s"));
        EXPECT_TRUE(WaitFor([&] { return !motor->SaveEnabled(); }, 10000)) << dialogs.Messages().join('\n').toStdString();
        EXPECT_EQ(stored().toInt(), 2500);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        ASSERT_TRUE(Keys(motor, "ctrl+w"));
        ASSERT_TRUE(WaitFor([&] { return !motor || !motor->isVisible(); }, 10000));
    }
}

}
