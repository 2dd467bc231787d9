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
//   - Boxes and progress windows are modal: what is typed into a window they block goes
//     nowhere (Modal.h).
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

}
