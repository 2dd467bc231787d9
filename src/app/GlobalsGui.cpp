#include "app/GlobalsGui.h"

#include "core/DatabaseRecord.h"
#include "core/DialogHost.h"
#include "core/Globals.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Globals {

int TagOf(const QComboBox* combo, int row)
{
    return DatabaseRecord::IntOf(combo->itemData(row));
}

int IndexFromTag(const QComboBox* popup, const QVariant& tag)
{
    const int wanted = DatabaseRecord::IntOf(tag);
    if (const auto* rows = dynamic_cast<const TaggedRows*>(popup->model())) {
        const int row = rows->RowOfTag(wanted);
        return row >= 0 ? row : std::max(0, (popup->count() - 3) / 2);
    }
    const int searched = popup->count() - 2;
    for (int i = 0; i < searched; ++i)
        if (TagOf(popup, i) == wanted)
            return i;
    return std::max(0, (popup->count() - 3) / 2);
}

void SetToTag(QComboBox* popup, const QVariant& tag)
{
    popup->setCurrentIndex(IndexFromTag(popup, tag));
}

int IndexFromComboTag(const QComboBox* combo, int tag)
{
    for (int i = 0; i < combo->count(); ++i)
        if (TagOf(combo, i) == tag)
            return i;
    return std::max(0, (combo->count() - 1) / 2);
}

void SetComboToTag(QComboBox* combo, const QVariant& tag)
{
    combo->setCurrentIndex(IndexFromComboTag(combo, DatabaseRecord::IntOf(tag)));
}

bool WindowExists(const QWidget* window)
{
    if (!window)
        return false;
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QWidget* w) { return w == window && w->isVisible(); });
}

void RemoveSelectedRows(QAbstractItemView* list)
{
    std::vector<int> selected;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        selected.push_back(index.row());
    std::sort(selected.begin(), selected.end());
    for (auto r = selected.rbegin(); r != selected.rend(); ++r)
        list->model()->removeRows(*r, 1);
}

std::optional<double> TypedNumber(QLineEdit* field, const QString& caption, std::optional<double> empty)
{
    static const char* const refusedText = "numberRefused";
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        return empty;
    const std::optional<double> value = ValTyped(text);
    if (!value && !field->property(refusedText).toBool()) {
        // Said once, until the text changes.
        field->setProperty(refusedText, true);
        QObject::connect(field, &QLineEdit::textChanged, field,
                         [field] { field->setProperty(refusedText, QVariant()); }, Qt::SingleShotConnection);
        Dialogs().Message(NotANumber(QLatin1Char('"') + caption + QLatin1Char('"'), text));
    }
    return value;
}

}
