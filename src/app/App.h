#pragma once
// The one application object of the process. It runs the start-up, opens and
// creates database documents, carries the menu bar and dispatches its commands,
// keeps the Window menu, shows context help and catches every exception that
// escapes a handler. Changes of a database reach its windows as change notices
// (ChangeNotices.h), not through this object.
//
// At its start the program opens the document the preference "file" names (by default
// "QXbase.qxd" in the program's folder), or asks for one when that file is not there;
// the document's structure is checked as it opens. File > Open Database... and Create
// new database... open further documents, each in a main window of its own.
//
// Menu commands, for every window of the program:
//   - A window registers its handlers by item name once it exists, in its
//     operation AddMenuHandlers:
//         App::Instance()->AddMenuHandler(this, "FileCloseWindow", [this] { close(); return true; });
//     Names match without regard to letter case ("ToolsUnitconversion" reaches a
//     handler registered as "ToolsUnitConversion"). The registration goes with
//     the window when it is destroyed. Application-wide commands register with
//     window nullptr, once at start-up.
//   - A chosen item (mouse or shortcut) goes to the active window's handler of
//     its name, else to the application's; with neither it does nothing.
//   - Items whose automatic-enabling flag is set are enabled exactly when such a
//     handler exists; a window may set items itself with SetMenuEnabler, which runs
//     after that rule before a menu is shown and before a command runs. The rule is
//     worked out for the window in front at that moment and lasts while the menu is
//     shown or the command is decided; otherwise every item stays enabled.
//   - The shortcuts work from every window of the program: they are application
//     shortcuts of the one installed bar, which the main window shows. A window
//     that wants the bar shown in its own frame calls AttachMenuBar.
// Window menu: a window to be listed calls AddWindowItem(this) when it opens,
// keeps the item in its `mItem`, and deletes it when it closes (an item whose
// window is destroyed goes by itself).

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ClassDB;
class ClassHTTP;
class MenuBar;
class QAction;
class QMenu;
class QMenuBar;
class WindowMenuItem;

class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv);
    ~App() override;

    // The running application object; nullptr when the application is not an App.
    static App* Instance();

    // ---- Version texts (build settings) ----
    QString LongVersion() const { return longVersion_; }
    QString ShortVersion() const;
    QString PackageInfo() const;
    // Tests set another long version text, as another build would carry.
    void SetLongVersion(const QString& text) { longVersion_ = text; }
    // Likewise the short version text, which documents are compared with.
    void SetShortVersion(const QString& text) { shortVersion_ = text; }

    // ---- Start-up ----
    // The whole start: Event_Open, then the document named in `arguments` (after
    // the program's own path) through Event_OpenDocument, else Event_NewDocument.
    void Start(const QStringList& arguments);
    void Event_Open();
    void Event_NewDocument();
    // Opens a database document in a new main window. Returns that window, or
    // nullptr when the document was not opened. The checks that read the whole file
    // may still run when it returns: DocumentChecked tells their verdict, and a
    // document they refuse loses its window (with their message, told once).
    QWidget* Event_OpenDocument(const QString& file);
    // The documents whose checks still run.
    int DocumentsInCheck() const { return checking_; }
    // Tells the user of a document that ClassDB::OpenDB refused, as the opening does: a
    // refusal of its own was named in OpenDB's one message; a file of another structure,
    // one that cannot be connected or an engine failure add "Database structure not compatible".
    static void OpenRefused(int result);
    // An exception no handler caught: the message with the support address.
    bool Event_UnhandledException();

    // The main window of an opened document is built by the main-window layer.
    using MainWindowFactory = std::function<QWidget*(std::shared_ptr<ClassDB>)>;
    void SetMainWindowFactory(MainWindowFactory factory) { mainWindowFactory_ = std::move(factory); }

    // The one update client (Globals::chttp) is made at start by the update layer.
    using UpdateClientFactory = std::function<std::shared_ptr<ClassHTTP>()>;
    void SetUpdateClientFactory(UpdateClientFactory factory) { updateClientFactory_ = std::move(factory); }

    // Asks for the place of a new database document and creates it; the path, or
    // empty when nothing was created.
    QString CreateNewDB();
    // Whether start-up or a command asked the program to end (for tests; the event
    // loop ends with it when it runs).
    bool QuitRequested() const { return quitRequested_; }
    // Tests go on after one that ended the program: the request is forgotten.
    void ForgetQuitRequest() { quitRequested_ = false; }
    // The platform's quit: closes every window (each may refuse) and ends the program.
    void Quit();
    // Runs the event loop until the program ends, then awaits detached work (Threads.h).
    int Run();

    // ---- Application menu handlers ----
    bool _FileOpenDatabase_Action();
    bool _FileNewDatabase_Action();
    bool _HelpHelp_Action();
    bool _AppleAboutQuarnel_Action();
    bool _HelpIndex_Action();
    bool _HelpFeedback_Action();

    // ---- Menu bar and commands ----
    using MenuHandler = std::function<bool()>;
    void AddMenuHandler(QWidget* window, const QString& name, MenuHandler handler);
    void SetMenuEnabler(QWidget* window, std::function<void()> enabler);
    bool HasMenuHandler(const QWidget* window, const QString& name) const;
    // Runs a command as its menu item would; true when a handler reported it handled.
    bool Dispatch(const QString& name);
    // The window commands go to: the active window (nullptr: the application); while a menu
    // shows and its chosen item runs, the window whose bar it opened from.
    QWidget* FrontWindow() const;

    // The installed bar; InstallMenuBar replaces it (the menus move to every attached frame).
    MenuBar* InstalledMenuBar() const { return menuBar_; }
    void InstallMenuBar(MenuBar* bar);
    // Shows the installed bar in the window's frame (a QMainWindow, or any window with a layout).
    void AttachMenuBar(QWidget* window);
    // Gives a window of its own commands a menu bar of its own in its frame (a QMainWindow,
    // or any window with a layout), as windows have it on this desktop: under the installed
    // bar's menu titles, the items the window serves, in the bar's order; then the Window
    // and Help menus. Its commands are then reached while it is in front, where the main
    // window's bar would bring the main window to the front. Call it once the window has
    // registered its handlers.
    void AttachWindowMenuBar(QWidget* window);
    // Gives a modal window the shortcuts of the items it serves: while it is open the bar
    // of the window behind it is blocked, and with it the bar's shortcuts. Call it once the
    // window has registered its handlers. The shortcuts made (children of the window): a
    // window modal for a while only (a run's) deletes them once it is no longer modal, where
    // the bar's would take the same keys.
    QList<QAction*> AddWindowShortcuts(QWidget* window);
    // An item of the installed bar by name; FileSaveConfiguration and FileCloseWindow for enabling code.
    QAction* MenuItem(const QString& name) const;
    QAction* FileSaveConfiguration() const { return MenuItem(QStringLiteral("FileSaveConfiguration")); }
    QAction* FileCloseWindow() const { return MenuItem(QStringLiteral("FileCloseWindow")); }
    // Sets the enabled state of the bar's items as the frontmost window wants them, for a
    // menu about to show. Once it hides, every item is enabled again, so that each shortcut
    // reaches Dispatch, which decides for the window in front at the moment of the key.
    void EnableMenuItems();

    // ---- Window menu ----
    WindowMenuItem* AddWindowItem(QWidget* window);

    // ---- Help ----
    void ContextHelp(const QString& context);

    // ---- The stator drawing of the winding calculator ----
    // Made on first use and kept. This platform has one drawing: both accessors give it.
    const QImage& statorMac();
    const QImage& STATORWin() { return statorMac(); }

    // Shown while no document window is open, so that the menu bar stays reachable.
    QWidget* BarWindow() const { return barWindow_; }

    // Hands every event on as the handling of one event (Modal::Handling, so that a window a
    // handler shows tells whether it answers the user; ClassDB::HandlingEvent for the writes of
    // work that lets events run), and catches every exception a handler lets escape:
    // Event_UnhandledException shows it with the support address, and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

signals:
    // The checks of the document opened in `window` have ended: it is sound, or it was
    // refused and its window closed.
    void DocumentChecked(QWidget* window, bool sound);

protected:
    bool event(QEvent* event) override;

private:
    void RegisterApplicationHandlers();
    void EnableItemsFor(QWidget* front);
    void MenuItemsAtRest();
    bool MenuShown() const;
    void WatchMenu(QMenu* menu);
    // The window of the bar that shows the menu (else the active window).
    QWidget* WindowOfMenu(const QMenu* menu) const;
    void WatchWindow(QWidget* window);
    void ShowServedItems();
    void UpdateBarWindow();
    void RunHandlerSafely(const MenuHandler& handler, bool& handled);
    QWidget* OpenWindowOf(const QString& file) const;
    void EndProgram(int code);
    // A document's window destroyed other than by its closing (deleted during work under
    // it, say): the program ends as after its last window closed once no window shows,
    // now or when the last one showing goes, also by being hidden (a box answered).
    void EndOnceNoWindowShows();
    void EditMenuCommand(const char* member);
    void FillWindowMenuBar(QMenuBar* bar);
    void ChecksEnded(QWidget* window, const std::weak_ptr<ClassDB>& document, const QString& path,
                     const QString& lastFile);

    QString longVersion_;
    QString shortVersion_;
    MainWindowFactory mainWindowFactory_;
    UpdateClientFactory updateClientFactory_;
    std::shared_ptr<ClassHTTP> updateClient_;
    MenuBar* menuBar_ = nullptr;
    std::vector<QPointer<QMenuBar>> attachedBars_;
    std::vector<QPointer<QMenuBar>> windowBars_;   // the bars of AttachWindowMenuBar
    // Handlers by window (nullptr: the application), then by lower-case item name.
    std::map<const QObject*, std::map<QString, MenuHandler>> handlers_;
    std::map<const QObject*, std::function<void()>> enablers_;
    // The documents opened, to find the window of a document and never replace an open one.
    std::vector<std::pair<QPointer<QWidget>, std::weak_ptr<ClassDB>>> documents_;
    QPointer<QWidget> barWindow_;
    // Set while EndOnceNoWindowShows waits for the last window showing to go.
    QPointer<QObject> lastWindowWatch_;
    // The window a menu shown opened from, until the item chosen in it has run: a busy
    // window system may tell that window meanwhile that the menu's grab took its focus.
    QPointer<QWidget> menuFront_;
    QImage stator_;
    bool quitRequested_ = false;
    bool running_ = false;
    bool documentOpened_ = false;
    int checking_ = 0;  // documents whose checks still run
};
