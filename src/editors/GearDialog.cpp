#include "editors/GearDialog.h"

#include "core/ClassDB.h"
#include "core/ShownText.h"
#include "tools/Converter.h"
#include "editors/EditorFields.h"
#include "core/Globals.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// What the number fields let in: a ratio, an efficiency in per cent and a weight as
// large as gearboxes plausibly come, the stages as their column keeps them.
constexpr NumberRoom Ratio = Plausible::Ratio;
constexpr NumberRoom Efficiency{0, 100};
constexpr NumberRoom Stages = WholeRoom(EditorFields::Count.min, EditorFields::Count.max);
constexpr NumberRoom Weight = Plausible::Weight;

}

GearDialog::GearDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int id)
    : ComponentEditor(database, mainWindow, Schema::TableId::Gear, QStringLiteral("Gearbox"), 380, 190,
                      QStringLiteral("EditGear"))
    , gear(database.get())
{
    AddLabel(6, {20, 20, 80, 20}, QStringLiteral("Name"));
    AddCombo({104, 19, 206, 22});
    // The number fields as wide as their numbers, each with its unit; the second half of
    // each row stands after the first half's widest.
    AddLabel(1, {20, 50, 80, 20}, QStringLiteral("Gear ratio"));
    AddNumberField(0, {104, 50, 50, 20}, Ratio);
    AddLabel(3, {8, 80, 92, 20}, QStringLiteral("Gear efficiency"));
    AddNumberField(1, {104, 80, 50, 20}, Efficiency);
    const int unit = RightOf({EditF[0], EditF[1]}) + 4;
    AddLabel(2, {unit, 50, 16, 20}, QStringLiteral(":1"), Qt::AlignLeft);
    AddLabel(4, {unit, 80, 16, 20}, QStringLiteral("%"), Qt::AlignLeft);
    const int half = unit + 16 + 8;
    const int second = half + 70;   // after the wider caption, "Weight [g]"
    AddLabel(5, {half, 50, 66, 20}, QStringLiteral("Stages"));
    AddNumberField(2, {second, 50, 50, 20}, Stages);
    AddLabel(8, {half, 80, 66, 20}, QStringLiteral("Weight [g]"));
    AddNumberField(3, {second, 80, 50, 20}, Weight);
    const int right = std::max(RightOf({EditF[2], EditF[3]}), 360);   // the date whole
    AddLabel(7, {20, 110, 80, 20}, QStringLiteral("Source"));
    AddField(4, {104, 110, 180, 20}, Qt::AlignLeft);
    AddButtons({20, 150, 72, 20}, {right - 72 - 12 - 50, 150, 50, 20}, {right - 72, 150, 72, 20});
    AddLabel(0, {290, 110, right - 290, 20}, QStringLiteral("Date"));
    setFixedWidth(std::max(width(), right + 20));
    Converter::Attach(EditF[3], QStringLiteral("g_oz"));
    BindRecord(gear);
    // Id 1 is the built-in direct drive: the editor starts on a new record instead.
    Open(id == 1 ? 0 : id);
}

void GearDialog::ShowFields()
{
    EditF[0]->setText(Globals::FormatTypedWithin(gear.ratio, NumberRoomLength(Ratio)));
    // A new gearbox shown again (after a refused save and a cancelled change of record)
    // keeps an efficiency and stages not typed empty, as New left them: its save still
    // takes their defaults.
    const bool unset = gear.id == 0;
    EditF[1]->setText(unset && gear.eta == 0 ? QString() : EditorFields::EtaToField(gear.eta));
    EditF[2]->setText(unset && gear.stages == 0 ? QString() : QString::number(gear.stages));
    EditF[3]->setText(Globals::FormatTypedWithin(gear.weight, NumberRoomLength(Weight)));
    EditF[4]->setText(gear.Src);
}

void GearDialog::ApplyField(int index, const QString& text)
{
    switch (index) {
    case 0: gear.ratio = EditorFields::Number(text); break;
    case 1: gear.eta = EditorFields::EtaFromField(text); break;
    case 2: gear.stages = EditorFields::WholeNumber(text); break;
    case 3: gear.weight = EditorFields::Number(text); break;
    case 4: gear.Src = text; break;
    default: break;
    }
}

std::optional<EditorFields::WholeRange> GearDialog::WholeField(int index) const
{
    return index == 2 ? std::optional(EditorFields::Count) : std::nullopt;
}

QString GearDialog::NumberFieldName(int index) const
{
    static const char* const names[] = {"Gear ratio", "Gear efficiency", "Stages", "Weight [g]"};
    return index >= 0 && index <= 3 ? QString::fromLatin1(names[index]) : QString();
}

bool GearDialog::SufficientData()
{
    return !gear.Name.isEmpty() && EditorFields::IsNumber(EditF[0]->text());
}

QString GearDialog::FieldsRefusal()
{
    if (QString refusal = EditorFields::RatioRefusal(EditF[0]->text()); !refusal.isEmpty())
        return refusal;
    return EditorFields::EtaRefusal(EditF[1]->text());
}

int GearDialog::OtherRecordWithName()
{
    return db->GetID(QStringLiteral("Select myid from Gear where Name=? and ratG=? and myid<>?"),
                     {gear.Name, EditorFields::Number(EditF[0]->text()), gear.id});
}

QString GearDialog::NameTakenMessage()
{
    return ShownText::Isolated(gear.Name) + QLatin1Char(' ') + EditF[0]->text() + QStringLiteral(":1")
        + QStringLiteral(" is already registered. Please choose a unique name");
}

void GearDialog::BeforeStore()
{
    // Set like typed text, so the field handler writes them into the record.
    EditF[1]->setText(EditorFields::EtaFieldOrDefault(EditF[1]->text()));
    EditF[2]->setText(EditorFields::StagesFieldOrDefault(EditF[2]->text()));
}
