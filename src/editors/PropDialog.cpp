#include "editors/PropDialog.h"

#include "app/App.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "core/ShownText.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "core/Prefs.h"
#include "editors/ConstantsWindow.h"
#include "editors/EditorFields.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PickerFill.h"
#include "mainwindow/ReadoutText.h"
#include "model/DriveQueries.h"
#include "model/PropellerFit.h"
#include "tools/Converter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include <utility>

namespace {

using PropFields::Law;

// What the number fields let in: the whole numbers as their columns keep them, the
// sizes and speeds as large as propellers plausibly come, and a factor or exponent as
// the editor derives it (fifteen significant digits, from 0.001 on).
constexpr NumberRoom MaxRpm = WholeRoom(EditorFields::NonNegativeInteger.min, EditorFields::NonNegativeInteger.max);
constexpr NumberRoom Altitude = WholeRoom(EditorFields::Integer.min, EditorFields::Integer.max);
constexpr NumberRoom Inches = Plausible::Inches;
constexpr NumberRoom Hub = Plausible::Length;
constexpr NumberRoom Temperature = Plausible::Temperature;
constexpr NumberRoom Speed = Plausible::Speed;
constexpr NumberRoom Constant{0, 0.001, 17};

// The fields of a constant group: factor, exponent, speed.
constexpr int ThrustFields[3] = {4, 5, 8};
constexpr int PowerFields[3] = {10, 11, 14};

const int* FieldsOf(Law law)
{
    return law == Law::Thrust ? ThrustFields : PowerFields;
}

std::optional<Law> GroupOf(int index)
{
    for (Law law : {Law::Thrust, Law::Power})
        for (int i = 0; i < 3; ++i)
            if (FieldsOf(law)[i] == index)
                return law;
    return std::nullopt;
}

}

PropDialog::PropDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int id)
    : ComponentEditor(database, mainWindow, Schema::TableId::Props, QStringLiteral("Propeller"), 560, 368,
                      QStringLiteral("EditProp"))
    , Prop(database.get())
{
    // The number fields as wide as the numbers they let in; the fields at the right end
    // of the rows end at one edge, as far right as the widest needs.
    AddNumberField(3, {0, 20, 36, 20}, Hub);
    AddNumberField(0, {0, 50, 70, 20}, MaxRpm);
    AddNumberField(8, {0, 180, 70, 20}, Speed);
    AddNumberField(14, {0, 280, 70, 20}, Speed);
    AddNumberField(6, {126, 180, 50, 20}, Altitude);
    AddNumberField(12, {126, 280, 50, 20}, Altitude);
    const int middle = RightOf({EditF[6], EditF[12]}) + 4;   // the temperatures' captions
    AddNumberField(7, {middle + 123, 180, 50, 20}, Temperature);
    AddNumberField(13, {middle + 123, 280, 50, 20}, Temperature);
    const int right = std::max({538, RightOf({EditF[7], EditF[13]}) + 64 + EditF[8]->width(),
                                468 + EditF[0]->width(), 502 + EditF[3]->width()});
    for (int i : {3, 0, 8, 14})
        EditF[i]->move(right - EditF[i]->width(), EditF[i]->y());

    AddLabel(1, {65, 20, 56, 20}, QStringLiteral("Type"));
    AddCombo({126, 19, 200, 22});
    RadioProp.push_back(new QRadioButton(QStringLiteral("Fixed"), this));
    // The radio buttons are wider than the layout's 60 points so that "Folding" fits
    // beside its circle at the platform's font; the labels to their right give way.
    RadioProp[0]->setGeometry(338, 20, 70, 20);
    AddLabel(4, {410, 20, EditF[3]->x() - 4 - 410, 20}, QStringLiteral("Hub [mm]"));
    AddLabel(2, {22, 50, 100, 20}, QStringLiteral("Diameter [inch]"));
    AddNumberField(1, {122, 50, 48, 20}, Inches);   // a size of two digits and three decimals
    const int pitch = RightOf({EditF[1]});
    AddLabel(3, {pitch, 50, 84, 20}, QStringLiteral("Pitch [inch]"));
    AddNumberField(2, {pitch + 85, 50, 48, 20}, Inches);
    RadioProp.push_back(new QRadioButton(QStringLiteral("Folding"), this));
    RadioProp[1]->setGeometry(std::max(338, RightOf({EditF[2]}) + 8), 50, 70, 20);
    AddLabel(19, {RightOf({RadioProp[1]}) + 2, 50, EditF[0]->x() - 4 - RightOf({RadioProp[1]}) - 2, 20},
             QStringLiteral("max rpm"));
    CheckBook = new QCheckBox(QStringLiteral("Bookmarked"), this);
    CheckBook->setObjectName(QStringLiteral("CheckBook"));
    CheckBook->setGeometry(126, 80, 132, 20);

    AddLabel(5, {22, 120, 160, 20}, QStringLiteral("Static thrust constants"), Qt::AlignLeft);
    AddLabel(11, {287, 120, 54, 20}, QStringLiteral("Source"));
    AddField(9, {346, 120, right - 346, 20}, Qt::AlignLeft);
    AddLabel(6, {61, 150, 60, 20}, QStringLiteral("Factor"));
    AddNumberField(4, {126, 150, 150, 20}, Constant);
    const int exponent = std::max(388, RightOf({EditF[4]}) + 8);
    AddLabel(7, {exponent - 111, 150, 106, 20}, QStringLiteral("Exponent"));
    AddNumberField(5, {exponent, 150, right - exponent, 20}, Constant);
    AddLabel(8, {36, 180, 85, 20}, QStringLiteral("Altitude [m]"));
    AddLabel(9, {middle, 180, 116, 20}, QStringLiteral("Temperature [°C]"));
    const int speed = RightOf({EditF[7]}) + 4;
    AddLabel(10, {speed, 180, EditF[8]->x() - 4 - speed, 20}, QStringLiteral("n10N"));

    AddLabel(12, {22, 220, 160, 20}, QStringLiteral("Power constants"), Qt::AlignLeft);
    AddLabel(18, {287, 220, 54, 20}, QStringLiteral("Source"));
    AddField(15, {346, 220, right - 346, 20}, Qt::AlignLeft);
    AddLabel(13, {63, 250, 58, 20}, QStringLiteral("Factor"));
    AddNumberField(10, {126, 250, 150, 20}, Constant);
    AddLabel(14, {exponent - 105, 250, 100, 20}, QStringLiteral("Exponent"));
    AddNumberField(11, {exponent, 250, right - exponent, 20}, Constant);
    AddLabel(15, {40, 280, 80, 20}, QStringLiteral("Altitude [m]"));
    AddLabel(16, {middle, 280, 116, 20}, QStringLiteral("Temperature [°C]"));
    AddLabel(17, {speed, 280, EditF[14]->x() - 4 - speed, 20}, QStringLiteral("n100W"));

    AddButtons({20, 328, 92, 20}, {right - 92 - 13 - 60, 328, 60, 20}, {right - 92, 328, 92, 20});
    AddLabel(0, {right - 80, 80, 80, 20}, QStringLiteral("Date"));
    setFixedWidth(std::max(width(), right + 22));
    PushCancel = AddButton(3, {125, 328, 92, 20}, QStringLiteral("Cancel"));
    PushCancel->setObjectName(QStringLiteral("Cancel"));
    PushCancel->hide();
    RelyField = new QLineEdit(this);
    RelyField->setGeometry(306, 326, 40, 22);
    FitNumberField(RelyField, WholeRoom(EditorFields::Integer.min, EditorFields::Integer.max));
    RelyText = new QLabel(QStringLiteral("Rely"), this);
    RelyText->setGeometry(261, 328, 40, 20);
    RelyText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RelyField->setVisible(Globals::DevVersion);
    RelyText->setVisible(Globals::DevVersion);
    const auto generate = [this](const QRect& r, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(QStringLiteral("Generate"));
        b->setToolTip(tip + QStringLiteral("\nSee Help...."));
        b->setGeometry(r);
        ApplyLayoutFont(b, {});
        // A contextual click opens the help of the constants windows, and no window.
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QToolButton::customContextMenuRequested, this, [] {
            if (App* app = App::Instance())
                app->ContextHelp(QStringLiteral("generate"));
        });
        return b;
    };
    GenerateThr = generate({186, 119, 80, 22}, QStringLiteral("Generate constants from rpm and thrust measurement data."));
    GeneratePwr = generate({186, 219, 80, 22}, QStringLiteral("Generate constants from rpm and power measurement data."));
    connect(GenerateThr, &QToolButton::clicked, this, &PropDialog::GenerateThr_Action);
    connect(GeneratePwr, &QToolButton::clicked, this, &PropDialog::GeneratePwr_Action);
    HubVarsButton = new QPushButton(QStringLiteral("HubVars"), this);
    HubVarsButton->setGeometry(290, 80, 80, 20);
    HubVarsButton->setAutoDefault(false);
    HubVarsButton->setVisible(Globals::DevVersion);
    connect(HubVarsButton, &QPushButton::clicked, this, &PropDialog::HubVarsButton_Action);
    // The constants windows the editor refers to close with it.
    connect(this, &ComponentEditor::Closed, this, [this] {
        for (ConstantsWindow* w : {ThrConstantsDW.data(), PwrConstantsDW.data()})
            if (w)
                w->close();
    });

    for (QLabel* heading : {StaticT[5], StaticT[12]})
        ApplyLayoutFont(heading, {.bold = true});
    for (int i = 0; i < 2; ++i)
        connect(RadioProp[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                RadioProp_Action(i);
        });
    connect(CheckBook, &QCheckBox::toggled, this, &PropDialog::CheckBook_Action);
    StaticT[1]->installEventFilter(this);
    for (QLineEdit* field : EditF) {
        field->installEventFilter(this);
        // A contextual click on a field without a converter opens nothing.
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        const int index = field->property("index").toInt();
        connect(field, &QLineEdit::returnPressed, this, [this, index] { EditF_Input(index); });
    }
    Converter::Attach(EditF[3], QStringLiteral("mm_in"));
    for (int i : {6, 12})
        Converter::Attach(EditF[i], QStringLiteral("m_ft"));
    for (int i : {7, 13})
        Converter::Attach(EditF[i], QStringLiteral("C_F"));

    BindRecord(Prop, &Propeller::Derive);
    Open(id);
}

// ---------------------------------------------------------------------------
// Record hooks
// ---------------------------------------------------------------------------

int PropDialog::LoadRecord(int id)
{
    if (id < 0) {
        // A type name of a new propeller: nothing to load.
        typePicked_ = true;
        return 0;
    }
    const int before = Prop.id;
    const int found = Prop.DB2P(id);
    if (found > 0) {
        shownId_ = found;
        if (found != before)
            ++serial_;
    }
    return found;
}

void PropDialog::ShowFields()
{
    // A type name picked for a new propeller: the fields keep what was typed.
    if (typePicked_)
        return;
    using Globals::Format;
    const auto show = [this](int i, const QString& text) { EditF[i]->setText(text); };
    // The whole numbers that are 0 when none is given (no speed limit, no hub, no altitude
    // named, none computed) leave their fields blank.
    show(0, Globals::FormatGiven(Prop.MaxRPM, QStringLiteral("######")));
    show(1, Globals::FormatTypedWithin(Prop.Dia, NumberRoomLength(Inches), QStringLiteral("###.0##")));
    show(2, Globals::FormatTypedWithin(Prop.Pitch, NumberRoomLength(Inches), QStringLiteral("###.0##")));
    show(3, Globals::FormatGiven(Prop.Hub, QStringLiteral("###")));
    show(4, Globals::FormatTyped(Prop.pa));
    show(5, Globals::FormatTyped(Prop.pb));
    show(6, Globals::FormatGiven(Prop.AltThr, QStringLiteral("######")));
    show(7, Format(Prop.TmpThr, QStringLiteral("###.0")));
    show(8, Globals::FormatGiven(Prop.n10N, QStringLiteral("######")));
    show(9, Prop.SrcThr);
    show(10, Globals::FormatTyped(Prop.pc));
    show(11, Globals::FormatTyped(Prop.pd));
    show(12, Globals::FormatGiven(Prop.AltPwr, QStringLiteral("######")));
    show(13, Format(Prop.TmpPwr, QStringLiteral("###.0")));
    show(14, Globals::FormatGiven(Prop.n100W, QStringLiteral("######")));
    show(15, Prop.SrcPwr);
    RadioProp[Prop.Folder ? 1 : 0]->setChecked(true);
    StaticT[4]->setEnabled(Prop.Folder);
    EditF[3]->setEnabled(Prop.Folder);
    CheckBook->setChecked(Prop.bookmarked);
    if (RelyField->isVisibleTo(this))
        RelyField->setText(QString::number(Prop.Rely));
    // What is shown is no entry to take over. Shown again under what the user typed, a
    // field that keeps its typed text keeps its mark too (ShownOverTyped).
    if (!ShowingOverTyped())
        typed_.fill(false);
    emit PropellerChanged();
}

void PropDialog::ShownOverTyped()
{
    // A field that shows the stored value now has nothing typed to take over; one that
    // kept the user's text stays typed, however often the row is read again.
    for (size_t i = 0; i < typed_.size() && i < EditF.size(); ++i)
        if (FieldAsShown(static_cast<int>(i)))
            typed_[i] = false;
}

void PropDialog::ApplyField(int index, const QString& text)
{
    using EditorFields::Number;
    using EditorFields::WholeNumber;
    if (!deriving_ && index >= 0 && index < static_cast<int>(typed_.size()))
        typed_[static_cast<size_t>(index)] = true;
    switch (index) {
    case 0: Prop.MaxRPM = WholeNumber(text); break;
    case 1: Prop.Dia = Number(text); break;
    case 2: Prop.Pitch = Number(text); break;
    case 3: Prop.Hub = Number(text); break;
    case 4: Prop.pa = Number(text); break;
    case 5: Prop.pb = Number(text); break;
    case 6: Prop.AltThr = Number(text); break;
    case 7: Prop.TmpThr = Number(text); break;
    case 8: Prop.n10N = Number(text); break;
    case 9: Prop.SrcThr = text; break;
    case 10: Prop.pc = Number(text); break;
    case 11: Prop.pd = Number(text); break;
    case 12: Prop.AltPwr = Number(text); break;
    case 13: Prop.TmpPwr = Number(text); break;
    case 14: Prop.n100W = Number(text); break;
    case 15: Prop.SrcPwr = text; break;
    default: break;
    }
    emit PropellerChanged();
}

std::optional<EditorFields::WholeRange> PropDialog::WholeField(int index) const
{
    // max rpm and the altitudes of the two constant groups.
    if (index == 0)
        return EditorFields::NonNegativeInteger;
    if (index == 6 || index == 12)
        return EditorFields::Integer;
    return std::nullopt;
}

QString PropDialog::ListedName()
{
    return Pickers::PropRowText(Prop.Name, Prop.Dia, Prop.Pitch, Prop.Folder, Prop.Hub);
}

QString PropDialog::NumberFieldName(int index) const
{
    static const char* const names[] = {
        "max rpm",      "Diameter [inch]", "Pitch [inch]", "Hub [mm]", "Static thrust constants: Factor",
        "Static thrust constants: Exponent", "Static thrust constants: Altitude [m]",
        "Static thrust constants: Temperature [\u00B0C]", "n10N", nullptr, "Power constants: Factor",
        "Power constants: Exponent", "Power constants: Altitude [m]", "Power constants: Temperature [\u00B0C]",
        "n100W"};
    return index >= 0 && index <= 14 && names[index] ? QString::fromUtf8(names[index]) : QString();
}

PropFields::Entries PropDialog::Entries() const
{
    PropFields::Entries e;
    e.name = Prop.Name;
    e.dia = EditF[1]->text();
    e.pitch = EditF[2]->text();
    e.hub = EditF[3]->text();
    e.powerFactor = EditF[10]->text();
    e.powerExponent = EditF[11]->text();
    e.n100W = EditF[14]->text();
    e.folding = RadioProp[1]->isChecked();
    return e;
}

bool PropDialog::SufficientData()
{
    return PropFields::SufficientData(Entries());
}

QString PropDialog::FieldsRefusal()
{
    // The developer's reliability field holds a whole number.
    if (RelyField->isVisibleTo(this)) {
        const QString rely = RelyField->text();
        if (QString refusal = EditorFields::NumberRefusal(QStringLiteral("Rely"), rely, EditorFields::Integer);
            !refusal.isEmpty())
            return refusal;
        if (QString refusal = EditorFields::WholeRefusal(QStringLiteral("Rely"), rely, EditorFields::Integer);
            !refusal.isEmpty())
            return refusal;
    }
    EditF_Input(Editfocus);
    CalcProp();
    return PropFields::SaveRefusal(Entries());
}

int PropDialog::OtherRecordWithName()
{
    if (Prop.id > 0)
        return 0;
    using EditorFields::Number;
    return db->GetID(QStringLiteral("Select myid from Props where Name=? and Dia=? and Pitch=? and Hub=?"),
                     {Prop.Name, Number(EditF[1]->text()), Number(EditF[2]->text()), Number(EditF[3]->text())});
}

QString PropDialog::NameTakenMessage()
{
    return PropFields::RegisteredMessage(Prop.Name, EditF[1]->text(), EditF[2]->text());
}

void PropDialog::BeforeStore()
{
    if (RelyField->isVisibleTo(this))
        Prop.Rely = EditorFields::WholeNumber(RelyField->text());
}

// ---------------------------------------------------------------------------
// Constant groups
// ---------------------------------------------------------------------------

PropFields::Group PropDialog::GroupTexts(Law law) const
{
    const int* f = FieldsOf(law);
    return {EditF[f[0]]->text(), EditF[f[1]]->text(), EditF[f[2]]->text()};
}

void PropDialog::SetFieldText(int index, const QString& text)
{
    if (EditF[index]->text() == text)
        return;
    const QScopedValueRollback guard(deriving_, true);
    EditF[index]->setText(text);
    // Also while the chooser moves to another row (a save asked for on the way), when
    // the shared editor holds the field's change back.
    ApplyField(index, text);
    Prop.tbs = 0;
}

void PropDialog::SetGroup(Law law, const PropFields::Group& g)
{
    const int* f = FieldsOf(law);
    SetFieldText(f[0], g.factor);
    SetFieldText(f[1], g.exponent);
    SetFieldText(f[2], g.speed);
}

void PropDialog::EditF_Input(int index)
{
    const auto law = GroupOf(index);
    if (!law)
        return;
    // Only an entry typed into the field is taken over: passing through a field
    // rewrites nothing.
    if (typed_[static_cast<size_t>(index)]) {
        const int* f = FieldsOf(*law);
        SetGroup(*law, PropFields::Confirmed(*law, GroupTexts(*law), index == f[2]));
    }
    for (int i = 0; i < 3; ++i)
        typed_[static_cast<size_t>(FieldsOf(*law)[i])] = false;
}

void PropDialog::CalcProp()
{
    for (Law law : {Law::Thrust, Law::Power}) {
        // A group of the stored propeller shown as it is stored is consistent as stored:
        // its speed is not written again from the texts of its factor and exponent.
        const int* f = FieldsOf(law);
        if (FieldAsShown(f[0]) && FieldAsShown(f[1]) && FieldAsShown(f[2]))
            continue;
        SetGroup(law, PropFields::Consistent(law, GroupTexts(law)));
    }
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

void PropDialog::RadioProp_Action(int index)
{
    const bool folding = index == 1;
    StaticT[4]->setEnabled(folding);
    EditF[3]->setEnabled(folding);
    if (inhibit)
        return;   // the record shown, not an edit
    Prop.Folder = folding;
    Prop.tbs = 0;
    SetSaveEnabled(SufficientData());
}

void PropDialog::CheckBook_Action()
{
    if (inhibit)
        return;
    Prop.bookmarked = CheckBook->isChecked();
    SetSaveEnabled(SufficientData());
}

void PropDialog::StaticT_MouseDown(int index)
{
    // The "Type" label puts the stored propeller on the main window's drive. A new one
    // has no row yet (its id 0 is the picker's "Virtual Load"): nothing is picked.
    auto* mainWindow = qobject_cast<MainWindow*>(main.data());
    if (index == 1 && mainWindow && Prop.id > 0)
        Globals::SetToTag(mainWindow->PopupProps, Prop.id);
}

void PropDialog::ExtraButton(int index)
{
    if (index == 3
        && !RefusedWhileBusy(QStringLiteral("The new propeller stays; press Cancel again when %1 has ended.")))
        PushCancel_Action();
}

void PropDialog::PushCancel_Action()
{
    if (!CheckSaved())
        return;
    PushCancel->hide();
    FillChooser(0);
    SetSaveEnabled(false);
    // The record shown before New is shown anew, or a new record again when there was none.
    ComboIndex = -1;
    SelectMsg(old_id);
}

bool PropDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StaticT[1] && event->type() == QEvent::MouseButtonPress)
        StaticT_MouseDown(1);
    if (auto* field = qobject_cast<QLineEdit*>(watched)) {
        const int index = field->property("index").toInt();
        if (index >= 0 && index < static_cast<int>(EditF.size()) && EditF[index] == field) {
            if (event->type() == QEvent::FocusIn)
                Editfocus = index;
            else if (event->type() == QEvent::FocusOut)
                EditF_Input(index);
        }
    }
    return ComponentEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// New records
// ---------------------------------------------------------------------------

void PropDialog::BeginNew(bool copy)
{
    // Every new record is another propeller to the windows opened for the one before.
    ++serial_;
    old_id = shownId_;
    if (!copy) {
        FillTypeList();
        // The air of the measurements is the one the user computes in.
        for (int i : {6, 12})
            SetFieldText(i, EditorFields::PrefsAltitudeText());
        for (int i : {7, 13})
            SetFieldText(i, EditorFields::PrefsTemperatureText());
        RadioProp[0]->setChecked(true);
        StaticT[4]->setEnabled(false);
        EditF[3]->setEnabled(false);
        Prop.Folder = false;
    }
    typed_.fill(false);
    SetSaveEnabled(false);
    PushCancel->show();
}

void PropDialog::FillTypeList()
{
    auto rs = db->GetRecordSet(QStringLiteral("select Name from Props order by Name"));
    if (!rs)
        return;   // the engine's message has been shown; the chooser keeps its rows
    QStringList names;
    for (; !rs->AtEnd(); rs->MoveNext())
        names << rs->Text(QStringLiteral("Name"));
    // The rows carry no record: negative tags, which LoadRecord takes as a type name.
    const QSignalBlocker quiet(Combo);
    Combo->clear();
    Combo->addItem(QString(), 0);
    // Each shows its name as windows show names, and keeps it as stored for the pick.
    const QStringList types = PropFields::TypeNames(names);
    for (int i = 0; i < types.size(); ++i) {
        Combo->addItem(ShownText::Isolated(types[i]), -(i + 1));
        Combo->setItemData(Combo->count() - 1, types[i], PickerFill::TypedTextRole);
    }
    Combo->setCurrentIndex(0);
    Combo->LIndex = 0;
    ComboIndex = 0;
}

void PropDialog::RowShown()
{
    if (!std::exchange(typePicked_, false))
        return;
    // A type name names the new propeller: it stays a new record.
    Prop.Name = Combo->itemData(Combo->currentIndex(), PickerFill::TypedTextRole).toString();
    Combo->setEditText(Prop.Name);
    PushB[0]->setEnabled(false);
    PushB[1]->setEnabled(false);
    SetSaveEnabled(SufficientData());
}

// ---------------------------------------------------------------------------
// Constants from measured pairs and from a sibling
// ---------------------------------------------------------------------------

void PropDialog::closeEvent(QCloseEvent* event)
{
    for (ConstantsWindow* w : {ThrConstantsDW.data(), PwrConstantsDW.data()})
        if (w && w->isVisible() && !w->close()) {
            event->ignore();
            return;
        }
    ComponentEditor::closeEvent(event);
}

void PropDialog::GenerateThr_Action()
{
    // A constants window reads the measurements of the propeller as it opens.
    if (!RefusedWhileBusy(QStringLiteral("The window does not open; press Generate again when %1 has ended.")))
        ThrConstantsDW = new ConstantsWindow(main, this, QStringLiteral("thrust"));
}

void PropDialog::GeneratePwr_Action()
{
    if (!RefusedWhileBusy(QStringLiteral("The window does not open; press Generate again when %1 has ended.")))
        PwrConstantsDW = new ConstantsWindow(main, this, QStringLiteral("power"));
}

void PropDialog::ReplaceConstants(const QString& kind, double factor, double exponent, int count)
{
    const bool thrust = kind.compare(QLatin1String("thrust"), Qt::CaseInsensitive) == 0;
    const bool power = kind.compare(QLatin1String("power"), Qt::CaseInsensitive) == 0;
    if (!thrust && !power)
        return;
    const int* f = FieldsOf(thrust ? Law::Thrust : Law::Power);
    EditF[f[0]]->setText(Globals::FormatTyped(factor));
    EditF[f[1]]->setText(Globals::FormatTyped(exponent));
    EditF[thrust ? 9 : 15]->setText(QStringLiteral("QX generated"));
    if (power) {
        Prop.Rely = std::min(100, count);
        RelyField->setText(QString::number(Prop.Rely));
    }
    CalcProp();
}

void PropDialog::EstimatedPwr(Propeller& p)
{
    const int sibling = db->GetID(
        QStringLiteral("select myid from Props where Name=? and Dia=? and Pitch=? and Hub>0 and myid<>?"),
        {p.Name, p.Dia, p.Pitch, p.id});
    if (sibling <= 0)
        return;
    Propeller s(db.get());
    if (s.DB2P(sibling) <= 0)
        return;
    const double k = PropellerFit::HubFactor(p.Dia, p.Hub - s.Hub);
    // A diameter that leaves no blade gives no estimate.
    if (!(std::isfinite(k) && k > 0))
        return;
    if (s.pc > 0 && s.pd > 0) {
        p.pc = s.pc / k;
        p.pd = s.pd;
        p.n100W = PropFields::SpeedOf(Law::Power, p.pc, p.pd);
    } else {
        if (!(s.n100W > 0))
            return;   // the sibling has no power law to start from
        p.n100W = s.n100W * std::cbrt(k);
        p.pc = PropFields::FactorOf(Law::Power, p.n100W);
        p.pd = 3;
    }
    p.SrcPwr = QStringLiteral("QX generated");
    p.Rely = Globals::ToInt(std::round(s.Rely / 2.0));
}

void PropDialog::HubVarsButton_Action()
{
    if (!(Prop.Hub > 0))
        return;
    // The estimate reads the propeller of the same size without hub.
    if (RefusedWhileBusy(QStringLiteral("The power constants stay; press the button again when %1 has ended.")))
        return;
    EstimatedPwr(Prop);
    {
        const QScopedValueRollback filling(inhibit, true);
        ShowFields();
    }
    Prop.tbs = 0;
    SetSaveEnabled(SufficientData());
}

bool PropDialog::SeedPower(Motor& motor, int k)
{
    const auto seed = PropellerFit::SeedFromPoint(motor, k);
    if (!seed)
        return false;
    Prop.SrcPwr = QStringLiteral("QX generated");
    Prop.pc = seed->fit.factor;
    Prop.pd = seed->fit.exponent;
    Prop.AltPwr = std::round(seed->altitude);
    Prop.TmpPwr = seed->temperature;
    Prop.n100W = PropFields::SpeedOf(Law::Power, Prop.pc, Prop.pd);
    Prop.tbs = 0;
    return true;
}
