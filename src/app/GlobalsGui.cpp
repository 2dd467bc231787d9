/*
 * Moves values between controls and the program's data: tags to picker rows, typed text to checked
 * numbers, and text into protocol fields. Picker selection goes through an index lookup that falls
 * back to a middle row when no tag matches. Number reading goes from the plain number to the
 * whole-number check, and both report bad text through one routine, which keeps its memory of a
 * refusal on the field itself.
 */
#include "app/GlobalsGui.h"

#include "core/DatabaseRecord.h"
#include "core/DialogHost.h"
#include "core/Globals.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QWidget>

#include <algorithm>
#include <cmath>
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
        // With 7 rows, 5 are records (0 to 4) and the fallback is (7 - 3) / 2 = 2; the maximum
        // keeps a picker without records at row 0.
        return row >= 0 ? row : std::max(0, (popup->count() - 3) / 2);
    }
    // The last two rows stay out because a row without an integer tag reads as 0 and would match a
    // wanted 0.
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
    // Four rows give 1; an empty chooser gives 0.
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
    // The pointer is only compared with the live windows, never followed, so one to a window
    // already destroyed may be passed.
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QWidget* w) { return w == window && w->isVisible(); });
}

void ShowAsRead(QLineEdit* field)
{
    const QString shown = ShownAsRead(field->text());
    if (shown == field->text())
        return;
    // setText clears the modified flag and puts the cursor at the end, so the flag is read first
    // and put back.
    const bool typedIn = field->isModified();
    field->setText(shown);
    field->setModified(typedIn);
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

void AppendText(QPlainTextEdit* field, const QString& text)
{
    QScrollBar* bar = field->verticalScrollBar();
    // Read before inserting, since new text can raise the maximum.
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(field->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void RemoveSelectedRows(QAbstractItemView* list)
{
    std::vector<int> selected;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        selected.push_back(index.row());
    // Rows go from the bottom up: with 1 and 3 selected, removing 1 first would turn 3 into 2.
    std::sort(selected.begin(), selected.end());
    for (auto r = selected.rbegin(); r != selected.rend(); ++r)
        list->model()->removeRows(*r, 1);
}

namespace {

// Shows a field's refusal: for a command each time, as the field is left once until its
// text changes.
void Refuse(QLineEdit* field, const QString& message, ReadFor reader)
{
    static const char* const refusedText = "numberRefused";
    if (!field->property(refusedText).toBool()) {
        // Set before the message, so a Leaving read while the box is up returns silently.
        // Connecting only when unset keeps repeated commands from piling up connections.
        field->setProperty(refusedText, true);
        QObject::connect(field, &QLineEdit::textChanged, field,
                         [field] { field->setProperty(refusedText, QVariant()); }, Qt::SingleShotConnection);
    } else if (reader == ReadFor::Leaving) {
        return;
    }
    Dialogs().Message(message);
}

}

std::optional<double> TypedNumber(QLineEdit* field, const QString& caption, std::optional<double> empty,
                                  ReadFor reader, std::optional<WholeRange> whole)
{
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        return empty;
    const std::optional<double> value = ValTyped(text);
    if (!value)
        Refuse(field, NotANumber(QLatin1Char('"') + caption + QLatin1Char('"'), text, whole), reader);
    return value;
}

std::optional<double> TypedWhole(QLineEdit* field, const QString& caption, double min, double max,
                                 std::optional<double> empty, ReadFor reader)
{
    const std::optional<double> value = TypedNumber(field, caption, empty, reader, WholeRange{min, max});
    // A missing value was already refused by TypedNumber, and a blank field's `empty` passes
    // without a range check. For 14.5, trunc gives 14, so it is refused.
    if (!value || field->text().trimmed().isEmpty() || (*value == std::trunc(*value) && *value >= min && *value <= max))
        return value;
    Refuse(field, NotAWholeNumber(QLatin1Char('"') + caption + QLatin1Char('"'), field->text(), min, max), reader);
    return std::nullopt;
}

}
