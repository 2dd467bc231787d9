#pragma once
// The program's connection to the X server, for what Qt does not tell of it: a window's frame
// as the window manager made it (WindowPlace).

struct xcb_connection_t;

namespace XServer {

// None on another platform, or where the program is built without X.
xcb_connection_t* Connection();

}
