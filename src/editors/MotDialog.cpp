/*
 * Edits one motor record: its figures, its controller and gearbox links and six lines of measured
 * points, by hand or read from an instrument. The member m is the working copy, which fields,
 * pickers and check boxes write into and a save stores. LoadRecord fills m and ShowFields displays
 * it; a save runs through FieldsRefusal, BeforeStore, StoreRecord and Saved in that order.
 * shownPoints_ holds the points as last read or stored, the baseline against which edits are
 * detected and changes made elsewhere are merged. Notices from other windows refill the pickers
 * and can link a newly saved controller, gearbox or propeller to this motor.
 */
#include "editors/MotDialog.h"

#include "editors/PropDialog.h"

#include "core/ChangeNotices.h"
#include "core/ShownText.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "core/Prefs.h"
#include "editors/MotorCapture.h"
#include "editors/MotorFields.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PickerFill.h"
#include "model/DriveQueries.h"
#include "model/MotorOps.h"
#include "tools/Converter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>

namespace {

QComboBox* AddPopup(QWidget* parent, const QRect& r)
{
    auto* popup = new QComboBox(parent);
    popup->setGeometry(r);
    return popup;
}

}

// The order of the build steps matters. The right edge is measured from number fields that
// BuildFigures and BuildPoints must have created, the capture receives copies of control pointers
// that have to exist by then, and Open comes last because showing a record selects rows in filled
// pickers.
MotDialog::MotDialog(std::shared_ptr<ClassDB> database, QWidget* mainWindow, int id)
    : ComponentEditor(database, mainWindow, Schema::TableId::Motors, QStringLiteral("Motor"), 560, 496,
                      QStringLiteral("MotDialog"))
    , m(database.get())
{
    using namespace MotorFields;
    // The motor's figures in three columns, the points in a table: every number field as
    // wide as the numbers it lets in (Room); each column after the widest before it, and
    // the rows above and below the figures as wide as they are.
    BuildFigures();
    BuildPoints();
    // The rows above and below end at this edge, which is never left of 540. If the temperature
    // column reached 575, right would be 575 and the window at least 595 wide.
    const int right = std::max({RightOf({EditF[Rm], EditF[StatH], EditF[Temperature(5)]}), 540});
    BuildPointHeadings();
    BuildHeader(right);
    BuildFlagsAndGearbox(right);
    BuildCaptureControls(right);
    setFixedWidth(std::max(width(), right + 20));
    HandCaptureItsControls();
    BuildButtons(right);
    SetUpClicks();
    FillPickers();
    FollowReferredRecords();

    // The constants an evaluation of the points computes, and the count of points, are the
    // program's: the user types neither (Recalc All stores them anew).
    BindRecord(m, &Motor::Derive, {QStringLiteral("K"), QStringLiteral("MvK"), QStringLiteral("kL"), QStringLiteral("meas")});
    Open(id);
}

// Each column starts 4 pixels after the widest field of the column before, and its fields start
// 139 pixels further on, past the labels. If the first column's widest field ended at 136, column2
// would be 140 and the Kv field would start at 279.
void MotDialog::BuildFigures()
{
    using namespace MotorFields;
    AddLabel(6, {20, 80, 62, 20}, QStringLiteral("Imax [A]"));
    AddNumberField(Imax, {86, 80, 50, 20}, Room(Imax));
    AddLabel(7, {16, 110, 66, 20}, QStringLiteral("Weight [g]"));
    AddNumberField(Weight, {86, 110, 50, 20}, Room(Weight));
    AddLabel(10, {16, 140, 66, 20}, QStringLiteral("Turns"));
    AddNumberField(Turns, {86, 140, 50, 20}, Room(Turns));
    const int column2 = RightOf({EditF[Imax], EditF[Weight], EditF[Turns]}) + 4;
    AddLabel(4, {column2, 80, 133, 20}, QStringLiteral("Kv [rpm/V]"))
        ->setToolTip(QStringLiteral("KV indicates the ideal specific no load speed the motor would reach, if no loss "
                                    "occurred. If you enter loaded measurement data, there is no need to provide this "
                                    "information."));
    AddNumberField(Kv, {column2 + 139, 80, 50, 20}, Room(Kv));
    AddLabel(8, {column2, 110, 133, 20}, QStringLiteral("Stator Diameter [mm]"));
    AddNumberField(StatDia, {column2 + 139, 110, 50, 20}, Room(StatDia));
    AddLabel(11, {column2, 140, 133, 20}, QStringLiteral("Wire Diameter [mm]"));
    AddNumberField(WireDia, {column2 + 139, 140, 50, 20}, Room(WireDia));
    const int column3 = RightOf({EditF[Kv], EditF[StatDia], EditF[WireDia]}) + 4;
    AddLabel(5, {column3, 80, 133, 20}, QStringLiteral("Rm [mOhm]"))
        ->setToolTip(QStringLiteral("Rm is the electrical resistance of one motor phase, usually specified by the "
                                    "producer. If you enter loaded measurement data, there is no need to provide this "
                                    "information."));
    AddNumberField(Rm, {column3 + 139, 80, 50, 20}, Room(Rm));
    AddLabel(9, {column3, 110, 133, 20}, QStringLiteral("Stator Height [mm]"));
    AddNumberField(StatH, {column3 + 139, 110, 50, 20}, Room(StatH));
    AddLabel(12, {column3, 140, 133, 20}, QStringLiteral("Termination ( Y/D)"));
    AddField(Termination, {column3 + 139, 140, 16, 20}, Qt::AlignLeft);
}

// The toggled signal is also emitted when code changes the box, so ShowFields and ClearRecord run
// CheckMotor_Action as a user's click does. CheckMotor must already be sized when this is called,
// because the box is stored by index.
void MotDialog::AddCheckMotor(int k, const QRect& r, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QStringLiteral("CheckMotor"));
    box->setProperty("index", k);
    box->setGeometry(r);
    connect(box, &QCheckBox::toggled, this, [this, k] { CheckMotor_Action(k); });
    CheckMotor[static_cast<size_t>(k)] = box;
}

void MotDialog::BuildPoints()
{
    using namespace MotorFields;
    // Measured points: six lines, line 0 the no-load point, in columns as wide as their
    // numbers (the voltage, speed and current, the no-load box, the propeller, the
    // altitude and temperature).
    PopupProps.resize(6, nullptr);
    RadioMot.resize(6, nullptr);
    // Slots 0 to 5 are the no-load boxes of the six lines. Slots 6 and 7 stay null until
    // BuildFlagsAndGearbox adds the two flags of the motor itself.
    CheckMotor.resize(8, nullptr);
    for (int k = 0; k < 6; ++k) {
        const int top = 276 + 24 * k;
        int x = 20;
        x = RightOf({AddNumberField(Voltage(k), {x, top, 50, 20}, Room(Voltage(k)))}) + 6;
        x = RightOf({AddNumberField(Speed(k), {x, top, 64, 20}, Room(Speed(k)))}) + 2;
        // Room for the "no load" heading, wider than its column, beside the current's.
        x = RightOf({AddNumberField(Current(k), {x, top, 50, 20}, Room(Current(k)))}) + 8;
        // Radio buttons with the same parent exclude one another in Qt, so checking RadioMot[0]
        // elsewhere is enough to move the selection back to the first line. They mark the line
        // that receives an instrument's readings.
        auto* radio = new QRadioButton(this);
        radio->setGeometry(x, top, 20, 20);
        radio->setChecked(k == 0);
        radio->hide();
        RadioMot[static_cast<size_t>(k)] = radio;
        AddCheckMotor(k, {x + 24, top, 20, 20}, QString());
        auto* props = AddPopup(this, {x + 51, top, 173, 20});
        props->setObjectName(QStringLiteral("PopupProps"));
        props->setProperty("index", k);
        PopupProps[static_cast<size_t>(k)] = props;
        x = RightOf({props}) + 8;
        x = RightOf({AddNumberField(Altitude(k), {x, top, 50, 20}, Room(Altitude(k)))}) + 6;
        AddNumberField(Temperature(k), {x, top, 50, 20}, Room(Temperature(k)));
    }
    // The no-load box shows on lines 0 and 1; line 0 has no propeller, altitude or temperature.
    for (int k = 2; k < 6; ++k)
        CheckMotor[static_cast<size_t>(k)]->hide();
    PopupProps[0]->hide();
    EditF[Altitude(0)]->hide();
    EditF[Temperature(0)]->hide();
}

void MotDialog::BuildPointHeadings()
{
    using namespace MotorFields;
    // Each heading centred over its column.
    const auto heading = [this](int index, std::initializer_list<const QWidget*> column, int width, const char* text) {
        // The first widget listed must be the leftmost, and the list must not be empty. A heading
        // wider than its column hangs over on both sides: for a column 44 wide and a heading of
        // 55, (44 - 55) / 2 gives -5, so the label starts 5 pixels left of the column.
        int left = column.begin()[0]->x();
        const int columnRight = RightOf(column);
        width = std::max(width, columnRight - left);
        left += (columnRight - left - width) / 2;
        AddLabel(index, {left, 254, width, 20}, QString::fromUtf8(text), Qt::AlignHCenter);
    };
    heading(14, {EditF[Voltage(0)]}, 50, "U [V]");
    heading(15, {EditF[Speed(0)]}, 60, "n [rpm]");
    heading(16, {EditF[Current(0)]}, 50, "I [A]");
    heading(17, {RadioMot[0], CheckMotor[0]}, 55, "no load");
    heading(18, {PopupProps[0]}, 55, "Propeller");
    heading(19, {EditF[Altitude(0)]}, 55, "Alt [m]");
    heading(20, {EditF[Temperature(0)]}, 64, "Temp [\u00B0C]");
}

void MotDialog::BuildHeader(int right)
{
    using namespace MotorFields;
    // The name and the speed controller; the remarks and the date.
    AddLabel(1, {36, 20, 40, 20}, QStringLiteral("Name"));
    AddCombo({86, 19, 236, 22});
    AddLabel(2, {324, 20, 38, 20}, QStringLiteral("ESC"));
    PopupESC = AddPopup(this, {368, 20, right - 368, 20});
    PopupESC->setObjectName(QStringLiteral("PopupESC"));
    AddLabel(3, {4, 50, 102, 19}, QStringLiteral("Remarks, Source"));
    AddField(Remarks, {110, 50, right - 90 - 110, 20}, Qt::AlignLeft);
    AddLabel(0, {right - 80, 50, 80, 19}, QStringLiteral("Date"), Qt::AlignLeft);
}

void MotDialog::BuildFlagsAndGearbox(int right)
{
    // Indices 6 and 7 are flags of the motor, not of a point. CheckMotor_Action tells them apart
    // by index, so these numbers have to agree with the ones it tests.
    AddCheckMotor(6, {20, 170, 120, 20}, QStringLiteral("Bookmarked"));
    AddCheckMotor(7, {142, 170, 116, 20}, QStringLiteral("Custom made"));
    AddLabel(13, {300, 170, 61, 20}, QStringLiteral("Gearbox"));
    PopupGear = AddPopup(this, {368, 170, right - 368, 20});
    PopupGear->setObjectName(QStringLiteral("PopupGear"));
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setGeometry(20, 200, right - 20, 4);
}

// The serial port, log and recording controls start hidden. HandCaptureItsControls passes them on
// to the capture together with the source picker.
void MotDialog::BuildCaptureControls(int right)
{
    // Data acquisition: the source, and the port of an instrument.
    AddLabel(21, {16, 220, 100, 20}, QStringLiteral("Data acquisition"));
    PopupAcq = AddPopup(this, {120, 220, 140, 20});
    PopupAcq->addItems({QStringLiteral("manually"), QStringLiteral("EMeter"), QStringLiteral("Unitest 1"),
                        QStringLiteral("Unitest 2"), QStringLiteral("Unitest Data Logger")});
    PopupAcq->setCurrentIndex(0);
    AddLabel(22, {right - 226, 220, 80, 20}, QStringLiteral("Serial port"))->hide();
    PopupSerial = AddPopup(this, {right - 142, 220, 140, 20});
    PopupSerial->hide();

    // Recording
    CheckWriteLog = new QCheckBox(QStringLiteral("Write log file"), this);
    CheckWriteLog->setGeometry(right - 102, 424, 102, 20);
    CheckWriteLog->hide();
    recText = new QLabel(QStringLiteral("Click 'Record' for quiescent current"), this);
    recText->setGeometry(223, 424, 211, 20);
    recText->setStyleSheet(QStringLiteral("color: #FF0000"));
    recText->hide();
    RecLight = new QFrame(this);
    RecLight->setGeometry(199, 428, 12, 12);
    RecLight->setStyleSheet(QStringLiteral("background: #C4C4C4; border: 1px solid #5E5E5E; border-radius: 6px"));
    RecLight->hide();
    StartStopButton = new QPushButton(QStringLiteral("Record"), this);
    StartStopButton->setGeometry(180, 450, 140, 24);
    // Without a focus policy, a click on the button leaves the keyboard focus in the field that
    // has it.
    StartStopButton->setFocusPolicy(Qt::NoFocus);
    StartStopButton->hide();
}

// The structure takes the pointers as they are at this moment. A control created after this call
// would reach the capture as null.
void MotDialog::HandCaptureItsControls()
{
    // The capture writes an instrument's readings into the selected line's fields,
    // whose change handlers store them in the motor's points.
    CaptureControls controls;
    controls.window = this;
    controls.PopupAcq = PopupAcq;
    controls.serialLabel = StaticT[22];
    controls.PopupSerial = PopupSerial;
    controls.RadioMot = RadioMot;
    controls.StartStopButton = StartStopButton;
    controls.RecLight = RecLight;
    controls.recText = recText;
    controls.CheckWriteLog = CheckWriteLog;
    controls.EditF = EditF;
    // Only the six boxes of the point lines are handed over; the bookmark and "Custom made" boxes
    // that follow in the same list are no concern of a measurement.
    controls.noLoad.assign(CheckMotor.begin(), CheckMotor.begin() + 6);
    controls.propellers = PopupProps;
    // The name is asked for at each call, so it follows the text in the chooser, including one
    // typed but not yet saved.
    controls.motorName = [this] { return Combo->currentText(); };
    capture = new MotorCapture(controls, this);
}

void MotDialog::BuildButtons(int right)
{
    AddButtons({21, 452, 92, 20}, {right - 92 - 11 - 60, 452, 60, 20}, {right - 92, 452, 92, 20});
    // A motor's delete asks for no substitute (nothing refers to a motor but what it
    // owns: its points and drives go with it). Delete is disabled after each click,
    // also when the deletion was declined.
    connect(PushB[0], &QPushButton::clicked, this, [this] { PushB[0]->setEnabled(false); });
}

void MotDialog::SetUpClicks()
{
    using namespace MotorFields;
    // Contextual clicks: the converter on fields with a metric unit; any other field
    // or label takes the click and opens nothing.
    for (int i = 1; i <= FieldCount; ++i) {
        const QString kind = ConverterKind(i);
        if (kind.isEmpty())
            EditF[i]->setContextMenuPolicy(Qt::PreventContextMenu);
        else
            Converter::Attach(EditF[i], kind);
    }
    // These filters bring the shift-click on the Imax field, and below it the press on the name
    // label, to eventFilter.
    EditF[Imax]->installEventFilter(this);
    for (QLabel* label : StaticT)
        if (label)
            label->setContextMenuPolicy(Qt::PreventContextMenu);
    StaticT[1]->installEventFilter(this);
}

void MotDialog::FillPickers()
{
    // The pickers, then their handlers: filling them is no edit.
    DB2PopupESC();
    DB2PopupGear();
    for (int k = 0; k < 6; ++k)
        DB2PopupProps(k);
    // A link below 1 is shown as gearbox 1, the direct drive, because a motor has no state without
    // a gearbox.
    ShowTag(PopupGear, std::max(1, m.mgear_id));
    connect(PopupESC, &QComboBox::currentIndexChanged, this, [this] { PopupESC_Change(); });
    connect(PopupGear, &QComboBox::currentIndexChanged, this, [this] { PopupGear_Change(); });
    for (int k = 0; k < 6; ++k)
        connect(PopupProps[static_cast<size_t>(k)], &QComboBox::currentIndexChanged, this,
                [this, k] { PopupProps_Change(k); });
}

void MotDialog::FollowReferredRecords()
{
    // What other windows change in the records the motor refers to.
    ChangeNotices& notices = ChangeNotices::Instance();
    // Saved and deleted records share one path, told apart by deletedId: 0 means saved, anything
    // else is the record that is gone. Notices about another database are dropped first, since the
    // same ids mean other records there.
    const auto record = [this](ClassDB* database, Schema::TableId table, int id, int deletedId) {
        if (database != db.get())
            return;
        if (table == Schema::TableId::ESC)
            BCESC(id, deletedId);
        else if (table == Schema::TableId::Gear)
            BCGear(id, deletedId);
        else if (table == Schema::TableId::Props)
            BCProp(id, deletedId);
    };
    connect(&notices, &ChangeNotices::RecordSaved, this,
            [record](ClassDB* database, Schema::TableId table, int id) { record(database, table, id, 0); });
    connect(&notices, &ChangeNotices::RecordDeleted, this,
            [record](ClassDB* database, Schema::TableId table, int id, int shownId) {
                // For a deletion the id passed on is the record shown in place of the deleted one.
                // Deleting 7 with 3 as the substitute arrives as id 3 and deletedId 7; the lower
                // bound of 1 keeps a deletion from looking like a save.
                record(database, table, shownId, std::max(1, id));
            });
    connect(&notices, &ChangeNotices::DatabaseReplaced, this, [this](ClassDB* database) {
        if (database == db.get())
            BCDBChanged();
    });
}

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

int MotDialog::LoadRecord(int id)
{
    // The id held before the read decides whether the editor moves to another motor. Reading the
    // same motor again leaves recordSerial_ alone, so a controller, gearbox or propeller still
    // being created for it can be linked; another motor, or none found, makes such a pending link
    // void.
    const int before = m.id;
    const int found = m.DB2M(id);
    pointsDamage_.clear();
    if (found > 0) {
        m.meas = m.DB2A(found);
        // The baseline is taken straight from the read, before anything can be edited.
        // OwnedRowsChanged and TakeStoredOwned compare the points against it.
        shownPoints_ = m.a;
        // A motor_id of PointsUnread marks points that could not be read, and FieldsRefusal later
        // blocks the save on the same mark. Points that were read but hold refused values are
        // reported with the reason. Both texts wait in pointsDamage_ until ShowFields has filled
        // the fields.
        if (m.a.motor_id == Auswertung::PointsUnread)
            pointsDamage_ = QStringLiteral("The measured points of ") + ShownText::Isolated(m.Name)
                + QStringLiteral(" could not be read. They are kept as they are stored.");
        else if (const QString refusal = MotorOps::PointValueRefusal(m.a, m.a.mpt); !refusal.isEmpty())
            pointsDamage_ = QStringLiteral("The stored measured points of ") + ShownText::Isolated(m.Name)
                + QStringLiteral(" are damaged. ") + refusal;
    }
    if (found != before || found == 0)
        ++recordSerial_;
    return found;
}

void MotDialog::ShowFields()
{
    using namespace MotorFields;
    m.meas = m.a.mpt;
    const auto texts = Texts(m);
    for (int i = 1; i <= FieldCount; ++i)
        EditF[i]->setText(texts[static_cast<size_t>(i)]);
    EditF[Kv]->setEnabled(KvAndRmEditable(m));
    EditF[Rm]->setEnabled(KvAndRmEditable(m));
    // Reading the controller fills m.esc, and the link takes the id the read returns. An id of 0
    // means no controller and is not looked up.
    if (m.mesc_id > 0)
        m.mesc_id = m.esc.DB2ESC(m.mesc_id);
    Globals::SetToTag(PopupESC, m.mesc_id);
    m.mgear_id = m.g.DB2G(std::max(1, m.mgear_id));
    Globals::SetToTag(PopupGear, std::max(1, m.mgear_id));
    CheckMotor[6]->setChecked(m.bookmarked);
    CheckMotor[7]->setChecked(m.custom);
    for (int k = 0; k < 6; ++k) {
        const auto p = static_cast<size_t>(k);
        CheckMotor[p]->setChecked(k == 0 || m.a.IsNoLoad[p]);
        // A propeller is shown only for a point with both a voltage and a speed. Otherwise the
        // picker stands on its first row, " not registered".
        if (m.a.Um[p] > 0 && m.a.Om[p] > 0)
            Globals::SetToTag(PopupProps[p], m.a.prop_id[p]);
        else
            PopupProps[p]->setCurrentIndex(0);
    }
    CheckWriteLog->setChecked(false);
    RadioMot[0]->setChecked(true);
    // The text is taken out of the member before the box opens, so showing the fields again, even
    // while the box is up, does not repeat the message.
    if (!pointsDamage_.isEmpty()) {
        const QString damage = std::exchange(pointsDamage_, QString());
        Dialogs().Message(damage);
    }
}

void MotDialog::ApplyField(int index, const QString& text)
{
    MotorFields::Apply(m, index, text);
}

std::optional<EditorFields::WholeRange> MotDialog::WholeField(int index) const
{
    return MotorFields::WholeField(index);
}

QString MotDialog::NumberFieldName(int index) const
{
    return MotorFields::Caption(index);
}

QString MotDialog::TextRefusal(int index, const QString& text) const
{
    return index == MotorFields::Termination ? MotorFields::TerminationRefusal(text) : QString();
}

void MotDialog::ClearRecord()
{
    using namespace MotorFields;
    // A record being created on behalf of the motor shown until now must not be linked to the new
    // one; its link carries the old serial and is ignored.
    ++recordSerial_;
    // Every field has been emptied and written; the rest of a new motor.
    m.a.id.fill(0);
    m.a.motor_id = 0;
    m.K = m.MvK = m.ke = m.R = 0;
    CheckMotor[0]->setChecked(true);
    for (size_t k = 1; k < CheckMotor.size(); ++k)
        CheckMotor[k]->setChecked(false);
    // A box that is already clear emits no signal when cleared again, so the flags are also
    // written outright instead of relying on CheckMotor_Action. The ids of controller and
    // propellers are reset below for the same reason, as a picker already on its first row stays
    // silent.
    m.a.IsNoLoad.fill(false);
    m.a.IsNoLoad[0] = true;
    m.bookmarked = m.custom = false;
    PopupESC->setCurrentIndex(0);
    m.mesc_id = 0;
    PopupGear->setCurrentIndex(0);
    // The gearbox picker has no " not registered" row, so a new motor starts on its first row, the
    // one with the lowest ratio. A tag of 0 becomes 1, and reading it fills m.g for the model.
    m.mgear_id = m.g.DB2G(std::max(1, Globals::TagOf(PopupGear, 0)));
    for (QComboBox* props : PopupProps)
        props->setCurrentIndex(0);
    m.a.prop_id.fill(0);
    for (int k = 1; k < 6; ++k) {
        EditF[Altitude(k)]->setText(EditorFields::PrefsAltitudeText());
        EditF[Temperature(k)]->setText(EditorFields::PrefsTemperatureText());
    }
    EditF[Kv]->setEnabled(true);
    EditF[Rm]->setEnabled(true);
    RadioMot[0]->setChecked(true);
}

void MotDialog::Copied()
{
    // The copy is a motor of its own, so a record asked for from the original is not linked to it.
    ++recordSerial_;
    // The copy's points become rows of their own at its save.
    m.a.id.fill(0);
    m.a.motor_id = 0;
    EditF[MotorFields::Kv]->setEnabled(true);
    EditF[MotorFields::Rm]->setEnabled(true);
    RadioMot[0]->setChecked(true);
}

namespace {

// What a store writes of point k, its state aside: the point's values as the user sees them.
QVariantList PointValues(const Auswertung& a, size_t k)
{
    // The position of the state column is worked out once. The values carry no myid, so that
    // column is removed before counting: with columns myid, x, tbs the state is at index 1, not 2.
    static const qsizetype state = [] {
        QStringList columns = Motor::PointRowColumns();
        columns.removeAll(QStringLiteral("myid"));
        return columns.indexOf(QStringLiteral("tbs"));
    }();
    QVariantList values = Motor::PointValues(a, static_cast<int>(k));
    // Without a state column, or with fewer values than expected, the list stays whole. Leaving
    // the state out means that a point merely marked for evaluation does not count as changed by
    // the user.
    if (state >= 0 && state < values.size())
        values.removeAt(state);
    return values;
}

// Slot k of `to` takes everything of slot k of `from`.
void TakePoint(Auswertung& to, const Auswertung& from, size_t k)
{
    // The row id and the state travel with the values, so a merged slot goes on referring to the
    // stored row it came from.
    to.Um[k] = from.Um[k];
    to.Im[k] = from.Im[k];
    to.Om[k] = from.Om[k];
    to.rpm[k] = from.rpm[k];
    to.IsNoLoad[k] = from.IsNoLoad[k];
    to.I_Diff[k] = from.I_Diff[k];
    to.Alt[k] = from.Alt[k];
    to.Temp[k] = from.Temp[k];
    to.prop_id[k] = from.prop_id[k];
    to.tbs[k] = from.tbs[k];
    to.id[k] = from.id[k];
    to.Un[k] = from.Un[k];
    to.MQ[k] = from.MQ[k];
    to.ICal[k] = from.ICal[k];
}

} // namespace

// Brings the counts and constants up to date after slots have been exchanged. mpt_rpm counts the
// points with a speed: for speeds 0, 800 and 750 it is 2. Derive comes last because it works from
// the points and their counts.
void MotDialog::PointsTaken()
{
    m.meas = m.a.mpt = m.a.A_count();
    m.a.mpt_rpm = 0;
    for (int k = 0; k < m.a.mpt; ++k)
        if (m.a.Om[static_cast<size_t>(k)] > 0)
            ++m.a.mpt_rpm;
    m.Derive();
}

// Merges point by point from three versions: the user's in m.a, the baseline in shownPoints_ and
// the rows stored now. A point the user left alone takes the stored one, a point only the user
// changed stays, and a point changed differently on both sides is a clash. Clashing slots are
// noted in pointClashes_ for SettleOwned, and the returned lines name what differs. The list is
// empty when nothing clashes or nothing can be compared.
QStringList MotDialog::TakeStoredOwned()
{
    using namespace MotorFields;
    pointClashes_.clear();
    // Points that could not be read, now or when shown, stay as they are.
    Motor stored = m;
    // The rows are read into a copy, so the points being edited are untouched if the read fails.
    stored.DB2A(m.id);
    if (m.id <= 0 || m.a.motor_id != m.id || stored.a.motor_id != m.id)
        return {};
    storedPoints_ = stored.a;
    QStringList clashes;
    for (size_t k = 0; k < static_cast<size_t>(Auswertung::MaxPoints); ++k) {
        const QVariantList mine = PointValues(m.a, k);
        const QVariantList shown = PointValues(shownPoints_, k);
        const QVariantList now = PointValues(stored.a, k);
        // With 10 V shown and untouched and 10.5 V stored, the point becomes 10.5 V. When the user
        // and the store have arrived at the same values, only the baseline moves. In both cases
        // the point no longer counts as edited.
        if (mine == shown || mine == now) {
            if (mine == shown)
                TakePoint(m.a, stored.a, k);
            TakePoint(shownPoints_, stored.a, k);
            continue;
        }
        // The store still holds what was shown, so the difference is the user's edit alone and is
        // kept. Typing 11 V over 10 V passes here; with 10.5 V stored meanwhile, it goes on as a
        // clash.
        if (now == shown)
            continue;
        pointClashes_.push_back(k);
        // The values of the point that differ, as the question names a field.
        const auto line = [k](const QString& what) { return QStringLiteral("Line %1, %2").arg(k + 1).arg(what); };
        // The fields of one line are 6 apart, since each column numbers its six lines in a row.
        // From the line's voltage field, 6 * c leads to speed, current, altitude and temperature
        // for c from 1 to 4, the order in which both arrays below are laid out.
        const int field = Voltage(static_cast<int>(k));
        const double mineValues[] = {m.a.Um[k], m.a.SpeedRpm(k), m.a.Im[k], m.a.Alt[k], m.a.Temp[k]};
        const double storedValues[] = {stored.a.Um[k], stored.a.SpeedRpm(k), stored.a.Im[k], stored.a.Alt[k],
                                       stored.a.Temp[k]};
        for (int c = 0; c < 5; ++c)
            if (mineValues[c] != storedValues[c])
                clashes << QStringLiteral("%1: yours %2, stored %3")
                               .arg(Caption(field + 6 * c), EditF[field + 6 * c]->text(),
                                    Globals::FormatTyped(storedValues[c]));
        const auto yesNo = [](bool v) { return v ? QStringLiteral("yes") : QStringLiteral("no"); };
        if (k > 0 && m.a.IsNoLoad[k] != stored.a.IsNoLoad[k])
            clashes << QStringLiteral("%1: yours %2, stored %3")
                           .arg(line(QStringLiteral("no load")), yesNo(m.a.IsNoLoad[k]), yesNo(stored.a.IsNoLoad[k]));
        // A no-load point has no propeller, whatever id it still holds, so such a leftover id is
        // not reported as a difference. Row 0 is " not registered" and a negative row means the id
        // is not in the picker; both read as "none".
        const auto prop = [this, k](const Auswertung& a) {
            const int id = a.IsNoLoad[k] ? 0 : a.prop_id[k];
            const int row = id > 0 ? Globals::IndexFromTag(PopupProps[k], id) : -1;
            return row > 0 ? PopupProps[k]->itemText(row) : QStringLiteral("none");
        };
        if (const QString mineProp = prop(m.a), storedProp = prop(stored.a); mineProp != storedProp)
            clashes << QStringLiteral("%1: yours %2, stored %3")
                           .arg(line(QStringLiteral("propeller")), mineProp, storedProp);
    }
    PointsTaken();
    return clashes;
}

// Carries out the answer to the clashes found by TakeStoredOwned and empties their list, so a
// second call settles nothing more. If the stored values win, the slots are replaced and the
// indices of their fields returned, because those fields now show outdated text.
std::vector<int> MotDialog::SettleOwned(bool keepMine)
{
    using namespace MotorFields;
    std::vector<int> storedShown;
    for (size_t k : std::exchange(pointClashes_, {})) {
        if (!keepMine) {
            TakePoint(m.a, storedPoints_, k);
            for (int c = 0; c < 5; ++c)
                storedShown.push_back(Voltage(static_cast<int>(k)) + 6 * c);
        }
        // The baseline moves to the stored point under either answer. Values the user kept then
        // still count as changed, but the same stored change does not clash again.
        TakePoint(shownPoints_, storedPoints_, k);
    }
    PointsTaken();
    return storedShown;
}

std::optional<bool> MotDialog::OwnedFieldChanged(int index) const
{
    using namespace MotorFields;
    // No answer is given for a field outside the table of points, which this comparison does not
    // cover.
    if (index < Voltage(0) || index > Temperature(5))
        return std::nullopt;
    const auto k = static_cast<size_t>((index - Voltage(0)) % 6);
    return PointValues(m.a, k) != PointValues(shownPoints_, k);
}

bool MotDialog::OwnedRowsChanged() const
{
    for (size_t k = 0; k < static_cast<size_t>(Auswertung::MaxPoints); ++k)
        if (PointValues(m.a, k) != PointValues(shownPoints_, k))
            return true;
    return false;
}

QString MotDialog::FieldsRefusal()
{
    // Every refusal keeps Save, for the correction of what it names: the motor typed
    // is still unsaved, and leaving it asks first.
    if (QString refusal = MotorOps::FirstSetRefusal(m.a); !refusal.isEmpty())
        return refusal;
    if (m.a.motor_id == Auswertung::PointsUnread)
        return QStringLiteral("The measured points of ") + ShownText::Isolated(m.Name)
            + QStringLiteral(" could not be read, so the motor is not saved: its stored points are kept.");
    // The points are counted anew from what has been typed, before PointsRefusal and the test for
    // fewer than two points rely on the number.
    m.meas = m.a.mpt = m.a.A_count();
    if (QString refusal = MotorOps::PointsRefusal(m.a, m.meas); !refusal.isEmpty())
        return refusal;
    // Whether the constants can be derived from the first point; BeforeStore derives
    // them once the name has been checked too.
    if (Motor derived = m; m.meas < 2) {
        // The derivation is tried on a copy, so a refusal leaves the constants in m as they were.
        if (QString refusal = MotorOps::DeriveFromFirstPoint(derived); !refusal.isEmpty())
            return refusal;
    }
    return {};
}

// Relies on FieldsRefusal having run before: it set the count tested here and has already tried
// the same derivation, which is why the returned refusal is not looked at. With two or more points
// nothing is derived here.
void MotDialog::BeforeStore()
{
    if (m.meas < 2)
        MotorOps::DeriveFromFirstPoint(m);
}

bool MotDialog::StoreRecord()
{
    // Nothing written leaves the motor and the values shown, and Save enabled.
    const MotorOps::Result result = MotorOps::Store(*db, m);
    // The reason is kept beside the plain yes or no, since the return value cannot carry it.
    storeRefusal_ = result.refusal;
    return result.ok;
}

void MotDialog::Saved()
{
    // What has just been stored becomes the baseline, so the points stop counting as edited.
    shownPoints_ = m.a;
    capture->CloseLogStream();
    if (!m.Report.isEmpty())
        Dialogs().Message(m.Report);
    // The comparison needs a speed at the no-load point. A mismatch with the box of the second
    // line only brings up a message; the setting itself is not altered.
    if (m.a.Om[0] > 0) {
        m.a.SubtractRLoss(m.RLoss);
        if (m.a.CheckNoLoad() != m.a.IsNoLoad[1])
            Dialogs().Message(QStringLiteral("Please verify the setting of the no-load checkbox in the second line."));
    }
}

// The base class decides first whether the window may close. Only an accepted close ends the
// capture, so a user who chooses to stay keeps a running measurement.
void MotDialog::closeEvent(QCloseEvent* event)
{
    ComponentEditor::closeEvent(event);
    if (event->isAccepted())
        capture->Close();
}

// ---------------------------------------------------------------------------
// Pickers
// ---------------------------------------------------------------------------

void MotDialog::ShowTag(QComboBox* popup, int tag)
{
    // With its signals blocked, the picker moves without running its change handler. Callers that
    // want the row treated as a choice of the user call the handler themselves afterwards.
    const QSignalBlocker quiet(popup);
    popup->setCurrentIndex(Globals::IndexFromTag(popup, tag));
}

void MotDialog::FillPicker(QComboBox* popup, const QString& select, bool notRegistered, const QString& newRow,
                           const std::function<Pickers::RecordRow(const RecordSet&)>& row)
{
    auto rs = db->GetRecordSet(select);
    if (!rs)
        return;   // the engine's message has been shown; the picker keeps its rows
    // Clearing and refilling move the current row. Unblocked, that would run the change handler
    // and overwrite the motor's link with whatever row comes up first. The old selection is lost,
    // so callers select the row again.
    const QSignalBlocker quiet(popup);
    popup->clear();
    if (notRegistered)
        popup->addItem(QStringLiteral(" not registered"), 0);
    for (; !rs->AtEnd(); rs->MoveNext()) {
        const Pickers::RecordRow r = row(*rs);
        popup->addItem(r.text, r.id);
        if (!r.typed.isEmpty())
            popup->setItemData(popup->count() - 1, r.typed, PickerFill::TypedTextRole);
    }
    // The last two rows: a separator and the row for a new record.
    popup->addItem(QString(), 0);
    popup->insertSeparator(popup->count() - 1);
    popup->addItem(newRow, 0);
}

void MotDialog::DB2PopupESC()
{
    FillPicker(PopupESC, QStringLiteral("Select myid,Name from ESC order by Name"), true, QStringLiteral("New ESC"),
               [](const RecordSet& rs) {
                   return Pickers::RecordRow{ShownText::Isolated(rs.Text(QStringLiteral("Name"))),
                                             rs.Int(QStringLiteral("myid")), {}};
               });
}

void MotDialog::DB2PopupGear()
{
    // Every gearbox of ratio 1 is the direct drive, id 1.
    FillPicker(PopupGear, QStringLiteral("Select myid, Name, ratG from Gear order by ratG"), false,
               QStringLiteral("New Gearbox"), [](const RecordSet& rs) {
                   const double ratio = rs.Double(QStringLiteral("ratG"));
                   return Pickers::RecordRow{MotorFields::GearRowText(rs.Text(QStringLiteral("Name")), ratio),
                                             ratio == 1.0 ? 1 : rs.Int(QStringLiteral("myid")), {}};
               });
}

void MotDialog::DB2PopupProps(int k)
{
    FillPicker(PopupProps[static_cast<size_t>(k)],
               QStringLiteral("Select myid,Name,Dia,Pitch,Folder,Hub from Props order by Dia,Pitch,Name,Hub"), true,
               QStringLiteral("New Propeller"),
               [](const RecordSet& rs) {
                   // The measurement log names the propeller as it is stored.
                   return Pickers::RecordRow{Pickers::PropRowText(rs), rs.Int(QStringLiteral("myid")),
                                             Pickers::PropRowText(rs, false)};
               });
}

// Sorts the current row into three cases for the change handlers. NoRow means nothing to act on:
// handling is inhibited, the picker is empty or no row is selected. In a picker of 12 rows, 10 and
// 11 give NewRow and lower ones their own index.
int MotDialog::ChosenRow(const QComboBox* popup) const
{
    const int n = popup->count();
    const int r = popup->currentIndex();
    if (inhibit || n == 0 || r < 0)
        return NoRow;
    return r >= n - 2 ? NewRow : r;
}

// Puts the picker back on the link the motor has now, finds or opens the editor for that table and
// asks it for a new record. The motor's link changes only later, when the save of that record is
// announced and TakeLink finds it. Point is the measured line for a propeller and 0 otherwise.
void MotDialog::AskForNew(QComboBox* popup, int tag, Schema::TableId table, int point)
{
    if (opening_)
        return;   // the re-selection below found no record row
    // The flag is restored on each way out. It is needed because selecting a row below emits the
    // picker's signal and runs the change handler that led here once more.
    const QScopedValueRollback guard(opening_, true);
    // Back to the motor's own link: a choice of that row.
    Globals::SetToTag(popup, tag);
    // Without its main window (closed while the editor stayed open) there is no editor to open.
    auto* mainWindow = qobject_cast<MainWindow*>(main.data());
    // The main window keeps one pointer per kind of editor. An editor already open is used again;
    // otherwise one is opened, and the same pointer is expected to hold it afterwards.
    QPointer<QWidget>* kept = mainWindow ? mainWindow->EditorOf(table) : nullptr;
    if (!kept || (!*kept && !mainWindow->ItemEditWindow(table, 0)))
        return;
    auto* editor = qobject_cast<ComponentEditor*>(kept->data());
    if (!editor)
        return;
    // The link only notes the id for the change notice that follows the commit: the
    // motor's own save stores it. An editor closed unsaved never runs it.
    const auto link = [self = QPointer<MotDialog>(this), serial = recordSerial_, table, point](ClassDB&, int id) {
        // Nothing is noted if this dialog is gone or has moved on to another motor since the
        // request, which the serial captured at that time reveals.
        if (self && self->recordSerial_ == serial)
            self->linked_ = Link{table, point, id};
        return true;
    };
    // A new propeller asked for on a measured line starts with the power law the motor's
    // model gives at that line's point.
    std::function<void()> seed;
    // The seed holds its own copy of the motor, so edits made here before it runs do not reach the
    // new propeller. For a controller or gearbox it stays empty.
    if (auto* propEditor = qobject_cast<PropDialog*>(editor); propEditor && table == Schema::TableId::Props)
        seed = [propEditor, motor = m, point]() mutable { propEditor->SeedPower(motor, point); };
    editor->OpenNewFor(seed, link);
}

// Hands out a pending link once. A notice for another table leaves it waiting, while one for its
// own table uses it up and returns the line only if the saved id is the expected one. With a
// controller 12 pending, the save of 12 returns 0, so callers must test for a value and not for
// non-zero.
std::optional<int> MotDialog::TakeLink(Schema::TableId table, int id, int deletedId)
{
    if (!linked_ || linked_->table != table)
        return std::nullopt;
    const Link link = *std::exchange(linked_, std::nullopt);
    if (deletedId != 0 || link.id != id)
        return std::nullopt;
    return link.point;
}

void MotDialog::PopupESC_Change()
{
    const int r = ChosenRow(PopupESC);
    if (r == NoRow)
        return;
    // The controller is read for its resistance: none read would be no controller.
    if (RefusedWhileBusy(QStringLiteral("The speed controller stays; pick it again when %1 has ended."))) {
        ShowTag(PopupESC, m.mesc_id);
        return;
    }
    if (r == NewRow) {
        AskForNew(PopupESC, m.mesc_id, Schema::TableId::ESC, 0);
        return;
    }
    m.mesc_id = Globals::TagOf(PopupESC, r);
    // Resetting kL and tbs goes with a new controller, as it does with a gearbox or a no-load
    // flag. A propeller picked resets tbs alone.
    m.kL = 0;
    if (m.mesc_id > 0)
        m.mesc_id = m.esc.DB2ESC(m.mesc_id);
    SetSaveEnabled(SufficientData());
    m.tbs = 0;
}

void MotDialog::PopupGear_Change()
{
    const int r = ChosenRow(PopupGear);
    if (r == NoRow)
        return;
    if (RefusedWhileBusy(QStringLiteral("The gearbox stays; pick it again when %1 has ended."))) {
        ShowTag(PopupGear, std::max(1, m.mgear_id));
        return;
    }
    if (r == NewRow) {
        AskForNew(PopupGear, std::max(1, m.mgear_id), Schema::TableId::Gear, 0);
        return;
    }
    // The read fills m.g and the link takes the id it returns, so the two agree afterwards.
    m.mgear_id = m.g.DB2G(Globals::TagOf(PopupGear, r));
    m.kL = 0;
    SetSaveEnabled(SufficientData());
    m.tbs = 0;
}

void MotDialog::PopupProps_Change(int k)
{
    QComboBox* popup = PopupProps[static_cast<size_t>(k)];
    const int r = ChosenRow(popup);
    if (r == NoRow)
        return;
    const auto p = static_cast<size_t>(k);
    if (r == NewRow) {
        // When AskForNew selects the old propeller again and ends up on this row, the motor must
        // not be saved a second time.
        if (opening_)
            return;
        // A propeller picked is only its id; a new one is saved and opened.
        if (RefusedWhileBusy(QStringLiteral("The propeller stays; pick New Propeller again when %1 has ended."))) {
            ShowTag(popup, m.a.prop_id[p]);
            return;
        }
        // The propeller editor may seed the new propeller from the stored motor: saved first.
        if (SaveEnabled() && SaveRecord())
            SelectMsg(m.id);
        // The request is made after the save, so the serial it remembers is the one in force once
        // the motor has been stored and selected. The editor is asked for even if nothing was
        // saved.
        AskForNew(popup, m.a.prop_id[p], Schema::TableId::Props, k);
        return;
    }
    m.a.prop_id[p] = Globals::TagOf(popup, r);
    SetSaveEnabled(SufficientData());
    m.tbs = 0;
}

void MotDialog::CheckMotor_Action(int k)
{
    const bool v = CheckMotor[static_cast<size_t>(k)]->isChecked();
    if (k == 0 && !v) {
        Dialogs().Message(QStringLiteral("You must register no load data in the first set"));
        CheckMotor[0]->setChecked(true);
        return;
    }
    // The flag is written even while handling is inhibited; only enabling Save and resetting the
    // evaluation are skipped then. That keeps m in step with boxes set by ShowFields.
    if (k <= 5)
        m.a.IsNoLoad[static_cast<size_t>(k)] = v;
    if (k == 1) {
        PopupProps[1]->setVisible(!v);
        EditF[MotorFields::Altitude(1)]->setVisible(!v);
        EditF[MotorFields::Temperature(1)]->setVisible(!v);
        if (!v)
            PopupProps[1]->setCurrentIndex(0);
    }
    if (k == 6)
        m.bookmarked = v;
    if (k == 7)
        m.custom = v;
    if (inhibit || k == 0)
        return;
    SetSaveEnabled(SufficientData());
    // A no-load flag changes the evaluation; a bookmark or "Custom made" does not.
    if (k <= 5) {
        m.tbs = 0;
        m.kL = 0;
    }
}

// A press on the name label selects this motor's drive in the main window. Without a main window,
// or without its motor picker, nothing happens.
bool MotDialog::StaticT_MouseDown(int index)
{
    auto* mainWindow = qobject_cast<MainWindow*>(main.data());
    if (index == 1 && mainWindow && mainWindow->PopupMotors)
        Globals::SetToTag(mainWindow->PopupMotors, DriveQueries::DriveOfMotor(*db, m.id));
    return false;
}

// Both presses are acted on and then passed to the base class, so the click still has its normal
// effect. If no estimate can be made from wire diameter and termination, the Imax field keeps its
// text.
bool MotDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (watched == StaticT[1])
            StaticT_MouseDown(1);
        if (watched == EditF[MotorFields::Imax] && press->modifiers().testFlag(Qt::ShiftModifier)) {
            // Shift-click: the estimate from the wire, written as if typed.
            if (const auto imax = MotorFields::ImaxEstimate(m.WireDia, EditF[MotorFields::Termination]->text()))
                EditF[MotorFields::Imax]->setText(MotorFields::ImaxText(*imax));
        }
    }
    return ComponentEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Change notices
// ---------------------------------------------------------------------------

void MotDialog::BCESC(int id, int deletedId)
{
    // Linked: the controller this motor asked for, saved.
    const bool link = TakeLink(Schema::TableId::ESC, id, deletedId).has_value();
    // The link is moved before the picker is refilled, so the selection further down looks for a
    // controller that still exists.
    if (deletedId != 0 && m.mesc_id == deletedId)
        m.mesc_id = id;   // where the deletion moved the references
    DB2PopupESC();
    if (link) {
        // ShowTag is silent, so the handler is called directly: the new controller is taken over
        // as if the user had picked it, with Save enabled accordingly.
        ShowTag(PopupESC, id);
        PopupESC_Change();
        return;
    }
    // The controller may have been edited elsewhere, so it is read again to bring its present
    // values into m.esc. Save is not touched, as the user changed nothing here.
    if (m.mesc_id > 0)
        m.mesc_id = m.esc.DB2ESC(m.mesc_id);
    ShowTag(PopupESC, m.mesc_id);
}

void MotDialog::BCGear(int id, int deletedId)
{
    const bool link = TakeLink(Schema::TableId::Gear, id, deletedId).has_value();
    // The replacement is kept at 1 or above, since a motor cannot be without a gearbox.
    if (deletedId != 0 && m.mgear_id == deletedId)
        m.mgear_id = std::max(1, id);
    DB2PopupGear();
    if (link) {
        ShowTag(PopupGear, id);
        PopupGear_Change();
        return;
    }
    m.mgear_id = m.g.DB2G(std::max(1, m.mgear_id));
    ShowTag(PopupGear, std::max(1, m.mgear_id));
}

void MotDialog::BCProp(int id, int deletedId)
{
    // Without a link this is 0, which matches no line because the loop starts at 1. Only the line
    // that asked takes the new propeller; the others get fresh rows and keep their own choice.
    const int linked = TakeLink(Schema::TableId::Props, id, deletedId).value_or(0);
    for (int k = 1; k < 6; ++k) {
        const auto p = static_cast<size_t>(k);
        if (deletedId != 0 && m.a.prop_id[p] == deletedId)
            m.a.prop_id[p] = id;
        DB2PopupProps(k);
        if (k == linked) {
            ShowTag(PopupProps[p], id);
            PopupProps_Change(k);
        } else {
            ShowTag(PopupProps[p], m.a.prop_id[p]);
        }
    }
}

void MotDialog::BCDBChanged()
{
    // A pending link names an id of the replaced database and must not be matched with a record of
    // the new one. The calls below pass no deleted id, so they refill the pickers and read
    // controller and gearbox again without moving a link.
    linked_.reset();
    BCESC(m.mesc_id);
    BCGear(m.mgear_id);
    BCProp(0);
    // A stored motor is read again by every editor's own reading (ComponentEditor), what
    // the user changed kept over it; a new motor stays as it is, on its row.
    if (m.id > 0)
        return;
    FillChooser(0);
    // Selecting row 0 must not count as the user choosing another motor. The two remembered
    // indices are set by hand to agree with it.
    const QSignalBlocker quiet(Combo);
    Combo->setCurrentIndex(0);
    Combo->LIndex = ComboIndex = 0;
    // The name goes in last because selecting a row puts that row's text into the edit field of an
    // editable combo box.
    Combo->setEditText(m.Name);
}
