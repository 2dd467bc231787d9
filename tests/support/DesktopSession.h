#pragma once
// The desktop a user has: a real X server of 1366 x 768 (Xvfb) with a window manager
// (openbox) that frames the windows, started for one test program and ended with it.
// The program then shows its windows there through the xcb platform.

#include <QString>

namespace DesktopSession {

// Starts the server and the window manager and points the program at them (DISPLAY,
// QT_QPA_PLATFORM=xcb). False, with the reason in `error`, when either does not start.
bool Start(QString& error);
// Ends both.
void Stop();
// Writes a picture of the whole screen to `path`; false when it cannot.
bool Screenshot(const QString& path);

}
