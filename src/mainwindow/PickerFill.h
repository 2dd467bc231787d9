#pragma once
// Filling a picker of the main window: its record rows, then a separator and the New
// row, both with the tag 0, so that the last two rows are never applied as a record.

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>
#include <QVariant>

namespace PickerFill {

// A picker that shows a component none of its rows lists keeps the component's id
// under this property (see MainWindow::ShowInPicker).
inline const char* const UnlistedTag = "unlistedTag";

// A row's text with its name as stored, as a person types it or a file takes it, kept
// under this role where the row shows the name as windows show names
// (ShownText::Isolated) and the text is compared or written.
inline constexpr int TypedTextRole = Qt::UserRole + 2;

// Empties the picker and fills it without selecting a row: `addRows` adds the record
// rows, then the separator and `newRow` follow. The change handler does not run; the
// caller selects a row by tag.
// A picker whose rows were just filled again (by itself, or by its model) selects none.
inline void Cleared(QComboBox* popup)
{
    popup->setPlaceholderText(QString());
    popup->setProperty(UnlistedTag, QVariant());
    popup->setCurrentIndex(-1);
}

template <class AddRows>
void Refill(QComboBox* popup, const QString& newRow, AddRows addRows)
{
    const QSignalBlocker quiet(popup);
    popup->clear();
    popup->setPlaceholderText(QString());
    popup->setProperty(UnlistedTag, QVariant());
    addRows();
    popup->insertSeparator(popup->count());
    popup->setItemData(popup->count() - 1, 0);
    popup->addItem(newRow, 0);
    popup->setCurrentIndex(-1);
}

}
