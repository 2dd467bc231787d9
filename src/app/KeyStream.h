#pragma once
// What the held keys (KeysHeld.h) need of the window system, and nothing more: its keys
// and mouse buttons as they are typed, each with the window it was typed into and its
// time, read before Qt sees them; sending one of them again; and a mark in their stream.
// XKeyStream.h is the X server's. On another window system nothing is read before Qt
// (Reads() is false): Qt hands keys on as they come, and the held keys keep only the
// rules that need no window system of their own (Escape stopping a task).

#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace Keyboard {

// A key or mouse button pressed or released, as the window system tells it.
struct Typed {
    enum class Kind : quint8 { KeyPress, KeyRelease, ButtonPress, ButtonRelease };
    Kind kind = Kind::KeyPress;
    quint32 code = 0;         // the key's code, or the mouse button (1 to 3)
    quint64 time = 0;         // when, by the window system's clock
    quintptr window = 0;      // the window it was typed into (a window's winId())
    bool sentAgain = false;   // one the program sent again, on its way back
    bool twin = false;        // a second telling of a mouse button (the device's own), never sent
    bool escape = false;      // the key types Escape
    // The window system's own event, as it is sent again; aligned as the window system's
    // event structures are.
    alignas(8) std::array<char, 32> event{};

    bool Key() const { return kind == Kind::KeyPress || kind == Kind::KeyRelease; }
    bool Press() const { return kind == Kind::KeyPress || kind == Kind::ButtonPress; }
    // The same press or release of the same key or button.
    bool Same(const Typed& other) const { return kind == other.kind && code == other.code && time == other.time; }
};

class KeyStream {
public:
    virtual ~KeyStream() = default;
    // Whether the window system's keys are read before Qt, so that they can be held.
    virtual bool Reads() const = 0;
    // From now on every key and mouse button the window system hands to the program goes
    // to `read` before Qt; true keeps it from Qt (held, or gone nowhere).
    virtual void Watch(std::function<bool(Typed&)> read) = 0;
    // Sends the keys and buttons to the window again, in their order: each comes back
    // through `read` with `sentAgain`, and then to Qt.
    virtual void SendAgain(quintptr window, const std::vector<Typed>& inputs) = 0;
    // Calls `arrived` once every key and button typed before now has gone through `read`.
    virtual void Mark(std::function<void()> arrived) = 0;
    // Whether the window system gave the keyboard to a window of another program.
    virtual bool HeldByAnotherProgram() const = 0;
    // The program's window the window system has given the keyboard to now; 0 when none of
    // the program's has it.
    virtual quintptr KeyboardWindow() const = 0;
    // The key Qt hands on (a shortcut's question stands for the press), as it was typed.
    virtual std::optional<Typed> Of(const QKeyEvent& key) const = 0;
    // The mouse button Qt hands on, as it was typed.
    virtual std::optional<Typed> Of(const QMouseEvent& click) const = 0;
    // The program's window at the point of the screen a click was made at, looked for
    // through what a window the program has hidden still covers; 0 when another
    // program's window, a list or nothing stands there.
    virtual quintptr OursUnder(const Typed& click) const = 0;
    // The key or click as typed into the window (a click at its point of the screen);
    // false when the window cannot take it.
    virtual bool Into(Typed& input, quintptr window) const = 0;
};

}
