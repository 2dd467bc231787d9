/*
 * Edits one battery record through seven fields whose indexes 0 to 6 must mean the same in the
 * constructor, ShowFields, ApplyField and NumberFieldName. The constructor builds the controls,
 * binds the record and opens it last. From then on the base class drives the editor: ShowFields
 * puts the record into the fields, ApplyField takes each typed text back, SufficientData decides
 * whether Save is enabled, and FieldsRefusal can still stop the save. The little arrows change the
 * record directly and then show it again.
 */
#include "editors/BatDialog.h"

#include "app/App.h"
#include "tools/Converter.h"
#include "editors/EditorFields.h"
#include "core/Globals.h"
#include "app/LittleArrows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// A pack's capacity (mAh), as large as packs plausibly come, and the single cell's
// voltage, which a save refuses outside 1 to 4 V.
constexpr NumberRoom Capacity = Plausible::Capacity;
constexpr NumberRoom CellVoltage{1, 4};

}

BatDialog::BatDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int id)
    : ComponentEditor(database, mainWindow, Schema::TableId::Batteries, QStringLiteral("Battery"), 380, 220,
                      QStringLiteral("EditBattery"))
    , bat(database.get())
{
    AddLabel(1, {20, 20, 80, 20}, QStringLiteral("Name, Type"));
    AddCombo({104, 19, 230, 22});
    // The number fields as wide as their numbers; the second half of each row stands
    // after the first half's widest.
    AddLabel(2, {20, 50, 80, 20}, QStringLiteral("Imax [A]"));
    AddNumberField(1, {104, 50, 50, 20}, Plausible::Current);
    AddLabel(4, {0, 80, 100, 20}, QStringLiteral("Capacity [mAh]"));
    AddNumberField(3, {104, 80, 50, 20}, Capacity);
    AddLabel(6, {20, 110, 80, 20}, QStringLiteral("Ri [mOhm]"));
    AddNumberField(5, {104, 110, 50, 20}, Plausible::Resistance);
    // Measured from the fitted fields, so fields 1, 3 and 5 must exist by now. If the widest ends
    // at 154, half is 162 and second is 274.
    const int half = RightOf({EditF[1], EditF[3], EditF[5]}) + 8;
    const int second = half + 112;   // after the widest caption, "Cell voltage [V]"
    AddLabel(3, {half, 50, 108, 20}, QStringLiteral("Imax short [A]"));
    AddNumberField(2, {second, 50, 50, 20}, Plausible::Current);
    AddLabel(5, {half, 80, 108, 20}, QStringLiteral("Weight [g]"));
    AddNumberField(4, {second, 80, 50, 20}, Plausible::Weight);
    AddLabel(7, {half, 110, 108, 20}, QStringLiteral("Cell voltage [V]"));
    AddNumberField(6, {second, 110, 50, 20}, CellVoltage);
    const int right = RightOf({EditF[2], EditF[4], EditF[6]});
    AddLabel(8, {20, 140, 80, 20}, QStringLiteral("Source"));
    AddField(0, {104, 140, 160, 20}, Qt::AlignLeft);
    // Save ends at the right edge of the second column, with New 8 pixels to its left: for right =
    // 324, New covers 194 to 244 and Save 252 to 324.
    AddButtons({20, 180, 72, 20}, {right - 72 - 8 - 50, 180, 50, 20}, {right - 72, 180, 72, 20});
    // Label 0 is the one the base class overwrites with the date part of the record's time stamp.
    AddLabel(0, {280, 140, right - 280, 20}, QStringLiteral("Date"));
    // Grows past the 380 given to the base only when the second column ends beyond 360.
    setFixedWidth(std::max(width(), right + 20));
    LittleArrows1 = new LittleArrows(this);
    LittleArrows1->setObjectName(QStringLiteral("LittleArrows1"));
    LittleArrows1->setGeometry(346, 19, 13, 23);
    LittleArrows1->setEnabled(false);
    LittleArrows1->setToolTip(QStringLiteral("For parallel configurations, copy the data and use the little-arrows "
                                             "control for setting the number of parallel batteries.\rSee Help..."));
    connect(LittleArrows1, &LittleArrows::Up, this, &BatDialog::LittleArrows1_Up);
    connect(LittleArrows1, &LittleArrows::Down, this, &BatDialog::LittleArrows1_Down);
    // A contextual click on the arrows opens the help and changes nothing.
    for (QWidget* part : {static_cast<QWidget*>(LittleArrows1), static_cast<QWidget*>(LittleArrows1->UpButton()),
                          static_cast<QWidget*>(LittleArrows1->DownButton())}) {
        // Each button is a widget of its own, so all three parts need the policy to emit the
        // request signal.
        part->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(part, &QWidget::customContextMenuRequested, this, [this] {
            if (App* app = App::Instance())
                app->ContextHelp(helpContext);
        });
    }
    Converter::Attach(EditF[4], QStringLiteral("g_oz"));
    // Must come before Open, which loads and shows the record at once.
    BindRecord(bat);
    // Id 1 is the built-in constant-voltage supply: the editor starts on a new record instead.
    Open(id == 1 ? 0 : id);
}

// The base sets inhibit around this call, so filling the fields does not run ApplyField and
// shortened texts never overwrite the record's values.
void BatDialog::ShowFields()
{
    EditF[1]->setText(Globals::Format(bat.Imax, QStringLiteral("###.0")));
    EditF[2]->setText(Globals::Format(bat.Ipeak, QStringLiteral("###.0")));
    // A capacity keeps its fraction as far as the field holds it (2200.125, 1466.667 of
    // a pack of three made two).
    EditF[3]->setText(Globals::FormatTypedWithin(bat.Capacity, NumberRoomLength(Capacity)));
    EditF[4]->setText(Globals::Format(bat.Weight, QStringLiteral("####.0")));
    EditF[5]->setText(Globals::Format(bat.Ri, QStringLiteral("####.0")));
    EditF[6]->setText(Globals::Format(bat.Volt, QStringLiteral("##.0#")));
    EditF[0]->setText(bat.Src);
}

void BatDialog::ApplyField(int index, const QString& text)
{
    using EditorFields::Number;
    switch (index) {
    case 0: bat.Src = text; break;
    case 1: bat.Imax = Number(text); break;
    case 2: bat.Ipeak = Number(text); break;
    case 3: bat.Capacity = Number(text); break;
    case 4: bat.Weight = Number(text); break;
    case 5: bat.Ri = Number(text); break;
    case 6: bat.Volt = Number(text); break;
    default: break;
    }
}

// An empty caption makes the base check the field as text, as it does for the source field 0.
QString BatDialog::NumberFieldName(int index) const
{
    static const char* const names[] = {nullptr,      "Imax [A]",  "Imax short [A]",  "Capacity [mAh]",
                                        "Weight [g]", "Ri [mOhm]", "Cell voltage [V]"};
    return index >= 1 && index <= 6 ? QString::fromLatin1(names[index]) : QString();
}

bool BatDialog::SufficientData()
{
    // Both limits are excluded: at exactly 1 or 4 V Save stays disabled.
    return !bat.Name.isEmpty() && bat.Volt > 1.0 && bat.Volt < 4.0;
}

QString BatDialog::FieldsRefusal()
{
    // Asked at save, after the check of the single number texts; an empty result lets the save go
    // on.
    if (bat.Volt < CellVoltage.least || bat.Volt > CellVoltage.most)
        return QStringLiteral("Please enter the single cell voltage");
    return {};
}

// Also runs when the shown record was deleted elsewhere and the user's changes stay as a new
// record.
void BatDialog::Copied()
{
    LittleArrows1->setEnabled(true);
}

void BatDialog::Saved()
{
    LittleArrows1->setEnabled(false);
}

// Takes the new count first: from 3 to 2, a capacity of 2200 becomes 1466.667.
void BatDialog::DoParallel(int to, int from)
{
    EditorFields::ScaleParallel(bat, to, from);
}

void BatDialog::LittleArrows1_Up()
{
    // Without a step for this name, the name and values stay as they are.
    if (const auto step = EditorFields::ParallelUp(bat.Name)) {
        bat.Name = step->name;
        DoParallel(step->to, step->from);
    }
    Record2Dialog();
    // Must follow Record2Dialog, which clears the changed state and disables Save.
    MarkEdited();
}

void BatDialog::LittleArrows1_Down()
{
    if (const auto step = EditorFields::ParallelDown(bat.Name)) {
        bat.Name = step->name;
        DoParallel(step->to, step->from);
    }
    Record2Dialog();
    MarkEdited();
}
