// Keys typed on the desktop's keyboard into the window in front: the shortcuts of the
// menu bar act for the window in front at the moment of the key, and every menu of a
// window's bar opens by its access key (Alt and the marked letter of its title).

#include "DesktopFixture.h"
#include "app/MenuBars.h"
#include "app/WindowMenuItem.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "dialogs/PrintSelect.h"
#include "dialogs/PropEvalWindow.h"
#include "app/LittleArrows.h"
#include "editors/ComponentEditor.h"
#include "editors/MotorFields.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

class DesktopKeys : public DesktopTest {
protected:
    static constexpr int Geared = 4, Stator = 1;

    DesktopKeys()
    {
        // A drive with a gearbox of its own and a stator the winding calculator opens on:
        // every editor starts on a stored record.
        AddDrive(Geared, "Geared", 1, Hawk, Pack2200, Planetary, Sport, 11.1);
        AddStator(Stator);
        MarkOwnDocument();
    }

    // The desktops the keys are typed on: an English and a German one (keyboard layout
    // and the desktop's language).
    struct Desktop {
        const char* name;
        const char* layout;
        QLocale locale;
    };
    static inline const Desktop English{"English", "us", QLocale(QLocale::English, QLocale::UnitedStates)};
    static inline const Desktop German{"German", "de", QLocale(QLocale::German, QLocale::Germany)};
    static bool SetDesktop(const Desktop& desktop)
    {
        QLocale::setDefault(desktop.locale);
        return DesktopSession::KeyboardLayout(desktop.layout);
    }
    // The next case finds the English desktop again, whatever becomes of this one.
    struct BackToEnglish {
        ~BackToEnglish()
        {
            DesktopSession::KeyboardLayout("us");
            QLocale::setDefault(QLocale::c());
        }
    };

    // Opens each menu of the window's bars by its access key and closes it again with
    // Escape, as a user types them with the window in front; the titles of those that
    // opened.
    QStringList OpenEveryMenuByItsKey(QWidget* window, const QString& desktop)
    {
        QStringList opened;
        for (QMenuBar* bar : Bars(window))
            for (QAction* title : bar->actions()) {
                QMenu* menu = title->menu();
                if (!menu || !title->isVisible())
                    continue;
                const QString what = QStringLiteral("%1 of %2 on the %3 desktop")
                                         .arg(title->iconText(), window->windowTitle(), desktop);
                const QKeySequence key = QKeySequence::mnemonic(title->text());
                if (key.isEmpty()) {
                    ADD_FAILURE() << what.toStdString() << ": no access key";
                    continue;
                }
                if (!Keys(window, key.toString().toLower())) {
                    ADD_FAILURE() << what.toStdString() << ": the keys cannot be typed";
                    return opened;
                }
                if (!WaitFor([menu] { return menu->isVisible(); }, 10000)) {
                    ADD_FAILURE() << what.toStdString() << " does not open with " << key.toString().toStdString();
                    continue;
                }
                opened << title->iconText();
                DesktopSession::Keys("Escape");
                EXPECT_TRUE(WaitFor([menu] { return !menu->isVisible(); }, 10000)) << what.toStdString();
                // The bar, which Escape leaves highlighted, lets the keys go back to the window.
                bar->setActiveAction(nullptr);
                QApplication::processEvents();
            }
        return opened;
    }
};

// Save Configuration (Ctrl+S) acts for the window in front at the moment of the key, in
// every editor: an editor closed unchanged with Ctrl+W leaves Ctrl+S to the main window,
// which writes the preferences, and in an editor changed since it opened, Ctrl+S stores
// the record. (After an unchanged editor's Ctrl+W, Ctrl+S did nothing in any window until
// a menu was opened: the editor's rule had disabled the item, and nothing enabled it.)
TEST_F(DesktopKeys, SaveConfigurationActsForTheWindowInFrontInEveryEditor)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(Geared);
    const QString prefs = Globals::PrefsFilePath();
    struct Row {
        const char* opener;   // the main window's item that opens the editor
        const char* table;
        int field;            // the field changed, and its column
        const char* column;
        const char* typed;
        double stored;
    };
    const Row rows[] = {
        {"EditBattery", "Batteries", 4, "Weight", "123.5", 123.5},
        {"EditESC", "ESC", 7, "Weight", "123.5", 123.5},
        {"EditGearbox", "Gear", 3, "weight", "123.5", 123.5},
        {"EditPropeller", "Props", 0, "MaxRPM", "12345", 12345},
        {"EditMotor", "Motors", MotorFields::Weight, "Weight", "123.5", 123.5},
        {"EditStator", "Stators", 0, "WireDia", "0.55", 0.55},
        {"ToolsWireCalculator", "Stators", 1, "Wirecount", "3", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.opener);
        QPointer<ComponentEditor> editor = qobject_cast<ComponentEditor*>(Chosen(row.opener));
        ASSERT_TRUE(editor);
        ASSERT_FALSE(editor->SaveEnabled());
        ASSERT_TRUE(Keys(editor, "ctrl+w"));
        ASSERT_TRUE(WaitFor([&] { return !editor || !editor->isVisible(); }, 10000)) << "Ctrl+W closes the editor";

        QFile::remove(prefs);
        ASSERT_TRUE(Keys(w, "ctrl+s"));
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(prefs); }, 10000))
            << "Ctrl+S in the main window writes the preferences";

        editor = qobject_cast<ComponentEditor*>(Chosen(row.opener));
        ASSERT_TRUE(editor);
        ASSERT_TRUE(Front(editor));
        QLineEdit* field = editor->EditF[row.field];
        field->setFocus();
        Type(field, row.typed);
        ASSERT_TRUE(editor->SaveEnabled());
        ASSERT_TRUE(Keys(editor, "ctrl+s"));
        EXPECT_TRUE(WaitFor([&] { return editor && !editor->SaveEnabled(); }, 10000)) << "Ctrl+S saves the editor";
        EXPECT_GT(db->GetID(QStringLiteral("select myid from %1 where %2=?").arg(row.table, row.column), {row.stored}),
                  0)
            << row.column << " " << row.typed << " is stored";
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        ASSERT_TRUE(Keys(editor, "ctrl+w"));
        ASSERT_TRUE(WaitFor([&] { return !editor || !editor->isVisible(); }, 10000));
    }
}

// Every menu of a window's bar opens by its access key typed with that window in front,
// on an English and on a German desktop: the main window's bar, as an ordinary build and
// as a developer build has it, and the Website Evaluation window's own bar. (Only Help had
// an access key; Alt+F typed "f" into the field that had the focus.)
TEST_F(DesktopKeys, EveryMenuOpensByItsAccessKey)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const BackToEnglish english;
    for (const Desktop& desktop : {English, German}) {
        ASSERT_TRUE(SetDesktop(desktop));
        for (MenuBar* bar : {static_cast<MenuBar*>(UserMenu::Instance()), static_cast<MenuBar*>(Mainmenu::Instance())}) {
            app->InstallMenuBar(bar);
            QApplication::processEvents();   // the bar in the window's frame takes the menus
            // The focus in a field that takes letters.
            ASSERT_TRUE(Front(w));
            w->EditMain[0]->setFocus();
            const QString cells = w->EditMain[0]->text();
            EXPECT_EQ(OpenEveryMenuByItsKey(w, desktop.name), QStringList({"File", "Edit", "Tools", "Window", "Help"}));
            EXPECT_EQ(w->EditMain[0]->text(), cells);
        }
        auto* eval = qobject_cast<PropEvalWindow*>(Chosen("FileWebEval"));
        ASSERT_NE(eval, nullptr);
        ASSERT_TRUE(Front(eval));
        eval->EditField1->setFocus();   // the address field
        eval->EditField1->setText("https://example.com/");
        EXPECT_EQ(OpenEveryMenuByItsKey(eval, desktop.name), QStringList({"File", "Window", "Help"}));
        EXPECT_EQ(eval->EditField1->text(), "https://example.com/");
        eval->close();
    }
}


// Every item of every menu is chosen by its access key, typed after the menu's own as a
// user types them (Alt+E, then B): each item of both bars, the Window menu's too, on an
// English desktop, and the ordinary build's bar on a German one. The commands of the
// window in front only note that they were chosen. (No item had an access key: Alt+F
// then O did nothing, and Battery... was eight presses of Down.)
TEST_F(DesktopKeys, EveryMenuItemIsChosenByItsAccessKey)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();   // the Window menu lists the main window
    const BackToEnglish english;
    QMainWindow window;
    window.setWindowTitle("Access keys");
    window.setCentralWidget(new QLineEdit(&window));
    app->AttachMenuBar(&window);
    QStringList chosen;
    for (MenuBar* bar : {static_cast<MenuBar*>(UserMenu::Instance()), static_cast<MenuBar*>(Mainmenu::Instance())})
        for (QAction* item : bar->Items())
            if (!item->isSeparator())
                app->AddMenuHandler(&window, item->objectName(), [&chosen, name = item->objectName().toLower()] {
                    chosen << name;
                    return true;
                });
    window.show();

    const struct {
        const Desktop& desktop;
        std::vector<MenuBar*> bars;
    } runs[] = {{English, {UserMenu::Instance(), Mainmenu::Instance()}}, {German, {UserMenu::Instance()}}};
    for (const auto& run : runs) {
        ASSERT_TRUE(SetDesktop(run.desktop));
        for (MenuBar* bar : run.bars) {
            app->InstallMenuBar(bar);
            QApplication::processEvents();
            int items = 0;
            for (QAction* title : Bars(&window).value(0)->actions()) {
                QMenu* menu = title->menu();
                if (!menu || !title->isVisible())
                    continue;
                const QString menuKey = QKeySequence::mnemonic(title->text()).toString().toLower();
                for (QAction* item : menu->actions()) {
                    if (item->isSeparator() || !item->isVisible())
                        continue;
                    ++items;
                    const std::string what = QStringLiteral("%1 > %2 on the %3 desktop")
                                                 .arg(title->iconText(), item->text(), run.desktop.name)
                                                 .toStdString();
                    const QKeySequence key = QKeySequence::mnemonic(item->text());
                    if (key.isEmpty()) {
                        ADD_FAILURE() << what << ": no access key";
                        continue;
                    }
                    const QString letter = QString(QChar(key[0].key())).toLower();
                    bool triggered = false;
                    const QMetaObject::Connection seen =
                        QObject::connect(item, &QAction::triggered, &window, [&triggered] { triggered = true; });
                    chosen.clear();
                    ASSERT_TRUE(Keys(&window, menuKey)) << what;
                    if (!WaitFor([menu] { return MenuOpen(menu); }, 10000)) {
                        ADD_FAILURE() << what << ": the menu does not open";
                    } else {
                        ASSERT_TRUE(DesktopSession::Keys(letter)) << what;
                        EXPECT_TRUE(WaitFor([&] { return triggered && !menu->isVisible(); }, 10000))
                            << what << ": " << letter.toStdString() << " does not choose it";
                        if (!qobject_cast<WindowMenuItem*>(item)) {
                            EXPECT_EQ(chosen, QStringList({item->objectName().toLower()})) << what;
                        }
                    }
                    QObject::disconnect(seen);
                    if (menu->isVisible()) {
                        menu->close();
                        QApplication::processEvents();
                    }
                }
            }
            EXPECT_GT(items, 30) << run.desktop.name;
        }
    }
}

// Alt and a letter that opens no menu and presses no button types nothing, on an English
// and a German desktop: the battery editor's field keeps its number (Alt+F replaced "40,0"
// with "f"), the motor picker its row, and the Website Evaluation window's address (Alt+E
// and Alt+T were typed into it), while AltGr still types "@" on the German keyboard.
TEST_F(DesktopKeys, AltAndALetterThatOpensNothingChangesNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(Geared);
    const BackToEnglish english;
    for (const Desktop& desktop : {English, German}) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(SetDesktop(desktop));

        QPointer<ComponentEditor> battery = qobject_cast<ComponentEditor*>(Chosen("EditBattery"));
        ASSERT_TRUE(battery);
        ASSERT_TRUE(Front(battery));
        QLineEdit* imax = battery->EditF[1];
        const QString number = imax->text();
        ASSERT_FALSE(number.isEmpty());
        imax->setFocus();
        imax->selectAll();
        // End, which ends the selection, comes after the Alt keys: once it has, they have.
        ASSERT_TRUE(Keys(battery, "alt+f alt+s alt+n alt+x End"));
        EXPECT_TRUE(WaitFor([&] { return !imax->hasSelectedText(); }, 10000));
        EXPECT_EQ(imax->text(), number);
        EXPECT_FALSE(battery->SaveEnabled());
        ASSERT_TRUE(Keys(battery, "ctrl+w"));
        ASSERT_TRUE(WaitFor([&] { return !battery || !battery->isVisible(); }, 10000));

        // "Inrunner B" is a row of the picker: Alt+I does not pick it; Tab then leaves.
        ASSERT_TRUE(Front(w));
        w->PopupMotors->setFocus();
        const int row = w->PopupMotors->currentIndex();
        ASSERT_TRUE(Keys(w, "alt+i alt+o Tab"));
        EXPECT_TRUE(WaitFor([&] { return !w->PopupMotors->hasFocus(); }, 10000));
        EXPECT_EQ(w->PopupMotors->currentIndex(), row);

        auto* eval = qobject_cast<PropEvalWindow*>(Chosen("FileWebEval"));
        ASSERT_NE(eval, nullptr);
        ASSERT_TRUE(Front(eval));
        eval->EditField1->setFocus();
        eval->EditField1->setText("https://example.com/");
        ASSERT_TRUE(Keys(eval, "alt+e alt+t Home at"));
        EXPECT_TRUE(WaitFor([&] { return eval->EditField1->text() != "https://example.com/"; }, 10000));
        EXPECT_EQ(eval->EditField1->text(), "@https://example.com/");
        eval->close();
    }
}


// Match Prop and the comparison arrows, which take no focus, are chosen from the Tools menu
// by their access keys on an English and a German desktop, and do what the button and the
// arrows do: Match Prop scans (as a click on it does again), the motor and propeller items
// add the next motor or propeller to a comparison and step back out of it, and the
// reconfigurator's show its registered and its modified motor, on its page only. (Neither
// was a Tab stop nor a menu item: a keyboard user could not match a propeller or compare.)
TEST_F(DesktopKeys, MatchPropAndTheArrowsAreChosenByTheirAccessKeys)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(DriveA);
    const BackToEnglish english;
    for (const Desktop& desktop : {English, German}) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(SetDesktop(desktop));
        ASSERT_TRUE(Front(w));
        // The first drive of the list, so that a next one follows it.
        const int first = Globals::TagOf(w->PopupMotors, 0);
        if (w->PopupMotors->currentIndex() == 0 && w->drv->id != first)
            w->PopupMotors->setCurrentIndex(1);
        w->PopupMotors->setCurrentIndex(0);
        ASSERT_TRUE(WaitFor([&] { return w->drv->id == first; }, 10000));

        // The motor comparison: the next drive joins it, then the steps back end it.
        ASSERT_TRUE(ChosenByKeys(w, "ToolsCompareNextMotor"));
        EXPECT_EQ(w->OnDisplay, 4);
        EXPECT_EQ(w->ComparedDrives, 2);
        ASSERT_TRUE(w->drv1);
        EXPECT_EQ(w->drv, w->drv1);
        ASSERT_TRUE(ChosenByKeys(w, "ToolsComparePreviousMotor"));
        EXPECT_EQ(w->drv, w->drv0) << "back to the first compared drive";
        ASSERT_TRUE(ChosenByKeys(w, "ToolsComparePreviousMotor"));
        EXPECT_EQ(w->OnDisplay, 0) << "fewer than two drives end the comparison";
        EXPECT_EQ(w->ComparedDrives, 0);
        EXPECT_EQ(w->drv->id, first);

        // The propeller comparison, the same way.
        ASSERT_TRUE(ChosenByKeys(w, "ToolsCompareNextProp"));
        EXPECT_EQ(w->OnDisplay, 5);
        EXPECT_EQ(w->ComparedProps, 2);
        ASSERT_TRUE(ChosenByKeys(w, "ToolsComparePreviousProp"));
        EXPECT_EQ(w->drv, w->drv0);
        ASSERT_TRUE(ChosenByKeys(w, "ToolsComparePreviousProp"));
        EXPECT_EQ(w->OnDisplay, 1);
        EXPECT_EQ(w->ComparedProps, 0);

        // The reconfigurator's arrows: greyed until its page shows, then both motors.
        std::set<QString> enabled = EnabledItems(w);
        EXPECT_FALSE(enabled.count("toolsregisteredmotor"));
        EXPECT_FALSE(enabled.count("toolsmodifiedmotor"));
        EXPECT_TRUE(enabled.count("toolsmatchprop"));
        ASSERT_TRUE(ChosenByKeys(w, "ToolsReconfigurator"));
        ASSERT_EQ(w->OnDisplay, 3);
        enabled = EnabledItems(w);
        EXPECT_TRUE(enabled.count("toolsregisteredmotor"));
        EXPECT_TRUE(enabled.count("toolsmodifiedmotor"));
        ASSERT_TRUE(ChosenByKeys(w, "ToolsRegisteredMotor"));
        EXPECT_EQ(w->drv, w->drvm0);
        ASSERT_TRUE(ChosenByKeys(w, "ToolsModifiedMotor"));
        EXPECT_EQ(w->drv, w->drvm1);
        w->RadioMain[0]->click();
        ASSERT_EQ(w->OnDisplay, 0);

        // Match Prop: the scan's summary and view, as a click on the button gives them again.
        w->StaticText1->clear();
        ASSERT_TRUE(ChosenByKeys(w, "ToolsMatchProp"));
        ASSERT_TRUE(WaitFor([&] { return !w->StaticText1->text().isEmpty(); }, 10000));
        const QString summary = w->StaticText1->text();
        const int view = w->OnDisplay;
        EXPECT_TRUE(summary.endsWith("matching")) << summary.toStdString();
        w->RadioMain[0]->click();
        w->StaticText1->clear();
        QTest::mouseClick(w->PushScan, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !w->StaticText1->text().isEmpty(); }, 10000));
        EXPECT_EQ(w->StaticText1->text(), summary);
        EXPECT_EQ(w->OnDisplay, view);
        // The next desktop begins on the whole list again.
        w->RadioMain[0]->click();
        w->CheckMFilter[4]->setChecked(false);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    }
}

// Edit > Battery (and every editor of the Edit menu, and Tools > Wire & Stator Calculator)
// chosen by its keys while that editor is open behind the main window brings it to the
// front with the keyboard, on an English and a German desktop. (It stayed behind: nothing
// visible happened.)
TEST_F(DesktopKeys, AnEditorOpenBehindComesToTheFrontWhenChosen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(Geared);
    const BackToEnglish english;
    for (const Desktop& desktop : {English, German}) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(SetDesktop(desktop));
        for (const char* item : {"EditBattery", "EditESC", "EditGearbox", "EditMotor", "EditPropeller", "EditStator",
                                 "ToolsWireCalculator"}) {
            SCOPED_TRACE(item);
            QPointer<QWidget> editor = Chosen(item);
            ASSERT_TRUE(editor);
            // The editor opens in front; the user then goes back to the main window.
            ASSERT_TRUE(KeyboardAt(editor));
            ASSERT_TRUE(Front(w));
            ASSERT_TRUE(ChosenByKeys(w, item));
            EXPECT_TRUE(WaitFor(
                [&] {
                    return editor && QApplication::activeWindow() == editor
                           && DesktopSession::KeyboardFocus() == editor->winId();
                },
                10000))
                << "it stays behind the main window";
            ASSERT_TRUE(Keys(editor, "ctrl+w"));
            ASSERT_TRUE(WaitFor([&] { return !editor || !editor->isVisible(); }, 10000));
        }
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    }
}

// Escape cancels the Print Selection window as "Cancel" does: it closes without printing,
// and the headline typed is kept as Cancel keeps it. (Escape did nothing.)
TEST_F(DesktopKeys, EscapeCancelsPrintSelectionAsCancelDoes)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open(Geared);
    QPointer<PrintSelect> selection = qobject_cast<PrintSelect*>(Chosen("FilePrintSelection"));
    ASSERT_TRUE(selection);
    QSignalSpy printed(selection.data(), &PrintSelect::PrintRequested);
    ASSERT_TRUE(KeyboardAt(selection));
    selection->HeadlineField->setFocus();
    selection->HeadlineField->clear();
    ASSERT_TRUE(Keys(selection, "shift+h i Escape"));
    EXPECT_TRUE(WaitFor([&] { return !selection || !selection->isVisible(); }, 10000)) << "Escape closes it";
    EXPECT_EQ(printed.count(), 0) << "nothing is printed";
    EXPECT_EQ(Prefs::Text(Prefs::Key::Headline), "Hi");
}

}
