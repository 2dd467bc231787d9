#include "editors/WireDialog.h"

#include "app/App.h"
#include "app/ElidedTips.h"
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "core/Prefs.h"
#include "app/StatorDrawing.h"
#include "app/Keyboard.h"
#include "editors/EditorFields.h"
#include "tools/Converter.h"
#include "tools/ToolWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// Read-outs that open a converter.
constexpr int kCrossSec = 3, kRespDia = 5, kLength = 24, kCopperSection = 32, kCopperWeight = 36;
// Read-outs by the stage of the figures that fills them.
constexpr int kWireReadouts[] = {3, 7, 9, 11};
constexpr int kSlotReadouts[] = {21, 19};
constexpr int kLengthReadouts[] = {24, 26, 28, 30, 32, 36};
constexpr int kMaxTurns = 19;
constexpr int kTurnsField = 10;

}

WireDialog::WireDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int)
    : ComponentEditor(database, mainWindow, Schema::TableId::Stators, QStringLiteral("Wire & Stator Calculator"), 530,
                      540, QStringLiteral("WireCalc"))
    , stat(database.get())
{
    BuildLayout();
    BindRecord(stat);
    Open(Prefs::Int(Prefs::Key::stator_id));
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

QLabel* WireDialog::Readout(int index, const QRect& r)
{
    QLabel* label = AddLabel(index, r, QStringLiteral("[mm^2]"), Qt::AlignLeft);
    ApplyLayoutFont(label, {.bold = true});
    label->hide();
    return label;
}

void WireDialog::BuildLayout()
{
    StaticText1 = new QLabel(
        QStringLiteral("Computes wire cross section and respective diameter for multi-wire winds; approximates based on "
                       "the stator spacing how many turns can be accommodated (not suitable for braid). The "
                       "recommendation for maximum burst current is based on rules for automotive technology. Stators "
                       "can be named and stored in the database."),
        this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 6, 490, 74);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setStyleSheet(QStringLiteral("color: rgb(68, 68, 68)"));

    // Left: the chooser, the remarks and the drawing.
    AddCombo({20, 86, 195, 22});
    AddField(9, {20, 114, 195, 20}, Qt::AlignLeft);
    Canvas1 = new QLabel(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(20, 142, 200, 112);
    Canvas1->setFocusPolicy(Qt::NoFocus);
    Canvas1->setPixmap(QPixmap::fromImage(App::Instance() ? App::Instance()->statorMac() : DrawStator()));

    // Right: the wire, then the read-outs and the turns field, one per row.
    const int labelX = 222, labelW = 232, valueX = 458, valueW = 62;
    int y = 86;
    const auto row = [&](int labelIndex, const QString& caption) {
        AddLabel(labelIndex, {labelX, y, labelW, 20}, caption);
        const QRect value(valueX, y, valueW, 20);
        y += 25;
        return value;
    };
    // The number fields as wide as their numbers come: the wire's diameter, the counts
    // as their columns keep them, the turns and the stator's lengths.
    const NumberRoom count = WholeRoom(EditorFields::Count.min, EditorFields::Count.max);
    AddNumberField(0, row(33, QStringLiteral("Wire Diameter [mm]")), Plausible::WireDiameter);
    AddNumberField(1, row(1, QStringLiteral("Number of parallel wires")), count);
    Readout(3, row(2, QStringLiteral("Cross-section [mm^2]")));
    Readout(5, row(4, QStringLiteral("Respective diameter [mm]")));
    StaticT[4]->hide();
    Readout(7, row(6, QStringLiteral("Permissible current density [A/mm^2]")));
    Readout(9, row(8, QStringLiteral("Maximum burst current - WYE [A]")));
    Readout(11, row(10, QStringLiteral("Maximum burst current - DELTA [A]")));
    // The layer counts (ten of up to three digits) take the whole row, below the drawing.
    AddLabel(20, {20, y, 110, 20}, QStringLiteral("Wires per layer"));
    Readout(21, {135, y, valueX + valueW - 135, 20});
    y += 25;
    Readout(19, row(18, QStringLiteral("Maximum turns")));
    AddNumberField(10, row(22, QStringLiteral("Number of turns chosen")), Plausible::Turns);
    Readout(24, row(23, QStringLiteral("Length per phase [mm]")));
    Readout(32, row(31, QStringLiteral("Copper cross section [mm^2]")));
    Readout(26, row(25, QStringLiteral("Resistance [mOhm]")));
    Readout(28, row(27, QStringLiteral("WYE resistance [mOhm]")));
    Readout(30, row(29, QStringLiteral("Delta resistance [mOhm]")));
    Readout(36, row(35, QStringLiteral("Copper weight of 3 phases [g]")));

    // Bottom left: the slot and the stator.
    const struct { int field, label; const char* caption; } stator[] = {
        {2, 12, "Stator slot depth a [mm]"}, {3, 13, "Inner slot width b [mm]"}, {4, 14, "Outer slot width c [mm]"},
        {5, 15, "Tooth width d [mm]"},       {6, 16, "Stator height e [mm]"},    {7, 34, "Stator Diameter [mm]"},
        {8, 17, "Teeth per phase"},
    };
    y = 286;
    for (const auto& s : stator) {
        AddLabel(s.label, {4, y, 150, 20}, QString::fromLatin1(s.caption));
        AddNumberField(s.field, {157, y, 60, 20}, s.field == 8 ? count : Plausible::Length);
        y += 25;
    }
    EditF[1]->setText(QStringLiteral("1"));
    EditF[8]->setText(QStringLiteral("3"));

    AddButtons({20, 506, 72, 22}, {100, 506, 60, 22}, {168, 506, 72, 22});
    PushB[1]->setToolTip(QString());
    AddLabel(0, {380, 507, 140, 20}, QStringLiteral("Label"));
    // Tab reads the two columns one after the other: the stator, then the wire and the turns.
    Keyboard::ReadTogether({Combo, EditF[9], EditF[2], EditF[3], EditF[4], EditF[5], EditF[6], EditF[7], EditF[8]});
    Keyboard::ReadTogether({EditF[0], EditF[1], EditF[10]});

    // Every field but the turns chosen edits the record (RecordField). Leaving a field
    // and Return compute.
    for (int i = 0; i < static_cast<int>(EditF.size()); ++i) {
        connect(EditF[i], &QLineEdit::textChanged, this, [this, i] { HideMaximumTurns(i); });
        EditF[i]->installEventFilter(this);
    }

    // Contextual clicks: the length fields and some read-outs open a converter; every
    // other field and label takes the click and opens nothing (no help, no edit menu).
    for (QLineEdit* field : EditF)
        field->setContextMenuPolicy(Qt::PreventContextMenu);
    for (QLabel* label : StaticT)
        if (label)
            label->setContextMenuPolicy(Qt::PreventContextMenu);
    Converter::Attach(EditF[0], QStringLiteral("mm_AWG"));
    for (int i = 2; i <= 7; ++i)
        Converter::Attach(EditF[i], QStringLiteral("mm_in"));
    Converter::Attach(StaticT[kCrossSec], QStringLiteral("mm2_in2"), [this] { return figures_.CrossSec; });
    Converter::Attach(StaticT[kRespDia], QStringLiteral("mm_AWG"), [this] { return figures_.RespDia; });
    Converter::Attach(StaticT[kLength], QStringLiteral("mm_in"), [this] { return figures_.LengthpP; });
    Converter::Attach(StaticT[kCopperSection], QStringLiteral("mm2_in2"), [this] {
        return figures_.CrossSec * EditorFields::Number(EditF[kTurnsField]->text());
    });
    Converter::Attach(StaticT[kCopperWeight], QStringLiteral("g_oz"), [this] { return figures_.CopperWeight(); });
}

// ---------------------------------------------------------------------------
// Fields and figures
// ---------------------------------------------------------------------------

void WireDialog::HideMaximumTurns(int index)
{
    // Any edit but typed turns hides the maximum: the next calculation then puts the new
    // maximum into the turns field. Filling the fields from a record hides it as well.
    if (inhibit || index != kTurnsField)
        StaticT[kMaxTurns]->hide();
}

void WireDialog::ApplyField(int index, const QString& text)
{
    using EditorFields::Number;
    switch (index) {
    case 0: stat.WireDia = Number(text); break;
    case 1: stat.WireCount = Number(text); break;
    case 2: stat.SlotL = Number(text); break;
    case 3: stat.SlotWi = Number(text); break;
    case 4: stat.SlotWa = Number(text); break;
    case 5: stat.ToothW = Number(text); break;
    case 6: stat.StatorH = Number(text); break;
    case 7: stat.StatorDia = Number(text); break;
    case 8: stat.Teethpp = EditorFields::WholeNumber(text); break;
    case 9: stat.Remarks = text; break;
    default: break;   // the turns chosen are never stored
    }
}

std::optional<EditorFields::WholeRange> WireDialog::WholeField(int index) const
{
    // The number of wires in parallel and the teeth.
    return index == 1 || index == 8 ? std::optional(EditorFields::Count) : std::nullopt;
}

QString WireDialog::NumberFieldName(int index) const
{
    // The captions of the fields' labels; 9 holds the remarks, 10 the turns chosen.
    static const int labels[] = {33, 1, 12, 13, 14, 15, 16, 34, 17};
    return index >= 0 && index <= 8 ? StaticT[labels[index]]->text() : QString();
}

void WireDialog::CalculateWire()
{
    using EditorFields::Number;
    Winding::Input in;
    in.wireDia = Number(EditF[0]->text());
    in.wireCount = Number(EditF[1]->text());
    in.slotL = Number(EditF[2]->text());
    in.slotWi = Number(EditF[3]->text());
    in.slotWa = Number(EditF[4]->text());
    in.toothW = Number(EditF[5]->text());
    in.statorH = Number(EditF[6]->text());
    in.teethpp = EditorFields::WholeNumber(EditF[8]->text());
    in.turns = Number(EditF[kTurnsField]->text());
    in.turnsFollowMaximum = StaticT[kMaxTurns]->isHidden();
    figures_ = Winding::CalculateWire(in);
    const Winding::Texts t = Winding::Shown(figures_);
    using Winding::Reached;

    const bool wire = figures_.reached >= Reached::Wire;
    const QString wireTexts[] = {t.crossSec, t.curDens, t.maxCurY, t.maxCurD};
    for (int i = 0; i < 4; ++i) {
        ShowElided(StaticT[kWireReadouts[i]], wireTexts[i]);
        StaticT[kWireReadouts[i]]->setVisible(wire);
    }
    ShowElided(StaticT[kRespDia], t.respDia);
    StaticT[kRespDia]->setVisible(wire && figures_.showRespDia);
    StaticT[4]->setVisible(wire && figures_.showRespDia);

    // The turns field before the maximum shows again: a text written while a record is
    // being shown hides it.
    QLineEdit* turns = EditF[kTurnsField];
    const QString turnsText = figures_.turnsField == Winding::TurnsField::Clear ? QString()
                              : figures_.turnsField == Winding::TurnsField::Show ? t.turns
                                                                                 : turns->text();
    if (turns->text() != turnsText)
        turns->setText(turnsText);
    const bool slot = figures_.reached >= Reached::Slot;
    ShowElided(StaticT[21], t.layers);
    ShowElided(StaticT[kMaxTurns], t.maxTurns);
    for (int i : kSlotReadouts)
        StaticT[i]->setVisible(slot);

    const bool length = figures_.reached == Reached::Length;
    const QString lengthTexts[] = {t.length,          t.resistance,         t.wyeResistance,
                                   t.deltaResistance, t.copperCrossSection, t.copperWeight};
    for (int i = 0; i < 6; ++i) {
        ShowElided(StaticT[kLengthReadouts[i]], lengthTexts[i]);
        StaticT[kLengthReadouts[i]]->setVisible(length);
    }
}

bool WireDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* field = qobject_cast<QLineEdit*>(watched); field && watched->parent() == this && LeavesOrReturns(event)) {
        // A figure typed that is no number is named (and computes nothing).
        const int index = field->property("index").toInt();
        const QString caption = index == kTurnsField ? StaticT[22]->text() : NumberFieldName(index);
        if (!caption.isEmpty())
            Globals::TypedNumber(field, caption);
        CalculateWire();
    }
    return ComponentEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

void WireDialog::ShowFields()
{
    EditF[9]->setText(stat.Remarks);
    const double values[] = {stat.SlotL, stat.SlotWi, stat.SlotWa, stat.ToothW, stat.StatorH, stat.StatorDia};
    for (int i = 0; i < 6; ++i)
        EditF[2 + i]->setText(Globals::FormatTyped(values[i]));
    EditF[8]->setText(QString::number(stat.Teethpp));
    EditF[0]->setText(Globals::FormatTyped(stat.WireDia));
    EditF[1]->setText(Globals::FormatTyped(stat.WireCount));
    EditF[kTurnsField]->clear();
    CalculateWire();
}

bool WireDialog::StoreRecord()
{
    return stat.S2DB();
}

bool WireDialog::RecordField(int index) const
{
    return index != kTurnsField;
}

void WireDialog::closeEvent(QCloseEvent* event)
{
    ComponentEditor::closeEvent(event);
    // The next calculator opens on this stator (0: a new one).
    if (event->isAccepted())
        Prefs::SetOrSay(Prefs::Key::stator_id, stat.id);
}
