#pragma once
// Keys typed while the program works or a box is up: one rule, for every window and
// every kind of work.
//
//   A key reaches the window and control it was typed into, as the window system tells,
//   in order, whatever the program was doing; when work ends, the keyboard stays with the
//   window the user works in.
//
// The window system hands a key to the window that had the keyboard as it was typed; the
// program reads it later when it was busy, and by then work may hold that window (a box
// blocks it, a task's progress window stands over it) or Qt may hand it elsewhere. So:
//   1. Holds. A box (any modal window: a message, a question, a file chooser, the name
//      dialog) holds the windows it blocks from its showing to its hiding. Work holds every
//      window but its own: a task under its progress window (KeysWhileBusy(progress, stop))
//      from its Begin until the handler that runs it is done with it, and work under a
//      window of its own whose Stop is heard meanwhile (KeysWhileBusy(live): an update run,
//      an offline script, the import's reading and copying).
//   2. Every key the window system reads is told to the rule before Qt sees it. It goes to
//      Qt when nothing holds its window and no key typed before it waits for that window;
//      else it waits, with the control it was typed into (for a task, the control that had
//      the focus as the task began: the task may move the focus, as Match Prop shows its
//      scan view).
//   3. Qt hands a key on later than the rule saw it (it reads several at once): as it does,
//      the key goes on only to the window it was typed into, and only while nothing holds
//      that window; else it is taken back and waits as in 2 (a key read together with the
//      key that began a box or a task; a key Qt would hand to another window than the one
//      the window system named).
//   4. A key's release goes where its press went.
//   5. Keys waiting for a window are handed on, in their order, once nothing holds it and it
//      has the keyboard: to the control they were typed into, its cursor where the user left
//      it. A window that must take the keyboard for them asks for it once (the program, not
//      the user, took it away) and gives it back afterwards to the window that had it; when
//      another program has the keyboard, the window takes them where it stands.
//   6. Clicks follow the keys: a click typed into a window before the box or progress window
//      that holds it was on the screen (the program reads it only after; Qt would drop it),
//      or after keys waiting there, waits with them in their order, and the keys typed after
//      it go where it puts the focus. A click into a window a box on the screen blocks does
//      nothing, as the user sees.
//   7. A list dropped down (a menu, a combo box's or completion's list) takes the keys and
//      clicks typed while it is shown; those read only after a key before them closed it go
//      to the window beneath: a click to the program's window under the mouse, taking the
//      keys after it; keys without one to the window that had the keyboard. A completion's
//      list whose field is still shown hands its keys to the field.
//   8. The progress window takes neither the keyboard nor the focus; keys the window system
//      hands it all the same are the keys of the window the user works in. Escape typed
//      once it is shown stops its task, as Stop does, on every platform. When the task ends,
//      a keyboard left with no window of the program's goes back to the window the user
//      works in, unless another program has it.
// Points 2 to 7 need the window system's keys before Qt (KeyStream.h; on X, XKeyStream.h).
// Elsewhere Qt hands keys on as they come, and points 1 and 8 hold.
//
// What the rule assumes of Qt beside what the stream assumes (XKeyStream.h), and the case
// of the suite that fails when it no longer holds:
//   a. Qt asks whether a shortcut takes a key (ShortcutOverride) before it hands the press
//      on, and takes an accepted question for no shortcut; a shortcut's handler may bring
//      up a box before Qt reads on. (DesktopSameKeys.AShortcutHeldDownUntilItsQuestion-
//      ComesActsOnce: the key that began the question is not taken back by it; DesktopSame-
//      Keys.AShortcutTypedAsATaskBeginsActsOnceAfterIt: one read with the key that began a
//      task acts once, after it.)
//   b. Qt drops a key at a window a modal window blocks without a word.
//      (DesktopSameKeys.TheSessionsFirstWorkTakesNoKeyTypedWithIt: keys read with Alt+T M
//      reach the field once the task's progress window has gone.)
//   c. Waiting for events (aboutToBlock), Qt has handed on, or dropped, every key it read.
//      This only forgets keys Qt took and never handed on (as an input method's dead key):
//      no case of the suite types one.
//   d. Escape stops a task where keys are not read before Qt because the progress window
//      has the keyboard there. (CommandsWindow.StopOnTheProgressWindowEndsRecalcAll,
//      offscreen; DesktopSameKeys.EscapeTypedDuringATaskStopsItAsItsStopDoes on X.)

#include <functional>

class QObject;
class QWidget;

namespace Keyboard {

class KeysWhileBusy {
public:
    // Work under a progress window: no window takes the keys typed meanwhile; Escape typed
    // once `progress` is shown calls `stop`.
    KeysWhileBusy(QWidget* progress, std::function<void()> stop);
    // Work under a window of its own (`live`, whose Stop is heard while it works): the keys
    // typed into it go to it at once.
    explicit KeysWhileBusy(QWidget* live);
    ~KeysWhileBusy();
    KeysWhileBusy(const KeysWhileBusy&) = delete;
    KeysWhileBusy& operator=(const KeysWhileBusy&) = delete;
};

// Whether keys typed into the program are still held for their windows, or on their way
// back to them (tests wait for this before they look at a field).
bool KeysPending();

// Whether the window system has given the keyboard to a window of another program (false
// where it cannot be asked, and when no window has it).
bool HeldByAnotherProgram();

// Whether the window system's keys are read before Qt, so that they can be held for their
// windows (on X). Elsewhere a window a modal window blocks loses the keys typed into it: the
// progress window then takes the keyboard, so that Escape reaches it.
bool KeysReadBeforeQt();

// Applies the rule from now on (Keyboard::Install calls it once, as the program starts).
void HoldKeys(QObject* application);

}
