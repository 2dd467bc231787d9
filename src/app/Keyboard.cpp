#include "app/Keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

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

class KeyboardRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return UnservedAltKey(watched, static_cast<QKeyEvent*>(event));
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
    if (application)
        application->installEventFilter(new KeyboardRule(application));
}

}
