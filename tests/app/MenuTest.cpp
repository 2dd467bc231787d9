// The menu bars, the dispatch of their commands and the Window menu.

#include "AppFixture.h"
#include "core/Globals.h"
#include "app/WindowMenuItem.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

using Menus = AppTest;

QStringList NamesOf(const MenuBar& bar)
{
    QStringList names;
    for (QMenu* menu : bar.Menus())
        names << menu->menuAction()->objectName();
    for (QAction* item : bar.Items())
        names << item->objectName();
    return names;
}

TEST_F(Menus, BarsHaveTheirMenusAndUniqueNames)
{
    for (MenuBar* bar : {static_cast<MenuBar*>(Mainmenu::Instance()), static_cast<MenuBar*>(UserMenu::Instance())}) {
        // Each title shows its text and has an access key of its own in the bar.
        QStringList titles;
        QSet<QKeySequence> keys;
        for (QMenu* menu : bar->Menus()) {
            titles << menu->menuAction()->objectName() + "=" + MenuText(menu->title());
            const QKeySequence key = QKeySequence::mnemonic(menu->title());
            EXPECT_FALSE(key.isEmpty()) << menu->title().toStdString();
            keys.insert(key);
        }
        EXPECT_EQ(titles, QStringList({"AblageMenu=File", "BearbeitenMenu=Edit", "ToolsMenu=Tools",
                                       "WindowMenu=Window", "HelpMenu=Help"}));
        EXPECT_EQ(keys.size(), 5);
        const QStringList names = NamesOf(*bar);
        QSet<QString> unique;
        for (const QString& n : names)
            unique.insert(n.toLower());
        EXPECT_EQ(unique.size(), names.size());
        EXPECT_TRUE(bar->Menu("WindowMenu")->actions().isEmpty());
    }
    // Only the developer bar has the maintainers' commands.
    for (const char* name : {"FileLauncherTest", "FileEditDatabase", "FileOpenDropWindow", "FileImportTolvaData",
                             "FileWebEval", "FileFileEval", "FileTolvaEval", "FileDatenbankvorbereiten",
                             "EditRecalcall", "BearbeitenTest"}) {
        EXPECT_NE(Mainmenu::Instance()->Item(name), nullptr) << name;
        EXPECT_EQ(UserMenu::Instance()->Item(name), nullptr) << name;
    }
}

// Every item of every menu marks an access key of its own within its menu (Alt+E, B:
// Battery...), in both bars.
TEST_F(Menus, EveryItemHasAnAccessKeyOfItsOwnInItsMenu)
{
    for (MenuBar* bar : {static_cast<MenuBar*>(Mainmenu::Instance()), static_cast<MenuBar*>(UserMenu::Instance())})
        for (QMenu* menu : bar->Menus()) {
            QMap<QKeySequence, QString> keys;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(item->text());
                EXPECT_FALSE(key.isEmpty()) << item->text().toStdString() << ": no access key";
                EXPECT_FALSE(keys.contains(key)) << item->text().toStdString() << " and "
                                                 << keys.value(key).toStdString() << " share " << key.toString().toStdString();
                keys.insert(key, item->text());
            }
        }
}

TEST_F(Menus, ItemsShowTextsShortcutsAndKinds)
{
    struct Case {
        MenuBar* bar;
        const char* name;
        const char* shown;       // the text without access-key marks
        QKeySequence shortcut;
        bool autoEnable;
    };
    MenuBar* dev = Mainmenu::Instance();
    MenuBar* user = UserMenu::Instance();
    const Case cases[] = {
        {dev, "ToolsWireCalculator", "Wire & Stator Calculator", {}, true},
        {user, "ToolsWireCalculator", "Wire & Stator Calculator...", {}, true},
        {dev, "EditCut", "Cut", QKeySequence("Ctrl+X"), false},
        {user, "EditCut", "Cut", QKeySequence("Ctrl+X"), true},
        {dev, "FilePreferences", "Preferences", QKeySequence("Ctrl+,"), true},
        {user, "HelpHelp", "Help", QKeySequence("Ctrl+H"), true},
        {dev, "HelpHelp", "Help", {}, true},
        {user, "FileOpendatabase", "Open Database...", QKeySequence("Ctrl+O"), true},
        {dev, "AblageBeenden", "Quit", QKeySequence("Ctrl+Q"), true},
        {user, "AblageBeenden", "Quit Quarnel", QKeySequence("Ctrl+Q"), true},
    };
    for (const Case& c : cases) {
        QAction* item = c.bar->Item(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(MenuText(item->text()), c.shown) << c.name;
        EXPECT_EQ(item->shortcut(), c.shortcut) << c.name;
        EXPECT_EQ(MenuBar::AutoEnable(item), c.autoEnable) << c.name;
    }
    EXPECT_FALSE(MenuBar::AutoEnable(dev->Menu("AblageMenu")->menuAction()));
    EXPECT_TRUE(MenuBar::AutoEnable(user->Menu("AblageMenu")->menuAction()));
    EXPECT_EQ(dev->Item("FilePreferences")->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(user->Item("AppleAboutQuarnel")->menuRole(), QAction::AboutRole);
    EXPECT_EQ(user->Item("AblageBeenden")->menuRole(), QAction::QuitRole);
    QAction* separator = dev->Item("UntitledMenu8");
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->shortcut().isEmpty());
    EXPECT_FALSE(app->Dispatch("UntitledMenu8"));
}

TEST_F(Menus, ItemsShowOnceSomethingServesThem)
{
    // The application's own commands show from the start; a window's once it registers.
    EXPECT_TRUE(app->MenuItem("FileOpenDatabase")->isVisible());
    EXPECT_TRUE(app->MenuItem("HelpFeedback")->isVisible());
    EXPECT_FALSE(app->MenuItem("FilePrint")->isVisible());
    auto window = std::make_unique<QWidget>();
    app->AddMenuHandler(window.get(), "fileprint", [] { return true; });
    EXPECT_TRUE(app->MenuItem("FilePrint")->isVisible());
    window.reset();
    EXPECT_FALSE(app->MenuItem("FilePrint")->isVisible());
}

TEST_F(Menus, CommandsGoToTheActiveWindowElseTheApplication)
{
    // Application handlers outlive the test: they note into a list that does too.
    static QStringList calls;
    calls.clear();
    app->AddMenuHandler(nullptr, "ToolsRotorCalculator", [] { calls << "app rotor"; return false; });
    auto front = std::make_unique<QWidget>();
    auto other = std::make_unique<QWidget>();
    app->AddMenuHandler(front.get(), "FileCloseWindow", [&] { calls << "front close"; return true; });
    app->AddMenuHandler(other.get(), "FileCloseWindow", [&] { calls << "other close"; return true; });
    app->AddMenuHandler(other.get(), "toolsRECONFIGURATOR", [&] { calls << "reconfigurator"; return true; });
    other->show();
    Activate(front.get());

    EXPECT_TRUE(app->Dispatch("FileCloseWindow"));
    EXPECT_FALSE(app->Dispatch("toolsrotorcalculator"));   // letter case ignored; the handler says unhandled
    EXPECT_FALSE(app->Dispatch("ToolsReconfigurator"));    // served by a window that is not in front
    EXPECT_FALSE(app->Dispatch("FilePrint"));              // nobody serves it
    Activate(other.get());
    EXPECT_TRUE(app->Dispatch("ToolsReconfigurator"));
    EXPECT_EQ(calls, QStringList({"front close", "app rotor", "reconfigurator"}));

    // A chosen item of the user bar finds the handlers whatever the spelling of its name.
    app->InstallMenuBar(UserMenu::Instance());
    app->AddMenuHandler(nullptr, "ToolsUnitConversion", [] { calls << "units"; return false; });
    calls.clear();
    UserMenu::Instance()->Item("ToolsUnitconversion")->trigger();
    UserMenu::Instance()->Item("ToolsReconfigurator")->trigger();
    UserMenu::Instance()->Item("FileOpendatabase")->trigger();
    EXPECT_EQ(calls, QStringList({"units", "reconfigurator"}));
    EXPECT_EQ(dialogs.Texts("open").size(), 1);   // the application's FileOpenDatabase asked for a file
}

// An item chosen in a menu of a window's bar, by its key or the pointer, runs for that
// window, also when a busy window system told the window meanwhile that the menu's grab
// took its focus (no window was active, and the window's commands did nothing).
TEST_F(Menus, AnItemChosenInAMenuRunsForTheWindowItOpenedFrom)
{
    QStringList calls;
    auto window = std::make_unique<QMainWindow>();
    app->AttachMenuBar(window.get());
    app->AddMenuHandler(window.get(), "EditBattery", [&] { calls << "battery"; return true; });
    Activate(window.get());
    QMenuBar* bar = window->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QMenu* edit = Mainmenu::Instance()->Menu("BearbeitenMenu");
    bar->setActiveAction(edit->menuAction());
    ASSERT_TRUE(WaitFor([edit] { return edit->isVisible(); }));
    QApplication::setActiveWindow(nullptr);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(calls, QStringList({"battery"}));
    EXPECT_FALSE(edit->isVisible());
    // Once it has run, commands go to the active window again.
    QApplication::processEvents();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(app->FrontWindow(), nullptr);
    EXPECT_FALSE(app->Dispatch("EditBattery"));
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(Menus, ShortcutsServeEveryWindow)
{
    // The bar is shown in one window; its shortcut reaches the handler of another.
    auto main = std::make_unique<QMainWindow>();
    app->AttachMenuBar(main.get());
    main->show();
    auto tool = std::make_unique<QWidget>();
    int closes = 0;
    app->AddMenuHandler(tool.get(), "FileCloseWindow", [&] { ++closes; return true; });
    Activate(tool.get());
    QTest::keyClick(tool.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);

    // In a window without a Close Window handler nothing happens.
    auto plain = std::make_unique<QWidget>();
    Activate(plain.get());
    QTest::keyClick(plain.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(plain->isVisible());
}

TEST_F(Menus, WindowEnablingRulesItemsAndCommands)
{
    auto editor = std::make_unique<QWidget>();
    bool saveEnabled = false;
    int saves = 0;
    app->AddMenuHandler(editor.get(), "FileSaveConfiguration", [&] { ++saves; return true; });
    app->SetMenuEnabler(editor.get(), [&] { app->FileSaveConfiguration()->setEnabled(saveEnabled); });
    Activate(editor.get());

    // The File menu as it opens in front of the editor.
    QMenu* file = Mainmenu::Instance()->Menu("AblageMenu");
    file->popup(QPoint(0, 0));
    EXPECT_FALSE(app->FileSaveConfiguration()->isEnabled());
    EXPECT_TRUE(app->MenuItem("FileOpenDatabase")->isEnabled());   // the application serves it
    EXPECT_FALSE(app->MenuItem("FilePrint")->isEnabled());          // nobody does
    file->close();
    EXPECT_FALSE(app->Dispatch("FileSaveConfiguration"));
    saveEnabled = true;
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_EQ(saves, 1);

    // The editor's rule holds while it is in front, and for no other window: its Ctrl+W
    // leaves Ctrl+S to the window in front next (Save Configuration of an unchanged
    // editor stayed disabled after the editor's Ctrl+W, and Ctrl+S did nothing anywhere).
    saveEnabled = false;
    auto main = std::make_unique<QMainWindow>();
    app->AttachMenuBar(main.get());
    main->show();
    int mainSaves = 0;
    app->AddMenuHandler(main.get(), "FileSaveConfiguration", [&] { ++mainSaves; return true; });
    int closes = 0;
    app->AddMenuHandler(editor.get(), "FileCloseWindow", [&] { ++closes; return true; });
    Activate(editor.get());
    QTest::keyClick(editor.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1) << "nothing to save in the editor";
    Activate(main.get());
    QTest::keyClick(main.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(mainSaves, 1);
    // Back in the editor, changed now: Ctrl+S saves it.
    Activate(editor.get());
    saveEnabled = true;
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 2);
}

TEST_F(Menus, ClipboardItemsActOnTheFocusedField)
{
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* field = new QLineEdit("drive", window.get());
    layout->addWidget(field);
    Activate(window.get());
    field->setFocus();
    field->selectAll();
    EXPECT_TRUE(app->Dispatch("EditCut"));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(app->Dispatch("EditPaste"));
    EXPECT_EQ(field->text(), "drive");
}

TEST_F(Menus, AnExceptionInAHandlerIsReportedAndTheProgramGoesOn)
{
    auto window = std::make_unique<QWidget>();
    app->AddMenuHandler(window.get(), "FilePrint", []() -> bool { throw std::runtime_error("broken"); });
    Activate(window.get());
    EXPECT_FALSE(app->Dispatch("FilePrint"));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0], QString("An error has occurred. Please send a description of the circumstances to ")
                                         + BuildInfo::SupportMail);

    // The same for an exception escaping an event handler.
    class Throwing : public QObject {
    public:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw std::logic_error("event");
            return QObject::event(e);
        }
    } object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&object, QEvent::User);
    EXPECT_EQ(dialogs.Messages().size(), 2);
}

TEST_F(Menus, WindowMenuListsWindowsUnderTheirTitles)
{
    QMenu* windowMenu = Mainmenu::Instance()->Menu("WindowMenu");
    auto first = std::make_unique<QWidget>();
    first->setWindowTitle("Wire & Stator");
    auto second = std::make_unique<QWidget>();
    second->setWindowTitle("Wire & Stator");
    WindowMenuItem* a = app->AddWindowItem(first.get());
    WindowMenuItem* b = app->AddWindowItem(second.get());
    ASSERT_TRUE(a && b);
    // An item follows its window's title (a main window names its document only after
    // its item was made).
    first->setWindowTitle("changed later");
    EXPECT_EQ(MenuText(a->text()), "changed later");
    first->setWindowTitle("Wire & Stator");
    EXPECT_EQ(MenuText(a->text()), "Wire & Stator");
    EXPECT_EQ(MenuText(b->text()), "Wire & Stator");
    EXPECT_EQ(windowMenu->actions(), QList<QAction*>({a, b}));
    // Each item marks an access key the others do not: a word's first letter while one
    // is free, else another letter of the title; a title without a free one marks none.
    EXPECT_EQ(a->text(), "&Wire && Stator");
    EXPECT_EQ(b->text(), "Wire && &Stator");
    QWidget third, symbols;
    third.setWindowTitle("Wire & Stator");
    symbols.setWindowTitle("- & -");
    WindowMenuItem* c = app->AddWindowItem(&third);
    WindowMenuItem* d = app->AddWindowItem(&symbols);
    ASSERT_TRUE(c && d);
    EXPECT_EQ(c->text(), "W&ire && Stator");
    EXPECT_EQ(d->text(), "- && -");
    delete c;
    delete d;

    // Choosing an item brings its window to the front.
    second->show();
    Activate(second.get());
    a->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), first.get());

    delete a;   // the window's closing
    EXPECT_EQ(windowMenu->actions(), QList<QAction*>({b}));
    // Its key is free again.
    QWidget again;
    again.setWindowTitle("Wire & Stator");
    WindowMenuItem* e = app->AddWindowItem(&again);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), "&Wire && Stator");
    delete e;
    second.reset();   // an item goes with its window
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowMenu->actions().isEmpty());
}

TEST_F(Menus, NoWindowMenuNoItem)
{
    class FileOnly final : public MenuBar {
    public:
        FileOnly() { AddMenu("AblageMenu", "File", true); }
    } bar;
    app->InstallMenuBar(&bar);
    QWidget window;
    EXPECT_EQ(app->AddWindowItem(&window), nullptr);
    app->InstallMenuBar(Mainmenu::Instance());
}

}
