/*
 * Hands out the xcb connection that Qt itself opened, so callers share it and must not close it;
 * null means there is no X server to ask.
 */
#include "app/XServer.h"

#include <QGuiApplication>

#if defined(QUARNEL_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#define QUARNEL_X_CONNECTION 1
#endif
#endif

namespace XServer {

xcb_connection_t* Connection()
{
#if defined(QUARNEL_X_CONNECTION)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

}
