#pragma once
// The desktop a user has: a real X server of 1366 x 768 (Xvfb) with a window manager
// (openbox) that frames the windows, started for one test program and ended with it.
// The program then shows its windows there through the xcb platform.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

namespace DesktopSession {

// Starts the server and the window manager and points the program at them (DISPLAY,
// QT_QPA_PLATFORM=xcb). False, with the reason in `error`, when either does not start.
bool Start(QString& error);
// Ends the window manager, runs `meanwhile`, and starts the window manager again: a window
// the program shows meanwhile stands on the screen unframed, and is framed only once the
// window manager is back, where it stands (as a busy window manager frames a window long
// after the program showed and placed it). False, with the reason in `error`, when the
// window manager does not come back.
bool WithoutWindowManager(const std::function<void()>& meanwhile, QString& error);
// Ends both.
void Stop();
// Writes a picture of the whole screen to `path`; false when it cannot.
bool Screenshot(const QString& path);
// Types keys on the desktop's keyboard, as a user does: xdotool's names, one chord or key
// after the other ("ctrl+s", "alt+f Escape"). They go to the window in front. False when
// they could not be typed. `delayMs` between two keys: a fast typist's 12, a slow one's 150.
bool Keys(const QString& keys, int delayMs = 40);
// Presses a key and keeps it down, as a user's finger rests on it a moment (xdotool's name:
// "Return"), and lets it go: what the key types goes where the keyboard is as it is pressed,
// its release where the keyboard is by then. False when it could not be done.
bool KeyDown(const QString& key);
bool KeyUp(const QString& key);
// Clicks the mouse's first button at a point of the screen, as a user does: the click goes
// to the window there. False when it could not be made.
bool Click(const QPoint& global);
// Gives the desktop's keyboard another layout ("us", "de"); false when it cannot.
bool KeyboardLayout(const QString& layout);
// Asks the window manager to bring the X window to the front and give it the keyboard,
// as a user's click on its frame does (xdotool windowactivate); false when it cannot be
// asked. The window comes a moment later: wait for it.
bool ActivateWindow(unsigned long window);
// Raises the X window above the others without activating it, as another program or a window
// manager's raise of a window behind does (xdotool windowraise); false when it cannot be asked.
bool RaiseWindow(unsigned long window);
// Gives the X window the keyboard's input focus at the X server, past the window manager,
// as a window manager may give it to any window it shows; false when it cannot be asked.
bool FocusWindow(unsigned long window);
// The X window that has the keyboard's input focus, as the X server tells it (0 when it
// cannot be asked): where the keys typed next go.
unsigned long KeyboardFocus();
// Where the window's frame stands on the screen as the X server has it: the window and
// the frame the window manager put around it (_NET_FRAME_EXTENTS). Empty while the window
// is not shown or not framed, or when the server cannot be asked.
QRect FrameOf(unsigned long window);
// The windows the window manager manages, from the bottom to the top of its stacking
// order (_NET_CLIENT_LIST_STACKING); empty when it cannot be asked.
QList<unsigned long> Stacking();

}
