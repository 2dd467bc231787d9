#pragma once
// The two menu bars of the program: the developer bar `Mainmenu` with every
// command, the maintainers' data and test commands included, and the user bar
// `UserMenu` of an ordinary build. Each bar has the five menus File, Edit, Tools,
// Window and Help; every menu and item is a QAction whose objectName is the
// item's name, the key by which handlers and enabling code find it (letter case
// ignored). The items only carry names, texts, shortcuts and flags: what a
// chosen item does is decided by App::Dispatch (see App.h).
//
// Each menu title marks its access key ("&File": Alt+F opens it), one letter of its own
// in the bar, and every item one of its own within its menu ("&Battery...": Alt+E, B),
// so that every command of every window's bar is reached from the keyboard. The Window
// menu's items take theirs as they are added (App::AddWindowItem).
//
// A bar is data: its tables below list every item in order. An item stays hidden
// until some window or the application registers a handler of its name, so the
// commands of windows that are not built yet do not show.

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QMenu;

class MenuBar : public QObject {
public:
    // Special item kinds the platform may place itself (application menu on macOS).
    enum class Kind { Ordinary, Preferences, Quit, About };

    struct ItemDef {
        const char* name;
        const char* text;       // "-" makes a separator; "&" marks the access key, "&&" shows "&"
        const char* shortcut;   // "Cmd+" and one key, or "" for none
        bool autoEnable;        // enabled exactly when a handler of the name exists
        Kind kind = Kind::Ordinary;
    };

    ~MenuBar() override;

    // The five menus in bar order (their menuAction() carries the menu's name).
    const std::vector<QMenu*>& Menus() const { return menus_; }
    // A top-level menu by name, letter case ignored; nullptr when there is none.
    QMenu* Menu(const QString& name) const;
    // A menu or item by name anywhere in the bar, letter case ignored.
    QAction* Item(const QString& name) const;
    // Every item of every menu in order, separators included (not the menus' own actions).
    std::vector<QAction*> Items() const;
    // Whether the item's enabled state follows the handlers (the automatic-enabling flag).
    static bool AutoEnable(const QAction* item);

    // "Cmd+O" in the platform's notation: Ctrl on this platform.
    static QString NativeShortcut(const QString& shortcut);

    // Releases both bars (at the end of the program, before the application object goes).
    static void ReleaseInstances();

protected:
    MenuBar() = default;
    void AddMenu(const char* name, const char* text, bool autoEnable);
    void AddItems(const char* menuName, const std::vector<ItemDef>& items);

private:
    std::vector<QMenu*> menus_;
};

// The developer bar: built in every build, installed first.
class Mainmenu final : public MenuBar {
public:
    static Mainmenu* Instance();
    void Untitled1();   // File
    void Untitled2();   // Edit
    void Untitled3();   // Tools
    void Untitled4();   // Window
    void Untitled5();   // Help
private:
    Mainmenu();
};

// The user bar: replaces the developer bar in an ordinary build.
class UserMenu final : public MenuBar {
public:
    static UserMenu* Instance();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
    void Untitled5();
private:
    UserMenu();
};
