#include "editors/ESCDialog.h"

#include "tools/Converter.h"
#include "editors/EditorFields.h"
#include "core/Globals.h"

#include <QLineEdit>

ESCDialog::ESCDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int id)
    : ComponentEditor(database, mainWindow, Schema::TableId::ESC, QStringLiteral("ESC"), 380, 222,
                      QStringLiteral("EditESC"))
    , ESC(database.get())
{
    AddLabel(1, {14, 20, 86, 20}, QStringLiteral("Name, Timing"));
    AddCombo({104, 19, 220, 22});
    AddLabel(2, {20, 50, 80, 20}, QStringLiteral("Imax [A]"));
    AddField(1, {104, 50, 50, 20});
    AddLabel(3, {182, 50, 88, 20}, QStringLiteral("Imax short [A]"));
    AddField(2, {274, 50, 50, 20});
    AddLabel(4, {20, 80, 80, 20}, QStringLiteral("NiMH min"));
    AddField(3, {104, 80, 22, 20});
    AddLabel(5, {128, 80, 30, 20}, QStringLiteral("max"));
    AddField(4, {162, 80, 22, 20});
    AddLabel(6, {200, 80, 70, 20}, QStringLiteral("LiPo min"));
    AddField(5, {274, 80, 22, 20});
    AddLabel(7, {298, 80, 30, 20}, QStringLiteral("max"));
    AddField(6, {332, 80, 22, 20});
    AddLabel(8, {20, 110, 80, 20}, QStringLiteral("Weight [g]"));
    AddField(7, {104, 110, 50, 20});
    AddLabel(9, {190, 110, 80, 20}, QStringLiteral("R [mOhm]"));
    AddField(8, {274, 110, 50, 20});
    AddLabel(10, {20, 140, 80, 20}, QStringLiteral("Source"));
    AddField(0, {104, 140, 180, 20}, Qt::AlignLeft);
    AddLabel(0, {290, 140, 70, 20}, QStringLiteral("Date"));
    AddButtons({20, 182, 72, 20}, {226, 182, 50, 20}, {288, 182, 72, 20});
    BindRecord(ESC);
    Converter::Attach(EditF[7], QStringLiteral("g_oz"));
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
    static const char* const names[] = {nullptr,       "Imax [A]", "Imax short [A]", "NiMH min",  "NiMH max",
                                        "LiPo min",    "LiPo max", "Weight [g]",     "R [mOhm]"};
    return index >= 1 && index <= 8 ? QString::fromLatin1(names[index]) : QString();
}
