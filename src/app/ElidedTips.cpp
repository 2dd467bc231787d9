#include "app/ElidedTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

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
    view->setItemDelegate(new ElidedTipDelegate(view));
}
