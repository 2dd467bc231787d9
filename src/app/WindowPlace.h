#pragma once
// Where windows stand on the screen. One rule for every window of the program: each
// time a window is shown (its first show, and every show after it was hidden), it is
// placed wholly inside the available area of its screen (the screen less task bars
// and docks), frame and title bar included.
//   - A window that its own code or the user has placed keeps that place, moved only
//     as far as it takes to lie inside that area.
//   - A window shown for the first time without a place of its own stands centred
//     over the window it belongs to (its parent, else the active window), else in the
//     middle of the screen, and likewise inside that area.
// A resizable window larger than the area is made no larger than it (never below its
// least size); a window of fixed size larger than the area stands at its top left
// corner, the title bar on the screen. A window that sizes itself by the screen (the
// main window) takes its size from AvailableHeight.
// A window is placed by its final size: a window whose size is fixed (a message box once it
// holds its text) by that size. A window shown before the window manager framed it is placed
// again by its own frame once it is framed (the frame is known only then), and watched a
// moment longer in case a busy window manager's own placement comes after; until then a
// window the rule centred is centred again by what is known, not kept where it stood. On X
// the frame and the place of a window are asked of the X server itself, never taken from
// what Qt kept of them; and once a window's own frame is known, Qt is made to keep that frame
// (QWidget::frameGeometry, pos), which it may have taken while the window manager was still
// framing the window. App installs the rule; a window need do nothing for it.

#include <QMargins>
#include <QRect>

class QObject;
class QWidget;

namespace WindowPlace {

// The frame rectangle moved to lie inside `available` (its top left corner inside it
// when it is larger).
QRect Inside(QRect frame, const QRect& available);

// The frame a window gets around its contents (title bar and borders): the window
// system's when it has told it for this window or another one shown, else an estimate.
QMargins FrameOf(const QWidget* window);

// The available area of the screen a window stands on (or will stand on).
QRect AvailableFor(const QWidget* window);
// The height a window may have for its contents on its screen: the available height
// less its frame.
int AvailableHeight(const QWidget* window);

// Places the window by the rule now.
void Fit(QWidget* window);

// Whether the rule is still placing the window: awaiting its frame, or watching it settle.
bool Placing(const QWidget* window);

// Applies the rule to every window shown from now on (App calls it once).
void Install(QObject* application);

}
