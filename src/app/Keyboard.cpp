#include "app/Keyboard.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

#include <QHash>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <array>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <functional>

#if defined(QUARNEL_XCB)
#include <QAbstractNativeEventFilter>
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#define QUARNEL_HOLDS_X_KEYS 1
#include <xcb/xcb.h>
#endif
#endif

namespace {

// The property that holds the piece a control is read with (ReadTogether).
constexpr auto kReadTogether = "quarnelReadTogether";

// A control Tab stops at: one that takes the focus by Tab itself (not through another).
// Of buttons that exclude each other (radio buttons), Tab stops at one, whichever the
// toolkit or the window gives it to now: each stands in the order at its place.
bool IsStop(const QWidget* widget)
{
    if (widget->focusProxy())
        return false;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && button->isCheckable() && button->autoExclusive() && button->focusPolicy() != Qt::NoFocus)
        return true;
    return widget->focusPolicy() & Qt::TabFocus;
}

// Whether the Tab order inside the widget is its own business (a list's cells, a combo
// box's line, a spin box's field).
bool KeepsItsInside(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QAbstractScrollArea*>(widget);
}

// What is read at one place: a control, or a piece of them in its own order.
struct Piece {
    QRect place;                  // in the window's coordinates
    std::vector<QWidget*> stops;  // in reading order
};

QRect PlaceIn(const QWidget* window, const QWidget* widget)
{
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// Whether the widget shows itself as a panel: a frame, or a background of its own. A
// container that shows neither is seen only through its controls.
bool DrawnAsPanel(const QWidget* widget)
{
    if (const auto* frame = qobject_cast<const QFrame*>(widget); frame && frame->frameShape() != QFrame::NoFrame)
        return true;
    return widget->autoFillBackground() || widget->inherits("QGroupBox");
}

// Whether two places stand level with each other: they share at least half the height
// of the taller one (a list beside a button and a field below it stands level with neither).
bool Level(const QRect& a, const QRect& b)
{
    const int shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    return shared > 0 && 2 * shared >= std::max(a.height(), b.height());
}

// The pieces in reading order: rows from the top, each begun by its highest piece and
// holding those level with it, left to right.
std::vector<QWidget*> InReadingOrder(std::vector<Piece> pieces)
{
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.place.top() != b.place.top() ? a.place.top() < b.place.top() : a.place.left() < b.place.left();
    });
    std::vector<QWidget*> stops;
    std::vector<bool> read(pieces.size(), false);
    for (size_t first = 0; first < pieces.size(); ++first) {
        if (read[first])
            continue;
        std::vector<const Piece*> row;
        for (size_t i = first; i < pieces.size(); ++i)
            if (!read[i] && Level(pieces[first].place, pieces[i].place)) {
                row.push_back(&pieces[i]);
                read[i] = true;
            }
        std::stable_sort(row.begin(), row.end(),
                         [](const Piece* a, const Piece* b) { return a->place.left() < b->place.left(); });
        for (const Piece* piece : row)
            stops.insert(stops.end(), piece->stops.begin(), piece->stops.end());
    }
    return stops;
}

// The stops inside `parent` shown in the window, in reading order (a control hidden now
// takes its place when it is shown).
std::vector<QWidget*> StopsIn(const QWidget* window, const QWidget* parent)
{
    std::vector<Piece> pieces;
    std::vector<std::pair<QVariant, std::vector<Piece>>> together;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(window))
            continue;
        Piece piece{PlaceIn(window, child), {}};
        if (IsStop(child))
            piece.stops.push_back(child);
        if (!KeepsItsInside(child)) {
            const std::vector<QWidget*> inside = StopsIn(window, child);
            piece.stops.insert(piece.stops.end(), inside.begin(), inside.end());
            // A container the reader does not see (a page of a page panel) stands where its
            // controls do: a control beside it that a reader meets before its first field
            // comes before that field, not after the page's last one.
            if (!IsStop(child) && !inside.empty() && !DrawnAsPanel(child)) {
                QRect controls;
                for (const QWidget* stop : inside)
                    controls |= PlaceIn(window, stop);
                piece.place = controls;
            }
        }
        if (piece.stops.empty())
            continue;
        const QVariant mark = child->property(kReadTogether);
        if (!mark.isValid()) {
            pieces.push_back(std::move(piece));
            continue;
        }
        auto it = std::find_if(together.begin(), together.end(), [&](const auto& t) { return t.first == mark; });
        if (it == together.end())
            it = together.insert(together.end(), {mark, {}});
        it->second.push_back(std::move(piece));
    }
    for (auto& [mark, members] : together) {
        Piece piece{members.front().place, {}};
        for (const Piece& member : members)
            piece.place |= member.place;
        piece.stops = InReadingOrder(std::move(members));
        pieces.push_back(std::move(piece));
    }
    return InReadingOrder(std::move(pieces));
}

// Whether the window is one of the program's own (not a menu, a tooltip or one of the
// toolkit's standard dialogs, which keep their own order).
bool OwnWindow(const QWidget* window)
{
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    for (const char* standard : {"QMessageBox", "QFileDialog", "QInputDialog", "QProgressDialog", "QColorDialog",
                                 "QFontDialog", "QErrorMessage", "QWizard", "QAbstractPrintDialog",
                                 "QPageSetupDialog", "QPrintPreviewDialog"})
        if (window->inherits(standard))
            return false;
    return true;
}

// Alt and a key that types a character, reaching a control: no access key or shortcut
// took it (they are served before the key reaches a control). AltGr, which types the
// characters of many layouts, is no Alt; a menu shown takes Alt and its items' letters.
bool UnservedAltKey(QObject* receiver, const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (!(modifiers & Qt::AltModifier) || (modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget))
        return false;
    return widget->window()->windowType() != Qt::Popup;
}

// Whether showing or hiding the widget changes the stops of its window.
bool HoldsStops(const QWidget* widget)
{
    if (IsStop(widget))
        return true;
    const auto inside = widget->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [](const QWidget* w) { return IsStop(w); });
}

// What moves a panel inside its parent by a scroll bar of the window's own (ScrolledBy):
// a child of the panel, so that it goes with it.
class ScrollHook final : public QObject {
public:
    ScrollHook(QWidget* panel, std::function<void(const QRect&)> bringIntoView)
        : QObject(panel), bringIntoView_(std::move(bringIntoView))
    {
        setObjectName(QString::fromLatin1(kName));
    }
    static ScrollHook* Of(const QWidget* panel)
    {
        return panel->findChild<ScrollHook*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
    }
    void BringIntoView(const QRect& rect) const { bringIntoView_(rect); }

private:
    static constexpr const char* kName = "quarnelScrollHook";
    std::function<void(const QRect&)> bringIntoView_;
};

// Whether the focus came by the keyboard or the program (Tab, Shift+Tab, an access key, a
// window's code), or came back to the control as its window came to the front again
// (after a box it raised, another window, a menu): what is typed next goes there, so it
// is shown. Not by a click on the control, which the user sees.
bool FocusToShow(const QFocusEvent* event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        return true;
    default:
        return false;
    }
}

// Scrolls every panel that holds the control, inner ones first, until it stands in view.
void ShowFocused(QWidget* control)
{
    for (QWidget* panel = control; panel && !panel->isWindow(); panel = panel->parentWidget()) {
        if (const ScrollHook* hook = ScrollHook::Of(panel))
            hook->BringIntoView(QRect(control->mapTo(panel, QPoint(0, 0)), control->size()));
        QWidget* viewport = panel->parentWidget();
        auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->widget() == panel)
            area->ensureWidgetVisible(control, 0, 0);
    }
}

// Shows the control that has the focus now, and once more when the events of the moment
// have run, if it keeps the focus: what took the focus away (a box raised as a field was
// left) may change the window after it gives the focus back (the field's figures applied,
// controls shown or hidden, the panel scrolled).
void ShowFocusedNowAndSettled(QWidget* control)
{
    ShowFocused(control);
    QMetaObject::invokeMethod(
        control,
        [guarded = QPointer<QWidget>(control)] {
            if (guarded && guarded->hasFocus() && guarded->isVisible())
                ShowFocused(guarded);
        },
        Qt::QueuedConnection);
}

constexpr auto kOrderPending = "quarnelReadingOrderPending";

// Sets the window's order again once its code has shown and hidden what it does at one time.
void ReadAgain(QWidget* window)
{
    if (window->property(kOrderPending).toBool())
        return;
    window->setProperty(kOrderPending, true);
    QMetaObject::invokeMethod(
        window,
        [window] {
            window->setProperty(kOrderPending, QVariant());
            Keyboard::ReadingOrder(window);
        },
        Qt::QueuedConnection);
}

// The field a text field stands for: a line edit, or the line of an editable combo box.
QLineEdit* FieldOf(QWidget* widget)
{
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
        return combo->lineEdit();
    return qobject_cast<QLineEdit*>(widget);
}

// Where the user left a field for another window: its cursor, its selection and the text
// they stood in.
struct LeftAt {
    QString text;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;
};
constexpr auto kLeftAt = "quarnelLeftAt";

// A field the focus has left (for another control, another window, or a message it
// raised) shows its text from the start: a text longer than the field shows its first
// characters, as it is read, never its last ones (a number cut at its front reads as
// another number). A popup opened from the field (its context menu, a combo box's
// list) leaves it as it is, being edited. The field keeps where the user left it: taken
// back as the focus comes back with its window (after a box, a menu, another window), or
// as keys held for it are handed on (RestoreWhereLeft), so that keys typed before a box
// came up, or while a task moved the focus, go where they would have gone without it.
void ShowFromStart(QWidget* left, QWidget* now)
{
    QLineEdit* field = FieldOf(left);
    if (!field || field->hasFocus() || (now && now->window()->windowType() == Qt::Popup))
        return;
    const LeftAt at{field->text(), field->cursorPosition(), field->selectionStart(),
                    static_cast<int>(field->selectedText().size())};
    field->setProperty(kLeftAt, QVariant::fromValue(QStringList{at.text, QString::number(at.cursor),
                                                                QString::number(at.selectionStart),
                                                                QString::number(at.selectionLength)}));
    field->setCursorPosition(0);
}

// The focus comes back to a field with its window, or keys held for it are handed on: its
// cursor and selection are where the user left them, unless its text changed meanwhile.
void RestoreWhereLeft(QWidget* control, Qt::FocusReason reason, bool handedOn = false)
{
    QLineEdit* field = FieldOf(control);
    if (!field)
        return;
    const QStringList at = field->property(kLeftAt).toStringList();
    field->setProperty(kLeftAt, QVariant());
    if (at.size() != 4 || at[0] != field->text()
        || (!handedOn && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason))
        return;
    const int start = at[2].toInt();
    const int length = at[3].toInt();
    if (start >= 0 && length > 0) {
        // The cursor stands where the selection was made from.
        const int cursor = at[1].toInt();
        if (cursor == start)
            field->setSelection(start + length, -length);
        else
            field->setSelection(start, length);
    } else {
        field->setCursorPosition(at[1].toInt());
    }
}

// A box shown or hidden (defined with the keys held for it, below).
void BoxShownOrHidden(QWidget* window, bool shown);
// A click at `time` gave `control` the focus (defined with the keys held, below).
void ClickedInto(QWidget* control, quint64 time);
// A key or a click the program reads for a list that has closed since it was typed (a key
// before it, read while the program was busy, closed it): true when it goes on to the window
// beneath instead (defined with the keys held, below).
bool KeyOfClosedPopup(const QKeyEvent* key);
bool ClickOfClosedPopup(const QMouseEvent* click);
// Qt hands on a key it read (to a window, or to ask whether a shortcut takes it): true when
// the keys held took it back, as a box or work began before Qt handed it on (defined with the
// keys held, below).
bool KeyTakenBack(QKeyEvent* key);

// A completion's list whose field is on the screen: it hands the keys it gets on to the
// field itself, in their order, as the list closes and opens again under the keys. The keys
// and clicks of any other list that has closed (a menu's, a combo box's, a completion's whose
// field left the screen with its window) are the window's beneath.
bool HandsKeysToField(const QWidget* list)
{
    const QWidget* field = list->focusProxy();
    return field && field->isVisible();
}

// Keys go to a window that does not have the keyboard (another program has it): the field
// that takes them has its cursor and selection where the user left them.
void RestoreWhereLeftIn(QWindow* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window && top->focusWidget())
            RestoreWhereLeft(top->focusWidget(), Qt::ActiveWindowFocusReason, true);
}

class KeyboardRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && event->spontaneous()
             && watched->isWindowType())
            || event->type() == QEvent::ShortcutOverride) {
            if (KeyTakenBack(static_cast<QKeyEvent*>(event)))
                return true;
        }
        if (const QWidget* list = watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() : nullptr;
            event->spontaneous() && list && list->windowType() == Qt::Popup && !list->isVisible()) {
            if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !HandsKeysToField(list)
                && KeyOfClosedPopup(static_cast<QKeyEvent*>(event)))
                return true;
            if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
                && ClickOfClosedPopup(static_cast<QMouseEvent*>(event)))
                return true;
        }
        if (event->type() == QEvent::KeyPress)
            return UnservedAltKey(watched, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
            pressedIn_ = static_cast<QWindow*>(watched);
            pressedAt_ = static_cast<QMouseEvent*>(event)->timestamp();
            return false;
        }
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* control = static_cast<QWidget*>(watched);
            const auto* focus = static_cast<QFocusEvent*>(event);
            if (focus->reason() == Qt::MouseFocusReason && pressedIn_ && pressedIn_ == control->window()->windowHandle())
                ClickedInto(control, pressedAt_);
            RestoreWhereLeft(control, focus->reason());
            if (FocusToShow(focus) && OwnWindow(control->window()))
                ShowFocusedNowAndSettled(control);
            return false;
        }
        if ((event->type() == QEvent::Show || (event->type() == QEvent::Hide && !event->spontaneous()))
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            BoxShownOrHidden(static_cast<QWidget*>(watched), event->type() == QEvent::Show);
        const bool shown = event->type() == QEvent::Show;
        const bool toggled = event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent;
        if ((!shown && !toggled) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (shown && widget->isWindow() && OwnWindow(widget))
            Keyboard::ReadingOrder(widget);
        // A control shown or hidden in a window on the screen.
        if (toggled && !widget->isWindow() && widget->window()->isVisible() && OwnWindow(widget->window())
            && HoldsStops(widget))
            ReadAgain(widget->window());
        return false;
    }

private:
    // The last press of a mouse button Qt handed to a window, and its time (the window
    // system's): the focus it gives a control comes with it.
    QPointer<QWindow> pressedIn_;
    quint64 pressedAt_ = 0;
};

}

namespace Keyboard {

void ReadingOrder(QWidget* window)
{
    if (!window)
        return;
    // A list or table is one stop: Tab goes on to the next control (the arrow keys move
    // inside it, and Tab in a cell being edited goes on to the next cell), never round its
    // cells for ever.
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
        if (view->window() == window)
            view->setTabKeyNavigation(false);
    const std::vector<QWidget*> stops = StopsIn(window, window);
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void ScrolledBy(QWidget* panel, std::function<void(const QRect&)> bringIntoView)
{
    if (!panel)
        return;
    delete ScrollHook::Of(panel);
    new ScrollHook(panel, std::move(bringIntoView));
}

void ReadTogether(const std::vector<QWidget*>& controls)
{
    static int pieces = 0;
    ++pieces;
    for (QWidget* control : controls)
        if (control)
            control->setProperty(kReadTogether, pieces);
}

QChar AccessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&')) {
            if (text.at(i + 1) != QLatin1Char('&'))
                return text.at(i + 1).toLower();
            ++i;
        }
    return {};
}

QString MarkAccessKey(const QString& text, const QSet<QChar>& taken)
{
    // The places of the characters shown, "&&" one ampersand.
    std::vector<qsizetype> initials, others;
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&') && i + 1 < text.size())
            ++i;   // the ampersand shown
        else if (c.isLetterOrNumber() && !taken.contains(c.toLower()))
            (wordStart ? initials : others).push_back(i);
        wordStart = !text.at(i).isLetterOrNumber();
    }
    if (initials.empty() && others.empty())
        return text;
    QString marked = text;
    marked.insert(initials.empty() ? others.front() : initials.front(), QLatin1Char('&'));
    return marked;
}

void Install(QObject* application)
{
    if (!application)
        return;
    application->installEventFilter(new KeyboardRule(application));
    if (auto* widgets = qobject_cast<QApplication*>(application))
        QObject::connect(widgets, &QApplication::focusChanged, widgets, &ShowFromStart);
}

}

#if defined(QUARNEL_HOLDS_X_KEYS)
namespace {

// The program's connection to the X server; none on another platform.
xcb_connection_t* XConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}
#endif

namespace Keyboard {

bool HeldByAnotherProgram()
{
#if defined(QUARNEL_HOLDS_X_KEYS)
    xcb_connection_t* connection = XConnection();
    if (!connection)
        return false;
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus)
        return false;
    xcb_window_t window = focus->focus;
    free(focus);
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    QSet<xcb_window_t> ours;
    for (const QWindow* shown : QGuiApplication::allWindows())
        if (shown->handle())
            ours.insert(xcb_window_t(shown->winId()));
    // The window that has it, or one it lies in, up to a window of the screen's root (a
    // program's window, or the window manager's frame around one).
    for (int depth = 0; depth < 64; ++depth) {
        if (ours.contains(window))
            return false;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return false;
        const xcb_window_t root = tree->root;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (window == root)
            return false;
        if (parent == root)
            return true;
        window = parent;
    }
    return true;
#else
    return false;
#endif
}

namespace {

// What holds the keys typed meanwhile for their windows: work (a task under its progress
// window, or under a window of its own) or a box.
struct Hold {
    enum class Kind { Box, Work, Progress } kind;
    const void* owner;           // the KeysWhileBusy, or the box itself
    QPointer<QWidget> window;    // the box, the work's own window, the progress window
    std::function<void()> stop = {};   // Escape once the progress window is shown
    bool shown = false;          // its window's mark came back from the X server: it is on the screen
    bool closing = false;        // ended: it holds what was typed before, until its mark is back
    // The control of each window that had the focus as the task began: the keys typed into
    // the window while the task runs are typed into it (the task may move the focus, as
    // Match Prop shows its scan view; the user cannot meanwhile, a click doing nothing).
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> focusAtStart = {};
};

// Whether `below` lies under `window` in the chain of windows each stands over (a box's
// parent window, its parent's, ...).
bool StandsOver(const QWindow* window, const QWindow* below)
{
    for (const QWindow* w = window ? window->transientParent() : nullptr; w; w = w->transientParent())
        if (w == below)
            return true;
    return false;
}

}

// Qt hands a key to the window it has for the focused one and drops it there when a modal
// window blocks that window: a key typed while the program was busy, taken once a box
// has come up, would be gone, and one the program takes after another window of its own
// took the keyboard would go there. The X events of such keys are held before Qt sees them
// and sent again to the window they were typed in once nothing holds them and that window
// has the keyboard (Qt takes a key sent so with the modifiers it was typed with, and hands
// it to the window that has the keyboard, or, when none of the program's has it, to the
// window it names).
class KeysHeld final : public QObject
#if defined(QUARNEL_HOLDS_X_KEYS)
    , public QAbstractNativeEventFilter
#endif
{
public:
    static KeysHeld& Instance()
    {
        // Never destroyed: it may be asked until the application's last event.
        static auto* held = new KeysHeld;
        return *held;
    }

    void Open(Hold hold)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        if (!XConnection())
            return;
        Install();
        if (hold.kind == Hold::Kind::Progress) {
            ReadEscapeKeys();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->focusWidget())
                    hold.focusAtStart.emplace_back(top, top->focusWidget());
        }
        const Hold::Kind kind = hold.kind;
        const void* owner = hold.owner;
        holds_.push_back(std::move(hold));
        if (kind != Hold::Kind::Work)
            TakeBackFromQt();
        // A click typed into a window the box blocks before the box is on the screen waits
        // for it, as the keys do.
        if (kind == Hold::Kind::Box)
            Mark([this, owner] {
                for (Hold& h : holds_)
                    if (h.owner == owner)
                        h.shown = true;
            });
#else
        (void)hold;
#endif
    }

    // The hold ends once the X server has handed on every key typed before now: they are
    // held as it held them (keys typed while a task ran, taken only after it).
    void Close(const void* owner)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        const auto it = std::find_if(holds_.begin(), holds_.end(),
                                     [owner](const Hold& h) { return h.owner == owner && !h.closing; });
        if (it == holds_.end())
            return;
        it->closing = true;
        Mark([this, owner] {
            holds_.erase(std::remove_if(holds_.begin(), holds_.end(),
                                        [owner](const Hold& h) { return h.owner == owner && h.closing; }),
                         holds_.end());
            DrainSoon();
        });
#else
        (void)owner;
#endif
    }

    // A list dropped down (a completion's, a combo box's, a menu) shown. While it is shown
    // the X server gives it every click and key, wherever they are typed; the program reads
    // those typed while it was busy only once a key before them has closed it, or once it is
    // gone with its window.
    void ListShown(QWidget* list)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        if (!XConnection() || !list->internalWinId())
            return;
        // The keys and clicks typed into a list gone were read before this one opened.
        lists_.removeIf([](const auto& known) { return !known.value().list; });
        lists_[xcb_window_t(list->internalWinId())] = List{list, QApplication::activeWindow()};
        clickedFromList_ = {};
#else
        (void)list;
#endif
    }

    // A window hidden: the lists it dropped down close with it (Qt would keep a completion's
    // list until the window is destroyed, and the keys given to it would go to its field,
    // gone from the screen).
    void WindowHidden(const QWidget* window)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        std::vector<QPointer<QWidget>> open;
        for (const List& list : std::as_const(lists_))
            if (list.from == window && list.list && list.list->isVisible())
                open.push_back(list.list);
        for (const QPointer<QWidget>& list : open)
            if (list)
                list->hide();
#else
        (void)window;
#endif
    }

    bool HasHold(const void* owner) const
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        return std::any_of(holds_.begin(), holds_.end(), [owner](const Hold& h) { return h.owner == owner && !h.closing; });
#else
        (void)owner;
        return false;
#endif
    }

    // The progress window was shown: the keys typed from the moment the X server shows it
    // are told from those typed before by a mark that comes back in their stream.
    void Shown(const QWidget* progress)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        if (!XConnection())
            return;
        const QPointer<const QWidget> shown(progress);
        Mark([this, shown] {
            for (Hold& hold : holds_)
                if (hold.kind == Hold::Kind::Progress && shown && hold.window == shown)
                    hold.shown = true;
        });
#else
        (void)progress;
#endif
    }

    // A click gave `control` the focus: the keys held for its window that were typed after
    // it are typed into it. Qt may take a key (and hold it) before the click the window system
    // handed it first, while the focus is still where it was.
    void Clicked(QWidget* control, quint64 time)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        const QWidget* top = control->window();
        for (Input& input : queue_)
            if (input.time >= time && WidgetOf(input.window) == top && !IsButton(input.bytes))
                input.control = control;
#else
        (void)control;
        (void)time;
#endif
    }

    // A key Qt read for a list that closed before Qt handed it on (whose keys are not its
    // field's): it goes where a key given a list gone since goes.
    bool PopupClosed(const QKeyEvent* key)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        if (!XConnection() || !installed_ || key->nativeScanCode() == 0)
            return false;
        return KeyOfGoneList(KeyBytes(key));
#else
        (void)key;
        return false;
#endif
    }

    // A click Qt read for a list that closed before Qt handed it on: it goes where a click
    // given a list gone since goes.
    bool PopupClicked(const QMouseEvent* click)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        const uint8_t detail = click->button() == Qt::LeftButton    ? 1
                               : click->button() == Qt::MiddleButton ? 2
                               : click->button() == Qt::RightButton  ? 3
                                                                      : 0;
        if (!XConnection() || !installed_ || detail == 0)
            return false;
        const bool press = click->type() == QEvent::MouseButtonPress;
        xcb_button_press_event_t event{};
        event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        event.detail = detail;
        event.time = xcb_timestamp_t(click->timestamp());
        event.root = xcb_setup_roots_iterator(xcb_get_setup(XConnection())).data->root;
        const QPointF at = click->globalPosition() * qApp->devicePixelRatio();
        event.root_x = int16_t(qRound(at.x()));
        event.root_y = int16_t(qRound(at.y()));
        const Qt::KeyboardModifiers modifiers = click->modifiers();
        uint16_t state = 0;
        if (modifiers & Qt::ShiftModifier)
            state |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            state |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            state |= XCB_MOD_MASK_1;
        if (modifiers & Qt::MetaModifier)
            state |= XCB_MOD_MASK_4;
        if (!press)
            state |= uint16_t(XCB_BUTTON_MASK_1 << (detail - 1));
        event.state = state;
        event.same_screen = 1;
        return ClickBeneath(Bytes(reinterpret_cast<const char*>(&event)));
#else
        (void)click;
        return false;
#endif
    }

    // Qt hands on a key (or asks whether a shortcut takes it): true when it is one taken back
    // from Qt (see TakeBackFromQt), held now and sent again. Asked for a shortcut, such a key
    // is kept from any (the window's own takes it, and gets nothing).
    bool HandedOn(QKeyEvent* key)
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        if (withQt_.empty())
            return false;
        const bool asked = key->type() == QEvent::ShortcutOverride;
        const InputBytes bytes = KeyBytes(key);
        const auto it = std::find_if(withQt_.begin(), withQt_.end(),
                                     [&](const WithQt& k) { return SameKey(k.bytes, bytes); });
        if (it == withQt_.end())
            return false;
        const bool taken = it->takenBack;
        if (asked && taken) {
            key->accept();
            return true;
        }
        // Those before it Qt has handed on, or dropped; a key a shortcut may take is handed on.
        withQt_.erase(withQt_.begin(), it + 1);
        return taken;
#else
        (void)key;
        return false;
#endif
    }

    bool Pending() const
    {
#if defined(QUARNEL_HOLDS_X_KEYS)
        if (!queue_.empty())
            return true;
        for (int n : echoes_)
            if (n > 0)
                return true;
#endif
        return false;
    }

#if defined(QUARNEL_HOLDS_X_KEYS)
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE)
            return ActivationOfWindowTakingNoFocus(static_cast<const xcb_client_message_event_t*>(message));
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            if (markWindow_ == XCB_NONE || property->window != markWindow_)
                return false;
            // The marks come back in the order they were made.
            if (!marks_.empty()) {
                const std::function<void()> arrived = std::move(marks_.front());
                marks_.pop_front();
                arrived();
            }
            return true;
        }
        InputBytes bytes;
        bool ofDevice = false;
        if (kind == XCB_GE_GENERIC) {
            if (!ButtonOfInputExtension(static_cast<const char*>(message), bytes, ofDevice))
                return false;
        } else if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE || kind == XCB_BUTTON_PRESS
                   || kind == XCB_BUTTON_RELEASE) {
            bytes = Bytes(static_cast<const char*>(message));
        } else {
            return false;
        }
        // Keys and mouse buttons share the layout of their events.
        auto* input = reinterpret_cast<xcb_key_press_event_t*>(bytes.data());
        const bool button = IsButton(bytes);
        if (button && (input->detail < 1 || input->detail > 3))
            return false;   // a wheel turned
        xcb_window_t window = input->event;
        // An event sent again on its way back: Qt takes it, unless a box came up meanwhile
        // (the key before it opened one): then it waits again, before those typed later.
        if ((event->response_type & 0x80) && echoes_.value(window) > 0) {
            if (--echoes_[window] == 0)
                echoes_.remove(window);
            if (HeldNow(window)) {
                queue_.insert(queue_.begin() + std::min<qsizetype>(reinsertAt_++, qsizetype(queue_.size())),
                              Input{window, bytes, sentTo_, input->time});
                return true;
            }
            if (echoes_.isEmpty())
                DrainSoon();
            if (!button) {
                // Sent again: the key Qt dropped, taken back for it, is this one now.
                withQt_.erase(std::remove_if(withQt_.begin(), withQt_.end(),
                                             [&](const WithQt& k) { return k.takenBack && SameKey(k.bytes, bytes); }),
                              withQt_.end());
                HandedToQt(window, bytes);
            }
            return false;
        }
        if (event->response_type & 0x80)
            return false;
        const QWindow* into = WindowOf(window);
        if (!into) {
            // A list gone with its window: Qt would drop what it was given. Its clicks and keys
            // go where those of a list closed go (those Qt reads for a list closed but not gone,
            // it hands on, see PopupClosed and PopupClicked).
            if (!lists_.contains(window))
                return false;
            return button ? ofDevice || ClickBeneath(bytes) : KeyOfGoneList(bytes);
        }
        if (button)
            return ClickHeld(bytes, ofDevice);
        if (EscapeStops(input))
            return true;
        // A window that takes no keyboard (the progress window) got it all the same: the
        // keys are the window's that had it.
        if ((into->flags() & Qt::WindowDoesNotAcceptFocus) && Beneath(bytes))
            return true;
        if (HeldNow(window) || echoes_.value(window) > 0 || QueuedFor(window)) {
            queue_.push_back(Input{window, bytes, ControlFor(window), input->time});
            return true;
        }
        HandedToQt(window, bytes);
        return false;
    }
#endif

private:
#if defined(QUARNEL_HOLDS_X_KEYS)
    // A key's or a mouse button's event, as the core protocol has it.
    using InputBytes = std::array<char, sizeof(xcb_key_press_event_t)>;
    static_assert(sizeof(xcb_button_press_event_t) == sizeof(xcb_key_press_event_t));
    struct Input {
        xcb_window_t window;
        InputBytes bytes;
        // The control a key was typed into; none for a click, and for the keys typed after a
        // click that waits (they go where it puts the focus).
        QPointer<QWidget> control;
        xcb_timestamp_t time;        // when, as the window system tells it
    };

    static InputBytes Bytes(const char* from)
    {
        InputBytes bytes;
        std::memcpy(bytes.data(), from, bytes.size());
        bytes[0] = char(bytes[0] & 0x7f);
        return bytes;
    }

    // The X event of a key Qt hands on, rebuilt from Qt's (a shortcut's question stands for
    // the press).
    static InputBytes KeyBytes(const QKeyEvent* key)
    {
        xcb_key_press_event_t event{};
        event.response_type = key->type() == QEvent::KeyRelease ? XCB_KEY_RELEASE : XCB_KEY_PRESS;
        event.detail = uint8_t(key->nativeScanCode());
        event.time = xcb_timestamp_t(key->timestamp());
        event.root = xcb_setup_roots_iterator(xcb_get_setup(XConnection())).data->root;
        event.state = uint16_t(key->nativeModifiers());
        event.same_screen = 1;
        return Bytes(reinterpret_cast<const char*>(&event));
    }

    static bool IsButton(const InputBytes& bytes)
    {
        const uint8_t kind = uint8_t(bytes[0]) & 0x7f;
        return kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE;
    }

    // A press or release of a mouse button that the X server tells through its input
    // extension (as Qt asks it to), as the core event that stands for it: Qt takes both.
    // False for any other event of the extension, and for a press a touch stands for.
    // `ofDevice`: the event is the one the extension tells of the device itself (a mouse),
    // beside the one of the pointer it moves (each press comes as both; Qt acts on one).
    bool ButtonOfInputExtension(const char* event, InputBytes& core, bool& ofDevice) const
    {
        // The event's layout (the extension's device event, libxcb having put the full
        // sequence number in at byte 32).
        const auto u16 = [event](int at) {
            uint16_t value;
            std::memcpy(&value, event + at, sizeof value);
            return value;
        };
        const auto u32 = [event](int at) {
            uint32_t value;
            std::memcpy(&value, event + at, sizeof value);
            return value;
        };
        constexpr uint16_t kPress = 4, kRelease = 5;
        constexpr uint32_t kEmulatedByTouch = 1u << 16;
        if (inputExtension_ == 0 || uint8_t(event[1]) != inputExtension_)
            return false;
        const uint16_t type = u16(8);
        if ((type != kPress && type != kRelease) || (u32(60) & kEmulatedByTouch))
            return false;
        ofDevice = u16(10) == u16(56);   // the device is its own source
        xcb_button_press_event_t button{};
        button.response_type = type == kPress ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        const uint32_t detail = u32(16);
        button.detail = uint8_t(std::min<uint32_t>(detail, 255));
        button.time = u32(12);
        button.root = u32(20);
        button.event = u32(24);
        button.child = u32(28);
        // Fixed point, 16 bits of fraction.
        button.root_x = int16_t(int32_t(u32(36)) >> 16);
        button.root_y = int16_t(int32_t(u32(40)) >> 16);
        button.event_x = int16_t(int32_t(u32(44)) >> 16);
        button.event_y = int16_t(int32_t(u32(48)) >> 16);
        // The modifiers in effect, and the buttons down before the event: a release has its own.
        uint16_t state = uint16_t(u32(76) & 0xff);
        if (type == kRelease && detail >= 1 && detail <= 5)
            state |= uint16_t(XCB_BUTTON_MASK_1 << (detail - 1));
        button.state = state;
        button.same_screen = 1;
        std::memcpy(core.data(), &button, core.size());
        return true;
    }

    // The same key typed: its press or release, key code and time.
    static bool SameKey(const InputBytes& a, const InputBytes& b)
    {
        const auto* x = reinterpret_cast<const xcb_key_press_event_t*>(a.data());
        const auto* y = reinterpret_cast<const xcb_key_press_event_t*>(b.data());
        return (uint8_t(a[0]) & 0x7f) == (uint8_t(b[0]) & 0x7f) && x->detail == y->detail && x->time == y->time;
    }

    // A key handed to Qt: Qt hands it on later, with those read beside it (a key before it may
    // have begun work meanwhile, or brought up a box).
    void HandedToQt(xcb_window_t window, const InputBytes& bytes)
    {
        withQt_.push_back(WithQt{window, bytes, false});
        if (withQt_.size() > 512)
            withQt_.pop_front();
    }

    // A hold opened while Qt still has keys read beside the one that opened it: Qt would hand
    // them to a window the hold's box or progress window blocks only to drop them there. Those
    // typed into a window the hold keeps are held as typed there, in their order, and Qt's
    // own hand-over of them goes nowhere (HandedOn).
    void TakeBackFromQt()
    {
        const size_t at = holds_.size() - 1;
        for (WithQt& key : withQt_) {
            // Those of a list, or of a window gone from the screen, Qt hands on (see PopupClosed).
            const QWindow* window = WindowOf(key.window);
            if (key.takenBack || !window || !window->isVisible() || !Blocks(at, window))
                continue;
            key.takenBack = true;
            const auto* event = reinterpret_cast<const xcb_key_press_event_t*>(key.bytes.data());
            queue_.push_back(Input{key.window, key.bytes, ControlFor(key.window), event->time});
        }
    }

    // Whether a click typed into the window waits: a box or the progress window blocks it
    // and was not yet on the screen as it was typed (the program was busy, so that Qt takes
    // the click only now, and would drop it, the window being blocked), or keys typed before
    // it wait for the window. It waits with the keys, in their order, and the keys typed
    // after it go where it puts the focus. A click typed into a window blocked by a box on
    // the screen goes to Qt, which drops it.
    bool ClickWaits(xcb_window_t window) const
    {
        return HeldBeforeShown(window) || echoes_.value(window) > 0 || QueuedFor(window);
    }

    // Holds a press that waits, and the release of a press held (the X server gives the
    // pointer to the press's window meanwhile). Of a press told both of the pointer and of
    // the device, the one of the pointer is sent again; the other is held beside it (and so
    // goes nowhere).
    bool ClickHeld(const InputBytes& bytes, bool ofDevice)
    {
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(bytes.data());
        const bool release = (uint8_t(bytes[0]) & 0x7f) == XCB_BUTTON_RELEASE;
        if (ofDevice) {
            if (release)
                return heldOfDevice_.remove(button->detail);
            if (!ClickWaits(button->event))
                return false;
            heldOfDevice_.insert(button->detail);
            return true;
        }
        xcb_window_t window = button->event;
        if (release) {
            if (!heldPresses_.contains(button->detail))
                return false;
            window = heldPresses_.take(button->detail);
        } else {
            if (!ClickWaits(window))
                return false;
            heldPresses_.insert(button->detail, window);
        }
        queue_.push_back(Input{window, bytes, {}, button->time});
        return true;
    }

    // A click the X server gave a list that has closed since (the program, busy, read it
    // only after): it was made in the window of the program's under the mouse, which takes
    // it as a click of its own once nothing holds it, and the keyboard with it (the window
    // manager never saw it). A click outside the program's windows goes nowhere.
    bool ClickBeneath(InputBytes bytes)
    {
        auto* button = reinterpret_cast<xcb_button_press_event_t*>(bytes.data());
        const bool release = (uint8_t(bytes[0]) & 0x7f) == XCB_BUTTON_RELEASE;
        xcb_window_t window = XCB_NONE;
        int16_t x = 0, y = 0;
        if (release) {
            if (!heldPresses_.contains(button->detail))
                return true;
            window = heldPresses_.take(button->detail);
            if (!Translated(window, button->root_x, button->root_y, x, y))
                return true;
        } else {
            window = OursAt(button->root_x, button->root_y, x, y);
            if (window == XCB_NONE)
                return true;
            heldPresses_.insert(button->detail, window);
            clickedFromList_ = WidgetOf(window);
        }
        button->event = window;
        button->child = XCB_NONE;
        button->event_x = x;
        button->event_y = y;
        queue_.push_back(Input{window, bytes, {}, button->time});
        DrainSoon();
        return true;
    }

    // A key the X server gave a list gone since with its window: held as typed where the
    // click after the list went, or into the window that had the keyboard. The release of a
    // key pressed before goes nowhere.
    bool KeyOfGoneList(const InputBytes& bytes)
    {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(bytes.data());
        const bool press = (uint8_t(bytes[0]) & 0x7f) == XCB_KEY_PRESS;
        if (!press && !rehomed_.remove(key->detail))
            return true;
        if (Beneath(bytes, clickedFromList_) && press)
            rehomed_.insert(key->detail);
        return true;
    }

    // The point of the screen in the window.
    static bool Translated(xcb_window_t window, int16_t x, int16_t y, int16_t& inX, int16_t& inY)
    {
        xcb_connection_t* connection = XConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, root, window, x, y), nullptr);
        if (!reply)
            return false;
        inX = reply->dst_x;
        inY = reply->dst_y;
        free(reply);
        return true;
    }

    // The window of the program's on the screen at the point, and the point in it: none
    // when another program's window is there, or a list, or none. A window the program has
    // hidden may still stand there, in the frame the window manager has yet to take away:
    // the windows beneath it count.
    static xcb_window_t OursAt(int16_t x, int16_t y, int16_t& inX, int16_t& inY)
    {
        xcb_connection_t* connection = XConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree)
            return XCB_NONE;
        // The screen's windows, the one in front last.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> stacked(children, children + xcb_query_tree_children_length(tree));
        free(tree);
        for (auto top = stacked.rbegin(); top != stacked.rend(); ++top) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, *top), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                                  && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            free(attributes);
            if (!viewable)
                continue;
            xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, root, *top, x, y), nullptr);
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, *top), nullptr);
            const bool there = reply && geometry && reply->dst_x >= -geometry->border_width
                               && reply->dst_y >= -geometry->border_width
                               && reply->dst_x < geometry->width + geometry->border_width
                               && reply->dst_y < geometry->height + geometry->border_width;
            free(reply);
            free(geometry);
            if (!there)
                continue;
            // The program's window in it (its own, or the client of a frame), shown or not.
            const xcb_window_t ours = OursIn(*top);
            const QWindow* window = WindowOf(ours);
            if (window && !window->isVisible())
                continue;
            if (!window || window->type() == Qt::Popup || !Translated(ours, x, y, inX, inY))
                return XCB_NONE;
            return ours;
        }
        return XCB_NONE;
    }

    // The program's window that is the window, or a child of it (a frame's client).
    static xcb_window_t OursIn(xcb_window_t window)
    {
        if (WindowOf(window))
            return window;
        xcb_connection_t* connection = XConnection();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        xcb_window_t found = XCB_NONE;
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i)
            if (WindowOf(children[i]))
                found = children[i];
        free(tree);
        return found;
    }

    void Install()
    {
        if (installed_)
            return;
        installed_ = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
        xcb_connection_t* connection = XConnection();
        constexpr char kInputExtension[] = "XInputExtension";
        if (xcb_query_extension_reply_t* extension = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, uint16_t(std::strlen(kInputExtension)), kInputExtension),
                nullptr)) {
            if (extension->present)
                inputExtension_ = extension->major_opcode;
            free(extension);
        }
        const auto active = [this] {
            QWidget* window = QApplication::activeWindow();
            if (window && !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus))
                lastActive_ = window;
        };
        active();
        // Waiting for events, Qt has handed on every one it read (or dropped it, a window
        // being blocked): those keys are no longer Qt's to take back.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                withQt_.erase(std::remove_if(withQt_.begin(), withQt_.end(), [](const WithQt& k) { return !k.takenBack; }),
                              withQt_.end());
            });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, active] {
            active();
            DrainSoon();
        });
        activation_.setSingleShot(true);
        connect(&activation_, &QTimer::timeout, this, [this] {
            // The window manager did not give the window the keyboard back: its keys wait
            // until it has it; the others go on.
            waitingFor_.insert(activating_);
            activating_ = XCB_NONE;
            Drain();
        });
        echoWait_.setSingleShot(true);
        connect(&echoWait_, &QTimer::timeout, this, [this] {
            // Keys sent to a window destroyed on their way never come back.
            echoes_.clear();
            Drain();
        });
    }

    // Qt asks the window manager to activate a modal window as it shows it, and takes the
    // request it sent (which comes back to it too) for the window's activation: a window
    // that takes no focus (the progress window) would take the program's keyboard and
    // focus from the window the user types in. The request goes on to the window manager,
    // which gives such a window no keyboard.
    bool ActivationOfWindowTakingNoFocus(const xcb_client_message_event_t* message)
    {
        if (activeAtom_ == XCB_NONE)
            activeAtom_ = Atom("_NET_ACTIVE_WINDOW");
        if (message->type != activeAtom_)
            return false;
        const QWindow* window = WindowOf(message->window);
        return window && (window->flags() & Qt::WindowDoesNotAcceptFocus);
    }

    static xcb_atom_t Atom(const char* name)
    {
        xcb_connection_t* connection = XConnection();
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!reply)
            return XCB_NONE;
        const xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }

    // A mark in the stream of the X server's events: `arrived` runs once every event
    // before it (every key typed before now) has been handed to the program. It is a change
    // of a property of a window of the program's own, never shown.
    void Mark(std::function<void()> arrived)
    {
        xcb_connection_t* connection = XConnection();
        if (markWindow_ == XCB_NONE) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            markWindow_ = xcb_generate_id(connection);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, markWindow_, screen->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
            markAtom_ = Atom("_QUARNEL_KEYS_MARK");
        }
        marks_.push_back(std::move(arrived));
        const uint32_t mark = uint32_t(marks_.size());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, markWindow_, markAtom_, XCB_ATOM_CARDINAL, 32, 1, &mark);
        xcb_flush(connection);
    }

    // The key codes that type Escape on the keyboard now.
    void ReadEscapeKeys()
    {
        constexpr xcb_keysym_t kEscape = 0xff1b;
        xcb_connection_t* connection = XConnection();
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!mapping)
            return;
        escapes_.clear();
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int per = mapping->keysyms_per_keycode;
        for (int code = 0; code < count; ++code)
            for (int i = 0; i < per; ++i)
                if (syms[code * per + i] == kEscape)
                    escapes_.insert(uint8_t(setup->min_keycode + code));
        free(mapping);
    }

    // Escape typed while the innermost hold is the progress window's, once it is shown:
    // its task stops (the press and its release go nowhere).
    bool EscapeStops(const xcb_key_press_event_t* key)
    {
        const bool press = (key->response_type & 0x7f) == XCB_KEY_PRESS;
        if (!press && escapeReleases_.remove(key->detail))
            return true;
        if (!press || holds_.empty() || !escapes_.contains(key->detail))
            return false;
        const Hold& innermost = holds_.back();
        if (innermost.kind != Hold::Kind::Progress || !innermost.shown || !innermost.window
            || !innermost.window->isVisible() || !innermost.stop)
            return false;
        escapeReleases_.insert(key->detail);
        innermost.stop();
        return true;
    }

    // The program's window (a top-level widget) of an X window.
    static QWidget* WidgetOf(xcb_window_t id)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() && top->windowHandle()->handle() && xcb_window_t(top->winId()) == id)
                return top;
        return nullptr;
    }

    // The control a key typed into the window now goes to: the window's focus, or the one
    // it had as a task under its progress window began.
    QPointer<QWidget> TypedInto(xcb_window_t id) const
    {
        QWidget* top = WidgetOf(id);
        if (!top)
            return {};
        for (const Hold& hold : holds_)
            for (const auto& [window, control] : hold.focusAtStart)
                if (window == top && control)
                    return control;
        return top->focusWidget();
    }

    // Holds the key as typed into the window (that of the program's that had the keyboard
    // last, unless named): false when there is none.
    bool Beneath(InputBytes bytes, QWidget* into = nullptr)
    {
        if (!into)
            into = lastActive_;
        if (!into || !into->isVisible() || !into->windowHandle() || !into->windowHandle()->handle())
            return false;
        auto* input = reinterpret_cast<xcb_key_press_event_t*>(bytes.data());
        const xcb_window_t window = xcb_window_t(into->winId());
        input->event = window;
        input->child = XCB_NONE;
        queue_.push_back(Input{window, bytes, ControlFor(window), input->time});
        DrainSoon();
        return true;
    }

    // The control a key typed into the window now is held for: none after a click that
    // waits (the key goes where it puts the focus), else the one it is typed into.
    QPointer<QWidget> ControlFor(xcb_window_t id) const
    {
        const bool afterClick = std::any_of(queue_.begin(), queue_.end(),
                                            [id](const Input& i) { return i.window == id && IsButton(i.bytes); });
        return afterClick ? QPointer<QWidget>() : TypedInto(id);
    }

    static QWindow* WindowOf(xcb_window_t id)
    {
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && xcb_window_t(window->winId()) == id)
                return window;
        return nullptr;
    }

    // Whether the hold keeps the keys typed into the window from it now: work holds every
    // window but its own, a box those it blocks; neither those of a box that came up after
    // it (it holds its own), nor a list dropped down.
    bool Blocks(size_t at, const QWindow* window) const
    {
        // A list dropped down (a completion's, a combo box's) has the keyboard while it is
        // open and takes the keys typed there, as Qt hands them to it: no hold keeps them,
        // as no box blocks it.
        if (window && window->type() == Qt::Popup)
            return false;
        const Hold& hold = holds_[at];
        const QWindow* own = hold.window ? hold.window->windowHandle() : nullptr;
        if (window && own == window)
            return false;
        for (size_t j = at + 1; j < holds_.size(); ++j)
            if (holds_[j].window && window && holds_[j].window->windowHandle() == window)
                return false;
        if (hold.kind != Hold::Kind::Box || !own || !window)
            return true;
        return hold.window->windowModality() == Qt::WindowModal ? StandsOver(own, window) : !StandsOver(window, own);
    }

    bool HeldNow(xcb_window_t id) const
    {
        const QWindow* window = WindowOf(id);
        for (size_t i = 0; i < holds_.size(); ++i)
            if (Blocks(i, window))
                return true;
        return false;
    }

    // Whether a box or the progress window blocks the window, or will, and is not yet on
    // the screen (its mark has not come back).
    bool HeldBeforeShown(xcb_window_t id) const
    {
        const QWindow* window = WindowOf(id);
        for (size_t i = 0; i < holds_.size(); ++i)
            if (holds_[i].kind != Hold::Kind::Work && !holds_[i].shown && !holds_[i].closing && Blocks(i, window))
                return true;
        return false;
    }

    bool QueuedFor(xcb_window_t window) const
    {
        return std::any_of(queue_.begin(), queue_.end(), [window](const Input& i) { return i.window == window; });
    }

    void DrainSoon()
    {
        if (drainAsked_)
            return;
        drainAsked_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                drainAsked_ = false;
                Drain();
            },
            Qt::QueuedConnection);
    }

    // Hands the held keys on, a window at a time: to the window that has the keyboard, or
    // to the window they were typed in when no window of the program has it (another
    // program has it: it keeps it); a window another of the program's has it from is
    // given it back first.
    void Drain()
    {
        xcb_connection_t* connection = XConnection();
        if (!connection || !echoes_.isEmpty())
            return;
        QWindow* focus = QGuiApplication::focusWindow();
        if (focus && waitingFor_.remove(xcb_window_t(focus->winId())))
            activating_ = XCB_NONE;
        for (size_t at = 0; at < queue_.size();) {
            const xcb_window_t id = queue_[at].window;
            QWindow* window = WindowOf(id);
            if (!window || !window->isVisible()) {
                Drop(id);
                continue;
            }
            if (HeldNow(id) || (waitingFor_.contains(id) && focus != window)) {
                // Its keys wait; those of another window may go on.
                ++at;
                while (at < queue_.size() && queue_[at].window == id)
                    ++at;
                continue;
            }
            // Another program has the keyboard: the window takes its keys where it stands
            // (the user went on to that program meanwhile, who keeps it). Else the window
            // takes them once it has the keyboard: asked for once, the program having
            // taken it (a box closed, another of its windows came up), or it being on its
            // way (no window has it yet).
            if (focus != window && (focus || !Keyboard::HeldByAnotherProgram())) {
                if (activating_ != id) {
                    activating_ = id;
                    window->requestActivate();
                    activation_.start(3000);
                }
                return;
            }
            if (focus != window)
                RestoreWhereLeftIn(window);
            activating_ = XCB_NONE;
            activation_.stop();
            Send(connection, id);
            return;
        }
    }

    // Sends the window's keys typed into one control, in their order: that control takes
    // the focus first, where the program moved it meanwhile, its cursor where the user left it.
    // A click is sent with the keys typed after it, which go where it puts the focus.
    void Send(xcb_connection_t* connection, xcb_window_t id)
    {
        const auto first = std::find_if(queue_.begin(), queue_.end(), [id](const Input& i) { return i.window == id; });
        if (first == queue_.end())
            return;
        const QPointer<QWidget> control = first->control;
        QWidget* top = WidgetOf(id);
        if (control && top && control->window() == top && control->isVisible() && control->isEnabled()
            && top->focusWidget() != control) {
            control->setFocus(Qt::OtherFocusReason);
            RestoreWhereLeft(control, Qt::OtherFocusReason, true);
        }
        int sent = 0;
        for (auto it = first; it != queue_.end();) {
            if (it->window != id) {
                ++it;
                continue;
            }
            if (it->control != control)
                break;
            const uint8_t kind = uint8_t(it->bytes[0]) & 0x7f;
            // A click goes to the program itself (Qt selects the mouse's events through the
            // input extension), a key to whoever takes the window's keys: the program.
            const uint32_t mask = kind == XCB_KEY_PRESS     ? XCB_EVENT_MASK_KEY_PRESS
                                  : kind == XCB_KEY_RELEASE ? XCB_EVENT_MASK_KEY_RELEASE
                                                            : XCB_EVENT_MASK_NO_EVENT;
            xcb_send_event(connection, 0, id, mask, it->bytes.data());
            ++sent;
            it = queue_.erase(it);
        }
        xcb_flush(connection);
        echoes_[id] += sent;
        sentTo_ = control;
        reinsertAt_ = 0;
        echoWait_.start(5000);
    }

    void Drop(xcb_window_t id)
    {
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [id](const Input& i) { return i.window == id; }),
                     queue_.end());
        waitingFor_.remove(id);
    }

    std::vector<Hold> holds_;
    std::deque<Input> queue_;    // keys and clicks held, in the order they were typed
    // Keys handed to Qt that it has not handed on yet, and whether a hold took them back.
    struct WithQt {
        xcb_window_t window;
        InputBytes bytes;
        bool takenBack;
    };
    std::deque<WithQt> withQt_;
    QHash<uint8_t, xcb_window_t> heldPresses_;   // mouse buttons whose press is held: its window
    QSet<uint8_t> heldOfDevice_;                 // those whose press of the device itself is held
    QSet<uint8_t> rehomed_;       // keys pressed in a menu closed meanwhile, sent to the window beneath
    // The lists dropped down, each with the window it was dropped from.
    struct List {
        QPointer<QWidget> list;
        QPointer<QWidget> from;
    };
    QHash<xcb_window_t, List> lists_;
    QPointer<QWidget> clickedFromList_;   // the window a click given a closed list went to
    uint8_t inputExtension_ = 0;  // the X server's input extension, through which Qt takes the mouse
    QPointer<QWidget> lastActive_; // the window of the program's that had the keyboard last
    QHash<xcb_window_t, int> echoes_;   // keys sent again, not yet back
    qsizetype reinsertAt_ = 0;
    QPointer<QWidget> sentTo_;          // the control of the keys sent last
    xcb_window_t activating_ = XCB_NONE;
    QSet<xcb_window_t> waitingFor_;     // windows the window manager did not give the keyboard back
    QTimer activation_;
    QTimer echoWait_;
    bool drainAsked_ = false;
    bool installed_ = false;
    xcb_window_t markWindow_ = XCB_NONE;
    xcb_atom_t markAtom_ = XCB_NONE;
    std::deque<std::function<void()>> marks_;
    xcb_atom_t activeAtom_ = XCB_NONE;
    QSet<uint8_t> escapes_;
    QSet<uint8_t> escapeReleases_;
#endif
};

KeysWhileBusy::KeysWhileBusy(QWidget* progress, std::function<void()> stop)
{
    KeysHeld::Instance().Open(Hold{.kind = Hold::Kind::Progress, .owner = this, .window = progress, .stop = std::move(stop)});
}

KeysWhileBusy::KeysWhileBusy(QWidget* live)
{
    KeysHeld::Instance().Open(Hold{.kind = Hold::Kind::Work, .owner = this, .window = live});
}

KeysWhileBusy::~KeysWhileBusy()
{
    KeysHeld::Instance().Close(this);
}

bool KeysPending()
{
    return KeysHeld::Instance().Pending();
}

}

namespace {

void ClickedInto(QWidget* control, quint64 time)
{
    Keyboard::KeysHeld::Instance().Clicked(control, time);
}

bool KeyOfClosedPopup(const QKeyEvent* key)
{
    return Keyboard::KeysHeld::Instance().PopupClosed(key);
}

bool KeyTakenBack(QKeyEvent* key)
{
    return Keyboard::KeysHeld::Instance().HandedOn(key);
}

bool ClickOfClosedPopup(const QMouseEvent* click)
{
    return Keyboard::KeysHeld::Instance().PopupClicked(click);
}

// A box (a modal window that takes the keyboard) holds the keys typed into the windows it
// blocks from the moment it is shown until it is hidden; the progress window tells when it
// was shown. A list dropped down tells when it opened, and a window hidden closes those it dropped.
void BoxShownOrHidden(QWidget* window, bool shown)
{
    Keyboard::KeysHeld& held = Keyboard::KeysHeld::Instance();
    if (window->windowType() == Qt::Popup) {
        if (shown)
            held.ListShown(window);
    } else if (!shown) {
        held.WindowHidden(window);
    }
    if (window->testAttribute(Qt::WA_ShowWithoutActivating) || (window->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
        if (shown)
            held.Shown(window);
        return;
    }
    if (shown && window->isModal() && !held.HasHold(window)) {
        held.Open(Keyboard::Hold{.kind = Keyboard::Hold::Kind::Box, .owner = window, .window = window});
        QObject::connect(window, &QObject::destroyed, qApp, [window] { Keyboard::KeysHeld::Instance().Close(window); });
    } else if (!shown) {
        held.Close(window);
    }
}

}
