#include "app/WindowPlace.h"

#include "app/XServer.h"

#include <QApplication>
#include <QEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#if defined(QUARNEL_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#define QUARNEL_ASKS_X_SERVER 1
#include <xcb/xcb.h>
#endif
#endif

namespace WindowPlace {

namespace {

// A frame for windows the window system has not yet framed: wider than most title bars.
constexpr QMargins Estimate(8, 40, 8, 8);

// Marks a window whose place the rule chose at this show (centred over the window it
// belongs to, or on the screen), not its code nor the user. Until the window has settled
// the rule places it again by what is known then: its final size, its own frame.
constexpr const char* RulePlaced = "windowPlaceRulePlaced";
// Where the rule put a window not yet framed: its frame's place and its client area's,
// which lies inside the frame the window will get. While the window stands there, its
// place is that frame's (Qt's position of it is the client area's until it is framed).
constexpr const char* FrameAt = "windowPlaceFrameAt";
constexpr const char* ClientAt = "windowPlaceClientAt";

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

// ---------------------------------------------------------------------------
// What the window system says of a window
// ---------------------------------------------------------------------------

// A window as the X server has it: its client area on the screen, whether it is shown,
// and the frame the window manager put around it (none yet while it is not framed).
struct OnServer {
    QRect client;
    bool viewable = false;
    std::optional<QMargins> frame;
};

#if defined(QUARNEL_ASKS_X_SERVER)
// Qt takes a window's frame when it is first asked after the window last changed, and keeps
// it until the window changes again: asked while the window manager was framing the window
// (the window taken into its frame, the frame's sides not yet told) it keeps a frame that
// never was, and a place of the window with it, as long as the window stays as it is (a
// message box always does). Whether that happens depends on how busy the machine is. On X
// the rule therefore asks the X server itself.
xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection)
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr),
            &std::free);
        if (reply)
            atom = reply->atom;
    }
    return atom;
}
#endif

std::optional<OnServer> AskServer(const QWidget* window)
{
#if defined(QUARNEL_ASKS_X_SERVER)
    xcb_connection_t* connection = XServer::Connection();
    const WId id = window ? window->internalWinId() : 0;
    // The server counts device pixels: a scaled desktop is left to Qt's own account.
    if (!connection || !id || window->devicePixelRatioF() != 1.0)
        return std::nullopt;
    const auto xid = static_cast<xcb_window_t>(id);
    const xcb_atom_t extents = FrameExtentsAtom(connection);
    const auto attributesAsked = xcb_get_window_attributes(connection, xid);
    const auto geometryAsked = xcb_get_geometry(connection, xid);
    const auto extentsAsked = xcb_get_property(connection, 0, xid, extents, XCB_ATOM_CARDINAL, 0, 4);
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr), &std::free);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, geometryAsked, nullptr), &std::free);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> sides(
        xcb_get_property_reply(connection, extentsAsked, nullptr), &std::free);
    if (!attributes || !geometry)
        return std::nullopt;
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, xid, geometry->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!origin)
        return std::nullopt;
    OnServer on;
    on.client = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    on.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (on.viewable && sides && sides->type == XCB_ATOM_CARDINAL && sides->format == 32
        && xcb_get_property_value_length(sides.get()) == 16) {
        // left, right, top, bottom
        const auto* side = static_cast<const quint32*>(xcb_get_property_value(sides.get()));
        on.frame = QMargins(int(side[0]), int(side[2]), int(side[1]), int(side[3]));
    }
    return on;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

// The frame the window has: the window manager's, once it has framed the window; none
// before.
QMargins Known(const QWidget* window)
{
    if (const auto on = AskServer(window))
        return on->frame.value_or(QMargins());
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Where the window's frame stands on the screen.
QRect FrameRect(const QWidget* window)
{
    if (const auto on = AskServer(window); on && on->viewable)
        return on->client.marginsAdded(on->frame.value_or(QMargins()));
    return window->frameGeometry();
}

// The size the window is shown in: a window of fixed size (a message box once it has its
// text) has that size, whatever the window system last told of it.
QSize ShownSize(const QWidget* window)
{
    const QSize least = window->minimumSize();
    return least == window->maximumSize() ? least : window->size();
}

// Whether the platform has a window manager that frames windows: the headless platforms
// (offscreen, minimal) have none, and their windows' frames never come.
bool Framing()
{
    static const bool framing = !QGuiApplication::platformName().startsWith(QLatin1String("offscreen"))
                                && !QGuiApplication::platformName().startsWith(QLatin1String("minimal"));
    return framing;
}

// ---------------------------------------------------------------------------
// Windows still being placed
// ---------------------------------------------------------------------------

// Windows placed before the window manager framed them: each is placed again once the
// frame it got is known (the frame's size and where the window manager put it).
std::vector<QPointer<QWidget>>& AwaitingFrame()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// Windows placed by their own frame and watched a little longer (see Settle).
std::vector<QPointer<QWidget>>& Settling()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

bool Holds(std::vector<QPointer<QWidget>>& windows, const QWidget* window)
{
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](const QPointer<QWidget>& w) { return !w; }),
                  windows.end());
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

void Take(std::vector<QPointer<QWidget>>& windows, QWidget* window)
{
    if (!Holds(windows, window))
        windows.emplace_back(window);
}

void Drop(std::vector<QPointer<QWidget>>& windows, const QWidget* window)
{
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

// Set while the rule itself moves a window: that move is no place of the window's own.
bool ruleMoves = false;

// How often, and how far apart, a window shown and moved before the window manager told
// its frame is looked at again: a busy desktop tells the frame after the window's events.
constexpr int FrameLooks = 200;
constexpr int FrameLookMs = 50;
// How often a window placed by its frame is looked at again (see Settle).
constexpr int SettleLooks = 40;

QMargins Larger(const QMargins& a, const QMargins& b)
{
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
}

// The window a window opened over, while the rule places it: the window in front changes
// meanwhile (the new window itself comes to the front, or another window comes up), the one
// it opened over does not. A window that opened over none (the main window) stays so.
struct Opened {
    QPointer<const QWidget> window;
    QPointer<const QWidget> over;
    bool overNone = false;
};
std::vector<Opened>& OpenedOver()
{
    static std::vector<Opened> windows;
    return windows;
}

void ForgetOwner(const QWidget* window)
{
    auto& over = OpenedOver();
    over.erase(std::remove_if(over.begin(), over.end(),
                              [window](const Opened& entry) { return !entry.window || entry.window == window; }),
               over.end());
}

// The window this one belongs to, over which it opens.
const QWidget* Owner(const QWidget* window)
{
    for (const Opened& opened : OpenedOver()) {
        if (opened.window != window)
            continue;
        if (opened.overNone)
            return nullptr;
        if (opened.over && opened.over->isVisible())
            return opened.over;
    }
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

// Where the rule puts the window now: its frame's rectangle, its size (a resizable window
// larger than the area is made smaller), and the frame it goes by.
struct Plan {
    QRect frame;
    QSize size;
    QMargins margins;
    bool byRule = false;
};

std::optional<Plan> PlanOf(QWidget* window)
{
    if (!Placed(window))
        return std::nullopt;
    Plan plan;
    plan.byRule = !window->testAttribute(Qt::WA_Moved) || window->property(RulePlaced).toBool();
    plan.margins = FrameOf(window);
    plan.size = ShownSize(window);
    QRect placed(QPoint(), plan.size.grownBy(plan.margins));
    QScreen* screen = nullptr;
    const QWidget* owner = Owner(window);
    if (plan.byRule) {
        ForgetOwner(window);
        OpenedOver().push_back({window, owner, owner == nullptr});
    }
    if (!plan.byRule) {
        // Its own place (the position of a window is that of its frame): where its frame
        // stands once it is framed, else where it was put.
        QPoint own = window->pos();
        if (!Known(window).isNull())
            own = FrameRect(window).topLeft();
        else if (window->property(FrameAt).isValid() && window->property(ClientAt).toPoint() == window->geometry().topLeft())
            own = window->property(FrameAt).toPoint();
        placed.moveTopLeft(own);
        screen = ScreenAt(placed.center(), owner);
    } else if (owner) {
        placed.moveCenter(FrameRect(owner).center());
        screen = ScreenAt(placed.center(), owner);
    } else {
        screen = QGuiApplication::primaryScreen();
        if (screen)
            placed.moveCenter(screen->availableGeometry().center());
    }
    if (!screen)
        return std::nullopt;
    const QRect available = screen->availableGeometry();
    // A window that can be resized and is larger than the area is made as small as it
    // takes (never below its least size).
    const QSize room = available.size().shrunkBy(plan.margins);
    const QSize least = window->minimumSize(), most = window->maximumSize();
    if (least != most && (plan.size.width() > room.width() || plan.size.height() > room.height())) {
        plan.size = QSize(std::max(least.width(), std::min(plan.size.width(), room.width())),
                          std::max(least.height(), std::min(plan.size.height(), room.height())));
        placed.setSize(plan.size.grownBy(plan.margins));
    }
    plan.frame = Inside(placed, available);
    return plan;
}

// Puts the window where the plan says.
void Apply(QWidget* window, const Plan& plan)
{
    const QScopedValueRollback moving(ruleMoves, true);
    window->setProperty(RulePlaced, plan.byRule);
    if (plan.size != window->size())
        window->resize(plan.size);
    const bool created = window->testAttribute(Qt::WA_WState_Created) && window->windowHandle();
    const bool framed = !Known(window).isNull();
    if (!created) {
        // Not yet made: Qt takes the position for its frame's once the frame comes.
        if (!window->testAttribute(Qt::WA_Moved) || plan.frame.topLeft() != window->pos())
            window->move(plan.frame.topLeft());
        return;
    }
    const bool frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    const bool unframed = Framing() && !framed && !frameless;
    // The client area goes inside the frame: once framed, inside its own; before, inside
    // the frame it will get (the one other windows have), and the window is placed again
    // once its own frame is known. Without any frame to go by it stands where its frame
    // would.
    QPoint client = plan.frame.topLeft();
    if (!unframed || plan.margins != Estimate)
        client += QPoint(plan.margins.left(), plan.margins.top());
    if (unframed) {
        Take(AwaitingFrame(), window);
        window->setProperty(FrameAt, plan.frame.topLeft());
        window->setProperty(ClientAt, client);
    } else {
        window->setProperty(FrameAt, QVariant());
        window->setProperty(ClientAt, QVariant());
    }
    const auto on = AskServer(window);
    const QPoint standing = on ? on->client.topLeft() : window->geometry().topLeft();
    if (window->testAttribute(Qt::WA_Moved) && standing == client && window->geometry().topLeft() == client)
        return;
    // Qt's own translation of a position into the client's goes by the frame Qt keeps: the
    // client's rectangle is set itself. It was not resized by its code for that.
    const bool resized = window->testAttribute(Qt::WA_Resized);
    window->setGeometry(QRect(client, window->size()));
    window->setAttribute(Qt::WA_Resized, resized);
}

// The frame Qt keeps of a window, by which the program tells where the window stands
// (QWidget::frameGeometry and pos; the progress window stands over its owner by it). Qt takes
// it as it handles a move or a new size of the window, from what the window system says of the
// frame at that moment, and keeps it until the window moves or changes size again. A window
// whose first place Qt handles while the window manager has yet to frame it (on a loaded
// machine, or with a busy window manager) is kept with no frame, or with the sides of a frame
// half made; the window manager then frames it where it stands, without a move, and Qt keeps
// that frame: the program told the frame where the window's client area stands (and a window
// shown again stood lower by its title bar), or a frame past the screen's edge.
QMargins KeptByQt(const QWidget* window)
{
    const QRect frame = window->frameGeometry(), client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Once the window's own frame is known, Qt is told of the window where it stands whenever the
// frame it keeps is another: that makes it take the window's place and frame anew.
void KeepOwnFrame(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    const QMargins own = Known(window);
    if (!handle || own.isNull() || KeptByQt(window) == own)
        return;
    const QScopedValueRollback moving(ruleMoves, true);
    QMoveEvent standing(handle->position(), handle->position());
    QCoreApplication::sendEvent(handle, &standing);
}

// A window just placed by its frame is watched a little longer: a busy window manager may
// still carry out its own placement of the window it mapped, after the window's, and the
// frame is then put back where the rule put it (a window with a place of its own, wherever
// it is wholly on the screen); and Qt is made to keep the frame the window has. After that
// its place is its own.
void Settle(QWidget* window, int looks = 0)
{
    if (!Holds(Settling(), window))
        return;
    if (!window->isVisible() || looks >= SettleLooks) {
        Drop(Settling(), window);
        window->setProperty(RulePlaced, false);
        ForgetOwner(window);
        return;
    }
    if (const auto plan = PlanOf(window)) {
        const QRect standing = FrameRect(window);
        const QScreen* screen = window->screen();
        const bool off = screen && !screen->availableGeometry().contains(standing);
        if ((plan->byRule && standing.topLeft() != plan->frame.topLeft()) || off)
            Apply(window, *plan);
    }
    KeepOwnFrame(window);
    QTimer::singleShot(FrameLookMs, window, [window, looks] { Settle(window, looks + 1); });
}

// A window awaiting its frame whose frame is now known is placed again by its frame; one
// whose frame is not yet told is looked at again shortly.
void FramePlaced(QWidget* window, int looks = 0)
{
    if (!Holds(AwaitingFrame(), window) || !window->isVisible())
        return;
    if (Known(window).isNull()) {
        if (looks < FrameLooks)
            QTimer::singleShot(FrameLookMs, window, [window, looks] { FramePlaced(window, looks + 1); });
        return;
    }
    Drop(AwaitingFrame(), window);
    Fit(window);
    Take(Settling(), window);
    Settle(window);
}

class Rule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() && !(event->type() == QEvent::Expose && watched->isWindowType()))
            return false;
        auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous() && widget->isWindow())
                Fit(widget);
            break;
        case QEvent::Hide:
            // Shown again, it keeps the place it had.
            if (!event->spontaneous() && widget->isWindow()) {
                widget->setProperty(RulePlaced, QVariant());
                widget->setProperty(FrameAt, QVariant());
                widget->setProperty(ClientAt, QVariant());
                ForgetOwner(widget);
            }
            break;
        case QEvent::Move:
            // Its code placed it: that place is its own.
            if (!event->spontaneous() && !ruleMoves && widget->isWindow() && widget->isVisible())
                widget->setProperty(RulePlaced, QVariant());
            [[fallthrough]];
        case QEvent::Expose:
            // The window manager has shown or moved a window: once it was framed, the frame
            // is known. Placed again after the event has done its work on the window.
            if (!AwaitingFrame().empty())
                for (const QPointer<QWidget>& window : AwaitingFrame())
                    if (window && (window == watched || window->windowHandle() == watched))
                        QTimer::singleShot(0, window, [w = window.data()] { FramePlaced(w); });
            break;
        default:
            break;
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
        screen = ScreenAt(FrameRect(window).center(), window);
    else if (const QWidget* owner = window ? Owner(window) : nullptr)
        screen = ScreenAt(FrameRect(owner).center(), owner);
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
    if (const auto plan = PlanOf(window))
        Apply(window, *plan);
}

bool Placing(const QWidget* window)
{
    return window && (Holds(AwaitingFrame(), window) || Holds(Settling(), window));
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
