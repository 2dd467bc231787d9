#pragma once
// Keys typed while the program works or a box is up: one rule, for every window and every
// kind of work, on every platform Qt runs on.
//
//   A key reaches the window and control it was typed into, in order, whatever the program
//   was doing; when work ends, the keyboard stays with the window the user works in.
//
// The program works inside the handler of an event: a task under its progress window, a
// run under a window of its own, a box that asks, a store that waits on another program's
// lock. Qt runs events meanwhile (a progress window's redraw, a box's own loop), and no
// window is blocked at Qt's level (the progress window and the boxes are not modal to Qt):
// so Qt reads every key as the window system hands it on, composes it with its input
// method and names the window it goes to. Nothing is taken from the window system before
// Qt, and nothing is sent to it again. While a handler runs (App tells, EventHandled):
//   1. The windows of the work take their input at once: a window shown since the handler
//      began (a box, the progress window, a window the handler opened), a list dropped down,
//      and the window a run works under (KeysWhileBusy with Work::InItsWindow).
//   2. Every other window's keys and input-method text wait, as Qt's own events, in the order
//      typed (on X a text composed from a dead key takes its place among the keys, which Qt
//      hands on after it: XKeyOrder.h), and no shortcut takes them meanwhile. Once the program
//      is back in its main loop they go on, in their order, to their window through Qt's own
//      way for a key (shortcuts first), to the control that had the focus as the work began
//      (work may move it: Match Prop shows its scan view), its cursor where the user left it.
//      Keys typed while keys wait follow them. A key held down before the work began acts
//      once: its repeats typed meanwhile go nowhere.
//   3. A click into such a window waits with the keys when neither a box nor a task's progress
//      window stood over the program as it was made (Qt reads the window system's events in
//      their order: a box exposed before the click was on the screen before it); else it does
//      nothing, as at a modal window. A wheel does nothing. A close asked of such a window while a box stands on
//      the screen does nothing; otherwise it goes to the window (the main window stops the
//      runs on its document and closes once they have ended).
//   4. A box stands alone: a progress window steps aside while it is shown, a window the
//      user activates meanwhile gives the keyboard back to it, and only the box's own
//      shortcuts act.
//   5. Escape typed once a task's progress window is shown (into any window but a box or a
//      list) stops the task, as Stop does; typed into a run's own window, its Stop.
//   6. A key whose window has gone goes to the window the user works in: the active one, or
//      the one activated next. Keys for a window that is not active go to it as it stands
//      when another window of the program's is active; when none is (a box has just closed),
//      they wait for the window system to activate one, a moment at most.

#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace Keyboard {

class KeysWhileBusy {
public:
    enum class Work {
        UnderProgress,   // a task under its progress window (`window`)
        InItsWindow      // a run under a window of its own (`window`), which takes its input
    };
    // For as long as it lives; `stop` is what Escape does (the work's Stop).
    KeysWhileBusy(Work work, QWidget* window, std::function<void()> stop);
    ~KeysWhileBusy();
    KeysWhileBusy(const KeysWhileBusy&) = delete;
    KeysWhileBusy& operator=(const KeysWhileBusy&) = delete;
};

// Counts the handling of one event (App makes one for every event it hands on): the input
// that waited goes on once the outermost has ended.
class EventHandled {
public:
    EventHandled();
    ~EventHandled();
    EventHandled(const EventHandled&) = delete;
    EventHandled& operator=(const EventHandled&) = delete;
};

// Runs the dialog as a box, as a modal window runs, but blocking nothing at Qt's level (the
// rule holds the other windows' input): shown, and waited for until it has finished. Its
// result, or Rejected when it was destroyed meanwhile.
int RunBox(QDialog* box);
// The box on the screen now (the last of them), else none.
QWidget* BoxShown();
// Whether the window is a box RunBox runs now.
bool IsBox(const QWidget* window);

// Whether input waits for its windows, or is being handed on to them (tests wait for this
// before they look at a field).
bool KeysPending();

// Applies the rule from now on (Keyboard::Install calls it once, as the program starts).
void HoldKeys(QObject* application);

}
