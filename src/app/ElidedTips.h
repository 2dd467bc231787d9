#pragma once
// Texts in places of a fixed width. Lists with fixed column widths cut long texts short
// with an ellipsis; a list given this help shows a cut text whole as its tooltip when
// the pointer rests on it. A label does the same for its one text, and a column can be
// made as wide as the texts it must show whole.

#include <QString>
#include <QStringList>

#include <vector>

class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;

// Gives the view's cells the tooltip of their whole text wherever the column cuts it
// short; cells with a tooltip of their own keep it. The cells show their texts as
// windows show names (ShownText::Isolated: what cannot be seen escaped, a turn of the
// writing direction isolated); what they hold and what an edit of one begins with is the
// text itself.
void ShowElidedTextsAsTooltips(QAbstractItemView* view);

// An editable chooser of names (a source, a record): its list shows each row as the
// cells above do, the name escaped and isolated, while its rows and its field hold the
// names themselves, so that what is picked, typed and stored is the name as it is.
void ShowNamesInChooser(QComboBox* chooser);

// Every text field of the program whose text is wider than the field shows it whole as
// its tooltip when the pointer rests on it (before a tooltip of the field's own): a
// number typed or stored beyond what its field was made wide for ("12345,678" in a field
// for "9999,999") scrolls while it is typed and, once left, shows its start and reads
// whole there. App installs it once.
void ShowCutFieldsAsTooltips(QObject* application);

// The label shows the text, cut short with an ellipsis when it is wider than the label;
// then its tooltip holds the whole text (before a tooltip of the label's own, which
// it keeps; else it has only its own). The label keeps the whole
// text while it shows it: cut again to its new width when it is resized or its font
// changes (a read-out made bold), and read back whole by WholeText.
void ShowElided(QLabel* label, const QString& text);

// The whole text of a label that shows it through ShowElided, cut short or not; the
// label's own text when something else has set it since.
QString WholeText(const QLabel* label);

// The width the view shows its columns in: inside its frame, beside its row headings and
// a vertical scroll bar it may show.
int ColumnsRoom(const QAbstractItemView* view);

bool FieldCutsItsText(const QLineEdit* field);

// The width a column of the view needs to show each of the texts whole in its cells, and
// `heading` whole in its heading, and at least `least`; never wider than the view shows.
int ColumnWidthFor(const QAbstractItemView* view, const QStringList& texts, const QString& heading = {}, int least = 0);

// The widths of columns that need `needed` (ColumnWidthFor) within `room` (ColumnsRoom):
// as needed where they fit together, else the widest cut down alike until they do, so
// that the list needs no scroll bar; a text they cut short shows whole as its tooltip in
// a list given ShowElidedTextsAsTooltips.
std::vector<int> WidthsWithin(std::vector<int> needed, int room);
