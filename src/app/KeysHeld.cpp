#include "app/KeysHeld.h"

#include "app/KeyStream.h"
#include "app/Keyboard.h"
#include "app/XKeyStream.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <optional>

namespace Keyboard {

namespace {

// Where nothing is read before Qt: Qt hands keys on as they come. A mark arrives at once,
// and a key Qt hands on is known by its key (for Escape).
class QtKeyStream final : public KeyStream {
public:
    bool Reads() const override { return false; }
    void Watch(std::function<bool(Typed&)>) override {}
    void SendAgain(quintptr, const std::vector<Typed>&) override {}
    void Mark(std::function<void()> arrived) override { arrived(); }
    bool HeldByAnotherProgram() const override { return false; }
    quintptr KeyboardWindow() const override { return 0; }
    std::optional<Typed> Of(const QKeyEvent& key) const override
    {
        Typed typed;
        typed.kind = key.type() == QEvent::KeyRelease ? Typed::Kind::KeyRelease : Typed::Kind::KeyPress;
        typed.code = quint32(key.key());
        typed.time = key.timestamp();
        typed.escape = key.key() == Qt::Key_Escape;
        return typed;
    }
    std::optional<Typed> Of(const QMouseEvent&) const override { return std::nullopt; }
    quintptr OursUnder(const Typed&) const override { return 0; }
    bool Into(Typed&, quintptr) const override { return false; }
};

// Whether the window system's time `a` comes after `b` (its clock of 32 bits runs over).
bool After(quint64 a, quint64 b)
{
    return qint32(quint32(a) - quint32(b)) > 0;
}

// The program's window of a window system's window.
QWindow* WindowOf(quintptr id)
{
    if (id == 0)
        return nullptr;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && quintptr(window->winId()) == id)
            return window;
    return nullptr;
}

// The program's window (a top-level widget) of a window system's window.
QWidget* WidgetOf(quintptr id)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() && top->windowHandle()->handle() && quintptr(top->winId()) == id)
            return top;
    return nullptr;
}

// The window a key Qt hands on goes to: the window itself, or the window of the control
// asked whether a shortcut takes it.
const QWindow* Receiving(const QObject* receiver)
{
    if (receiver->isWindowType())
        return static_cast<const QWindow*>(receiver);
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver)->window()->windowHandle();
    return nullptr;
}

// Whether Qt hands a key typed into one window to another: a list dropped down takes every
// key while it is shown, wherever it was typed, and hands it to its field.
bool Elsewhere(const QWindow* to, const QWindow* typedInto)
{
    return to && typedInto && to != typedInto && to->type() != Qt::Popup && typedInto->type() != Qt::Popup;
}

// Whether `below` lies under `window` in the chain of windows each stands over (a box's
// parent window, its parent's, ...).
bool StandsOver(const QWindow* window, const QWindow* below)
{
    for (const QWindow* w = window ? window->transientParent() : nullptr; w; w = w->transientParent())
        if (w == below)
            return true;
    return false;
}

// A completion's list whose field is on the screen: it hands the keys it gets on to the
// field itself, in their order, as the list closes and opens again under the keys. The keys
// and clicks of any other list that has closed are the window's beneath.
bool HandsKeysToField(const QWidget* list)
{
    const QWidget* field = list->focusProxy();
    return field && field->isVisible();
}

// What holds the keys typed meanwhile for their windows: work (a task under its progress
// window, or under a window of its own) or a box.
struct Hold {
    enum class Kind { Box, Work, Progress } kind;
    const void* owner;           // the KeysWhileBusy, or the box itself
    QPointer<QWidget> window;    // the box, the work's own window, the progress window
    std::function<void()> stop = {};   // Escape once the progress window is shown
    bool shown = false;          // on the screen: its mark came back
    bool closing = false;        // ended: it holds what was typed before, until its mark is back
    // The control of each window that had the focus as the task began: the keys typed into
    // the window while the task runs are typed into it.
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> focusAtStart = {};
};

}

class KeysHeld final : public QObject {
public:
    static KeysHeld& Instance()
    {
        // Never destroyed: it may be asked until the application's last event.
        static auto* held = new KeysHeld;
        return *held;
    }

    void Start(QObject* application)
    {
        if (stream_)
            return;
        stream_ = XKeyStream();
        if (!stream_)
            stream_ = std::make_unique<QtKeyStream>();
        stream_->Watch([this](Typed& input) { return Read(input); });
        application->installEventFilter(this);
        const auto active = [this] {
            QWidget* window = QApplication::activeWindow();
            if (window && !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus))
                lastActive_ = window;
        };
        active();
        // Waiting for events, Qt has handed on every key it read, or dropped it (a window being
        // blocked, a shortcut having taken it): those are no longer Qt's to take back.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                withQt_.clear();
            });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, active] {
            active();
            DrainSoon();
        });
        activation_.setSingleShot(true);
        connect(&activation_, &QTimer::timeout, this, [this] {
            // The window manager did not give the window the keyboard: its keys wait until it
            // has it; the others go on.
            waitingFor_.insert(activating_);
            activating_ = 0;
            Drain();
        });
        echoWait_.setSingleShot(true);
        connect(&echoWait_, &QTimer::timeout, this, [this] {
            // Keys sent to a window destroyed on their way never come back.
            echoes_.clear();
            Drain();
        });
    }

    KeyStream* Stream() const { return stream_.get(); }

    void Open(Hold hold)
    {
        if (!stream_)
            return;
        if (hold.kind == Hold::Kind::Progress)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->focusWidget())
                    hold.focusAtStart.emplace_back(top, top->focusWidget());
        const Hold::Kind kind = hold.kind;
        const void* owner = hold.owner;
        holds_.push_back(std::move(hold));
        TakeBackFromQt();
        // A click typed into a window the box blocks before the box is on the screen waits
        // for it, as the keys do.
        if (kind == Hold::Kind::Box)
            stream_->Mark([this, owner] {
                for (Hold& h : holds_)
                    if (h.owner == owner)
                        h.shown = true;
            });
    }

    // The hold ends once the window system has handed on every key typed before now: they
    // are held as it held them (keys typed while a task ran, read only after it).
    void Close(const void* owner)
    {
        const auto it = std::find_if(holds_.begin(), holds_.end(),
                                     [owner](const Hold& h) { return h.owner == owner && !h.closing; });
        if (it == holds_.end())
            return;
        it->closing = true;
        stream_->Mark([this, owner] {
            holds_.erase(std::remove_if(holds_.begin(), holds_.end(),
                                        [owner](const Hold& h) { return h.owner == owner && h.closing; }),
                         holds_.end());
            DrainSoon();
        });
    }

    bool HasHold(const void* owner) const
    {
        return std::any_of(holds_.begin(), holds_.end(),
                           [owner](const Hold& h) { return h.owner == owner && !h.closing; });
    }

    bool Pending() const
    {
        if (!queue_.empty())
            return true;
        return std::any_of(echoes_.begin(), echoes_.end(), [](int n) { return n > 0; });
    }

protected:
    // What Qt does with what it read: the keys it hands on, the lists that close, the clicks
    // that move the focus, the windows that come and go.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (event->spontaneous() && watched->isWindowType()) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (HandedOn(watched, key))
                    return true;
                // Where the window system's keys are not read before Qt, Qt hands Escape on.
                if (!stream_->Reads() && key->type() == QEvent::KeyPress)
                    if (std::optional<Typed> typed = stream_->Of(*key); typed && EscapeStops(*typed))
                        return true;
            }
            break;
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (HandedOn(watched, key))
                return true;
            // Qt asks it before it drops a key at a window a modal window blocks, as the
            // progress window blocks the window the user types in.
            if (!stream_->Reads())
                if (std::optional<Typed> typed = stream_->Of(*key); typed && EscapeStops(*typed)) {
                    key->accept();
                    return true;
                }
            break;
        }
        case QEvent::MouseButtonPress:
            if (watched->isWindowType()) {
                pressedIn_ = static_cast<QWindow*>(watched);
                pressedAt_ = static_cast<QMouseEvent*>(event)->timestamp();
            }
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType() && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                auto* control = static_cast<QWidget*>(watched);
                if (pressedIn_ && pressedIn_ == control->window()->windowHandle())
                    Clicked(control, pressedAt_);
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
                && (event->type() == QEvent::Show || !event->spontaneous()))
                ShownOrHidden(static_cast<QWidget*>(watched), event->type() == QEvent::Show);
            break;
        default:
            break;
        }
        // Keys and clicks Qt read for a list that has closed since (a key before them closed it).
        if (const QWidget* list = watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() : nullptr;
            event->spontaneous() && list && list->windowType() == Qt::Popup && !list->isVisible()) {
            if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !HandsKeysToField(list))
                return OfClosedList(*static_cast<QKeyEvent*>(event));
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
                return OfClosedList(*static_cast<QMouseEvent*>(event));
        }
        return false;
    }

private:
    // An input held, with the control it was typed into: none for a click, and for the keys
    // typed after a click that waits (they go where it puts the focus).
    struct Input {
        Typed typed;
        QPointer<QWidget> control;
    };
    // A key handed to Qt that Qt has not handed on yet.
    struct WithQt {
        Typed typed;
        bool afterPress = false;   // a release whose press Qt took: it goes where the press went
    };
    // Where a key's press went, for its release to follow.
    struct Pressed {
        enum class Went { Qt, Held, Nowhere } went = Went::Qt;
        quintptr window = 0;
        QPointer<QWidget> control;
        quint64 time = 0;
        static Pressed To(Went went)
        {
            Pressed pressed;
            pressed.went = went;
            return pressed;
        }
    };

    // ---- What the window system reads, before Qt ----

    bool Read(Typed& in)
    {
        if (in.sentAgain)
            return Returned(in);
        const QWindow* into = WindowOf(in.window);
        if (!into) {
            // A list gone with its window: Qt would drop what it was given. Its clicks and keys
            // go where those of a list closed go (those Qt reads for a list closed but not
            // gone, it hands on: OfClosedList).
            if (!lists_.contains(in.window))
                return false;
            if (!in.Key())
                return in.twin || ClickBeneath(in);
            return KeyBeneath(in);
        }
        if (!in.Key())
            return ClickHeld(in);
        if (!in.Press())
            if (const std::optional<bool> followed = FollowsPress(in))
                return *followed;
        if (EscapeStops(in)) {
            pressed_.insert(in.code, Pressed::To(Pressed::Went::Nowhere));
            return true;
        }
        // A window that takes no keyboard (the progress window) got it all the same: the keys
        // are the window's the user works in.
        if ((into->flags() & Qt::WindowDoesNotAcceptFocus) && Beneath(in))
            return true;
        if (Waits(in.window)) {
            Queue(in, ControlFor(in.window));
            return true;
        }
        HandedToQt(in);
        return false;
    }

    // An input sent again, on its way back: Qt takes it, unless a hold took its window
    // meanwhile (the key before it opened a box): then it waits again, in its place.
    bool Returned(Typed& in)
    {
        const auto echo = echoes_.find(in.window);
        if (echo == echoes_.end())
            return false;
        if (--echo.value() == 0)
            echoes_.erase(echo);
        if (HeldNow(in.window)) {
            Queue(in, sentTo_);
            return true;
        }
        if (echoes_.isEmpty())
            DrainSoon();
        if (in.Key()) {
            // The key Qt was kept from, taken back for it, is this one now.
            takenBack_.erase(std::remove_if(takenBack_.begin(), takenBack_.end(),
                                            [&](const Typed& k) { return k.Same(in); }),
                             takenBack_.end());
            HandedToQt(in);
        }
        return false;
    }

    // Whether keys typed into the window now wait: a hold keeps them from it, or keys typed
    // before them wait for it or are on their way back to it.
    bool Waits(quintptr window) const
    {
        return HeldNow(window) || echoes_.value(window) > 0 || QueuedFor(window);
    }

    // A key's release goes where its press went: none when its press was not seen.
    std::optional<bool> FollowsPress(Typed& in)
    {
        const auto press = pressed_.find(in.code);
        if (press == pressed_.end())
            return std::nullopt;
        const Pressed went = press.value();
        pressed_.erase(press);
        switch (went.went) {
        case Pressed::Went::Nowhere:
            return true;
        case Pressed::Went::Qt:
            HandedToQt(in);
            withQt_.back().afterPress = true;
            return false;
        case Pressed::Went::Held:
            if (in.window != went.window && !stream_->Into(in, went.window))
                return true;
            Queue(in, went.control);
            return true;
        }
        return std::nullopt;
    }

    // The key goes to Qt, which hands it on later, with those it read beside it (a key before
    // it may have begun work meanwhile, or brought up a box).
    void HandedToQt(const Typed& in)
    {
        if (in.Press())
            pressed_.insert(in.code, Pressed::To(Pressed::Went::Qt));
        else
            pressed_.remove(in.code);
        withQt_.push_back(WithQt{in});
        if (withQt_.size() > 512)
            withQt_.pop_front();
    }

    // Holds the input for its window, in the order typed, with the control it was typed into.
    void Queue(const Typed& in, QPointer<QWidget> control)
    {
        auto at = queue_.end();
        while (at != queue_.begin() && After(std::prev(at)->typed.time, in.time))
            --at;
        const auto placed = queue_.insert(at, Input{in, std::move(control)});
        if (!in.Key())
            return;
        if (in.Press())
            pressed_.insert(in.code, Pressed{Pressed::Went::Held, in.window, placed->control, in.time});
        else
            pressed_.remove(in.code);
    }

    // Holds the key as typed into the window (the one of the program's the user works in,
    // unless named): false when there is none.
    bool Beneath(Typed& in, QWidget* into = nullptr)
    {
        if (!into)
            into = lastActive_;
        if (!into || !into->isVisible() || !into->windowHandle() || !into->windowHandle()->handle())
            return false;
        const quintptr window = quintptr(into->winId());
        if (!stream_->Into(in, window))
            return false;
        Queue(in, ControlFor(window));
        DrainSoon();
        return true;
    }

    // A key the window system gave a list gone since with its window: held as typed where the
    // click after the list went, or into the window the user works in.
    bool KeyBeneath(Typed& in)
    {
        if (!in.Press()) {
            FollowsPress(in);
            return true;
        }
        if (!Beneath(in, clickedFromList_))
            pressed_.insert(in.code, Pressed::To(Pressed::Went::Nowhere));
        return true;
    }

    // Whether a click typed into the window waits: a box or the progress window blocks it and
    // was not yet on the screen as it was typed (the program was busy, so that Qt takes the
    // click only now, and would drop it, the window being blocked), or keys typed before it
    // wait for the window. A click into a window blocked by a box on the screen goes to Qt,
    // which drops it.
    bool ClickWaits(quintptr window) const
    {
        return HeldBeforeShown(window) || echoes_.value(window) > 0 || QueuedFor(window);
    }

    // Holds a press that waits, and the release of a press held (the window system gives the
    // pointer to the press's window meanwhile). Of a press told twice, the one of the pointer
    // is sent again; the device's own is held beside it (and so goes nowhere).
    bool ClickHeld(Typed& in)
    {
        if (in.twin) {
            if (!in.Press())
                return heldTwins_.remove(in.code);
            if (!ClickWaits(in.window) && !ReadLate(in.window))
                return false;
            heldTwins_.insert(in.code);
            return true;
        }
        if (!in.Press()) {
            if (!heldPresses_.contains(in.code))
                return false;
            in.window = heldPresses_.take(in.code);
        } else {
            lastClick_.insert(in.window, in.time);
            if (!ClickWaits(in.window) && !ReadLate(in.window))
                return false;
            heldPresses_.insert(in.code, in.window);
        }
        Queue(in, {});
        return true;
    }

    // Whether a click is read only after the window system gave the keyboard to another of the
    // program's windows, the user having gone on there while the program was busy: Qt, taking
    // the click now, would ask the window manager to activate the window clicked, and the
    // keyboard would go back there from the window the user went on to. It waits with the keys
    // typed after it for its window, which takes the keyboard for them and gives it back.
    // (Not a list's, nor a window's that takes no focus, nor one a box on the screen blocks,
    // which the click leaves as it is.)
    bool ReadLate(quintptr window) const
    {
        const QWindow* into = WindowOf(window);
        if (!into || into->type() == Qt::Popup || (into->flags() & Qt::WindowDoesNotAcceptFocus)
            || BoxOnTheScreenBlocks(window))
            return false;
        const quintptr keyboard = stream_->KeyboardWindow();
        const QWindow* has = WindowOf(keyboard);
        return has && keyboard != window && has->type() != Qt::Popup && !(has->flags() & Qt::WindowDoesNotAcceptFocus);
    }

    // A click the window system gave a list that has closed since (the program, busy, read it
    // only after): it was made in the program's window under the mouse, which takes it as a
    // click of its own once nothing holds it, and the keyboard with it (the window manager
    // never saw it). A click outside the program's windows goes nowhere.
    bool ClickBeneath(Typed& in)
    {
        if (!in.Press()) {
            if (!heldPresses_.contains(in.code))
                return true;
            if (!stream_->Into(in, heldPresses_.take(in.code)))
                return true;
        } else {
            const quintptr window = stream_->OursUnder(in);
            if (window == 0 || !stream_->Into(in, window))
                return true;
            heldPresses_.insert(in.code, window);
            clickedFromList_ = WidgetOf(window);
        }
        Queue(in, {});
        DrainSoon();
        return true;
    }

    // Escape typed while the innermost hold is the progress window's, once it is shown: its
    // task stops (the key goes nowhere).
    bool EscapeStops(const Typed& in)
    {
        if (!in.escape || !in.Press() || holds_.empty())
            return false;
        const Hold& innermost = holds_.back();
        if (innermost.kind != Hold::Kind::Progress || !innermost.shown || !innermost.window
            || !innermost.window->isVisible() || !innermost.stop)
            return false;
        innermost.stop();
        return true;
    }

    // ---- What Qt hands on ----

    // Qt hands on a key it read (to a window, or asking whether a shortcut takes it): it goes
    // on only to the window it was typed into, while nothing holds it there and no key typed
    // before it waits for it; else it is taken back. True: it goes nowhere now (a key taken
    // back is asked for no shortcut).
    bool HandedOn(QObject* receiver, QKeyEvent* key)
    {
        if (withQt_.empty() && takenBack_.empty())
            return false;
        const std::optional<Typed> typed = stream_->Of(*key);
        if (!typed)
            return false;
        const bool asked = key->type() == QEvent::ShortcutOverride;
        Typed as = *typed;
        if (asked)
            as.kind = Typed::Kind::KeyPress;
        // A key taken back goes nowhere now; the question accepted, no shortcut takes it.
        const auto gone = [key] {
            key->accept();
            return true;
        };
        if (std::any_of(takenBack_.begin(), takenBack_.end(), [&](const Typed& k) { return k.Same(as); }))
            return gone();
        const auto it = std::find_if(withQt_.begin(), withQt_.end(), [&](const WithQt& k) { return k.typed.Same(as); });
        if (it == withQt_.end())
            return false;
        if (!it->afterPress) {
            const quintptr window = it->typed.window;
            const QWindow* typedInto = WindowOf(window);
            const QWidget* list = typedInto && typedInto->type() == Qt::Popup ? WidgetOf(window) : nullptr;
            if (list && !list->isVisible() && !HandsKeysToField(list)) {
                // Typed into a list that has closed since: the window's beneath.
                Typed beneath = it->typed;
                takenBack_.push_back(beneath);
                withQt_.erase(it);
                KeyBeneath(beneath);
                return gone();
            }
            if (typedInto && typedInto->isVisible() && (Elsewhere(Receiving(receiver), typedInto) || Waits(window))) {
                TakeBack(it);
                return gone();
            }
        }
        // It goes on, and those before it Qt has handed on, or dropped. Asked whether a shortcut
        // takes it, it is gone from Qt's keys too: a shortcut takes it (and may bring up a box,
        // which must not take it back), or Qt hands its press on next.
        withQt_.erase(withQt_.begin(), it + 1);
        return false;
    }

    // A hold begins while Qt still has keys it read beside the one that began it: Qt would
    // hand those typed into a window the hold keeps to that window only to drop them there
    // (a window a box or the progress window blocks takes no key, and Qt says nothing of it).
    // They are held as typed there, in their order.
    void TakeBackFromQt()
    {
        for (std::size_t i = 0; i < withQt_.size();) {
            const auto key = withQt_.begin() + std::ptrdiff_t(i);
            const QWindow* window = WindowOf(key->typed.window);
            // Those of a list, or of a window gone from the screen, Qt hands on (OfClosedList).
            if (!key->afterPress && window && window->isVisible() && window->type() != Qt::Popup
                && HeldNow(key->typed.window))
                TakeBack(key);
            else
                ++i;
        }
    }

    // A key Qt had is held for the window it was typed into, in its place; so is its release
    // read with it (Qt drops a release at a window a box blocks without a word). Qt's own
    // hand-over of either goes nowhere.
    void TakeBack(std::deque<WithQt>::iterator key)
    {
        const Typed press = key->typed;
        std::optional<Typed> release;
        if (press.Press()) {
            const auto later = std::find_if(key + 1, withQt_.end(), [&](const WithQt& k) {
                return !k.typed.Press() && k.typed.code == press.code;
            });
            if (later != withQt_.end()) {
                release = later->typed;
                withQt_.erase(later);
            }
        }
        withQt_.erase(key);
        const quintptr window = press.window;
        takenBack_.push_back(press);
        Queue(press, ControlFor(window));
        if (release) {
            takenBack_.push_back(*release);
            if (release->window == window || stream_->Into(*release, window))
                Queue(*release, pressed_.value(press.code).control);
            pressed_.remove(press.code);
        }
        while (takenBack_.size() > 512)
            takenBack_.pop_front();
        DrainSoon();
    }

    // A key Qt read for a list that closed before Qt handed it on (whose keys are not its
    // field's): it goes where a key given a list gone since goes.
    bool OfClosedList(const QKeyEvent& key)
    {
        if (!stream_->Reads())
            return false;
        std::optional<Typed> typed = stream_->Of(key);
        return typed && KeyBeneath(*typed);
    }

    // A click Qt read for a list that closed before Qt handed it on: it goes where a click
    // given a list gone since goes.
    bool OfClosedList(const QMouseEvent& click)
    {
        if (!stream_->Reads())
            return false;
        std::optional<Typed> typed = stream_->Of(click);
        return typed && ClickBeneath(*typed);
    }

    // A click gave `control` the focus: the keys held for its window that were typed after it
    // are typed into it. Qt may take a key (and hold it) before the click the window system
    // handed it first, while the focus is still where it was.
    void Clicked(QWidget* control, quint64 time)
    {
        const QWidget* top = control->window();
        for (Input& input : queue_)
            if (!After(time, input.typed.time) && WidgetOf(input.typed.window) == top && input.typed.Key())
                input.control = control;
        for (Pressed& press : pressed_)
            if (press.went == Pressed::Went::Held && !After(time, press.time) && WidgetOf(press.window) == top)
                press.control = control;
    }

    // A window shown or hidden: a box holds the keys typed into the windows it blocks from
    // the moment it is shown until it is hidden; the progress window tells when it is on the
    // screen; a list dropped down tells when it opened, and a window hidden closes those it
    // dropped.
    void ShownOrHidden(QWidget* window, bool shown)
    {
        if (window->windowType() == Qt::Popup) {
            if (shown)
                ListShown(window);
        } else if (!shown) {
            WindowHidden(window);
        }
        if (window->testAttribute(Qt::WA_ShowWithoutActivating) || (window->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
            if (shown)
                ProgressShown(window);
            return;
        }
        if (shown && window->isModal() && !HasHold(window)) {
            Open(Hold{.kind = Hold::Kind::Box, .owner = window, .window = window});
            QObject::connect(window, &QObject::destroyed, this, [this, window] { Close(window); });
        } else if (!shown) {
            Close(window);
        }
    }

    // A list dropped down (a completion's, a combo box's, a menu) shown. While it is shown the
    // window system gives it every click and key, wherever they are typed; the program reads
    // those typed while it was busy only once a key before them has closed it, or once it is
    // gone with its window.
    void ListShown(QWidget* list)
    {
        if (!stream_->Reads() || !list->internalWinId())
            return;
        // The keys and clicks typed into a list gone were read before this one opened.
        lists_.removeIf([](const auto& known) { return !known.value().list; });
        lists_[quintptr(list->internalWinId())] = List{list, QApplication::activeWindow()};
        clickedFromList_ = {};
    }

    // A window hidden: the lists it dropped down close with it (Qt would keep a completion's
    // list until the window is destroyed, and the keys given to it would go to its field,
    // gone from the screen).
    void WindowHidden(const QWidget* window)
    {
        std::vector<QPointer<QWidget>> open;
        for (const List& list : std::as_const(lists_))
            if (list.from == window && list.list && list.list->isVisible())
                open.push_back(list.list);
        for (const QPointer<QWidget>& list : open)
            if (list)
                list->hide();
    }

    // The progress window was shown: the keys typed from the moment the window system shows
    // it are told from those typed before by a mark that comes back in their stream.
    void ProgressShown(const QWidget* progress)
    {
        const QPointer<const QWidget> shown(progress);
        stream_->Mark([this, shown] {
            for (Hold& hold : holds_)
                if (hold.kind == Hold::Kind::Progress && shown && hold.window == shown)
                    hold.shown = true;
        });
    }

    // ---- Which window a key waits for ----

    // The control a key typed into the window now goes to: the window's focus, or the one it
    // had as a task under its progress window began.
    QPointer<QWidget> TypedInto(quintptr id) const
    {
        QWidget* top = WidgetOf(id);
        if (!top)
            return {};
        for (const Hold& hold : holds_)
            for (const auto& [window, control] : hold.focusAtStart)
                if (window == top && control)
                    return control;
        return top->focusWidget();
    }

    // The control a key typed into the window now is held for: none after a click that waits
    // (the key goes where it puts the focus), else the one it is typed into.
    QPointer<QWidget> ControlFor(quintptr id) const
    {
        const bool afterClick = std::any_of(queue_.begin(), queue_.end(),
                                            [id](const Input& i) { return i.typed.window == id && !i.typed.Key(); });
        return afterClick ? QPointer<QWidget>() : TypedInto(id);
    }

    // Whether the hold keeps the keys typed into the window from it now: work holds every
    // window but its own, a box those it blocks; neither those of a box that came up after it
    // (it holds its own), nor a list dropped down.
    bool Blocks(size_t at, const QWindow* window) const
    {
        // A list dropped down (a completion's, a combo box's) has the keyboard while it is
        // open and takes the keys typed there, as Qt hands them to it: no hold keeps them, as
        // no box blocks it.
        if (window && window->type() == Qt::Popup)
            return false;
        const Hold& hold = holds_[at];
        const QWindow* own = hold.window ? hold.window->windowHandle() : nullptr;
        if (window && own == window)
            return false;
        for (size_t j = at + 1; j < holds_.size(); ++j)
            if (holds_[j].window && window && holds_[j].window->windowHandle() == window)
                return false;
        if (hold.kind != Hold::Kind::Box || !own || !window)
            return true;
        return hold.window->windowModality() == Qt::WindowModal ? StandsOver(own, window) : !StandsOver(window, own);
    }

    bool HeldNow(quintptr id) const
    {
        const QWindow* window = WindowOf(id);
        for (size_t i = 0; i < holds_.size(); ++i)
            if (Blocks(i, window))
                return true;
        return false;
    }

    // Whether a box or the progress window blocks the window, or will, and is not yet on the
    // screen (its mark has not come back).
    bool HeldBeforeShown(quintptr id) const
    {
        const QWindow* window = WindowOf(id);
        for (size_t i = 0; i < holds_.size(); ++i)
            if (holds_[i].kind != Hold::Kind::Work && !holds_[i].shown && !holds_[i].closing && Blocks(i, window))
                return true;
        return false;
    }

    bool BoxOnTheScreenBlocks(quintptr id) const
    {
        const QWindow* window = WindowOf(id);
        for (size_t i = 0; i < holds_.size(); ++i)
            if (holds_[i].kind == Hold::Kind::Box && holds_[i].shown && !holds_[i].closing && Blocks(i, window))
                return true;
        return false;
    }

    bool QueuedFor(quintptr window) const
    {
        return std::any_of(queue_.begin(), queue_.end(), [window](const Input& i) { return i.typed.window == window; });
    }

    // ---- Handing the held keys on ----

    void DrainSoon()
    {
        if (drainAsked_)
            return;
        drainAsked_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                drainAsked_ = false;
                Drain();
            },
            Qt::QueuedConnection);
    }

    // Hands the held keys on, a window at a time: to the window that has the keyboard, or to
    // the window they were typed in when none of the program's has it (another program has
    // it: it keeps it); a window another of the program's has it from takes it for them, and
    // gives it back once they are handed on.
    void Drain()
    {
        if (!stream_ || !echoes_.isEmpty())
            return;
        QWindow* focus = QGuiApplication::focusWindow();
        if (focus && waitingFor_.remove(quintptr(focus->winId())))
            activating_ = 0;
        for (size_t at = 0; at < queue_.size();) {
            const quintptr id = queue_[at].typed.window;
            QWindow* window = WindowOf(id);
            if (!window || !window->isVisible()) {
                Drop(id);
                continue;
            }
            if (HeldNow(id) || (waitingFor_.contains(id) && focus != window)) {
                // Its keys wait; those of another window may go on.
                ++at;
                while (at < queue_.size() && queue_[at].typed.window == id)
                    ++at;
                continue;
            }
            // Another program has the keyboard: the window takes its keys where it stands (the
            // user went on to that program meanwhile, who keeps it). Else the window takes them
            // once it has the keyboard: asked for once, the program having taken it (a box
            // closed, another of its windows came up), or it being on its way (no window has
            // it yet).
            if (focus != window && (focus || !stream_->HeldByAnotherProgram())) {
                if (activating_ != id) {
                    activating_ = id;
                    if (focus && !(focus->flags() & Qt::WindowDoesNotAcceptFocus) && !giveBackTo_) {
                        giveBackTo_ = focus;
                        tookFor_ = window;
                        lastSentClick_.reset();
                    }
                    window->requestActivate();
                    activation_.start(3000);
                }
                return;
            }
            if (focus != window)
                RestoreWhereLeftIn(window);
            activating_ = 0;
            activation_.stop();
            Send(id);
            return;
        }
        // Every key is handed on: a window that took the keyboard for its keys gives it back to
        // the window the user works in, unless a click handed on with them was the user's last
        // (it put the keyboard there), or the user went on meanwhile.
        if (queue_.empty() && (giveBackTo_ || tookFor_)) {
            const QPointer<QWindow> back = std::exchange(giveBackTo_, nullptr);
            const QPointer<QWindow> took = std::exchange(tookFor_, nullptr);
            const bool clickedLast =
                lastSentClick_ && (!lastClick_.contains(quintptr(back ? back->winId() : 0))
                                   || After(*lastSentClick_, lastClick_.value(quintptr(back->winId()))));
            if (back && took && focus == took && back->isVisible() && !clickedLast && !QGuiApplication::modalWindow())
                back->requestActivate();
        }
    }

    // Sends the window's keys typed into one control, in their order: that control takes the
    // focus first, where the program moved it meanwhile, its cursor where the user left it.
    // A click is sent with the keys typed after it, which go where it puts the focus.
    void Send(quintptr id)
    {
        const auto first =
            std::find_if(queue_.begin(), queue_.end(), [id](const Input& i) { return i.typed.window == id; });
        if (first == queue_.end())
            return;
        const QPointer<QWidget> control = first->control;
        QWidget* top = WidgetOf(id);
        if (control && top && control->window() == top && control->isVisible() && control->isEnabled()
            && top->focusWidget() != control) {
            control->setFocus(Qt::OtherFocusReason);
        }
        std::vector<Typed> inputs;
        for (auto it = first; it != queue_.end();) {
            if (it->typed.window != id) {
                ++it;
                continue;
            }
            if (it->control != control)
                break;
            if (!it->typed.Key() && it->typed.Press()
                && (!lastSentClick_ || After(it->typed.time, *lastSentClick_)))
                lastSentClick_ = it->typed.time;
            inputs.push_back(it->typed);
            it = queue_.erase(it);
        }
        stream_->SendAgain(id, inputs);
        echoes_[id] += int(inputs.size());
        sentTo_ = control;
        echoWait_.start(5000);
    }

    // Keys go to a window that does not have the keyboard (another program has it): the field
    // that takes them has its cursor and selection where the user left them.
    static void RestoreWhereLeftIn(QWindow* window)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window && top->focusWidget())
                TakeWhereLeft(top->focusWidget());
    }

    void Drop(quintptr id)
    {
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [id](const Input& i) { return i.typed.window == id; }),
                     queue_.end());
        waitingFor_.remove(id);
    }

    std::unique_ptr<KeyStream> stream_;
    std::vector<Hold> holds_;
    std::deque<Input> queue_;    // keys and clicks held, in the order they were typed
    std::deque<WithQt> withQt_;    // keys Qt read and may still hand on, in their order
    // Keys taken back from Qt: its own hand-over of each goes nowhere, until the key comes
    // back sent again.
    std::deque<Typed> takenBack_;
    QHash<quint32, Pressed> pressed_;          // keys down: where their press went
    QHash<quint32, quintptr> heldPresses_;     // mouse buttons whose press is held: its window
    QSet<quint32> heldTwins_;                  // those whose press of the device itself is held
    // The lists dropped down, each with the window it was dropped from.
    struct List {
        QPointer<QWidget> list;
        QPointer<QWidget> from;
    };
    QHash<quintptr, List> lists_;
    QPointer<QWidget> clickedFromList_;   // the window a click given a closed list went to
    QPointer<QWidget> lastActive_;        // the window of the program's the user works in
    QHash<quintptr, int> echoes_;         // inputs sent again, not yet back
    QPointer<QWidget> sentTo_;            // the control of the inputs sent last
    quintptr activating_ = 0;
    QSet<quintptr> waitingFor_;           // windows the window manager did not give the keyboard
    QPointer<QWindow> giveBackTo_;        // the window that had the keyboard before one took it for its keys
    QPointer<QWindow> tookFor_;           // the window that took it
    std::optional<quint64> lastSentClick_;  // the last click among the inputs handed on since
    QHash<quintptr, quint64> lastClick_;    // each window's last click, as the window system timed it
    QTimer activation_;
    QTimer echoWait_;
    bool drainAsked_ = false;
    // The last press of a mouse button Qt handed to a window, and its time (the window
    // system's): the focus it gives a control comes with it.
    QPointer<QWindow> pressedIn_;
    quint64 pressedAt_ = 0;
};

KeysWhileBusy::KeysWhileBusy(QWidget* progress, std::function<void()> stop)
{
    KeysHeld::Instance().Open(Hold{.kind = Hold::Kind::Progress, .owner = this, .window = progress, .stop = std::move(stop)});
}

KeysWhileBusy::KeysWhileBusy(QWidget* live)
{
    KeysHeld::Instance().Open(Hold{.kind = Hold::Kind::Work, .owner = this, .window = live});
}

KeysWhileBusy::~KeysWhileBusy()
{
    KeysHeld::Instance().Close(this);
}

bool KeysPending()
{
    return KeysHeld::Instance().Pending();
}

bool HeldByAnotherProgram()
{
    const KeyStream* stream = KeysHeld::Instance().Stream();
    return stream && stream->HeldByAnotherProgram();
}

bool KeysReadBeforeQt()
{
    const KeyStream* stream = KeysHeld::Instance().Stream();
    return stream && stream->Reads();
}

void HoldKeys(QObject* application)
{
    if (application)
        KeysHeld::Instance().Start(application);
}

}

