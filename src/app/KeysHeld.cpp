#include "app/KeysHeld.h"

#include "app/Keyboard.h"
#include "app/XKeyOrder.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QHash>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

// Qt's own entries for input as the window system hands it on (those QTest uses): through
// them a key goes the way of every key, shortcuts first, to the window's control.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace Keyboard {

namespace {

constexpr auto kBox = "quarnelBox";

// How long keys for a window wait for the window system to activate one of the program's,
// when none is active (a box has just closed), before they go to their window as it stands.
constexpr int kActivationWaitMs = 400;

// Work under way, innermost last.
struct Work {
    const KeysWhileBusy* owner;
    KeysWhileBusy::Work kind;
    QPointer<QWidget> window;
    std::function<void()> stop;
    bool steppedAside = false;   // its progress window hidden while a box is shown
};

// An input that waits for its window.
struct Waiting {
    enum class Kind { Key, Text, Click } kind = Kind::Key;
    QPointer<QWidget> window;   // the window it was typed into
    // The control it was sent to, when it was sent to a control directly (a test's keys, an
    // input method's text) rather than to its window, which hands a key to its focus.
    QPointer<QWidget> control;
    quint64 period = 0;         // the outermost event it was typed during
    quint64 order = 0;          // the window system's order of keys and texts, where known
    // A key, a click.
    QEvent::Type type = QEvent::None;
    Qt::KeyboardModifiers modifiers;
    // A key.
    int key = 0;
    QString text;
    bool autoRepeat = false;
    ushort count = 1;
    // A text of the input method.
    std::shared_ptr<QInputMethodEvent> composed;
    // A click.
    QPointF local, global;
    Qt::MouseButtons buttons;
    Qt::MouseButton button = Qt::NoButton;
    ulong timestamp = 0;
};

bool IsKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

bool IsClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
           || type == QEvent::MouseButtonDblClick;
}

bool IsEscape(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Escape && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Whether the window is a list dropped down (a menu, a combo box's list, a completion's), a
// tooltip: it takes what is typed while it is shown.
bool IsList(const QWidget* window)
{
    return window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip;
}

bool OnTheScreen(const QWidget* window)
{
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// The top-level widget of a window Qt hands input to.
QWidget* TopOf(QObject* receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    if (!receiver->isWindowType())
        return nullptr;
    const auto* handle = static_cast<QWindow*>(receiver);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == handle)
            return top;
    return nullptr;
}

class Rule final : public QObject {
public:
    static Rule& Instance()
    {
        // Never destroyed: it may be asked until the application's last event.
        static auto* rule = new Rule;
        return *rule;
    }

    void Start(QObject* application)
    {
        if (started_)
            return;
        started_ = true;
        application->installEventFilter(this);
        XKeyOrder::Start();
        if (auto* widgets = qobject_cast<QApplication*>(application))
            connect(widgets, &QApplication::focusChanged, this, &Rule::FocusChanged);
        // Composed texts read at rest go on once Qt has handed on the keys read with them.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (depth_ != 0)
                    return;
                HandOnTextsAtRest(0);
                KeyboardToTheWindowClickedLast();
            });
        activationWait_.setSingleShot(true);
        activationWait_.setInterval(kActivationWaitMs);
        connect(&activationWait_, &QTimer::timeout, this, [this] { activationWaitOver_ = true; });
    }

    // ---- App's count of events ----

    void Enter()
    {
        if (depth_++ == 0)
            ++period_;
    }
    void Leave()
    {
        if (--depth_ > 0)
            return;
        if (std::exchange(textsDue_, false))
            HandOnTextsAtRest(0);
        AtRestAgain();
        if (std::exchange(clicksRead_, false) && works_.empty())
            KeyboardToTheWindowClickedLast();
        if (shown_.size() > 512)
            std::erase_if(shown_, [this](const auto& s) { return s.second != period_; });
    }

    // Whether the program works: an event is handled inside another's handler (whose work
    // let events run), or work or a box is under way (begun outside any event: at the start).
    bool Busy() const { return depth_ > 1 || !works_.empty() || !boxes_.empty(); }

    // Back in the main loop: what waited goes on.
    void AtRestAgain()
    {
        if (depth_ != 0 || !works_.empty() || !boxes_.empty())
            return;
        if (!waiting_.empty())
            HandOn();
        if (waiting_.empty()) {
            focusAtStart_.clear();
            clickedBeneath_ = nullptr;
        }
    }

    // ---- Work and boxes ----

    void Begin(const KeysWhileBusy* owner, KeysWhileBusy::Work kind, QWidget* window, std::function<void()> stop)
    {
        works_.push_back(Work{owner, kind, window, std::move(stop)});
    }
    void End(const KeysWhileBusy* owner)
    {
        std::erase_if(works_, [owner](const Work& w) { return w.owner == owner; });
        AtRestAgain();
    }

    int RunBox(QDialog* box)
    {
        QPointer<QDialog> guard(box);
        const bool deleteOnClose = box->testAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->setWindowModality(Qt::NonModal);
        box->setProperty(kBox, true);
        boxes_.push_back(box);
        StepAside();
        bool finished = false;
        QEventLoop loop;
        connect(box, &QDialog::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        box->show();
        // It takes the keyboard, as a modal window does, also from another program.
        box->activateWindow();
        if (guard && !finished && guard->isVisible())
            loop.exec(QEventLoop::DialogExec);
        std::erase_if(boxes_, [box](const QPointer<QDialog>& b) { return !b || b == box; });
        if (boxes_.empty())
            StepBack();
        if (!guard) {
            AtRestAgain();
            return QDialog::Rejected;
        }
        box->setProperty(kBox, QVariant());
        const int result = box->result();
        if (deleteOnClose)
            delete box;
        AtRestAgain();
        return result;
    }

    QWidget* Box() const
    {
        for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
            if (*it && (*it)->isVisible())
                return it->data();
        return nullptr;
    }

    bool Pending() const { return !waiting_.empty() || !textsAtRest_.empty() || handingOn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Qt has handed on what it read (a composed text's keys, clicks read together) once its
        // loop goes on to other work.
        if (depth_ == 1 && LoopWentOn(type)) {
            textsDue_ = !textsAtRest_.empty();
            clicksRead_ = clickedTwo_;
        }
        if (type == QEvent::Show) {
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                shown_[static_cast<QWidget*>(watched)] = period_;
            return false;
        }
        if (type == QEvent::WindowActivate && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            Activated(static_cast<QWidget*>(watched));
        const bool key = IsKeyEvent(type);
        const bool text = type == QEvent::InputMethod;
        const bool input = key || text || IsClick(type) || type == QEvent::Wheel || type == QEvent::ContextMenu
                           || type == QEvent::Close || type == QEvent::Shortcut || type == QEvent::WindowActivate;
        if (!input)
            return false;
        // A window's own key or click handed to its control is decided with the window's.
        const bool mouse = IsClick(type) || type == QEvent::Wheel;
        if (!watched->isWindowType()) {
            // (Handed on further, by a control to its own: a combo box to its field.)
            if ((key || text) && event == forwarded_ && depth_ > forwardedDepth_)
                return false;
            if (mouse && type == forwardedClick_ && static_cast<QInputEvent*>(event)->timestamp() == forwardedTime_
                && depth_ > forwardedClickDepth_)
                return false;
            if ((key || text) && depth_ == 1) {
                forwarded_ = event;   // sent to a control directly: its own forwards go with it
                forwardedDepth_ = depth_;
            }
        } else if (key) {
            forwarded_ = event;
            forwardedDepth_ = depth_;
            if (type == QEvent::KeyPress && event->spontaneous() && !handingOn_)
                clickedWanted_ = nullptr;
        } else if (mouse) {
            if (type == QEvent::MouseButtonPress && event->spontaneous()) {
                Clicked(watched);
                if (!handingOn_)
                    clickedWanted_ = nullptr;
            }
            forwardedClick_ = type;
            forwardedTime_ = static_cast<QInputEvent*>(event)->timestamp();
            forwardedClickDepth_ = depth_;
        }
        const bool nested = Busy();
        // What the program hands on itself passes.
        if (!nested && handingOn_)
            return false;
        if ((key || text || IsClick(type)) && OfClosedWindow(watched, event))
            return true;
        if (!nested)
            return AtRest(watched, event);
        return WhileBusy(watched, event);
    }

private:
    Rule() = default;

    // Clicks Qt read together, the program having been busy, into more than one window: Qt's
    // platform part asked the window manager to activate each window as it read its click
    // (on X), so late that the window clicked first can take the keyboard from the one the
    // user clicked last. Once Qt has read them all, the window clicked last is asked for.
    void Clicked(QObject* watched)
    {
        QWidget* top = TopOf(watched);
        if (!top || IsList(top) || (top->windowFlags() & Qt::WindowDoesNotAcceptFocus))
            return;
        if (clickedLast_ && clickedLast_ != top)
            clickedTwo_ = true;
        clickedLast_ = top;
    }
    void KeyboardToTheWindowClickedLast()
    {
        static const bool x = QGuiApplication::platformName() == QLatin1String("xcb");
        QPointer<QWidget> last = std::exchange(clickedLast_, nullptr);
        if (!std::exchange(clickedTwo_, false) || !x || !last || !last->isVisible() || Box()
            || QApplication::activeWindow() == last)
            return;
        last->activateWindow();
        // The window manager may carry out an earlier click's request after this one (a busy
        // window manager): until the user types or clicks again, a moment at most, another
        // window activated meanwhile gives the keyboard back to it.
        clickedWanted_ = last;
        wantedTries_ = 0;
        wantedSince_.start();
    }
    bool ClickedLastTakesItBack(QWidget* window)
    {
        if (!clickedWanted_ || window == clickedWanted_ || !clickedWanted_->isVisible() || Box()
            || wantedTries_ >= kWantedTries || wantedSince_.elapsed() > kWantedMs)
            return false;
        ++wantedTries_;
        wantedSince_.start();
        QTimer::singleShot(0, clickedWanted_, [wanted = clickedWanted_] {
            if (wanted && wanted->isVisible() && QApplication::activeWindow() != wanted)
                wanted->activateWindow();
        });
        return true;
    }

    // A window that takes no keyboard (the progress window) that the window system activated
    // all the same gives the keyboard back to the window the user works in.
    void Activated(QWidget* window)
    {
        if (!IsList(window) && ClickedLastTakesItBack(window))
            return;
        if (!(window->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
            if (!IsList(window))
                userWindow_ = window;
            return;
        }
        if (QWidget* back = userWindow_; back && back->isVisible() && back != window)
            QTimer::singleShot(0, back, [back = QPointer<QWidget>(back)] {
                if (back && back->isVisible()) {
                    back->activateWindow();
                    QApplication::setActiveWindow(back);
                }
            });
    }

    // ---- Input while nothing works ----

    bool AtRest(QObject* watched, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::InputMethod && watched->isWidgetType()) {
            // Composed as Qt reads the keys: it goes on after the keys Qt read before it.
            auto* composed = static_cast<QInputMethodEvent*>(event);
            if (const quint64 order = XKeyOrder::Now(); order > 0 && !composed->commitString().isEmpty()
                && composed->preeditString().isEmpty()) {
                Waiting text = TextOf(*composed, watched);
                text.order = order;
                if (waiting_.empty()) {
                    textsAtRest_.push_back(std::move(text));
                    return true;
                }
                Queue(std::move(text));
                return true;
            }
        }
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()
            && !textsAtRest_.empty())
            HandOnTextsAtRest(XKeyOrder::Of(*static_cast<QKeyEvent*>(event)));
        // Keys that wait (for a window to be activated) go first: this one follows them.
        if (waiting_.empty() || !(IsKeyEvent(type) || type == QEvent::InputMethod || IsClick(type)))
            return false;
        QWidget* top = TopOf(watched);
        if (!top || IsList(top))
            return false;
        return Hold(top, watched, event);
    }

    static bool LoopWentOn(QEvent::Type type)
    {
        switch (type) {
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::UpdateRequest:
        case QEvent::DeferredDelete:
        case QEvent::SockAct:
            return true;
        default:
            return false;
        }
    }

    // Composed texts read at rest before the key numbered `before` (all when 0).
    void HandOnTextsAtRest(quint64 before)
    {
        while (!textsAtRest_.empty() && (before == 0 || textsAtRest_.front().order < before)) {
            Waiting text = std::move(textsAtRest_.front());
            textsAtRest_.pop_front();
            if (QWidget* top = text.window; top && top->isVisible())
                Deliver(text, top);
        }
    }

    // ---- Input while the program works ----

    bool WhileBusy(QObject* watched, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Shortcut)
            return !ShortcutMayAct(watched);
        QWidget* top = TopOf(watched);
        if (!top)
            return false;
        if (type == QEvent::WindowActivate) {
            if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
                return false;
            // A box keeps the keyboard, as a modal window does.
            QWidget* box = Box();
            if (box && top != box && !Open(top) && OnTheScreen(box))
                QTimer::singleShot(0, box, [box = QPointer<QWidget>(box)] {
                    if (box && box->isVisible())
                        box->activateWindow();
                });
            return false;
        }
        if (IsKeyEvent(type) && IsEscape(*static_cast<QKeyEvent*>(event)) && EscapeStops(top, *static_cast<QKeyEvent*>(event)))
            return true;
        if (Open(top))
            return false;
        switch (type) {
        case QEvent::Close:
            if (event->spontaneous() && OnTheScreen(Box())) {
                event->ignore();
                return true;
            }
            return false;
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return Click(top, watched, static_cast<QMouseEvent*>(event));
        default:
            break;
        }
        return Hold(top, watched, event);
    }

    // Keys and clicks Qt reads for a window that has closed since (a key before them closed a
    // list, a box) belong to the window beneath: a click to the program's window under the
    // mouse, a key to the window the list dropped down from or the box stood over. They go
    // there, after what waits. (What a test sends to a control of a window not shown is its.)
    bool OfClosedWindow(QObject* watched, QEvent* event)
    {
        QWidget* list = TopOf(watched);
        if (!list || !Closed(list) || (!watched->isWindowType() && event->type() != QEvent::InputMethod))
            return false;
        // A list whose window has closed (a chooser's completion list, closed by the Return
        // that closed the chooser) is closed: Qt takes it down.
        if (list->isVisible())
            list->hide();
        if (event->type() == QEvent::ShortcutOverride) {
            static_cast<QKeyEvent*>(event)->accept();
            return true;
        }
        if (IsClick(event->type())) {
            if (!watched->isWindowType() || event->type() == QEvent::MouseButtonDblClick)
                return true;
            auto* click = static_cast<QMouseEvent*>(event);
            QWidget* under = QApplication::topLevelAt(click->globalPosition().toPoint());
            if (!under || IsList(under))
                return true;
            Waiting held = ClickOf(*click, under, nullptr);
            held.local = under->mapFromGlobal(click->globalPosition());
            clickedBeneath_ = under;
            Queue(std::move(held));
            return true;
        }
        // A key: into the window a click after the list went to, else the window beneath.
        QWidget* beneath = clickedBeneath_ && clickedBeneath_->isVisible() ? clickedBeneath_.data() : Beneath(list);
        if (!beneath || beneath == list)
            return true;
        if (event->type() == QEvent::InputMethod) {
            Waiting text = TextOf(*static_cast<QInputMethodEvent*>(event), watched);
            text.window = beneath;
            text.control = nullptr;
            text.order = XKeyOrder::Now();
            Queue(std::move(text));
            return true;
        }
        // (A release whose press went at once has nothing left to do.)
        HoldKey(*static_cast<QKeyEvent*>(event), beneath, nullptr);
        return true;
    }

    // A window that has closed, and a list whose window has.
    static bool Closed(const QWidget* top)
    {
        if (!top->isVisible())
            return true;
        const QWidget* owner = IsList(top) ? Owner(top) : nullptr;
        return owner && !owner->isVisible();
    }
    // The window a list drops down from: its field's (a completion's), or its parent's.
    static QWidget* Owner(const QWidget* list)
    {
        if (QWidget* field = list->focusProxy())
            return field->window();
        return list->parentWidget() ? list->parentWidget()->window() : nullptr;
    }
    // The window beneath one that has closed: the one it dropped down from or stood over, if
    // that is still shown, else the active one.
    static QWidget* Beneath(const QWidget* closed)
    {
        QWidget* beneath = IsList(closed) ? Owner(closed) : closed->parentWidget() ? closed->parentWidget()->window() : nullptr;
        while (beneath && (IsList(beneath) || !beneath->isVisible()))
            beneath = IsList(beneath) ? Owner(beneath)
                      : beneath->parentWidget() ? beneath->parentWidget()->window() : nullptr;
        if (!beneath)
            beneath = QApplication::activeWindow();
        return beneath;
    }

    // Whether the window takes its input at once while the program works.
    bool Open(const QWidget* top) const
    {
        // A window not on the screen takes what is sent to it: no user can type into it.
        if (IsList(top) || IsBox(top) || !top->isVisible())
            return true;
        for (const Work& work : works_)
            if (work.window == top)
                return true;
        const auto shown = shown_.find(top);
        return shown != shown_.end() && shown->second == period_;
    }

    static bool IsBox(const QWidget* top) { return top->property(kBox).toBool(); }

    // A shortcut acts only for the windows that take their input: a box's own, never the
    // other windows' (the menu bar's commands serve every window).
    bool ShortcutMayAct(QObject* owner) const
    {
        QList<QObject*> places;
        if (const auto* action = qobject_cast<QAction*>(owner))
            places = action->associatedObjects();
        else
            places << owner;
        for (QObject* place : places) {
            if (!place->isWidgetType())
                continue;
            // A menu's items act for the window of the bar or control it drops down from.
            auto* widget = static_cast<QWidget*>(place);
            while (widget->windowType() == Qt::Popup && widget->parentWidget())
                widget = widget->parentWidget();
            if (Open(widget->window()))
                return true;
        }
        return false;
    }

    // Escape once a task's progress window is shown, or into a run's own window: its Stop.
    bool EscapeStops(QWidget* top, const QKeyEvent& key)
    {
        if (key.type() == QEvent::KeyRelease) {
            if (!escapeStopped_)
                return false;
            escapeStopped_ = key.isAutoRepeat();
            return true;
        }
        if (IsList(top) || IsBox(top))
            return false;
        for (auto it = works_.rbegin(); it != works_.rend(); ++it) {
            const bool stops = it->kind == KeysWhileBusy::Work::InItsWindow ? it->window == top : OnTheScreen(it->window);
            if (!stops)
                continue;
            if (key.type() == QEvent::KeyPress) {
                escapeStopped_ = true;
                if (it->stop)
                    it->stop();
            } else {
                const_cast<QKeyEvent&>(key).accept();   // no shortcut takes it
            }
            return true;
        }
        return false;
    }

    // A click waits with the keys while no window of the work stands on the screen (it was
    // made before one came up); else it does nothing, as at a modal window.
    bool Click(QWidget* top, QObject* watched, QMouseEvent* click)
    {
        const Qt::MouseButton button = click->button();
        // Qt makes a window's double click again from the presses handed on.
        if (click->type() == QEvent::MouseButtonDblClick && watched->isWindowType())
            return true;
        if (click->type() == QEvent::MouseButtonRelease) {
            if (refusedButtons_ & button) {
                refusedButtons_ &= ~button;
                return true;
            }
            heldButtons_ &= ~button;
            return Hold(top, watched, click);
        }
        if (WorkOnTheScreen()) {
            refusedButtons_ |= button;
            return true;
        }
        heldButtons_ |= button;
        return Hold(top, watched, click);
    }

    // A box or a task's progress window stands over the program (a run's own window stands
    // beside the others).
    bool WorkOnTheScreen() const
    {
        if (OnTheScreen(Box()))
            return true;
        return std::any_of(works_.begin(), works_.end(), [](const Work& w) {
            return w.kind == KeysWhileBusy::Work::UnderProgress && OnTheScreen(w.window);
        });
    }

    bool Hold(QWidget* top, QObject* watched, QMouseEvent* click)
    {
        Queue(ClickOf(*click, top, watched));
        return true;
    }

    // Input of `kind` waiting for the window `top`, typed into `watched` (the window itself or
    // a control of it), in this period.
    Waiting WaitingFor(Waiting::Kind kind, QWidget* top, QObject* watched) const
    {
        Waiting held;
        held.kind = kind;
        held.window = top;
        if (watched && watched->isWidgetType())
            held.control = static_cast<QWidget*>(watched);
        held.period = period_;
        return held;
    }

    // A click as it waits: sent to the window (`watched` one) or to a control of it.
    Waiting ClickOf(const QMouseEvent& click, QWidget* top, QObject* watched) const
    {
        Waiting held = WaitingFor(Waiting::Kind::Click, top, watched);
        held.type = click.type();
        held.local = click.position();
        held.global = click.globalPosition();
        held.buttons = click.buttons();
        held.button = click.button();
        held.modifiers = click.modifiers();
        held.timestamp = click.timestamp();
        return held;
    }

    // Holds a key for the window (`watched`: the window itself or a control it was sent to). A
    // key's release goes where its press went: one whose press went at once is not held (false).
    bool HoldKey(const QKeyEvent& key, QWidget* top, QObject* watched)
    {
        if (key.type() == QEvent::KeyRelease && !key.isAutoRepeat() && !repeatedHeld_.contains(key.key()))
            return false;
        if (key.isAutoRepeat() && !repeatedHeld_.contains(key.key()))
            return true;   // the press it repeats acted before the work began
        if (key.type() == QEvent::KeyPress && !key.isAutoRepeat())
            repeatedHeld_.insert(key.key(), true);
        else if (key.type() == QEvent::KeyRelease && !key.isAutoRepeat())
            repeatedHeld_.remove(key.key());
        Waiting held = WaitingFor(Waiting::Kind::Key, top, watched);
        held.timestamp = key.timestamp();
        held.type = key.type();
        held.key = key.key();
        held.modifiers = key.modifiers();
        held.text = key.text();
        held.autoRepeat = key.isAutoRepeat();
        held.count = key.count();
        held.order = XKeyOrder::Of(key);
        Queue(std::move(held));
        return true;
    }

    // Holds a key or a text for the window it was typed into.
    bool Hold(QWidget* top, QObject* watched, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::InputMethod) {
            auto* composed = static_cast<QInputMethodEvent*>(event);
            if (composed->commitString().isEmpty() && composed->preeditString().isEmpty())
                return false;
            Waiting text = TextOf(*composed, watched);
            text.window = top;
            text.order = XKeyOrder::Now();
            Queue(std::move(text));
            return true;
        }
        if (IsClick(type))
            return Hold(top, watched, static_cast<QMouseEvent*>(event));
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // No shortcut takes a key that waits: it is asked again as it is handed on.
            key->accept();
            return true;
        }
        return HoldKey(*key, top, watched);
    }

    Waiting TextOf(const QInputMethodEvent& composed, QObject* watched) const
    {
        Waiting text = WaitingFor(Waiting::Kind::Text, TopOf(watched), watched);
        text.composed.reset(composed.clone());
        return text;
    }

    // In the order typed: a key Qt hands on after a text composed after it goes before it.
    void Queue(Waiting held)
    {
        // Composed texts read at rest, before it, wait with it.
        while (!textsAtRest_.empty()) {
            waiting_.push_back(std::move(textsAtRest_.front()));
            textsAtRest_.pop_front();
        }
        auto at = waiting_.end();
        if (held.kind != Waiting::Kind::Text && held.order > 0)
            while (at != waiting_.begin() && std::prev(at)->kind == Waiting::Kind::Text
                   && std::prev(at)->order > held.order)
                --at;
        waiting_.insert(at, std::move(held));
    }

    // ---- Handing on ----

    void FocusChanged(QWidget* old, QWidget*)
    {
        // The control that had the focus as the outermost event began: the keys typed into
        // its window meanwhile go to it.
        // (Not a menu bar, which has the focus only while its menu opens.)
        if ((depth_ == 0 && works_.empty()) || !old || old->focusPolicy() == Qt::NoFocus)
            return;
        const auto at = std::make_pair(static_cast<const QWidget*>(old->window()), period_);
        if (!focusAtStart_.count(at))
            focusAtStart_[at] = old;
    }

    void HandOn()
    {
        if (handingOn_ || depth_ != 0 || !works_.empty() || !boxes_.empty())
            return;
        handingOn_ = true;
        while (!waiting_.empty()) {
            QWidget* to = waiting_.front().window;
            QWidget* active = QApplication::activeWindow();
            if (!to || !to->isVisible() || !to->windowHandle())
                to = active;
            if (!active && MayBeShortcut(waiting_.front())) {
                // A box has just closed and the window system has yet to activate the window
                // beneath: a key that may be a shortcut (which acts only for an active window)
                // waits a moment for it.
                if (!activationWaitOver_) {
                    if (!activationWait_.isActive())
                        activationWait_.start();
                    break;
                }
                if (!to)
                    to = waiting_.front().window;
            }
            Waiting next = std::move(waiting_.front());
            waiting_.pop_front();
            if (to && to->isVisible())
                Deliver(next, to);
        }
        if (waiting_.empty()) {
            activationWait_.stop();
            activationWaitOver_ = false;
            repeatedHeld_.clear();
        }
        handingOn_ = false;
    }

    // An event the program hands on itself, and its forwards, pass.
    void Sent(const QEvent* event)
    {
        forwarded_ = event;
        forwardedDepth_ = depth_;
    }

    static bool MayBeShortcut(const Waiting& input)
    {
        return input.kind == Waiting::Kind::Key
               && ((input.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                   || (input.key >= Qt::Key_F1 && input.key <= Qt::Key_F35));
    }

    void Deliver(const Waiting& input, QWidget* to)
    {
        QWindow* handle = to->windowHandle();
        if (!handle)
            return;
        // Sent to a control directly, it goes to that control again (while it is in the window).
        QWidget* control = input.control && input.control->window() == to ? input.control.data() : nullptr;
        // Else to the control that had the focus as the work began.
        if (const auto start = focusAtStart_.find({to, input.period}); start != focusAtStart_.end()) {
            QPointer<QWidget> first = start->second;
            focusAtStart_.erase(start);
            if (!control && first && first->window() == to && first->isVisible() && first->isEnabled()
                && to->focusWidget() != first)
                first->setFocus(Qt::OtherFocusReason);
        }
        // Its cursor where the user left it.
        if (QWidget* field = control ? control : to->focusWidget())
            TakeWhereLeft(field);
        const bool wasHanding = std::exchange(handingOn_, true);
        // What the window is handing to its control now (this may be handed on before it).
        const QEvent* forwarded = forwarded_;
        const int forwardedDepth = forwardedDepth_;
        switch (input.kind) {
        case Waiting::Kind::Key:
            if (!control) {
                qt_handleKeyEvent(handle, input.type, input.key, input.modifiers, input.text, input.autoRepeat,
                                  input.count);
            } else if (input.type != QEvent::KeyPress
                       || !qt_sendShortcutOverrideEvent(control, input.timestamp, input.key, input.modifiers,
                                                        input.text, input.autoRepeat, input.count)) {
                QKeyEvent key(input.type, input.key, input.modifiers, input.text, input.autoRepeat, input.count);
                key.setTimestamp(input.timestamp);
                Sent(&key);
                QCoreApplication::sendEvent(control, &key);
            }
            break;
        case Waiting::Kind::Text: {
            const std::unique_ptr<QInputMethodEvent> composed(input.composed->clone());
            QObject* target = control ? control : to->focusWidget() ? static_cast<QObject*>(to->focusWidget()) : to;
            Sent(composed.get());
            QCoreApplication::sendEvent(target, composed.get());
            break;
        }
        case Waiting::Kind::Click:
            if (!control) {
                qt_handleMouseEvent(handle, input.local, input.global, input.buttons, input.button, input.type,
                                    input.modifiers, int(input.timestamp));
            } else {
                QMouseEvent click(input.type, input.local, input.global, input.button, input.buttons, input.modifiers);
                click.setTimestamp(input.timestamp);
                forwardedClick_ = click.type();
                forwardedTime_ = click.timestamp();
                forwardedClickDepth_ = depth_;
                QCoreApplication::sendEvent(control, &click);
            }
            break;
        }
        handingOn_ = wasHanding;
        forwarded_ = forwarded;
        forwardedDepth_ = forwardedDepth;
    }

    // ---- A box stands alone ----

    void StepAside()
    {
        for (Work& work : works_)
            if (work.kind == KeysWhileBusy::Work::UnderProgress && work.window && work.window->isVisible()) {
                work.steppedAside = true;
                work.window->hide();
            }
    }
    void StepBack()
    {
        for (Work& work : works_)
            if (std::exchange(work.steppedAside, false) && work.window)
                work.window->show();
    }

    bool started_ = false;
    int depth_ = 0;          // events handled now, one inside the other
    quint64 period_ = 0;     // counts the outermost events
    std::map<const QWidget*, quint64> shown_;   // the outermost event in which each window was shown
    std::vector<Work> works_;
    std::vector<QPointer<QDialog>> boxes_;
    std::deque<Waiting> waiting_;
    std::deque<Waiting> textsAtRest_;
    std::map<std::pair<const QWidget*, quint64>, QPointer<QWidget>> focusAtStart_;
    QHash<int, bool> repeatedHeld_;    // keys whose press waits: their repeats wait too
    Qt::MouseButtons heldButtons_;     // pressed into a window that waits: their release waits too
    Qt::MouseButtons refusedButtons_;  // pressed into a window that did nothing: their release too
    bool escapeStopped_ = false;       // Escape's press stopped work: its release goes nowhere
    const QEvent* forwarded_ = nullptr;   // the key a window hands to its control now
    int forwardedDepth_ = 0;
    QEvent::Type forwardedClick_ = QEvent::None;   // the click a window hands to its control now
    quint64 forwardedTime_ = 0;
    int forwardedClickDepth_ = 0;
    bool handingOn_ = false;
    bool textsDue_ = false;
    QPointer<QWidget> userWindow_;   // the window activated last that takes the keyboard
    QPointer<QWidget> clickedBeneath_;   // where a click Qt read for a closed list went
    QPointer<QWidget> clickedLast_;      // the window clicked last since the program was idle
    bool clickedTwo_ = false;            // another window was clicked before it meanwhile
    bool clicksRead_ = false;            // Qt has read them all
    QPointer<QWidget> clickedWanted_;    // the window clicked last, asked for: taken back if lost
    int wantedTries_ = 0;
    QElapsedTimer wantedSince_;
    static constexpr int kWantedTries = 3;
    static constexpr qint64 kWantedMs = 1500;
    QTimer activationWait_;
    bool activationWaitOver_ = false;
};

}

KeysWhileBusy::KeysWhileBusy(Work work, QWidget* window, std::function<void()> stop)
{
    Rule::Instance().Begin(this, work, window, std::move(stop));
}

KeysWhileBusy::~KeysWhileBusy()
{
    Rule::Instance().End(this);
}

EventHandled::EventHandled()
{
    Rule::Instance().Enter();
}

EventHandled::~EventHandled()
{
    Rule::Instance().Leave();
}

int RunBox(QDialog* box)
{
    return box ? Rule::Instance().RunBox(box) : QDialog::Rejected;
}

QWidget* BoxShown()
{
    return Rule::Instance().Box();
}

bool IsBox(const QWidget* window)
{
    return window && window->property(kBox).toBool();
}

bool KeysPending()
{
    return Rule::Instance().Pending();
}

void HoldKeys(QObject* application)
{
    if (application)
        Rule::Instance().Start(application);
}

}
