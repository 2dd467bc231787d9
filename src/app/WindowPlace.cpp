#include "app/WindowPlace.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace WindowPlace {

namespace {

// A frame for windows the window system has not yet framed: wider than most title bars.
constexpr QMargins Estimate(8, 40, 8, 8);

bool Placed(const QWidget* window)
{
    if (!window || !window->isWindow())
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return !window->windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
    default:   // menus, lists that drop down, tooltips, the desktop
        return false;
    }
}

QMargins Known(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Windows placed before the window manager framed them: each is placed again once the
// frame it got is known (the frame's size and where the window manager put it).
std::vector<QPointer<QWidget>>& AwaitingFrame()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// Whether the platform has a window manager that frames windows: the headless platforms
// (offscreen, minimal) have none, and their windows' frames never come.
bool Framing()
{
    static const bool framing = !QGuiApplication::platformName().startsWith(QLatin1String("offscreen"))
                                && !QGuiApplication::platformName().startsWith(QLatin1String("minimal"));
    return framing;
}

void AwaitFrame(QWidget* window)
{
    auto& waiting = AwaitingFrame();
    if (std::find(waiting.begin(), waiting.end(), window) == waiting.end())
        waiting.emplace_back(window);
}

// How often, and how far apart, a window shown and moved before the window manager told
// its frame is looked at again: a busy desktop tells the frame after the window's events.
constexpr int FrameLooks = 200;
constexpr int FrameLookMs = 50;
// How often a window placed by its frame is looked at again (see Settle).
constexpr int SettleLooks = 40;

// A window just placed by its frame is watched a little longer: a busy window manager may
// still carry out its own placement of the window it mapped, after the window's, and the
// frame is then placed again where it is not wholly on the screen.
void Settle(QWidget* window, int looks = 0)
{
    if (!window->isVisible() || looks >= SettleLooks)
        return;
    if (const QScreen* screen = window->screen(); screen && !screen->availableGeometry().contains(window->frameGeometry()))
        Fit(window);
    QTimer::singleShot(FrameLookMs, window, [window, looks] { Settle(window, looks + 1); });
}

// A window awaiting its frame whose frame is now known is placed again by its frame; one
// whose frame is not yet told is looked at again shortly.
void FramePlaced(QWidget* window, int looks = 0)
{
    auto& waiting = AwaitingFrame();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const QPointer<QWidget>& w) { return !w; }),
                  waiting.end());
    const auto it = std::find(waiting.begin(), waiting.end(), window);
    if (it == waiting.end() || !window->isVisible())
        return;
    if (Known(window).isNull()) {
        if (looks < FrameLooks)
            QTimer::singleShot(FrameLookMs, window, [window, looks] { FramePlaced(window, looks + 1); });
        return;
    }
    waiting.erase(it);
    Fit(window);
    Settle(window);
}

QMargins Larger(const QMargins& a, const QMargins& b)
{
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
}

// The window this one belongs to, over which it opens.
const QWidget* Owner(const QWidget* window)
{
    if (const QWidget* parent = window->parentWidget()) {
        const QWidget* owner = parent->window();
        if (owner && owner != window && owner->isVisible())
            return owner;
    }
    const QWidget* active = QApplication::activeWindow();
    return active && active != window && active->isVisible() && Placed(active) ? active : nullptr;
}

QScreen* ScreenAt(const QPoint& point, const QWidget* fallback)
{
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    if (fallback && fallback->screen())
        return fallback->screen();
    return QGuiApplication::primaryScreen();
}

class Rule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                Fit(widget);
        } else if (!AwaitingFrame().empty()
                   && ((event->type() == QEvent::Expose && watched->isWindowType())
                       || (event->type() == QEvent::Move && watched->isWidgetType()))) {
            // The window manager has shown or moved a window: once it was framed, the frame
            // is known. Placed again after the event has done its work on the window.
            for (const QPointer<QWidget>& window : AwaitingFrame())
                if (window && (window == watched || window->windowHandle() == watched))
                    QTimer::singleShot(0, window, [w = window.data()] { FramePlaced(w); });
        }
        return false;
    }
};

}

QRect Inside(QRect frame, const QRect& available)
{
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame;
}

QMargins FrameOf(const QWidget* window)
{
    if (window && window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (window) {
        const QMargins own = Known(window);
        if (!own.isNull())
            return own;
    }
    // Not framed yet: as large a frame as the windows shown have, or the estimate.
    QMargins seen;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && Placed(other)
            && !other->windowFlags().testFlag(Qt::FramelessWindowHint))
            seen = Larger(seen, Known(other));
    return seen.isNull() ? Estimate : seen;
}

QRect AvailableFor(const QWidget* window)
{
    QScreen* screen = nullptr;
    if (window && window->isVisible())
        screen = ScreenAt(window->frameGeometry().center(), window);
    else if (const QWidget* owner = window ? Owner(window) : nullptr)
        screen = ScreenAt(owner->frameGeometry().center(), owner);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int AvailableHeight(const QWidget* window)
{
    const QMargins frame = FrameOf(window);
    return AvailableFor(window).height() - frame.top() - frame.bottom();
}

void Fit(QWidget* window)
{
    if (!Placed(window))
        return;
    const QMargins frame = FrameOf(window);
    QRect placed(QPoint(), window->size().grownBy(frame));
    QScreen* screen = nullptr;
    if (window->testAttribute(Qt::WA_Moved)) {
        // Its own place (the position of a window is that of its frame).
        placed.moveTopLeft(window->pos());
        screen = ScreenAt(placed.center(), Owner(window));
    } else if (const QWidget* owner = Owner(window)) {
        placed.moveCenter(owner->frameGeometry().center());
        screen = ScreenAt(placed.center(), owner);
    } else {
        screen = QGuiApplication::primaryScreen();
        if (screen)
            placed.moveCenter(screen->availableGeometry().center());
    }
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // A window that can be resized and is larger than the area is made as small as it
    // takes (never below its least size).
    const QSize room = available.size().shrunkBy(frame);
    const QSize least = window->minimumSize(), most = window->maximumSize();
    if (least != most && (window->width() > room.width() || window->height() > room.height())) {
        const QSize smaller(std::max(least.width(), std::min(window->width(), room.width())),
                            std::max(least.height(), std::min(window->height(), room.height())));
        window->resize(smaller);
        placed.setSize(smaller.grownBy(frame));
    }
    placed = Inside(placed, available);
    // Qt takes a window's position for that of its frame, but a window shown and not yet
    // framed has no frame to it: its client area would stand there and the frame the window
    // manager adds above it, the title bar off the screen. Its client area goes inside the
    // frame it will get (the one other windows have), and the window is placed again once
    // its own frame is known.
    QPoint at = placed.topLeft();
    const bool unframed = Framing() && window->testAttribute(Qt::WA_WState_Created) && window->windowHandle()
                          && Known(window).isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (unframed) {
        if (window->geometry().topLeft() == window->pos() && frame != Estimate)
            at += QPoint(frame.left(), frame.top());
        AwaitFrame(window);
    }
    if (!window->testAttribute(Qt::WA_Moved) || at != window->pos())
        window->move(at);
}

void Install(QObject* application)
{
    static const QString name = QStringLiteral("WindowPlaceRule");
    if (!application || application->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* rule = new Rule(application);
    rule->setObjectName(name);
    application->installEventFilter(rule);
}

}
