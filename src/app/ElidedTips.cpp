#include "app/ElidedTips.h"
#include "app/LayoutFont.h"

#include "core/ShownText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTreeView>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

// The whole pixels a text takes as the views lay it out: a text a fraction of a pixel
// wider than its room is cut short.
int TextWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// What a cell of the view needs beside its text: the item's size for a sample text
// less that text's width. The style is asked for the size of a cell holding a text,
// as the view's delegate asks, never for the text area of a cell of some given width
// (which some styles give the text's own width, however wide the cell).
int TextMargins(const QAbstractItemView* view)
{
    const QString sample = QStringLiteral("0");
    QStyleOptionViewItem cell;
    cell.initFrom(view);
    cell.text = sample;
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.font = view->font();
    cell.fontMetrics = QFontMetrics(cell.font);
    cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QSize item = view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // A table's grid line takes a pixel of each column.
    const auto* table = qobject_cast<const QTableView*>(view);
    const int grid = table && table->showGrid() ? 1 : 0;
    return std::max(item.width() - TextWidth(cell.font, sample), 2 * margin) + grid;
}

}

int ColumnsRoom(const QAbstractItemView* view)
{
    int width = view->maximumViewportSize().width();
    // The size the view reports leaves out only a scroll bar shown always.
    if (view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
    return width;
}

namespace {

const QHeaderView* HeaderOf(const QAbstractItemView* view)
{
    if (const auto* table = qobject_cast<const QTableView*>(view))
        return table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    return nullptr;
}

class ElidedTipDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A cell's text as windows show names: what cannot be seen escaped, a turn of the
    // writing direction isolated (ShownText::Isolated). What a cell holds, and what its
    // editor is given, stays as it is.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        return value.typeId() == QMetaType::QString ? ShownText::Isolated(text) : text;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && event->type() == QEvent::ToolTip && index.isValid()
            && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = displayText(index.data(Qt::DisplayRole), view->locale());
            // The room the cell gives its text, as the item view draws it.
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            const QWidget* widget = cell.widget ? cell.widget : view;
            const QRect room = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
            const int margin = widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            if (!text.isEmpty() && TextWidth(cell.font, text) > room.width() - 2 * margin) {
                QToolTip::showText(event->globalPos(), text, view->viewport(), view->visualRect(index));
                return true;
            }
            QToolTip::hideText();
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

}

void ShowElidedTextsAsTooltips(QAbstractItemView* view)
{
    auto* delegate = new ElidedTipDelegate(view);
    delegate->setObjectName(QStringLiteral("ElidedTips"));
    view->setItemDelegate(delegate);
}

void ShowNamesInChooser(QComboBox* chooser)
{
    auto* delegate = new ElidedTipDelegate(chooser);
    delegate->setObjectName(QStringLiteral("ElidedTips"));
    chooser->setItemDelegate(delegate);
}

bool FieldCutsItsText(const QLineEdit* field)
{
    // The text with the text cursor beside it.
    return field->echoMode() == QLineEdit::Normal && !field->text().isEmpty()
           && TextWidth(field->font(), field->text()) + 1 > FieldTextRoom(field);
}

namespace {

class CutFieldTips final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field || !FieldCutsItsText(field))
            return false;
        QString tip = ShownText::Isolated(field->text());
        if (!field->toolTip().isEmpty())
            tip += QLatin1Char('\n') + field->toolTip();
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, field, field->rect());
        return true;
    }
};

}

void ShowCutFieldsAsTooltips(QObject* application)
{
    if (application)
        application->installEventFilter(new CutFieldTips(application));
}

namespace {

// What a label given ShowElided keeps: the whole text, and the text it shows of it.
const char* const WholeProperty = "elidedWhole";
const char* const ShownProperty = "elidedShown";
// The tooltip the label had of its own (an explanation of its figure), kept after the
// whole text.
const char* const OwnTipProperty = "elidedOwnTip";

void Elide(QLabel* label, const QString& text)
{
    if (!label->property(OwnTipProperty).isValid())
        label->setProperty(OwnTipProperty, label->toolTip());
    const QString ownTip = label->property(OwnTipProperty).toString();
    const int room = label->contentsRect().width() - 2 * label->margin();
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
    label->setProperty(WholeProperty, text);
    label->setProperty(ShownProperty, shown);
    label->setText(shown);
    if (shown == text)
        label->setToolTip(ownTip);
    else
        label->setToolTip(ownTip.isEmpty() ? text : text + QLatin1Char('\n') + ownTip);
}

// Cuts a label's whole text again to the label's width when the label is resized or
// its font changes, while the label still shows what ShowElided gave it.
class ElideAgain final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            auto* label = static_cast<QLabel*>(watched);
            if (label->text() == label->property(ShownProperty).toString())
                Elide(label, label->property(WholeProperty).toString());
        }
        return false;
    }
};

}

void ShowElided(QLabel* label, const QString& text)
{
    if (!label->property(WholeProperty).isValid())
        label->installEventFilter(new ElideAgain(label));
    Elide(label, text);
}

QString WholeText(const QLabel* label)
{
    const QVariant shown = label->property(ShownProperty);
    return shown.isValid() && label->text() == shown.toString() ? label->property(WholeProperty).toString()
                                                                 : label->text();
}

int ColumnWidthFor(const QAbstractItemView* view, const QStringList& texts, const QString& heading, int least)
{
    int width = 0;
    for (const QString& text : texts)
        width = std::max(width, TextWidth(view->font(), text));
    width += TextMargins(view);
    if (const QHeaderView* header = HeaderOf(view); header && !heading.isEmpty()) {
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        width = std::max(width, TextWidth(header->font(), heading) + 2 * margin);
    }
    // Never wider than the view: a longer text is cut short and shows whole as tooltip.
    return std::min(std::max(width, least), ColumnsRoom(view));
}

std::vector<int> WidthsWithin(std::vector<int> needed, int room)
{
    long long total = 0;
    for (int w : needed)
        total += w;
    if (total <= room || needed.empty())
        return needed;
    // The widest columns are cut down to one width, the largest at which all fit.
    std::vector<int> widest = needed;
    std::sort(widest.begin(), widest.end(), std::greater<>());
    long long cap = widest[0];
    size_t atCap = 1;
    while (atCap < widest.size() && total - room > (cap - widest[atCap]) * static_cast<long long>(atCap)) {
        total -= (cap - widest[atCap]) * static_cast<long long>(atCap);
        cap = widest[atCap];
        ++atCap;
    }
    const long long over = total - room;
    cap = std::max(0LL, cap - (over + static_cast<long long>(atCap) - 1) / static_cast<long long>(atCap));
    for (int& w : needed)
        w = static_cast<int>(std::min<long long>(w, cap));
    return needed;
}
