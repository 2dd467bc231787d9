#include "app/XKeyStream.h"

#include "app/XServer.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <deque>

#if defined(QUARNEL_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#define QUARNEL_X_STREAM 1
#include <xcb/xcb.h>
#endif
#endif

namespace Keyboard {

#if !defined(QUARNEL_X_STREAM)

std::unique_ptr<KeyStream> XKeyStream()
{
    return nullptr;
}

#else

namespace {

xcb_window_t Root(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// The program's window of an X window.
const QWindow* WindowOf(xcb_window_t id)
{
    for (const QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window;
    return nullptr;
}

// Keys and mouse buttons share the layout of their events.
static_assert(sizeof(xcb_button_press_event_t) == sizeof(xcb_key_press_event_t));
static_assert(sizeof(xcb_key_press_event_t) <= sizeof(Typed::event));

Typed::Kind KindOf(uint8_t responseType)
{
    switch (responseType & 0x7f) {
    case XCB_KEY_RELEASE: return Typed::Kind::KeyRelease;
    case XCB_BUTTON_PRESS: return Typed::Kind::ButtonPress;
    case XCB_BUTTON_RELEASE: return Typed::Kind::ButtonRelease;
    default: return Typed::Kind::KeyPress;
    }
}

xcb_key_press_event_t& EventOf(Typed& input)
{
    return *reinterpret_cast<xcb_key_press_event_t*>(input.event.data());
}
const xcb_key_press_event_t& EventOf(const Typed& input)
{
    return *reinterpret_cast<const xcb_key_press_event_t*>(input.event.data());
}

class Stream final : public KeyStream, public QAbstractNativeEventFilter {
public:
    explicit Stream(xcb_connection_t* connection) : connection_(connection) {}
    ~Stream() override
    {
        if (watching_ && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool Reads() const override { return true; }

    void Watch(std::function<bool(Typed&)> read) override
    {
        read_ = std::move(read);
        if (watching_)
            return;
        watching_ = true;
        constexpr char kInputExtension[] = "XInputExtension";
        if (xcb_query_extension_reply_t* extension = xcb_query_extension_reply(
                connection_,
                xcb_query_extension(connection_, uint16_t(std::strlen(kInputExtension)), kInputExtension), nullptr)) {
            if (extension->present)
                inputExtension_ = extension->major_opcode;
            free(extension);
        }
        activeAtom_ = Atom(connection_, "_NET_ACTIVE_WINDOW");
        ReadEscapeKeys();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void SendAgain(quintptr window, const std::vector<Typed>& inputs) override
    {
        for (const Typed& input : inputs) {
            // A click goes to the program itself (Qt selects the mouse's events through the
            // input extension), a key to whoever takes the window's keys: the program.
            const uint32_t mask = input.kind == Typed::Kind::KeyPress     ? XCB_EVENT_MASK_KEY_PRESS
                                  : input.kind == Typed::Kind::KeyRelease ? XCB_EVENT_MASK_KEY_RELEASE
                                                                          : XCB_EVENT_MASK_NO_EVENT;
            xcb_send_event(connection_, 0, xcb_window_t(window), mask, input.event.data());
        }
        xcb_flush(connection_);
    }

    // The mark is a change of a property of a window of the program's own, never shown:
    // its PropertyNotify comes after every event the server had for the program before it.
    void Mark(std::function<void()> arrived) override
    {
        if (markWindow_ == XCB_NONE) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
            markWindow_ = xcb_generate_id(connection_);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, markWindow_, screen->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
            markAtom_ = Atom(connection_, "_QUARNEL_KEYS_MARK");
        }
        marks_.push_back(std::move(arrived));
        const uint32_t mark = uint32_t(marks_.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, markWindow_, markAtom_, XCB_ATOM_CARDINAL, 32, 1,
                            &mark);
        xcb_flush(connection_);
    }

    bool HeldByAnotherProgram() const override { return Keyboard() == Held::ByAnother; }

    quintptr KeyboardWindow() const override
    {
        xcb_window_t ours = XCB_NONE;
        return Keyboard(&ours) == Held::ByOurs ? ours : 0;
    }

    std::optional<Typed> Of(const QKeyEvent& key) const override
    {
        if (key.nativeScanCode() == 0)
            return std::nullopt;
        xcb_key_press_event_t event{};
        event.response_type = key.type() == QEvent::KeyRelease ? XCB_KEY_RELEASE : XCB_KEY_PRESS;
        event.detail = uint8_t(key.nativeScanCode());
        event.time = xcb_timestamp_t(key.timestamp());
        event.root = Root(connection_);
        event.state = uint16_t(key.nativeModifiers());
        event.same_screen = 1;
        return FromEvent(reinterpret_cast<const char*>(&event));
    }

    std::optional<Typed> Of(const QMouseEvent& click) const override
    {
        const uint8_t detail = click.button() == Qt::LeftButton    ? 1
                               : click.button() == Qt::MiddleButton ? 2
                               : click.button() == Qt::RightButton  ? 3
                                                                     : 0;
        if (detail == 0)
            return std::nullopt;
        const bool press = click.type() == QEvent::MouseButtonPress;
        xcb_button_press_event_t event{};
        event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        event.detail = detail;
        event.time = xcb_timestamp_t(click.timestamp());
        event.root = Root(connection_);
        const QPointF at = click.globalPosition() * qApp->devicePixelRatio();
        event.root_x = int16_t(qRound(at.x()));
        event.root_y = int16_t(qRound(at.y()));
        const Qt::KeyboardModifiers modifiers = click.modifiers();
        uint16_t state = 0;
        if (modifiers & Qt::ShiftModifier)
            state |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            state |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            state |= XCB_MOD_MASK_1;
        if (modifiers & Qt::MetaModifier)
            state |= XCB_MOD_MASK_4;
        if (!press)
            state |= uint16_t(XCB_BUTTON_MASK_1 << (detail - 1));
        event.state = state;
        event.same_screen = 1;
        return FromEvent(reinterpret_cast<const char*>(&event));
    }

    // The screen's windows from the one in front: the first that holds the point and is
    // shown, unless it is a window the program hid whose frame the window manager has yet
    // to take away (looked through).
    quintptr OursUnder(const Typed& click) const override
    {
        const xcb_key_press_event_t& event = EventOf(click);
        const xcb_window_t root = Root(connection_);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> stacked(children, children + xcb_query_tree_children_length(tree));
        free(tree);
        for (auto top = stacked.rbegin(); top != stacked.rend(); ++top) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, *top), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                                  && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            free(attributes);
            if (!viewable)
                continue;
            int16_t x = 0, y = 0;
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, *top), nullptr);
            const bool translated = Translated(*top, event.root_x, event.root_y, x, y);
            const bool there = translated && geometry && x >= -geometry->border_width && y >= -geometry->border_width
                               && x < geometry->width + geometry->border_width
                               && y < geometry->height + geometry->border_width;
            free(geometry);
            if (!there)
                continue;
            // The program's window in it (its own, or the client of a frame), shown or not.
            const xcb_window_t ours = OursIn(*top);
            const QWindow* window = WindowOf(ours);
            if (window && !window->isVisible())
                continue;
            if (!window || window->type() == Qt::Popup)
                return 0;
            return ours;
        }
        return 0;
    }

    bool Into(Typed& input, quintptr window) const override
    {
        xcb_key_press_event_t& event = EventOf(input);
        if (!input.Key()) {
            int16_t x = 0, y = 0;
            if (!Translated(xcb_window_t(window), event.root_x, event.root_y, x, y))
                return false;
            event.event_x = x;
            event.event_y = y;
        }
        event.event = xcb_window_t(window);
        event.child = XCB_NONE;
        input.window = window;
        return true;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !read_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        switch (kind) {
        case XCB_CLIENT_MESSAGE:
            return ActivationOfWindowTakingNoFocus(static_cast<const xcb_client_message_event_t*>(message));
        case XCB_PROPERTY_NOTIFY:
            return MarkArrived(static_cast<const xcb_property_notify_event_t*>(message));
        case XCB_MAPPING_NOTIFY:
            ReadEscapeKeys();
            return false;
        case XCB_GE_GENERIC: {
            Typed button;
            if (!ButtonOfInputExtension(static_cast<const char*>(message), button))
                return false;
            return read_(button);
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            Typed input = FromEvent(static_cast<const char*>(message));
            if (!input.Key() && (input.code < 1 || input.code > 3))
                return false;   // a wheel turned
            return read_(input);
        }
        default:
            return false;
        }
    }

private:
    enum class Held { ByNone, ByOurs, ByAnother };
    // Who has the keyboard's input focus now, as the X server tells: the window that has it,
    // or one it lies in, up to a window of the screen's root (a program's window, or the
    // window manager's frame around one).
    Held Keyboard(xcb_window_t* oursHasIt = nullptr) const
    {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        if (!focus)
            return Held::ByNone;
        xcb_window_t window = focus->focus;
        free(focus);
        if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
            return Held::ByNone;
        QSet<xcb_window_t> ours;
        for (const QWindow* shown : QGuiApplication::allWindows())
            if (shown->handle())
                ours.insert(xcb_window_t(shown->winId()));
        for (int depth = 0; depth < 64; ++depth) {
            if (ours.contains(window)) {
                if (oursHasIt)
                    *oursHasIt = window;
                return Held::ByOurs;
            }
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (!tree)
                return Held::ByNone;
            const xcb_window_t root = tree->root;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (window == root)
                return Held::ByNone;
            if (parent == root)
                return Held::ByAnother;
            window = parent;
        }
        return Held::ByAnother;
    }

    Typed FromEvent(const char* from) const
    {
        Typed input;
        std::memcpy(input.event.data(), from, sizeof(xcb_key_press_event_t));
        const uint8_t responseType = uint8_t(input.event[0]);
        input.event[0] = char(responseType & 0x7f);
        const xcb_key_press_event_t& event = EventOf(input);
        input.kind = KindOf(responseType);
        input.code = event.detail;
        input.time = event.time;
        input.window = event.event;
        input.sentAgain = responseType & 0x80;
        input.escape = input.Key() && escapes_.contains(event.detail);
        return input;
    }

    // A press or release of a mouse button that the X server tells through its input
    // extension (as Qt asks it to), as the core event that stands for it: Qt takes both.
    // False for any other event of the extension, and for a press a touch stands for. Each
    // press comes as the pointer's and as the device's own (`twin`); Qt acts on one.
    bool ButtonOfInputExtension(const char* event, Typed& core) const
    {
        // The extension's device event, libxcb having put the full sequence number in at
        // byte 32.
        const auto u16 = [event](int at) {
            uint16_t value;
            std::memcpy(&value, event + at, sizeof value);
            return value;
        };
        const auto u32 = [event](int at) {
            uint32_t value;
            std::memcpy(&value, event + at, sizeof value);
            return value;
        };
        constexpr uint16_t kPress = 4, kRelease = 5;
        constexpr uint32_t kEmulatedByTouch = 1u << 16;
        if (inputExtension_ == 0 || uint8_t(event[1]) != inputExtension_)
            return false;
        const uint16_t type = u16(8);
        if ((type != kPress && type != kRelease) || (u32(60) & kEmulatedByTouch))
            return false;
        const uint32_t detail = u32(16);
        if (detail < 1 || detail > 3)
            return false;   // a wheel turned
        xcb_button_press_event_t button{};
        button.response_type = type == kPress ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        button.detail = uint8_t(detail);
        button.time = u32(12);
        button.root = u32(20);
        button.event = u32(24);
        button.child = u32(28);
        // Fixed point, 16 bits of fraction.
        button.root_x = int16_t(int32_t(u32(36)) >> 16);
        button.root_y = int16_t(int32_t(u32(40)) >> 16);
        button.event_x = int16_t(int32_t(u32(44)) >> 16);
        button.event_y = int16_t(int32_t(u32(48)) >> 16);
        // The modifiers in effect, and the buttons down before the event: a release has its own.
        uint16_t state = uint16_t(u32(76) & 0xff);
        if (type == kRelease)
            state |= uint16_t(XCB_BUTTON_MASK_1 << (detail - 1));
        button.state = state;
        button.same_screen = 1;
        core = FromEvent(reinterpret_cast<const char*>(&button));
        core.twin = u16(10) == u16(56);   // the device is its own source
        return true;
    }

    bool MarkArrived(const xcb_property_notify_event_t* property)
    {
        if (markWindow_ == XCB_NONE || property->window != markWindow_)
            return false;
        // The marks come back in the order they were made.
        if (!marks_.empty()) {
            const std::function<void()> arrived = std::move(marks_.front());
            marks_.pop_front();
            arrived();
        }
        return true;
    }

    // Qt asks the window manager to activate a modal window as it shows it, and takes the
    // request it sent (which comes back to it too) for the window's activation: a window
    // that takes no focus (the progress window) would take the program's keyboard and
    // focus from the window the user types in. The request goes on to the window manager,
    // which gives such a window no keyboard.
    bool ActivationOfWindowTakingNoFocus(const xcb_client_message_event_t* message) const
    {
        if (message->type != activeAtom_ || activeAtom_ == XCB_NONE)
            return false;
        const QWindow* window = WindowOf(message->window);
        return window && (window->flags() & Qt::WindowDoesNotAcceptFocus);
    }

    // The key codes that type Escape on the keyboard now.
    void ReadEscapeKeys()
    {
        constexpr xcb_keysym_t kEscape = 0xff1b;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr);
        if (!mapping)
            return;
        escapes_.clear();
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int per = mapping->keysyms_per_keycode;
        for (int code = 0; code < count; ++code)
            for (int i = 0; i < per; ++i)
                if (syms[code * per + i] == kEscape)
                    escapes_.insert(uint8_t(setup->min_keycode + code));
        free(mapping);
    }

    // The point of the screen in the window.
    bool Translated(xcb_window_t window, int16_t x, int16_t y, int16_t& inX, int16_t& inY) const
    {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, Root(connection_), window, x, y), nullptr);
        if (!reply)
            return false;
        inX = reply->dst_x;
        inY = reply->dst_y;
        free(reply);
        return true;
    }

    // The program's window that is the window, or a child of it (a frame's client).
    xcb_window_t OursIn(xcb_window_t window) const
    {
        if (WindowOf(window))
            return window;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        xcb_window_t found = XCB_NONE;
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i)
            if (WindowOf(children[i]))
                found = children[i];
        free(tree);
        return found;
    }

    xcb_connection_t* connection_;
    std::function<bool(Typed&)> read_;
    bool watching_ = false;
    uint8_t inputExtension_ = 0;   // the X server's input extension, through which Qt takes the mouse
    xcb_atom_t activeAtom_ = XCB_NONE;
    QSet<uint8_t> escapes_;
    xcb_window_t markWindow_ = XCB_NONE;
    xcb_atom_t markAtom_ = XCB_NONE;
    std::deque<std::function<void()>> marks_;
};

}

std::unique_ptr<KeyStream> XKeyStream()
{
    xcb_connection_t* connection = XServer::Connection();
    if (!connection)
        return nullptr;
    return std::make_unique<Stream>(connection);
}

#endif

}
