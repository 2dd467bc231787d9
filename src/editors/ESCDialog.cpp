/*
 * Builds the speed-controller editor's window and carries values between its fields and the record
 * ESC. The overrides serve the base class ComponentEditor: ShowFields writes the record into the
 * fields, ApplyField takes one field's text into the record, and WholeField and NumberFieldName
 * give a field's range and caption. All of them go by the number a field got in AddField or
 * AddNumberField, so a field added or renumbered has to be changed in each of them.
 */
#include "editors/ESCDialog.h"

#include "tools/Converter.h"
#include "editors/EditorFields.h"
#include "core/Globals.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

ESCDialog::ESCDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int id)
    : ComponentEditor(database, mainWindow, Schema::TableId::ESC, QStringLiteral("ESC"), 380, 222,
                      QStringLiteral("EditESC"))
    , ESC(database.get())
{
    AddLabel(1, {14, 20, 86, 20}, QStringLiteral("Name, Timing"));
    AddCombo({104, 19, 220, 22});
    // The number fields as wide as their numbers; the second half of each row stands
    // after the first half's widest.
    const NumberRoom cells = WholeRoom(EditorFields::Count.min, EditorFields::Count.max);
    AddLabel(2, {20, 50, 80, 20}, QStringLiteral("Imax [A]"));
    AddNumberField(1, {104, 50, 50, 20}, Plausible::Current);
    AddLabel(4, {20, 80, 80, 20}, QStringLiteral("NiMH min"));
    AddNumberField(3, {104, 80, 22, 20}, cells);
    // Positions in this row are measured from controls already made, so the order counts: this
    // label needs EditF[3], and the field after it needs StaticT[5].
    AddLabel(5, {RightOf({EditF[3]}) + 4, 80, 30, 20}, QStringLiteral("max"));
    AddNumberField(4, {RightOf({StaticT[5]}) + 4, 80, 22, 20}, cells);
    AddLabel(8, {20, 110, 80, 20}, QStringLiteral("Weight [g]"));
    AddNumberField(7, {104, 110, 50, 20}, Plausible::Weight);
    const int half = RightOf({EditF[1], EditF[4], EditF[7]}) + 8;
    const int second = half + 92;   // after the widest caption, "Imax short [A]"
    AddLabel(3, {half, 50, 88, 20}, QStringLiteral("Imax short [A]"));
    AddNumberField(2, {second, 50, 50, 20}, Plausible::Current);
    AddLabel(6, {half, 80, 88, 20}, QStringLiteral("LiPo min"));
    AddNumberField(5, {second, 80, 22, 20}, cells);
    AddLabel(7, {RightOf({EditF[5]}) + 4, 80, 30, 20}, QStringLiteral("max"));
    AddNumberField(6, {RightOf({StaticT[7]}) + 4, 80, 22, 20}, cells);
    AddLabel(9, {half, 110, 88, 20}, QStringLiteral("R [mOhm]"));
    AddNumberField(8, {second, 110, 50, 20}, Plausible::Resistance);
    const int right = RightOf({EditF[2], EditF[6], EditF[8]});
    AddLabel(10, {20, 140, 80, 20}, QStringLiteral("Source"));
    AddField(0, {104, 140, 180, 20}, Qt::AlignLeft);
    AddLabel(0, {290, 140, right - 290, 20}, QStringLiteral("Date"));
    // The two right-hand buttons are placed back from the right edge: the last is 72 wide and ends
    // at `right`, the one before it is 50 wide and ends 12 short of it.
    AddButtons({20, 182, 72, 20}, {right - 72 - 12 - 50, 182, 50, 20}, {right - 72, 182, 72, 20});
    BindRecord(ESC);
    // `right` depends on the fitted widths of the fields, so the window widens to keep a margin of
    // 20 beside them, but never gets narrower than it already is.
    setFixedWidth(std::max(width(), right + 20));
    Converter::Attach(EditF[7], QStringLiteral("g_oz"));
    // Comes last: the record opened is shown in the fields, which must all exist by then.
    Open(id);
}

void ESCDialog::ShowFields()
{
    EditF[1]->setText(Globals::Format(ESC.Imax, QStringLiteral("###.0")));
    EditF[2]->setText(Globals::Format(ESC.Ipeak, QStringLiteral("###.0")));
    // A cell count of 0 is none given: its field stays blank.
    EditF[3]->setText(Globals::FormatGiven(ESC.NiMHmin, QStringLiteral("##")));
    EditF[4]->setText(Globals::FormatGiven(ESC.NiMHmax, QStringLiteral("##")));
    EditF[5]->setText(Globals::FormatGiven(ESC.Lipomin, QStringLiteral("##")));
    EditF[6]->setText(Globals::FormatGiven(ESC.Lipomax, QStringLiteral("##")));
    EditF[7]->setText(Globals::Format(ESC.Weight, QStringLiteral("####.0")));
    EditF[8]->setText(Globals::Format(ESC.R, QStringLiteral("####.0")));
    EditF[0]->setText(ESC.Src);
}

void ESCDialog::ApplyField(int index, const QString& text)
{
    using EditorFields::Number;
    // A text that is no number goes into the record as 0, without a message here.
    switch (index) {
    case 0: ESC.Src = text; break;
    case 1: ESC.Imax = Number(text); break;
    case 2: ESC.Ipeak = Number(text); break;
    case 3: ESC.NiMHmin = Number(text); break;
    case 4: ESC.NiMHmax = Number(text); break;
    case 5: ESC.Lipomin = EditorFields::WholeNumber(text); break;
    case 6: ESC.Lipomax = EditorFields::WholeNumber(text); break;
    case 7: ESC.Weight = Number(text); break;
    case 8: ESC.R = Number(text); break;
    default: break;
    }
}

std::optional<EditorFields::WholeRange> ESCDialog::WholeField(int index) const
{
    // The cell counts.
    return index >= 3 && index <= 6 ? std::optional(EditorFields::Count) : std::nullopt;
}

QString ESCDialog::NumberFieldName(int index) const
{
    // Slot 0 stands for the Source field, which takes free text; its nullptr keeps the captions in
    // step with the field numbers, and the test below never reads it.
    static const char* const names[] = {nullptr,       "Imax [A]", "Imax short [A]", "NiMH min",  "NiMH max",
                                        "LiPo min",    "LiPo max", "Weight [g]",     "R [mOhm]"};
    return index >= 1 && index <= 8 ? QString::fromLatin1(names[index]) : QString();
}
