#include "app/ElidedTips.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTableView>
#include <QTreeView>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// Room for text the view's cells leave: the style's text area less the focus margins.
int TextMargins(const QAbstractItemView* view)
{
    QStyleOptionViewItem cell;
    cell.initFrom(view);
    cell.rect = QRect(0, 0, 1000, 20);
    cell.features = QStyleOptionViewItem::HasDisplay;
    const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return cell.rect.width() - room.width() + 2 * margin;
}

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

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && event->type() == QEvent::ToolTip && index.isValid()
            && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            // The room the cell gives its text, as the item view draws it.
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            const QWidget* widget = cell.widget ? cell.widget : view;
            const QRect room = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
            const int margin = widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            if (!text.isEmpty() && QFontMetrics(cell.font).horizontalAdvance(text) > room.width() - 2 * margin) {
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

void ShowElided(QLabel* label, const QString& text)
{
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

int ColumnWidthFor(const QAbstractItemView* view, const QStringList& texts, const QString& heading)
{
    int width = 0;
    const QFontMetrics cells(view->font());
    for (const QString& text : texts)
        width = std::max(width, cells.horizontalAdvance(text));
    width += TextMargins(view);
    if (const QHeaderView* header = HeaderOf(view); header && !heading.isEmpty()) {
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        width = std::max(width, header->fontMetrics().horizontalAdvance(heading) + 2 * margin);
    }
    return width;
}
