#pragma once
// Checks a window's fixed layout as the user sees it at the platform's default font:
// the window stands wholly inside the available area of its screen (the tests' screen
// is 1366 x 768, the smallest desktop the program is made for), frame included; every
// visible label is wide and tall enough for its text, every visible check box
// and radio button for its caption, every visible push button for its caption, every
// visible field holding a number for that number, its text cursor beside it (free text
// scrolls in its field, as text fields do, and a read-only field too long for its text
// shows its beginning; a field the focus left shows its number whole and any text from
// its start: LeftFieldFaults),
// labels on a canvas of the program's own drawing hold their texts' width and lie
// inside the canvas;
// every list and table shows its headings whole and, in the rows in view, its numbers
// whole and its other texts whole unless the list shows a text it cuts short whole as
// tooltip, and no two visible controls overlap. The controls inside a group box count
// as the window's own and lie inside its frame, below its title; no other control
// reaches into a group box. Controls
// stacked in one place that are never visible together pass, since only visible
// ones count.

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStringList>
#include <QTableView>
#include <QTreeView>
#include <QTextDocument>
#include <QWidget>

#include <cmath>
#include <vector>

namespace LayoutCheck {

inline QString NameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QVariant index = w->property("index");
    if (index.isValid())
        name += QStringLiteral("(%1)").arg(index.toInt());
    if (const auto* label = qobject_cast<const QLabel*>(w))
        name += QStringLiteral(" \"%1\"").arg(label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(button->text());
    return name;
}

// Plain widgets, page panels and group boxes only hold other controls.
inline bool IsContainer(const QWidget* w)
{
    return w->metaObject() == &QWidget::staticMetaObject || qobject_cast<const QStackedWidget*>(w)
           || qobject_cast<const QGroupBox*>(w);
}

// A control of the program's own drawing, which may carry labels: a class of the
// program's derived straight from QWidget (a diagram's canvas).
inline bool IsCanvas(const QWidget* w)
{
    return w->metaObject()->superClass() == &QWidget::staticMetaObject;
}

// The size a label's text needs inside its contents rectangle.
inline QSize Needed(const QLabel* label)
{
    QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    const QFontMetrics fm(label->font());
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    if (label->wordWrap()) {
        const QRect r = fm.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap | label->alignment(), text);
        return {r.width(), r.height()};
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    return {width, fm.height() * int(lines.size())};
}

// The width a text field has for its text: the style's contents rectangle less the
// text margins and the field's own two pixels each side.
inline int TextRoom(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

// The width a push button has for its caption, and the width the caption needs.
inline std::pair<int, int> CaptionRoom(const QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    option.text = button->text();
    option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QString caption = button->text();
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return {contents.width() - iconRoom, button->fontMetrics().horizontalAdvance(caption)};
}

// The width a field's text takes as the field lays it out, with the text cursor beside
// it: a text that leaves the cursor no room is scrolled, its first or last pixels cut.
inline int TextNeeds(const QLineEdit* field)
{
    return static_cast<int>(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(field->text()))) + 1;
}

inline bool IsNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9.,]*$"));
    return number.match(text).hasMatch();
}

// The area of a group box that holds its controls: inside its frame, clear of its
// lines, below its title (in the group box's own coordinates).
inline QRect GroupInside(const QGroupBox* group)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (!group->title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    if (group->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QStyle* style = group->style();
    // A few pixels clear of the frame's lines.
    QRect inside = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group)
                       .adjusted(4, 2, -4, -2);
    const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    if (!group->title().isEmpty())
        inside.setTop(std::max(inside.top(), title.bottom() + 1));
    return inside;
}

// The whole pixels a text takes as item views and headings lay it out: one a fraction of
// a pixel wider than its room is cut short with an ellipsis.
inline int TextWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// The tooltip that resting the pointer on a cell in view shows.
inline QString TipOf(const QAbstractItemView* view, const QModelIndex& index)
{
    const QPoint at = view->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    // Gone at once, not after the tooltip's fading time.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel"))
            window->hide();
    return tip;
}

// The width a cell's text needs and the width the cell gives it, as the view draws it.
inline std::pair<int, int> CellRoom(const QAbstractItemView* view, const QModelIndex& index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem cell;
    cell.initFrom(view);
    cell.rect = view->visualRect(index);
    cell.text = text;
    cell.features = QStyleOptionViewItem::HasDisplay;
    // The view's font, as the view draws its cells (the option's own is the program's).
    const QVariant font = index.data(Qt::FontRole);
    cell.font = font.isValid() ? font.value<QFont>() : view->font();
    cell.fontMetrics = QFontMetrics(cell.font);
    if (index.data(Qt::CheckStateRole).isValid())
        cell.features |= QStyleOptionViewItem::HasCheckIndicator;
    if (index.data(Qt::DecorationRole).isValid())
        cell.features |= QStyleOptionViewItem::HasDecoration;
    const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return {TextWidth(cell.font, text), room.width() - 2 * margin};
}

// What a list or table cuts short or hides: a column wider than the list; headings cut
// short; in the rows in view, numbers cut short, and other texts cut short unless the
// list shows them whole as tooltip (and then the tooltip must hold the whole text).
inline QStringList ItemViewFaults(const QAbstractItemView* view, const QString& where)
{
    QStringList faults;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return faults;
    const QHeaderView* header = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(view))
        header = table->horizontalHeader();
    else if (const auto* tree = qobject_cast<const QTreeView*>(view))
        header = tree->header();
    const auto hidden = [&](int column) { return header && header->isSectionHidden(column); };
    if (header) {
        const int shows = view->viewport()->width();
        for (int c = 0; c < model->columnCount(); ++c)
            if (!hidden(c) && header->sectionSize(c) > shows)
                faults << QStringLiteral("%1 column %2 \"%3\" is %4 wide, the list shows %5")
                              .arg(where)
                              .arg(c)
                              .arg(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
                              .arg(header->sectionSize(c))
                              .arg(shows);
    }
    if (header && header->isVisible()) {
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int sort = header->isSortIndicatorShown()
                             ? header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin
                             : 0;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString text = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (hidden(c) || text.isEmpty())
                continue;
            const int needed = TextWidth(header->font(), text) + 2 * margin + sort;
            if (needed > header->sectionSize(c))
                faults << QStringLiteral("%1 heading \"%2\" needs width %3, has %4")
                              .arg(where, text)
                              .arg(needed)
                              .arg(header->sectionSize(c));
        }
    }
    // The rows in view, first to last.
    const bool tips = view->itemDelegate() && view->itemDelegate()->objectName() == QLatin1String("ElidedTips");
    const QModelIndex first = view->indexAt(QPoint(1, 1));
    const QRect shown = view->viewport()->rect();
    for (int row = first.isValid() ? first.row() : model->rowCount(); row < model->rowCount(); ++row) {
        if (view->visualRect(model->index(row, 0)).top() > shown.bottom())
            break;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(row, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (hidden(c) || text.isEmpty())
                continue;
            const auto [needed, room] = CellRoom(view, index);
            if (needed <= room)
                continue;
            if (tips && !IsNumber(text) && index.data(Qt::ToolTipRole).isValid())
                continue;   // a tooltip of its own, which the list shows
            if (tips && !IsNumber(text)) {
                // Cut short in a cell the list shows: the pointer resting on it shows it whole.
                if (const QRect r = view->visualRect(index); r.left() >= 0 && r.right() <= shown.right()) {
                    if (const QString tip = TipOf(view, index); tip != text)
                        faults << QStringLiteral("%1 row %2 column %3 \"%4\" is cut short, its tooltip is \"%5\"")
                                      .arg(where)
                                      .arg(row)
                                      .arg(c)
                                      .arg(text, tip);
                }
                continue;
            }
            faults << QStringLiteral("%1 row %2 column %3 \"%4\" needs width %5, has %6")
                              .arg(where)
                              .arg(row)
                              .arg(c)
                              .arg(text)
                              .arg(needed)
                              .arg(room);
        }
    }
    return faults;
}

// The words of a fault in where a window stands.
inline const QString OutsideTheScreen = QStringLiteral("lies outside the screen's");

// Where the window stands: wholly on its screen's available area, frame included.
inline QStringList PlacementFaults(const QWidget* window)
{
    if (!window->isVisible() || !window->screen())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect available = window->screen()->availableGeometry();
    if (available.contains(frame))
        return {};
    return {QStringLiteral("window at %1,%2 %3x%4 %5 %6,%7 %8x%9")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(OutsideTheScreen)
                .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height())};
}

// What is wrong with the window's layout, one line per fault; empty when nothing is.
inline QStringList Faults(QWidget* window)
{
    QStringList faults = PlacementFaults(window);
    std::vector<QWidget*> controls;
    std::vector<QLabel*> onCanvas;
    std::vector<QWidget*> pending{window};
    while (!pending.empty()) {
        QWidget* parent = pending.back();
        pending.pop_back();
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || !w->isVisibleTo(window))
                continue;
            if (IsContainer(w)) {
                pending.push_back(w);
                continue;
            }
            controls.push_back(w);
            if (IsCanvas(w))
                for (QLabel* label : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                    if (label->isVisibleTo(window))
                        onCanvas.push_back(label);
        }
    }
    // Labels on a canvas of the program's own drawing (a diagram's read-outs, titles and
    // scale): their texts whole in their width, inside the canvas, which cuts what reaches
    // past it. Where they stand on the drawing is the diagram's to decide.
    for (QLabel* label : onCanvas) {
        const QWidget* canvas = label->parentWidget();
        const QString where = QStringLiteral("%1 on %2 at %3,%4 %5x%6")
                                  .arg(NameOf(label), NameOf(canvas))
                                  .arg(label->x())
                                  .arg(label->y())
                                  .arg(label->width())
                                  .arg(label->height());
        if (!canvas->rect().contains(label->geometry()))
            faults << where + QStringLiteral(" reaches past it");
        const int room = label->contentsRect().width() - 2 * label->margin();
        if (!label->text().isEmpty() && Needed(label).width() > room)
            faults << QStringLiteral("%1 needs width %2").arg(where).arg(Needed(label).width());
    }
    // Group boxes: their controls inside the frame and below the title; no other control
    // reaching into one.
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(window))
            continue;
        const QRect box(group->mapTo(window, QPoint(0, 0)), group->size());
        const QRect inside = GroupInside(group).translated(box.topLeft());
        for (QWidget* w : controls) {
            const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
            const bool member = group->isAncestorOf(w);
            if (member ? !inside.contains(r) : box.intersects(r))
                faults << QStringLiteral("%1 at %2,%3 %4x%5 %6 group box \"%7\" (inside %8,%9 %10x%11)")
                              .arg(NameOf(w))
                              .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                              .arg(member ? QStringLiteral("lies on the frame or title of") : QStringLiteral("reaches into"))
                              .arg(group->title())
                              .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height());
        }
    }
    for (QWidget* w : controls) {
        const QString where = QStringLiteral("%1 at %2,%3 %4x%5")
                                  .arg(NameOf(w))
                                  .arg(w->mapTo(window, QPoint(0, 0)).x())
                                  .arg(w->mapTo(window, QPoint(0, 0)).y())
                                  .arg(w->width())
                                  .arg(w->height());
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
            const QSize needed = Needed(label);
            const QSize room = label->contentsRect().size() - QSize(2 * label->margin(), 2 * label->margin());
            if (needed.width() > room.width() || needed.height() > room.height())
                faults << QStringLiteral("%1 needs %2x%3").arg(where).arg(needed.width()).arg(needed.height());
            // A text cut short shows whole as the label's tooltip.
            const QString shown = label->text();
            if (const qsizetype cut = shown.indexOf(QChar(0x2026)); cut >= 0 && !label->toolTip().startsWith(shown.left(cut)))
                faults << QStringLiteral("%1 \"%2\" is cut short, its tooltip is \"%3\"").arg(where, shown, label->toolTip());
            else if (cut >= 0 && label->toolTip().size() <= shown.size() - 1)
                faults << QStringLiteral("%1 \"%2\" is cut short and its tooltip does not hold it whole").arg(where, shown);
        } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            const auto* button = static_cast<const QAbstractButton*>(w);
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width())
                faults << QStringLiteral("%1 needs width %2").arg(where).arg(button->sizeHint().width());
        } else if (const auto* push = qobject_cast<const QPushButton*>(w); push && !push->text().isEmpty()) {
            const auto [room, needed] = CaptionRoom(push);
            if (needed > room)
                faults << QStringLiteral("%1 needs caption width %2, has %3").arg(where).arg(needed).arg(room);
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w);
                   field && field->echoMode() == QLineEdit::Normal && IsNumber(field->text())) {
            const int needed = TextNeeds(field);
            if (needed > TextRoom(field))
                faults << QStringLiteral("%1 \"%2\" needs text width %3, has %4")
                              .arg(where, field->text())
                              .arg(needed)
                              .arg(TextRoom(field));
        } else if (field && field->isReadOnly() && field->cursorPosition() > 0
                   && field->fontMetrics().horizontalAdvance(field->text()) > TextRoom(field)) {
            faults << QStringLiteral("%1 \"%2\" is read-only and does not show its beginning").arg(where, field->text());
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
            faults << ItemViewFaults(view, where);
        }
    }
    // What of each control is shown: a panel its window scrolls is cut by the panel's parent.
    std::vector<QRect> shown;
    shown.reserve(controls.size());
    for (const QWidget* c : controls) {
        QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
        for (const QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
            r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        shown.push_back(r);
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect& a = shown[i];
            const QRect& b = shown[j];
            if (a.intersects(b))
                faults << QStringLiteral("%1 overlaps %2 (%3,%4 %5x%6 and %7,%8 %9x%10)")
                              .arg(NameOf(controls[i]), NameOf(controls[j]))
                              .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                              .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        }
    return faults;
}

// The tooltip that resting the pointer on the field shows (none: empty).
inline QString FieldTipOf(QLineEdit* field)
{
    const QPoint at = field->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &event);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel"))
            window->hide();
    return tip;
}

// What is wrong with a field the focus has left, one line per fault: a number it holds
// that it does not show whole, and a text longer than the field that it does not show
// from its start (read from its first character on). A number `beyondRoom`, wider than
// any its field was made for (a value past what its kind plausibly takes), may be cut
// short in the field, from its start, when its tooltip holds it whole.
inline QStringList LeftFieldFaults(QLineEdit* field, const QString& where, bool beyondRoom = false)
{
    QStringList faults;
    const QString text = field->text();
    const QString named = QStringLiteral("%1 \"%2\"").arg(where, text);
    if (field->hasFocus())
        faults << named + QStringLiteral(" still has the focus");
    const int needed = TextNeeds(field), room = TextRoom(field);
    if (IsNumber(text) && needed > room) {
        if (!beyondRoom)
            faults << QStringLiteral("%1 needs text width %2, has %3").arg(named).arg(needed).arg(room);
        else if (const QString tip = FieldTipOf(field); !tip.startsWith(text))
            faults << QStringLiteral("%1 is cut short, its tooltip is \"%2\"").arg(named, tip);
    }
    // With the cursor at its start the field shows its start (it scrolls to the cursor).
    if (needed > room && field->cursorPosition() != 0)
        faults << QStringLiteral("%1 does not show its beginning (cursor at %2)").arg(named).arg(field->cursorPosition());
    return faults;
}

// The faults, each line prefixed with what the window showed.
inline QStringList Faults(QWidget* window, const QString& state)
{
    QStringList out;
    for (const QString& fault : Faults(window))
        out << state + QStringLiteral(": ") + fault;
    return out;
}

}
