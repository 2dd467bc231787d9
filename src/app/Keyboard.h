#pragma once
// The keyboard's way through the program's windows, one rule for every window:
//   - Tab goes through a window's controls in reading order: row by row from the top,
//     left to right within a row (a row: controls that stand level with each other).
//     A panel or group box is read as one piece at its place, its own controls in the
//     same order; controls a window names with ReadTogether (a column beside another)
//     are read so too. The order is set each time a window is shown, and again when
//     its code shows or hides a control, from where the controls shown stand then. A
//     list or table is one stop, which Tab leaves (arrow keys move inside it).
//     A container drawn as nothing of its own (a page of a page panel) is read where
//     its controls stand.
//   - A control the keyboard (or the window's code) gives the focus comes into view:
//     a scroll area, or a panel a scroll bar of the window's own moves (ScrolledBy),
//     scrolls to show it wholly. So does the control the focus comes back to as its
//     window comes to the front again (after a box, another window, a menu), once more
//     after the window has done what the return set off.
//     Of radio buttons that exclude each other Tab stops at one (the arrow keys go on
//     to the others), at its place in the order.
//   - Alt and a letter that opens no menu and presses no button (no access key took
//     it) types nothing: it changes no field and picks no row.
//   - The Window menu's items take access keys of their own as they are added
//     (MarkAccessKey).
//   - A field the focus has left shows its text from the start (cursor at its
//     beginning), however the focus left it: by Tab, a click elsewhere, another window.
//     Left for another window (a box, a menu), it takes its cursor and selection back
//     as the focus comes back, unless its text changed meanwhile.
//   - Keys typed while the program was busy or before a box had the keyboard reach the
//     window they were typed in, in their order (KeysWhileBusy, below).
// App installs the rule; a window need do nothing for it but name a panel that a scroll
// bar of its own moves (ScrolledBy).

#include <QChar>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class QObject;
class QRect;
class QWidget;

namespace Keyboard {

// Sets the window's Tab order by the rule now.
void ReadingOrder(QWidget* window);

// The panel is moved inside its parent by a scroll bar of the window's own:
// `bringIntoView` scrolls it so that the rectangle (in the panel's coordinates) stands
// wholly in the parent. A control inside the panel that takes the focus by the keyboard
// is then brought into view. (A scroll area needs nothing: it is known.)
void ScrolledBy(QWidget* panel, std::function<void(const QRect&)> bringIntoView);

// The controls (children of one widget) are read as one piece where they stand: the
// column of a window with two columns side by side, read down one and then the other.
void ReadTogether(const std::vector<QWidget*>& controls);

// The access key a menu text marks ("&Open" gives 'o'), in lower case; a null character
// when it marks none ("&&" shows an ampersand and marks nothing).
QChar AccessKey(const QString& text);

// A menu text (its ampersands doubled) with an access key marked that none of `taken`
// is: the first letter of a word if one is free, else any letter or digit of it, else
// none (the text as it was).
QString MarkAccessKey(const QString& text, const QSet<QChar>& taken);

// Applies the rule to every window of the program from now on (App calls it once).
void Install(QObject* application);

// Whether the window system has given the keyboard to a window of another program. On
// X it is asked of the X server; elsewhere, and when no window has it, false.
bool HeldByAnotherProgram();

// The same keys, typed at the same pace, give the same field contents and the same stored
// values whether the program was idle, busy or waiting on the file when they were typed.
// The window system hands a key to the window that had the keyboard as it was typed; the
// program takes it later when it was busy, and by then a window of its own work may stand
// over that window, or another may have the keyboard. So, on X (elsewhere the window
// system hands keys on as they come):
//   - While work runs (KeysWhileBusy: a task under its progress window, an update run
//     under its window), the keys typed into the program's windows are held, and reach the
//     window they were typed in, in their order, once it has ended: the control that had
//     the focus there takes them, its cursor where the user left it (a field left for
//     another window keeps its cursor and selection for its return). A window of the
//     work's own (the update window, whose Stop is live) takes its keys at once.
//   - A box (any modal window: a message, a question, a file chooser, a name dialog)
//     takes only the keys typed into it once it has the keyboard: those typed meanwhile
//     into a window it blocks (before it came up, while the program was busy, before the
//     window manager gave it the keyboard) are held, and reach their window once the box
//     has closed. Keys the program read together with the key that began a box or a task
//     under its progress window (typed while it was busy), and not yet handed on as it
//     begins, are held so too: Qt would drop them at the window the box blocks.
//   - A click typed into a window before a box or the progress window that blocks it was on
//     the screen (the program takes it only after that window came up) is held with the
//     keys, in their order, and the keys typed after it go where it puts the focus; so is a
//     click typed after keys held for its window. A click into a window a box on the screen
//     blocks does nothing, as the user sees.
//   - The progress window takes neither the keyboard nor the focus (ProgressDialog shows
//     it without activating it); Escape typed once it is shown stops its task, as Stop does.
//     Keys the X server hands it all the same are the keys of the window that had the
//     keyboard before.
//   - Keys and clicks typed into a list dropped down (a menu, a combo box's list, a
//     completion's) that a key before them closed (the program read them only after the
//     list had closed, or left with its window) are the window's beneath: a click goes to
//     the program's window under the mouse and takes the keys typed after it; keys without
//     one go to the window that had the keyboard, held as the keys typed there are. A
//     completion's list whose field is still on the screen hands its keys on to it.
// Keys held for a window that another window of the program has the keyboard from (the
// window a box stood over, say) are handed on once it has the keyboard again: it is asked
// for once (the program, not the user, took it away); a window gone takes none.
class KeysWhileBusy {
public:
    // Work under a progress window: no window takes the keys typed meanwhile; Escape typed
    // once `progress` is shown calls `stop`.
    KeysWhileBusy(QWidget* progress, std::function<void()> stop);
    // Work under a window of its own (`live`, whose Stop is heard while it works): the
    // keys typed into it go to it at once.
    explicit KeysWhileBusy(QWidget* live);
    ~KeysWhileBusy();
    KeysWhileBusy(const KeysWhileBusy&) = delete;
    KeysWhileBusy& operator=(const KeysWhileBusy&) = delete;
};

// Whether keys typed into the program are still held for their windows, or on their way
// back to them (tests wait for this before they look at a field).
bool KeysPending();

}
