#pragma once
// The held keys' stream on X (KeyStream.h): the X server's key and mouse button events,
// read through Qt's native event filter before Qt acts on them, sent again with
// SendEvent, and a mark made by changing a property of a window of the program's own.
//
// What it assumes, and the case of the suite that fails when an assumption no longer holds:
//
// Of Qt (the xcb platform plugin):
//   1. Every event the X server sends passes the native event filter, in the server's
//      order, before Qt acts on it; an event the filter takes Qt never sees.
//      (Every DesktopSameKeys case: the keys held there reach their field.)
//   2. A key Qt hands on carries the X key code as its native scan code, the X state as its
//      native modifiers and the X server's time as its time stamp.
//      (DesktopSameKeys.TheMainWindowsFieldWhileMatchPropWaitsOnTheFile, "all typed while
//      the program is busy": keys Qt read before the task began are taken back by them.)
//   3. Qt takes a key event sent with SendEvent as a typed one, with the modifiers its state
//      names. (DesktopSameKeys.TheMainWindowsFieldWhileItsStoreWaitsOnTheFile: Ctrl+A held
//      and sent again selects the field.)
//   4. Qt reads the mouse's buttons through the input extension (XI2), each press and
//      release told of the pointer and of the device, and takes a core button event sent
//      with SendEvent as a click. (DesktopSameKeys.KeysTypedIntoTheMainWindowWhileAnUpdate-
//      WaitsStayThere: a click held and sent again moves the focus.)
//   5. Showing a modal window, Qt asks the window manager to activate it (_NET_ACTIVE_WINDOW)
//      and reads its own request back; for a window that takes no focus the request is kept
//      from Qt, which would take the window for the active one. (DesktopSameKeys.TheMain-
//      WindowsFieldWhileRecalcAllRuns: the progress window leaves the main window active.)
//
// Of the X server:
//   6. A key event names the window that had the input focus as it was typed; a list
//      dropped down (a menu, a combo box's or a completion's list) grabs the keyboard and
//      the pointer, so that it gets every key and click while it is shown.
//      (DesktopSameKeys.AClickAndKeysAfterTheChoosersReturnReachTheMainWindow.)
//   7. An event sent with SendEvent comes back with its send_event flag set.
//      (Every case that holds keys: they are told from those typed since.)
//   8. A property change's PropertyNotify reaches the program after every event the server
//      had queued for it before the change. (DesktopSameKeys.TheMainWindowsFieldWhile-
//      RecalcAllRuns, "typed while the progress window shows": Escape and clicks are told
//      from those typed before it was on the screen.)

#include "app/KeyStream.h"

namespace Keyboard {

// The X server's stream; none when the program does not run on X.
std::unique_ptr<KeyStream> XKeyStream();

}
