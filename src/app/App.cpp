#include "app/App.h"

#include "app/Modal.h"
#include "core/ShownText.h"

#include "app/About.h"
#include "core/BuildInfo.h"
#include "core/ClassDB.h"
#include "core/DocumentRun.h"
#include "app/ContextHelp.h"
#include "core/DialogHost.h"
#include "app/FileTypes.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/GlobalsGui.h"
#include "app/MenuBars.h"
#include "core/Places.h"
#include "core/TempFiles.h"
#include "core/Threads.h"
#include "app/StatorDrawing.h"
#include "app/WindowMenuItem.h"
#include "app/WindowPlace.h"
#include "app/ElidedTips.h"
#include "app/Keyboard.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr auto kDispatchConnected = "quarnelDispatchConnected";

// While no document is open, this small window carries the menu bar, so that
// another database can be opened or created; closing it ends the program.
class NoDocumentWindow final : public QMainWindow {
public:
    NoDocumentWindow()
    {
        setWindowTitle(QStringLiteral("Quarnel"));
        auto* text = new QLabel(QStringLiteral("No database is open.\n"
                                               "Open one with File > Open Database...\n"
                                               "or make one with File > Create new database..."),
                                this);
        text->setAlignment(Qt::AlignCenter);
        text->setMargin(24);
        setCentralWidget(text);
        resize(420, 160);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        if (App* app = App::Instance())
            app->Quit();
    }
};

// Whether a window counts for the program's end after its last window closed, as for
// Qt's own: a visible top-level window of its own, not one standing over another (a
// box, a progress window) nor a tool tip or a pop-up.
bool KeepsTheProgram(const QWidget* w)
{
    return w->isWindow() && w->isVisible() && !w->parentWidget() && w->testAttribute(Qt::WA_QuitOnClose)
        && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup;
}

// Tells when a window hides (closed, hidden, or destroyed while showing).
class WindowHidden final : public QObject {
public:
    WindowHidden(QObject* parent, std::function<void()> hidden) : QObject(parent), hidden_(std::move(hidden)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            QMetaObject::invokeMethod(this, hidden_, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> hidden_;
};

// The news that a document's checks have ended, for the window's thread.
class ChecksEndedEvent final : public QEvent {
public:
    static inline const QEvent::Type Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    explicit ChecksEndedEvent(std::function<void()> run) : QEvent(Type), ended(std::move(run)) {}
    const std::function<void()> ended;
};

bool SameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}

App::App(int& argc, char** argv)
    : QApplication(argc, argv), longVersion_(QString::fromLatin1(BuildInfo::LongVersion)),
      shortVersion_(QString::fromLatin1(BuildInfo::ShortVersion))
{
    setApplicationName(QStringLiteral("Quarnel"));
    // Until a document is open the program runs on without any document window.
    setQuitOnLastWindowClosed(false);
    // The documents' messages (the engine's errors, refusals at opening) are shown in a
    // message box by the dialog host installed at the time.
    ClassDB::SetDefaultErrorSink([](const QString& message) { Dialogs().Message(message); });
    InstallMenuBar(Mainmenu::Instance());
    RegisterApplicationHandlers();
    // Every window opens wholly on the screen.
    WindowPlace::Install(this);
    // Tab goes through every window in reading order; Alt and a letter no access key
    // takes types nothing.
    Keyboard::Install(this);
    Modal::Install(this);
    ShowCutFieldsAsTooltips(this);
}

App::~App()
{
    if (Globals::chttp == updateClient_.get())
        Globals::chttp = nullptr;
    delete barWindow_.data();
    for (const QPointer<QMenuBar>& bar : attachedBars_)
        if (bar)
            bar->clear();
    menuBar_ = nullptr;
    for (const QPointer<QMenuBar>& bar : windowBars_)
        if (bar)
            FillWindowMenuBar(bar);   // emptied: there is no bar any more
    handlers_.clear();
    enablers_.clear();
    MenuBar::ReleaseInstances();
}

App* App::Instance()
{
    return dynamic_cast<App*>(QCoreApplication::instance());
}

QString App::ShortVersion() const
{
    return shortVersion_;
}

QString App::PackageInfo() const
{
    return QString::fromLatin1(BuildInfo::PackageInfo);
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void App::Start(const QStringList& arguments)
{
    quitRequested_ = false;
    // What runs of the program that were killed left in the temporary folder (a typed
    // select's rows, statements handed to a script's process) goes; a running one's stays.
    TempFiles::RemoveLeftByEndedRuns();
    Event_Open();
    const QString document = arguments.size() > 1 ? arguments.at(1) : QString();
    if (document.isEmpty())
        Event_NewDocument();
    else
        Event_OpenDocument(document);
    UpdateBarWindow();
}

void App::Event_Open()
{
    // The build flags come first: the preferences file's name depends on them.
    Globals::DevVersion = longVersion_.contains(QLatin1String(BuildInfo::DeveloperMarker), Qt::CaseInsensitive);
    Globals::spezVersion = longVersion_.contains(QLatin1String("Spezial"), Qt::CaseInsensitive);
    if (!Globals::DevVersion)
        InstallMenuBar(UserMenu::Instance());
    if (!Globals::GetThePrefs()) {
        const QString readme = Places::InAppDir(QStringLiteral("Readme.html"));
        if (QFileInfo(readme).isFile())
            Dialogs().OpenDocument(readme);
    }
    // The one update client, replacing an earlier one.
    updateClient_ = updateClientFactory_ ? updateClientFactory_() : nullptr;
    Globals::chttp = updateClient_.get();
    Globals::DoSave = Prefs::Bool(Prefs::Key::DoSave);
}

void App::Event_NewDocument()
{
    QString file = Places::InAppDir(Prefs::Text(Prefs::Key::file));
    QFileInfo info(file);
    if (!info.exists() || info.isDir()) {
        file = Dialogs().OpenFile(QStringLiteral("Select the database file"), QStringLiteral("QXDatabase"),
                                  Places::AppDir());
        if (file.isEmpty()) {
            if (Globals::GoToWebsite(QStringLiteral("You may download the database file from ")
                                     + QLatin1String(BuildInfo::WebsiteName) + QLatin1Char('.')))
                Dialogs().OpenUrl(QString::fromLatin1(BuildInfo::Website));
            EndProgram(0);
            return;
        }
        info = QFileInfo(file);
    }
    if (!info.exists() || info.isDir()) {
        EndProgram(0);
        return;
    }
    Event_OpenDocument(file);
}

QWidget* App::OpenWindowOf(const QString& file) const
{
    for (const auto& [window, weakDb] : documents_) {
        const auto db = weakDb.lock();
        if (window && window->isVisible() && db && db->IsOpen() && SameFile(db->File(), file))
            return window;
    }
    return nullptr;
}

QWidget* App::Event_OpenDocument(const QString& file)
{
    auto db = std::make_shared<ClassDB>();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists() || info.isDir())
        return nullptr;
    if (!FileTypes::IsDatabaseDocument(file))
        return nullptr;
    // A second connection to an open document would fight the first for its
    // writes: the document's window comes to the front instead.
    if (QWidget* open = OpenWindowOf(file)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    const QString path = info.absoluteFilePath();
    // The window does not wait for the checks that read the whole file: they go on while
    // it is made and drawn, and the document writes nothing until they have passed.
    const int opened = db->OpenDB(path, ClassDB::Access::AsFileAllows, ClassDB::Checks::Deferred);
    if (opened != ClassDB::Opened) {
        OpenRefused(opened);
        return nullptr;
    }
    const QString lastFile = Prefs::Text(Prefs::Key::file);
    // The entry format cannot hold ";" or "=": such a path is not remembered, and the
    // user is told why the next start will not reopen this document.
    if (!Prefs::Set(Prefs::Key::file, path))
        Dialogs().Message(QStringLiteral("Quarnel cannot remember this document for the next start, because its "
                                         "path holds \";\" or \"=\":\n")
                          + path);
    setQuitOnLastWindowClosed(true);
    documentOpened_ = true;
    Globals::HasLookedForUpdate = false;
    Globals::IsOpen = false;
    db->AfterChecks([document = db.get()] { document->DeleteOrphans(); });
    if (!mainWindowFactory_)
        return nullptr;
    QWidget* window = mainWindowFactory_(db);
    if (!window)
        return nullptr;
    documents_.emplace_back(window, db);
    // Closed, the window ends the program as its last (Qt's own rule); destroyed otherwise,
    // with a window still showing meanwhile, Qt's rule is not asked again.
    connect(window, &QObject::destroyed, this, [this] { EndOnceNoWindowShows(); });
    // A write-protected document says so in its title: nothing in it can be changed.
    window->setWindowTitle(QStringLiteral("Quarnel: ") + ShownText::Isolated(info.fileName())
                           + (db->ReadOnly() ? QStringLiteral(" (read-only)") : QString()));
    window->show();
    Globals::IsOpen = true;
    if (auto* popup = window->findChild<QComboBox*>(QStringLiteral("PopupMotors"))) {
        const int before = popup->currentIndex();
        Globals::SetToTag(popup, Prefs::Int(Prefs::Key::drv_id));
        // The drive must load and show even when the row was selected already.
        if (popup->currentIndex() == before && before >= 0)
            emit popup->currentIndexChanged(before);
    }
    UpdateBarWindow();
    // The checks' verdict, taken from the event loop once they end: a refused document's
    // window goes, as if it had never opened. A write of the window's own may have had
    // to await it already.
    if (db->Refusal() != 0) {
        ChecksEnded(window, db, path, lastFile);
        return nullptr;
    }
    const QPointer<QWidget> shown(window);
    const std::weak_ptr<ClassDB> document(db);
    ++checking_;
    // Handed to the event loop behind the window's first drawing (posted as low as that):
    // the verdict and the opening's writes wait until the window has shown.
    db->WhenChecksEnd([this, shown, document, path, lastFile] {
        QCoreApplication::postEvent(this, new ChecksEndedEvent([this, shown, document, path, lastFile] {
                                        --checking_;
                                        ChecksEnded(shown, document, path, lastFile);
                                    }),
                                    Qt::LowEventPriority);
    });
    return window;
}

void App::ChecksEnded(QWidget* window, const std::weak_ptr<ClassDB>& document, const QString& path,
                      const QString& lastFile)
{
    const auto db = document.lock();
    // The last check tells of its end just before its result is handed over: a moment's wait.
    if (db)
        db->AwaitChecks();
    const bool refused = db && db->Checked() == ClassDB::CheckState::Refused;
    if (refused) {
        OpenRefused(db->Refusal());
        // The next start opens the document it opened before.
        if (Prefs::Text(Prefs::Key::file) == path)
            Prefs::SetOrSay(Prefs::Key::file, lastFile);
        std::erase_if(documents_, [window](const auto& entry) { return !entry.first || entry.first == window; });
        // The menu bar stays reachable before the window goes, so that the program goes on.
        UpdateBarWindow();
        if (window)
            window->close();
    }
    emit DocumentChecked(window, !refused);
}

void App::OpenRefused(int result)
{
    // A file refused for a reason of its own was named in the one message of OpenDB.
    if (result == ClassDB::Mismatch || result == ClassDB::CannotConnect || result == ClassDB::EngineError)
        Dialogs().Message(QStringLiteral("Database structure not compatible"));
}

bool App::Event_UnhandledException()
{
    Dialogs().Message(QStringLiteral("An error has occurred. Please send a description of the circumstances to ")
                      + QLatin1String(BuildInfo::SupportMail));
    return true;
}

bool App::notify(QObject* receiver, QEvent* event)
{
    // A window shown by the handler tells whether it answers the user (Modal::AnswersTheUser).
    const Modal::Handling handling(event);
    // A document tells the writes of work that lets events run from those of the events.
    const ClassDB::HandlingEvent writes;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Event_UnhandledException();
    }
    return false;
}

bool App::event(QEvent* event)
{
    if (event->type() == ChecksEndedEvent::Type) {
        static_cast<ChecksEndedEvent*>(event)->ended();
        return true;
    }
    if (event->type() == QEvent::FileOpen) {
        Event_OpenDocument(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

void App::UpdateBarWindow()
{
    bool documentShown = false;
    for (const auto& entry : documents_)
        if (entry.first && entry.first->isVisible())
            documentShown = true;
    if (documentShown || quitRequested_) {
        if (barWindow_)
            barWindow_->hide();
        return;
    }
    if (!barWindow_) {
        barWindow_ = new NoDocumentWindow;
        AttachMenuBar(barWindow_);
    }
    barWindow_->show();
}

void App::Quit()
{
    static bool quitting = false;
    if (quitting)
        return;
    quitting = true;
    quitRequested_ = false;
    // Closing stops at the first window that refuses, as a cancelled quit does.
    closeAllWindows();
    bool remaining = false;
    for (QWidget* w : topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            remaining = true;
    quitting = false;
    if (remaining) {
        // A document's window waits for the long runs on it to stop: the quit goes on
        // once they have.
        if (DocumentRun::Running(nullptr))
            DocumentRun::StopAll(nullptr, [this] { QMetaObject::invokeMethod(this, &App::Quit, Qt::QueuedConnection); });
        return;
    }
    EndProgram(0);
}

void App::EndOnceNoWindowShows()
{
    // Only while the program ends with its last window (a document has been opened).
    const QWidgetList windows = topLevelWidgets();
    const bool shown = std::any_of(windows.cbegin(), windows.cend(), KeepsTheProgram);
    if (!quitOnLastWindowClosed() || !shown) {
        if (lastWindowWatch_) {
            removeEventFilter(lastWindowWatch_);
            lastWindowWatch_->deleteLater();
            lastWindowWatch_ = nullptr;
        }
        if (quitOnLastWindowClosed())
            EndProgram(0);
        return;
    }
    if (!lastWindowWatch_) {
        lastWindowWatch_ = new WindowHidden(this, [this] { EndOnceNoWindowShows(); });
        installEventFilter(lastWindowWatch_);
    }
}

int App::Run()
{
    running_ = true;
    const int code = exec();
    running_ = false;
    // Work left to end on a thread of its own ends now, or is abandoned after a while.
    Threads::AwaitDetached(Threads::ExitWait);
    return code;
}

void App::EndProgram(int code)
{
    quitRequested_ = true;
    if (running_)
        exit(code);
}

QString App::CreateNewDB()
{
    const QString file = Dialogs().SaveFile(QStringLiteral("Create new database ..."), Places::AppDir(),
                                            QStringLiteral("QXbase_new.qxd"));
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    if (info.isDir())
        return {};
    // Only documents of the program's types open afterwards.
    if (!FileTypes::IsDatabaseDocument(file)) {
        Dialogs().Message(QStringLiteral("The name of a database must end in \".qxd\"."));
        return {};
    }
    // Replacing the document that is open would destroy it under its window.
    if (OpenWindowOf(file)) {
        Dialogs().Message(QStringLiteral("This database is open. Please choose another name for the new database."));
        return {};
    }
    // The new document is built beside the chosen name and takes its place only
    // when it is complete, so a failure leaves an existing file as it was.
    QString temp;
    {
        QTemporaryFile reserve(QDir(info.absolutePath()).filePath(QStringLiteral(".QXnew_XXXXXX.qxd")));
        reserve.setAutoRemove(false);
        if (!reserve.open()) {
            Globals::IsFileError(Globals::FileErrorFromErrno(EACCES, file));
            return {};
        }
        temp = reserve.fileName();
    }
    QFile::remove(temp);
    bool created = false;
    {
        ClassDB db;
        created = db.NewDB(temp);
        db.CloseDB();
    }
    if (!created) {
        QFile::remove(temp);
        return {};
    }
    if (info.exists() && std::remove(QFile::encodeName(file).constData()) != 0) {
        const int code = Globals::FileErrorFromErrno(errno, file);
        if (code != Globals::TargetNotExisting && code != Globals::FileNotFound && Globals::IsFileError(code)) {
            QFile::remove(temp);
            return {};
        }
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        Globals::IsFileError(Globals::FileErrorFromErrno(errno, file));
        QFile::remove(temp);
        return {};
    }
    return file;
}

const QImage& App::statorMac()
{
    if (stator_.isNull())
        stator_ = DrawStator();
    return stator_;
}

// ---------------------------------------------------------------------------
// Application menu handlers
// ---------------------------------------------------------------------------

void App::RegisterApplicationHandlers()
{
    AddMenuHandler(nullptr, QStringLiteral("FileOpenDatabase"), [this] { return _FileOpenDatabase_Action(); });
    AddMenuHandler(nullptr, QStringLiteral("FileNewDatabase"), [this] { return _FileNewDatabase_Action(); });
    AddMenuHandler(nullptr, QStringLiteral("HelpHelp"), [this] { return _HelpHelp_Action(); });
    AddMenuHandler(nullptr, QStringLiteral("AppleAboutQuarnel"), [this] { return _AppleAboutQuarnel_Action(); });
    AddMenuHandler(nullptr, QStringLiteral("HelpIndex"), [this] { return _HelpIndex_Action(); });
    AddMenuHandler(nullptr, QStringLiteral("HelpFeedback"), [this] { return _HelpFeedback_Action(); });
    // The platform's items: quit, and the clipboard of the focused text field.
    AddMenuHandler(nullptr, QStringLiteral("AblageBeenden"), [this] { Quit(); return true; });
    AddMenuHandler(nullptr, QStringLiteral("EditCut"), [this] { EditMenuCommand("cut"); return true; });
    AddMenuHandler(nullptr, QStringLiteral("EditCopy"), [this] { EditMenuCommand("copy"); return true; });
    AddMenuHandler(nullptr, QStringLiteral("EditPaste"), [this] { EditMenuCommand("paste"); return true; });
}

void App::EditMenuCommand(const char* member)
{
    QWidget* focus = focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(member) + "()") >= 0)
        QMetaObject::invokeMethod(focus, member);
}

bool App::_FileOpenDatabase_Action()
{
    const QString file = Dialogs().OpenFile(QString(), QStringLiteral("QXdatabase"), Places::AppDir());
    if (file.isEmpty())
        return false;  // cancelled
    // What the user chose and the program will not open is said, never passed over.
    const QFileInfo info(file);
    if (info.isDir())
        Dialogs().Message(QStringLiteral("\"%1\" is a folder. Please choose a database file (\".qxd\").")
                              .arg(info.fileName()));
    else if (!info.exists())
        Dialogs().Message(QStringLiteral("The file \"%1\" does not exist.").arg(info.fileName()));
    else if (!FileTypes::IsDatabaseDocument(file))
        Dialogs().Message(QStringLiteral("The file \"%1\" is not opened: Quarnel opens databases whose names end "
                                         "in \".qxd\" or \".rbd\".")
                              .arg(info.fileName()));
    else
        Event_OpenDocument(file);
    return false;
}

bool App::_FileNewDatabase_Action()
{
    const QString file = CreateNewDB();
    if (!file.isEmpty() && QFileInfo::exists(file))
        Event_OpenDocument(file);
    return false;
}

bool App::_HelpHelp_Action()
{
    ContextHelp(Globals::context);
    return false;
}

bool App::_AppleAboutQuarnel_Action()
{
    About* about = About::Instance();
    about->show();
    about->raise();
    about->activateWindow();
    return false;
}

namespace {

// Opens a help page in the default browser; when the system has none to offer, says
// which file the user can open himself.
void OpenHelpPage(const QString& path)
{
    if (!Dialogs().OpenDocument(path))
        Dialogs().Message(QStringLiteral("The help could not be opened: no program to show it was found. "
                                         "You may open this file in a web browser: ")
                          + QDir::toNativeSeparators(path));
}

}

bool App::_HelpIndex_Action()
{
    const QString help = Help::HelpFile();
    if (QFileInfo(help).isFile())
        OpenHelpPage(help);
    return false;
}

bool App::_HelpFeedback_Action()
{
    const QString address = QLatin1String(BuildInfo::SupportMail);
    if (!Dialogs().OpenUrl(QStringLiteral("mailto:") + address))
        Dialogs().Message(QStringLiteral("No mail program could be opened. Please send your feedback to ") + address
                          + QLatin1Char('.'));
    return false;
}

void App::ContextHelp(const QString& context)
{
    const QString page = Help::PageFor(context);
    if (!page.isEmpty())
        OpenHelpPage(page);
}

// ---------------------------------------------------------------------------
// Menu bar and dispatch
// ---------------------------------------------------------------------------

void App::AddMenuHandler(QWidget* window, const QString& name, MenuHandler handler)
{
    WatchWindow(window);
    handlers_[window][name.toLower()] = std::move(handler);
    ShowServedItems();
}

void App::WatchWindow(QWidget* window)
{
    if (!window || handlers_.count(window) || enablers_.count(window))
        return;
    connect(window, &QObject::destroyed, this, [this, window] {
        handlers_.erase(window);
        enablers_.erase(window);
        ShowServedItems();
    });
}

void App::ShowServedItems()
{
    if (!menuBar_)
        return;
    // A command shows once something serves it; a menu with nothing to show stays out of the bar.
    for (QMenu* menu : menuBar_->Menus()) {
        bool any = menu->menuAction()->objectName().compare(QLatin1String("WindowMenu"), Qt::CaseInsensitive) == 0;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || qobject_cast<WindowMenuItem*>(item))
                continue;
            const QString key = item->objectName().toLower();
            bool served = false;
            for (const auto& entry : handlers_)
                served = served || entry.second.count(key) > 0;
            item->setVisible(served);
            any = any || served;
        }
        menu->menuAction()->setVisible(any);
    }
}

void App::SetMenuEnabler(QWidget* window, std::function<void()> enabler)
{
    WatchWindow(window);
    enablers_[window] = std::move(enabler);
}

bool App::HasMenuHandler(const QWidget* window, const QString& name) const
{
    const auto it = handlers_.find(window);
    return it != handlers_.end() && it->second.count(name.toLower()) > 0;
}

QWidget* App::FrontWindow() const
{
    return menuFront_ ? menuFront_.data() : activeWindow();
}

void App::RunHandlerSafely(const MenuHandler& handler, bool& handled)
{
    try {
        handled = handler();
    } catch (...) {
        Event_UnhandledException();
        handled = false;
    }
}

bool App::Dispatch(const QString& name)
{
    QWidget* front = FrontWindow();
    if (QAction* item = MenuItem(name)) {
        if (item->isSeparator())
            return false;
        // The command runs only when its item would be enabled in front of this window.
        // The rule is worked out for this key or choice alone: unless a menu shows, every
        // item is enabled again, never left in the state one window wanted.
        EnableItemsFor(front);
        const bool enabled = item->isEnabled();
        if (!MenuShown())
            MenuItemsAtRest();
        if (!enabled)
            return false;
    }
    const QString key = name.toLower();
    for (const QObject* owner : {static_cast<const QObject*>(front), static_cast<const QObject*>(nullptr)}) {
        const auto it = handlers_.find(owner);
        if (it == handlers_.end())
            continue;
        const auto h = it->second.find(key);
        if (h == it->second.end())
            continue;
        const MenuHandler handler = h->second;   // the window may go while it runs
        bool handled = false;
        RunHandlerSafely(handler, handled);
        return handled;
    }
    return false;
}

QAction* App::MenuItem(const QString& name) const
{
    return menuBar_ ? menuBar_->Item(name) : nullptr;
}

void App::EnableMenuItems()
{
    EnableItemsFor(FrontWindow());
}

void App::EnableItemsFor(QWidget* front)
{
    if (!menuBar_)
        return;
    for (QAction* item : menuBar_->Items()) {
        if (item->isSeparator() || !MenuBar::AutoEnable(item) || qobject_cast<WindowMenuItem*>(item))
            continue;
        item->setEnabled(HasMenuHandler(front, item->objectName()) || HasMenuHandler(nullptr, item->objectName()));
    }
    // The window's own rules may set any item of the bar, not only those of the menu shown.
    if (auto it = enablers_.find(front); front && it != enablers_.end() && it->second)
        it->second();
}

void App::MenuItemsAtRest()
{
    if (!menuBar_)
        return;
    for (QAction* item : menuBar_->Items())
        item->setEnabled(true);
}

bool App::MenuShown() const
{
    if (menuBar_)
        for (const QMenu* menu : menuBar_->Menus())
            if (menu->isVisible())
                return true;
    for (const QPointer<QMenuBar>& bar : windowBars_)
        if (bar)
            for (const QAction* title : bar->actions())
                if (title->menu() && title->menu()->isVisible())
                    return true;
    return false;
}

void App::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menuFront_ = WindowOfMenu(menu);
        EnableMenuItems();
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        MenuItemsAtRest();
        // The item chosen runs right after its menu hid; then the active window is in front again.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!MenuShown())
                    menuFront_ = nullptr;
            },
            Qt::QueuedConnection);
    });
}

QWidget* App::WindowOfMenu(const QMenu* menu) const
{
    for (const auto* bars : {&attachedBars_, &windowBars_})
        for (const QPointer<QMenuBar>& bar : *bars)
            if (bar && bar->activeAction() && bar->activeAction()->menu() == menu)
                return bar->window();
    return activeWindow();
}

void App::InstallMenuBar(MenuBar* bar)
{
    if (!bar || bar == menuBar_)
        return;
    menuBar_ = bar;
    if (!bar->property(kDispatchConnected).toBool()) {
        bar->setProperty(kDispatchConnected, true);
        for (QMenu* menu : bar->Menus())
            WatchMenu(menu);
        for (QAction* item : bar->Items()) {
            if (item->isSeparator())
                continue;
            const QString name = item->objectName();
            connect(item, &QAction::triggered, this, [this, name] { Dispatch(name); });
        }
    }
    ShowServedItems();
    for (const QPointer<QMenuBar>& attached : attachedBars_) {
        if (!attached)
            continue;
        attached->clear();
        for (QMenu* menu : bar->Menus())
            attached->addMenu(menu);
    }
    for (const QPointer<QMenuBar>& own : windowBars_)
        if (own)
            FillWindowMenuBar(own);
}

namespace {
// A menu bar inside the window itself (not the desktop's global bar), above its contents.
QMenuBar* BarInside(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setNativeMenuBar(false);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    return bar;
}
}

void App::AttachMenuBar(QWidget* window)
{
    if (!window || !menuBar_)
        return;
    QMenuBar* bar = BarInside(window);
    for (QMenu* menu : menuBar_->Menus())
        bar->addMenu(menu);
    attachedBars_.emplace_back(bar);
}

void App::AttachWindowMenuBar(QWidget* window)
{
    if (!window || !menuBar_)
        return;
    QMenuBar* bar = BarInside(window);
    bar->setObjectName(QStringLiteral("WindowMenuBar"));
    FillWindowMenuBar(bar);
    windowBars_.emplace_back(bar);
}

QList<QAction*> App::AddWindowShortcuts(QWidget* window)
{
    QList<QAction*> made;
    if (!window || !menuBar_)
        return made;
    const auto it = handlers_.find(window);
    if (it == handlers_.end())
        return made;
    for (const auto& entry : it->second) {
        const QString name = entry.first;
        const QAction* item = MenuItem(name);
        if (!item || item->shortcut().isEmpty())
            continue;
        auto* shortcut = new QAction(window);
        shortcut->setObjectName(item->objectName());
        shortcut->setShortcut(item->shortcut());
        shortcut->setShortcutContext(Qt::WindowShortcut);
        connect(shortcut, &QAction::triggered, this, [this, name] { Dispatch(name); });
        window->addAction(shortcut);
        made << shortcut;
    }
    return made;
}

void App::FillWindowMenuBar(QMenuBar* bar)
{
    // The menus of its own go with the bar's contents; the shared Window and Help menus stay.
    for (QAction* title : bar->actions())
        if (QMenu* menu = title->menu(); menu && menu->parent() == bar)
            menu->deleteLater();
    bar->clear();
    QWidget* window = bar->window();
    if (!menuBar_ || !window)
        return;
    for (QMenu* shared : menuBar_->Menus()) {
        const QString name = shared->menuAction()->objectName();
        if (name.compare(QLatin1String("WindowMenu"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("HelpMenu"), Qt::CaseInsensitive) == 0) {
            bar->addMenu(shared);
            continue;
        }
        // The window's items of this menu, a separator standing where the bar has one
        // between two of them.
        auto* menu = new QMenu(shared->title(), bar);
        menu->menuAction()->setObjectName(name);
        bool separate = false;
        for (QAction* item : shared->actions()) {
            if (item->isSeparator()) {
                separate = !menu->actions().isEmpty();
                continue;
            }
            if (!HasMenuHandler(window, item->objectName()))
                continue;
            if (separate)
                menu->addSeparator();
            separate = false;
            menu->addAction(item);   // the bar's own item: its shortcut, its command by name
        }
        if (menu->actions().isEmpty()) {
            delete menu;
            continue;
        }
        WatchMenu(menu);
        bar->addMenu(menu);
    }
}

WindowMenuItem* App::AddWindowItem(QWidget* window)
{
    QMenu* menu = menuBar_ ? menuBar_->Menu(QStringLiteral("WindowMenu")) : nullptr;
    if (!menu || !window)
        return nullptr;
    auto* item = new WindowMenuItem(window, menu);
    // An access key of its own in the menu: one the other items there do not mark; again
    // as the window's title changes.
    const auto name = [menu, item](const QString& title) {
        QSet<QChar> taken;
        for (const QAction* other : menu->actions())
            if (other != item)
                if (const QChar key = Keyboard::AccessKey(other->text()); !key.isNull())
                    taken.insert(key);
        item->setText(Keyboard::MarkAccessKey(title, taken));
    };
    name(item->text());
    menu->addAction(item);
    connect(window, &QWidget::windowTitleChanged, item, [window, name] { name(WindowMenuItem::Titled(window)); });
    return item;
}
