#pragma once
// The helpers of Globals that work on controls and windows.

#include "core/Globals.h"

#include <QVariant>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QAbstractItemView;
class QWidget;

namespace Globals {

// A picker's model that finds the row of a tag itself (it does not hold all its rows):
// IndexFromTag asks it instead of reading every row.
class TaggedRows {
public:
    virtual ~TaggedRows() = default;
    // The first record row (not one of the last two) whose tag is `tag`; -1 for none.
    virtual int RowOfTag(int tag) const = 0;
};

// Pickers of the main window end in a separator and a "New ..." row, which are never matched.
// The index of the first other row whose tag equals `tag`; else the middle of those rows.
int IndexFromTag(const QComboBox* popup, const QVariant& tag);
// Selects the row IndexFromTag gives. Qt raises the change signal only when the row changes.
void SetToTag(QComboBox* popup, const QVariant& tag);
// Record choosers: all rows are searched; else the middle row.
int IndexFromComboTag(const QComboBox* combo, int tag);
void SetComboToTag(QComboBox* combo, const QVariant& tag);
// The integer a row's tag stands for (a row without an integer tag gives 0).
int TagOf(const QComboBox* combo, int row);

// Removes every selected row of a list (those selected when called: removing a row
// may move the selection on to the next).
void RemoveSelectedRows(QAbstractItemView* list);

// Who reads a typed number, for how often its refusal is said: a computation run as the
// field is left says it once until the text changes (a field left by Return and then by
// Tab says it once); a command (a button pressed, by a click or by Return) is a new
// request each time and says it each time.
enum class ReadFor { Leaving, Command };

// The number typed into a field (ValTyped, by the desktop's convention); an empty field
// gives `empty`. A text that is not a number gives none, after a message naming the field
// by its caption, said as `reader` asks; for a field of whole numbers (`whole`, whose range
// the caller checks) its hint offers only them (NotANumber).
std::optional<double> TypedNumber(QLineEdit* field, const QString& caption, std::optional<double> empty = 0.0,
                                  ReadFor reader = ReadFor::Leaving, std::optional<WholeRange> whole = std::nullopt);
// The whole number from `min` to `max` typed into a field; an empty field gives `empty`.
// A fraction or a value out of range gives none, after a message naming the field
// ("\"Poles\": \"14,5\" is not a whole number from 0 to 32767."), said as TypedNumber says its.
std::optional<double> TypedWhole(QLineEdit* field, const QString& caption, double min, double max,
                                 std::optional<double> empty = 0.0, ReadFor reader = ReadFor::Leaving);

// A field whose number has been read and taken shows it as read (ShownAsRead: in the
// desktop's form where it was typed with another decimal separator), from its start once
// the focus has left it; whether it counts as typed in (isModified) stays as it was.
void ShowAsRead(QLineEdit* field);

// Appends `text` at the end of a protocol field, whatever the user has clicked or
// selected in it (the selection stays as it is); a view that showed the end goes on
// showing it.
void AppendText(QPlainTextEdit* field, const QString& text);

// True when the window is one of the application's visible top-level windows.
bool WindowExists(const QWidget* window);

}
