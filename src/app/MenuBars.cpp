/*
 * Builds two alternative menu bars, one for developers and one for users, from tables of names,
 * texts, shortcuts and flags. A bar comes into being at the first Instance call, and its
 * constructor runs the Untitled methods in turn. These first register a menu with AddMenu, then
 * fill it with AddItems, which finds the menu by name, so that order is needed. Afterwards the
 * rest of the program reaches actions by name through Menu and Item, or as a list through Items.
 * Both bars last until ReleaseInstances.
 */
#include "app/MenuBars.h"

#include <QAction>
#include <QMenu>

namespace {

using Kind = MenuBar::Kind;
// Key of the dynamic property that carries an action's flag. AddMenu and AddItems write it and
// AutoEnable reads it back, so all of them must use this one constant.
constexpr auto kAutoEnable = "quarnelAutoEnable";

// Both bars are created without a parent, so nothing in Qt deletes them; ReleaseInstances does.
Mainmenu* theMainmenu = nullptr;
UserMenu* theUserMenu = nullptr;

// The main window's Match Prop button and its arrows, which take no focus: the keyboard
// reaches them in the Tools menu of both bars.
std::vector<MenuBar::ItemDef> DriveControlItems()
{
    // Shared by both bars, and appended below the calculators. The letters after "&" (M, N, P, O,
    // E, G, D) keep clear of the calculators' S, R, W, C and U; a new entry needs a free letter,
    // or its key no longer picks one item.
    return {
        {"ToolsDriveSeparator", "-", "", true},
        {"ToolsMatchProp", "&Match Prop", "", true},
        {"ToolsCompareNextMotor", "Compare &Next Motor", "", true},
        {"ToolsComparePreviousMotor", "Compare &Previous Motor", "", true},
        {"ToolsCompareNextProp", "Compare Next Pr&opeller", "", true},
        {"ToolsComparePreviousProp", "Compare Previous Propell&er", "", true},
        {"ToolsRegisteredMotor", "Reconfigurator: Re&gistered Motor", "", true},
        {"ToolsModifiedMotor", "Reconfigurator: Mo&dified Motor", "", true},
    };
}

// Ordinary items get NoRole explicitly. Qt's default role guesses from the text on macOS and could
// move an item into the application menu.
QAction::MenuRole RoleOf(Kind kind)
{
    switch (kind) {
    case Kind::Preferences: return QAction::PreferencesRole;
    case Kind::Quit: return QAction::QuitRole;
    case Kind::About: return QAction::AboutRole;
    case Kind::Ordinary: break;
    }
    return QAction::NoRole;
}

}

// The menus have no parent, so the bar deletes them here. The items are children of the bar and go
// afterwards, with its QObject part.
MenuBar::~MenuBar()
{
    for (QMenu* menu : menus_)
        delete menu;
}

// Qt reads "Ctrl" as the Command key on macOS and as Control elsewhere, so one table serves every
// platform: "Cmd+O" becomes "Ctrl+O". Only a leading "Cmd+" is replaced, in any letter case; other
// text comes back unchanged.
QString MenuBar::NativeShortcut(const QString& shortcut)
{
    QString s = shortcut;
    if (s.startsWith(QLatin1String("Cmd+"), Qt::CaseInsensitive))
        s = QStringLiteral("Ctrl+") + s.mid(4);
    return s;
}

// Name and flag are put on the menu's own action, not on the QMenu, so that Item and AutoEnable
// treat a menu title like an item. The order of calls is the order of menus_.
void MenuBar::AddMenu(const char* name, const char* text, bool autoEnable)
{
    auto* menu = new QMenu(QString::fromUtf8(text));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setProperty(kAutoEnable, autoEnable);
    menus_.push_back(menu);
}

// The menu must already have been added under this name. Items go to its end, so a menu can be
// filled by several calls, as Tools is.
void MenuBar::AddItems(const char* menuName, const std::vector<ItemDef>& items)
{
    QMenu* menu = Menu(QString::fromLatin1(menuName));
    Q_ASSERT(menu);
    for (const ItemDef& def : items) {
        // The bar is the parent because QMenu::addAction does not take ownership of an action
        // handed to it.
        auto* item = new QAction(this);
        item->setObjectName(QString::fromLatin1(def.name));
        item->setProperty(kAutoEnable, def.autoEnable);
        const QString text = QString::fromUtf8(def.text);
        // A text of "-" stands for a separator. It keeps its name and flag, so Item finds it too,
        // but the kind and shortcut of its table row are not used.
        if (text == QLatin1String("-")) {
            item->setSeparator(true);
        } else {
            item->setText(text);
            item->setMenuRole(RoleOf(def.kind));
            const QString shortcut = QString::fromLatin1(def.shortcut);
            if (!shortcut.isEmpty()) {
                item->setShortcut(QKeySequence(NativeShortcut(shortcut)));
                // The bar lives in one window at a time; its commands serve every window.
                item->setShortcutContext(Qt::ApplicationShortcut);
            }
        }
        menu->addAction(item);
    }
}

// Letter case is ignored, and the first match in menu order wins; nullptr when no menu has the
// name.
QMenu* MenuBar::Menu(const QString& name) const
{
    for (QMenu* menu : menus_)
        if (menu->menuAction()->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return menu;
    return nullptr;
}

// Tries a menu's title before its items, then goes on to the next menu. Ignoring case matters
// because the bars spell some names differently: "FileOpenDatabase" in one is "FileOpendatabase"
// in the other, and either spelling finds the entry in both. An unknown name gives nullptr.
QAction* MenuBar::Item(const QString& name) const
{
    for (QMenu* menu : menus_) {
        if (menu->menuAction()->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return menu->menuAction();
        for (QAction* item : menu->actions())
            if (item->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return item;
    }
    return nullptr;
}

// Separators are included, the menus' title actions are not. The bar still owns the actions the
// list points to.
std::vector<QAction*> MenuBar::Items() const
{
    std::vector<QAction*> all;
    for (QMenu* menu : menus_)
        for (QAction* item : menu->actions())
            all.push_back(item);
    return all;
}

// False for a null action, and also for one that never had the property set, since an invalid
// QVariant converts to false.
bool MenuBar::AutoEnable(const QAction* item)
{
    return item && item->property(kAutoEnable).toBool();
}

// Menu and action pointers taken from the bars are dead after this. Resetting the two pointers
// lets a later Instance call build a new bar; a bar that was never built is a null pointer, which
// delete accepts.
void MenuBar::ReleaseInstances()
{
    delete theMainmenu;
    theMainmenu = nullptr;
    delete theUserMenu;
    theUserMenu = nullptr;
}

// ---------------------------------------------------------------------------
// The developer bar
// ---------------------------------------------------------------------------

Mainmenu* Mainmenu::Instance()
{
    // QMenu is a widget, so the QApplication must exist before the first call.
    if (!theMainmenu)
        theMainmenu = new Mainmenu;
    return theMainmenu;
}

Mainmenu::Mainmenu()
{
    // This order puts the menus as File, Edit, Tools, Window, Help.
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    Untitled5();
}

void Mainmenu::Untitled1()
{
    // The flag belongs to each action and is not passed down: this title has false while the items
    // below it have true.
    AddMenu("AblageMenu", "&File", false);
    AddItems("AblageMenu", {
        {"FileOpenDatabase", "&Open Database...", "Cmd+O", true},
        {"FileNewDatabase", "Create &new database...", "", true},
        {"FileImportDatabase", "&Import Data...", "", true},
        {"FileLauncherTest", "Launc&her-Test", "", true},
        {"UntitledMenu8", "-", "", true},
        {"FileEditDatabase", "&Browse Database", "", true},
        {"FileOpenDropWindow", "Open &Drop Window", "", true},
        {"FileImportTolvaData", "Import&TolvaData", "", true},
        {"FileWebEval", "&Website Evaluation", "", true},
        {"FileFileEval", "&File Evaluation", "", true},
        {"FileTolvaEval", "Tolva .cs&v File Eval.", "", true},
        {"FileDatenbankvorbereiten", "Datenban&k vorbereiten", "", true},
        {"UntitledSeparator1", "-", "", true},
        {"FileDataSubmission", "Data Sub&mission...", "", true},
        {"FileDatabaseUpdate", "Database &update", "", true},
        {"UntitledMenu7", "-", "", true},
        {"FileSaveConfiguration", "&Save Configuration", "Cmd+S", true},
        {"UntitledSeparator", "-", "", true},
        {"FilePrinterSetup", "P&rinter Setup...", "", true},
        {"FilePrintSelection", "Print Se&lection...", "", true},
        {"FilePrint", "&Print", "Cmd+P", true},
        {"UntitledSeparator0", "-", "", true},
        {"FileCloseWindow", "&Close Window", "Cmd+W", true},
        {"UntitledMenu6", "-", "", true},
        {"FilePreferences", "Pr&eferences", "Cmd+,", true, Kind::Preferences},
        {"UntitledMenu5", "-", "", true},
        {"AblageBeenden", "&Quit", "Cmd+Q", true, Kind::Quit},
    });
}

void Mainmenu::Untitled2()
{
    AddMenu("BearbeitenMenu", "&Edit", false);
    // Cut, Copy, Paste and the separator after them have the flag false here but true in the user
    // bar, so ask the action itself rather than assume by name.
    AddItems("BearbeitenMenu", {
        {"EditAddBookmark", "&Add Bookmark", "Cmd+D", true},
        {"EditEditBookmarks", "Edit Boo&kmarks", "", true},
        {"UntitledMenu4", "-", "", true},
        {"EditCut", "&Cut", "Cmd+X", false},
        {"EditCopy", "C&opy", "Cmd+C", false},
        {"EditPaste", "&Paste", "Cmd+V", false},
        {"UntitledMenu3", "-", "", false},
        {"EditFindName", "&Find Name", "Cmd+F", true},
        {"EditFindKV", "Find K&V", "Cmd+K", true},
        {"EditFindWeight", "Find &Weight", "", true},
        {"UntitledSeparator2", "-", "", true},
        {"EditBattery", "&Battery", "", true},
        {"EditESC", "&ESC", "", true},
        {"EditGearbox", "&Gear box", "", true},
        {"EditMotor", "&Motor", "", true},
        {"EditPropeller", "P&ropeller", "", true},
        {"EditStator", "&Stator", "", true},
        {"UntitledMenu2", "-", "", true},
        {"EditRecalcall", "Reca&lc All", "", true},
        {"UntitledMenu1", "-", "", true},
        {"BearbeitenTest", "&Test", "", true},
    });
}

void Mainmenu::Untitled3()
{
    AddMenu("ToolsMenu", "&Tools", true);
    // "&&" shows as a single "&" in the menu; a lone one would mark the next character as the
    // access key.
    AddItems("ToolsMenu", {
        {"ToolsSimplePropCalculator", "&Simple Prop Calculator", "", true},
        {"ToolsRotorCalculator", "&Rotor Calculator", "", true},
        {"ToolsWireCalculator", "&Wire && Stator Calculator", "", true},
        {"ToolsReConfigurator", "Re&configurator", "", true},
        {"ToolsUnitconversion", "&Unit conversion", "", true},
    });
    AddItems("ToolsMenu", DriveControlItems());
}

void Mainmenu::Untitled4()
{
    // Registered without items: Menu finds it, while Items gets nothing from it until something
    // else adds actions.
    AddMenu("WindowMenu", "&Window", true);
}

void Mainmenu::Untitled5()
{
    AddMenu("HelpMenu", "&Help", true);
    AddItems("HelpMenu", {
        {"HelpIndex", "&Index", "", true},
        {"HelpHelp", "&Help", "", true},
        {"UntitledMenu0", "-", "", true},
        {"HelpFeedback", "&Feedback", "", true},
        {"AppleAboutQuarnel", "&About Quarnel ...", "", true, Kind::About},
    });
}

// ---------------------------------------------------------------------------
// The user bar
// ---------------------------------------------------------------------------

UserMenu* UserMenu::Instance()
{
    // Independent of the developer bar, so both can exist at the same time, each with its own
    // actions under largely the same names.
    if (!theUserMenu)
        theUserMenu = new UserMenu;
    return theUserMenu;
}

UserMenu::UserMenu()
{
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    Untitled5();
}

void UserMenu::Untitled1()
{
    AddMenu("AblageMenu", "&File", true);
    // The developer bar's test and evaluation entries are absent, so looking up "FileWebEval" here
    // gives nullptr. Separator names are reused at other places: "UntitledMenu6" follows Import
    // Data here but precedes Preferences there.
    AddItems("AblageMenu", {
        {"FileOpendatabase", "&Open Database...", "Cmd+O", true},
        {"FileNewDatabase", "Create &new database...", "", true},
        {"FileImportDatabase", "&Import Data...", "", true},
        {"UntitledMenu6", "-", "", true},
        {"FileDatabaseUpdate", "Database &Update...", "", true},
        {"FileDataSubmission", "Data Sub&mission...", "", true},
        {"UntitledMenu5", "-", "", true},
        {"FileSaveConfiguration", "&Save Configuration", "Cmd+S", true},
        {"FileCloseWindow", "&Close Window", "Cmd+W", true},
        {"UntitledSeparator", "-", "", true},
        {"FilePrinterSetup", "P&rinter Setup...", "", true},
        {"FilePrintSelection", "Print Se&lection...", "", true},
        {"FilePrint", "&Print", "Cmd+P", true},
        {"UntitledMenu3", "-", "", true},
        {"FilePreferences", "Pr&eferences...", "Cmd+,", true, Kind::Preferences},
        {"UntitledMenu4", "-", "", true},
        {"AblageBeenden", "&Quit Quarnel", "Cmd+Q", true, Kind::Quit},
    });
}

void UserMenu::Untitled2()
{
    AddMenu("BearbeitenMenu", "&Edit", true);
    // Unlike in the developer bar, the title and all items carry the flag true. There is no Recalc
    // All or Test entry.
    AddItems("BearbeitenMenu", {
        {"EditAddBookmark", "&Add Bookmark...", "Cmd+D", true},
        {"EditEditBookmarks", "Edit Boo&kmarks...", "", true},
        {"UntitledMenu2", "-", "", true},
        {"EditCut", "&Cut", "Cmd+X", true},
        {"EditCopy", "C&opy", "Cmd+C", true},
        {"EditPaste", "&Paste", "Cmd+V", true},
        {"UntitledMenu1", "-", "", true},
        {"EditFindName", "&Find Name...", "Cmd+F", true},
        {"EditFindKV", "Find K&V...", "Cmd+K", true},
        {"EditFindWeight", "Find &Weight...", "", true},
        {"UntitledSeparator0", "-", "", true},
        {"EditBattery", "&Battery...", "", true},
        {"EditESC", "&ESC...", "", true},
        {"EditGearbox", "&Gearbox...", "", true},
        {"EditMotor", "&Motor...", "", true},
        {"EditPropeller", "P&ropeller...", "", true},
        {"EditStator", "&Stator...", "", true},
    });
}

void UserMenu::Untitled3()
{
    AddMenu("ToolsMenu", "&Tools", true);
    AddItems("ToolsMenu", {
        {"ToolsSimplePropCalculator", "&Simple Prop Calculator...", "", true},
        {"ToolsRotorCalculator", "&Rotor Calculator...", "", true},
        {"ToolsWireCalculator", "&Wire && Stator Calculator...", "", true},
        {"ToolsReconfigurator", "Re&configurator...", "", true},
        {"ToolsUnitconversion", "&Unit Conversion...", "", true},
    });
    // Must follow the calculators, as the shared list opens with the separator that divides the
    // two groups.
    AddItems("ToolsMenu", DriveControlItems());
}

void UserMenu::Untitled4()
{
    AddMenu("WindowMenu", "&Window", true);
}

void UserMenu::Untitled5()
{
    AddMenu("HelpMenu", "&Help", true);
    // Help has a shortcut only in this bar; "Cmd+H" is turned into "Ctrl+H" by NativeShortcut.
    AddItems("HelpMenu", {
        {"HelpIndex", "Help &Index", "", true},
        {"HelpHelp", "&Help", "Cmd+H", true},
        {"UntitledMenu0", "-", "", true},
        {"HelpFeedback", "&Feedback", "", true},
        {"AppleAboutQuarnel", "&About Quarnel", "", true, Kind::About},
    });
}
