#include "app/Modal.h"

#include "app/App.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace Modal {

namespace {

// A window shown on its own: the moment from which it takes keys (ms of Clock), until then none.
constexpr auto kKeysFrom = "quarnelKeysFrom";
// Readied for a show on its own (Showing), the first half second counted from its show.
constexpr auto kOnItsOwn = "quarnelShownOnItsOwn";
// A modal window that had the keyboard until it was hidden.
constexpr auto kHadKeyboard = "quarnelHadKeyboard";
// The window that had the keyboard as a modal window of no parent's was readied (Showing).
constexpr auto kShownOver = "quarnelShownOver";

QElapsedTimer& Clock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

// The events handled now on the window's thread, innermost last, and when each began.
struct Handled {
    QEvent::Type type;
    bool spontaneous;
    qint64 at;
};
std::vector<Handled>& Stack()
{
    static std::vector<Handled> stack;
    return stack;
}

// What the user does: a key, a click, a shortcut, a drop, a close from the window manager.
bool IsUserInput(const Handled& h)
{
    switch (h.type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::FileOpen:
        return true;
    case QEvent::Close:
        return h.spontaneous;
    default:
        return false;
    }
}

// What comes of the event loop or of the program's own doing: a timer, a call queued, a
// socket, an event of the program's own. (Focus, show, paint and the like come of what is
// handled around them, and say nothing.)
bool IsOwnDoing(QEvent::Type type)
{
    switch (type) {
    case QEvent::Timer:
    case QEvent::ZeroTimerEvent:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
    case QEvent::Quit:
        return true;
    default:
        return type >= QEvent::User && type <= QEvent::MaxUser;
    }
}

bool OnWindowThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

bool IsKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// Whether the window is one a modal window blocks: a window of the program's own on the
// screen, neither the modal window nor one it opened.
bool Blocked(const QWindow* window, const QWindow* modal)
{
    if (!window || !modal || window == modal || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    switch (window->type()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return window->isTopLevel() && window->isExposed();
    }
}

// The window a modal window stands over (its parent's, or the window it is the dialog of, or
// else the window that had the keyboard as it came up), if it has one.
QWidget* OwnerOf(const QWidget* modal)
{
    if (!modal)
        return nullptr;
    if (modal->parentWidget())
        return modal->parentWidget()->window();
    const QWindow* handle = modal->windowHandle();
    if (const QWindow* over = handle ? handle->transientParent() : nullptr)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == over)
                return top;
    return modal->property(kShownOver).value<QPointer<QWidget>>().data();
}

// The window manager keeps a modal window above the window it stands over when that window
// is clicked, not when another program (or the window manager itself) raises one of the
// windows behind without activating it: the modal window, and the window it stands over, are
// raised again once the window behind has come up.
class Rule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (IsKey(type) && watched->isWidgetType())
            return EarlyKey(static_cast<QWidget*>(watched), event);
        if (type == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->property(kOnItsOwn).toBool())
                widget->setProperty(kKeysFrom, Clock().elapsed() + EarlyKeysMs);
            return false;
        }
        if (type == QEvent::WindowDeactivate && watched->isWidgetType()) {
            // (A platform may take the keyboard from a window as it hides it, before it is told
            // hidden.)
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal() && widget->isHidden())
                widget->setProperty(kHadKeyboard, true);
            return false;
        }
        if (type == QEvent::Hide && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                BackToOwner(widget);
            return false;
        }
        if (type == QEvent::Expose && watched->isWindowType())
            Exposed(static_cast<QWindow*>(watched));
        return false;
    }

private:
    // A key for a window shown on its own, during its first half second: it goes nowhere (and
    // no shortcut takes it).
    static bool EarlyKey(QWidget* widget, QEvent* event)
    {
        if (TakesKeys(widget->window()))
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }

    // A modal window that had the keyboard as it closed (the user answered it, or its task
    // ended) gives it back to the modal window still standing, else to the window it stood
    // over, which comes to the front again: the
    // window manager may give it to another, and a platform without one to none. (When the
    // user went on to another program meanwhile, the keyboard stays there.)
    static void BackToOwner(QWidget* modal)
    {
        QWidget* owner = OwnerOf(modal);
        const bool had = QApplication::activeWindow() == modal || modal->property(kHadKeyboard).toBool();
        modal->setProperty(kHadKeyboard, QVariant());
        if (!had)
            return;
        // Another modal window standing (the box the task ran inside, or that a task shown
        // on its own covered) takes it: the windows behind are blocked still.
        QWidget* next = QApplication::activeModalWidget();
        if (!next || next == modal)
            next = owner;
        if (!next || !next->isVisible() || next->isMinimized())
            return;
        next->raise();
        next->activateWindow();
        // At once, as the window manager will have it: what the handler does next (a command
        // chosen, a box about the task) is for that window.
        QApplication::setActiveWindow(next);
    }

    void Exposed(QWindow* window)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !Blocked(window, modal->windowHandle()) || raisePending_)
            return;
        raisePending_ = true;
        QTimer::singleShot(0, this, [this] {
            raisePending_ = false;
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (QWidget* owner = OwnerOf(modal); owner && owner->isVisible())
                owner->raise();
            modal->raise();
        });
    }

    bool raisePending_ = false;
};

}

void Install(QApplication* application)
{
    static bool installed = false;
    if (!application || std::exchange(installed, true))
        return;
    application->installEventFilter(new Rule(application));
}

Handling::Handling(const QEvent* event) : counted_(OnWindowThread())
{
    if (counted_)
        Stack().push_back({event->type(), event->spontaneous(), Clock().elapsed()});
}

Handling::~Handling()
{
    if (counted_)
        Stack().pop_back();
}

bool AnswersTheUser()
{
    const std::vector<Handled>& stack = Stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (IsUserInput(*it))
            return Clock().elapsed() - it->at <= AnswerMs;
        if (IsOwnDoing(it->type))
            return false;
    }
    return false;
}

void Showing(QWidget* window)
{
    if (!window)
        return;
    const bool onItsOwn = EarlyKeysMs > 0 && !AnswersTheUser();
    window->setProperty(kOnItsOwn, onItsOwn);
    QWidget* active = QApplication::activeWindow();
    window->setProperty(kShownOver, QVariant::fromValue(QPointer<QWidget>(active != window ? active : nullptr)));
    window->setProperty(kKeysFrom, onItsOwn ? QVariant(Clock().elapsed() + EarlyKeysMs) : QVariant());
}

bool TakesKeys(const QWidget* window)
{
    if (!window)
        return true;
    const QVariant from = window->property(kKeysFrom);
    return !from.isValid() || Clock().elapsed() >= from.toLongLong();
}

int Run(QDialog* box)
{
    if (!box)
        return QDialog::Rejected;
    box->setWindowModality(Qt::ApplicationModal);
    Showing(box);
    // (exec tells Rejected of a box destroyed meanwhile.)
    return box->exec();
}

class RunWindow::EscapeStops final : public QObject {
public:
    EscapeStops(QWidget* window, std::function<void()> stop) : window_(window), stop_(std::move(stop))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
            || !watched->isWidgetType() || !window_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
            || static_cast<QWidget*>(watched)->window() != window_)
            return false;
        // The run's Stop; no shortcut takes it.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress && !key->isAutoRepeat() && stop_)
            stop_();
        return true;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> stop_;
};

namespace {

// Gives the window another modality. Qt takes a window's modality as it is shown: a window on
// the screen is hidden and shown again as it was, with the keyboard when it had it (hidden and
// shown, a window the window manager keeps active is not told so again, and Qt would think none
// active).
void SetModality(QWidget* window, Qt::WindowModality modality)
{
    const bool shown = window->isVisible();
    const bool active = window->isActiveWindow();
    if (shown)
        window->hide();
    window->setWindowModality(modality);
    if (!shown)
        return;
    window->show();
    if (active) {
        QApplication::setActiveWindow(window);
        window->activateWindow();
    }
}

}

RunWindow::RunWindow(QWidget* window, std::function<void()> stop)
    : window_(window), wasModal_(!window || window->windowModality() != Qt::NonModal),
      escape_(new EscapeStops(window, std::move(stop)))
{
    if (wasModal_)
        return;
    SetModality(window, Qt::ApplicationModal);
    // The bar's shortcuts are blocked with the windows behind: the window's own commands keep
    // their keys (Ctrl+W closes it, stopping the run) through shortcuts of its own meanwhile,
    // unless it has a bar of its own.
    if (App* app = App::Instance(); app && !window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction* shortcut : app->AddWindowShortcuts(window))
            shortcuts_.push_back(shortcut);
}

RunWindow::~RunWindow()
{
    delete escape_;
    for (const QPointer<QAction>& shortcut : shortcuts_)
        delete shortcut.data();
    if (!wasModal_ && window_)
        SetModality(window_, Qt::NonModal);
}

}
