#include "app/Keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <functional>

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
// back as the focus comes back with its window (after a box, a menu, another window:
// RestoreWhereLeft), so that what is typed next goes where it would have gone without it.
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

// The focus comes back to a field with its window: its cursor and selection are where the
// user left them, unless its text changed meanwhile.
void RestoreWhereLeft(QWidget* control, Qt::FocusReason reason)
{
    QLineEdit* field = FieldOf(control);
    if (!field)
        return;
    const QStringList at = field->property(kLeftAt).toStringList();
    field->setProperty(kLeftAt, QVariant());
    if (at.size() != 4 || at[0] != field->text()
        || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason))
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

class KeyboardRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return UnservedAltKey(watched, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* control = static_cast<QWidget*>(watched);
            const auto* focus = static_cast<QFocusEvent*>(event);
            RestoreWhereLeft(control, focus->reason());
            if (FocusToShow(focus) && OwnWindow(control->window()))
                ShowFocusedNowAndSettled(control);
            return false;
        }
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

