#include "app/XKeyOrder.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <array>

#if defined(QUARNEL_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#define QUARNEL_X_ORDER 1
#include <xcb/xcb.h>
#endif
#endif

namespace XKeyOrder {

namespace {

// A key as the X server told it.
struct Read {
    quint64 number = 0;
    quint32 time = 0;
    quint32 code = 0;
    bool press = false;
};

class Numbering final : public QAbstractNativeEventFilter {
public:
    static Numbering& Instance()
    {
        // Never destroyed: Qt may read events until the application's last.
        static auto* numbering = new Numbering;
        return *numbering;
    }

    quint64 now = 0;

    quint64 Of(const QKeyEvent& key) const
    {
        if (key.nativeScanCode() == 0)
            return 0;
        const bool press = key.type() == QEvent::KeyPress;
        // The latest first: a key is handed on soon after it was read.
        for (size_t back = 1; back <= recent_.size() && back <= count_; ++back) {
            const Read& read = recent_[(count_ - back) % recent_.size()];
            if (read.time == quint32(key.timestamp()) && read.code == key.nativeScanCode() && read.press == press)
                return read.number;
        }
        return 0;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
#if defined(QUARNEL_X_ORDER)
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) {
            now = 0;
            return false;
        }
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        Read& read = recent_[count_ % recent_.size()];
        read = {++numbers_, key->time, key->detail, kind == XCB_KEY_PRESS};
        ++count_;
        now = read.press ? read.number : 0;
#else
        Q_UNUSED(type);
        Q_UNUSED(message);
#endif
        return false;
    }

private:
    // The keys read last: Qt hands on the keys of a batch it read at once, at most a few
    // hundred of them.
    std::array<Read, 1024> recent_{};
    size_t count_ = 0;
    quint64 numbers_ = 0;
};

}

void Start()
{
#if defined(QUARNEL_X_ORDER)
    static bool started = false;
    if (started || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    started = true;
    QCoreApplication::instance()->installNativeEventFilter(&Numbering::Instance());
#endif
}

quint64 Now()
{
    return Numbering::Instance().now;
}

quint64 Of(const QKeyEvent& key)
{
    return Numbering::Instance().Of(key);
}

}
