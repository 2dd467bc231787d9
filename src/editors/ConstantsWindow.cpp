#include "editors/ConstantsWindow.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/ElidedTips.h"
#include "app/LayoutFont.h"
#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/ConstantsDiagram.h"
#include "editors/EditorFields.h"
#include "editors/MessmotorWindow.h"
#include "editors/PropDialog.h"
#include "mainwindow/MainWindow.h"
#include "model/DriveLaws.h"
#include "model/PropellerFit.h"
#include "tools/Converter.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int SortColumn = 4;

// A constant as the read-outs show it: ten significant digits, in the desktop's form.
QString Shown(double value)
{
    return Globals::FormatSignificant(value, 10);
}

QString SortKey(const QString& speed)
{
    return Globals::Format(EditorFields::Number(speed), QStringLiteral("000000.##"));
}

// The text a cell held before its edit, given back when the edit is no number.
constexpr int KeptTextRole = Qt::UserRole + 1;

void SetTextColor(QLabel* label, QColor color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QLabel* MakeLabel(QWidget* parent, const QRect& r, const QString& text, const LayoutFont& font = {})
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(r);
    ApplyLayoutFont(label, font);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QRect& r, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(r);
    b->setAutoDefault(false);
    ApplyLayoutFont(b, {});
    return b;
}

}

namespace {

// The figures a pair's fields take: a speed, a thrust or power, an altitude and a
// temperature.
constexpr NumberRoom PairRooms[4] = {Plausible::Speed, Plausible::Thrust, Plausible::Altitude, Plausible::Temperature};

}

ConstantsWindow::ConstantsWindow(QWidget* mainWindow, PropDialog* editor, const QString& mode)
    : ToolWindow(QString(), 480, 620, QStringLiteral("generate"))
    , tg(mode)
    , db(editor->db)
    , PropDia(editor)
    , main(mainWindow)
    , own_(editor->Prop)
    , propId_(editor->Prop.id)
    , serial_(editor->RecordSerial())
{
    setWindowTitle(Power() ? QStringLiteral("Generate power constants") : QStringLiteral("Generate thrust constants"));
    BuildControls();

    // Opening.
    const bool thrustMode = tg.compare(QLatin1String("thrust"), Qt::CaseInsensitive) == 0;
    tolva_ = Globals::DevVersion && thrustMode && PropellerFit::HasTolvaData(*db);
    setFixedSize(tolva_ ? 640 : 480, 620);
    if (Globals::DevVersion && thrustMode) {
        CheckPushers->show();
        const QScopedValueRollback quiet(filling_, true);
        CheckPushers->setChecked(true);
    }
    if (tolva_) {
        DB2ListTolva();
        ListTolva->show();
    }
    if (Power() && prop().id > 0)
        GetPwrData(prop().id);
    FollowPropeller();
    Editmix->setVisible(Globals::DevVersion);
    ButtonMix->setVisible(Globals::DevVersion);
    PushClear->setVisible(Globals::DevVersion);
    BevelButtonMM->setVisible(Power());
    opened_ = true;
    // The propeller as the editor shows it, typed or read again, and as stored.
    connect(editor, &PropDialog::PropellerChanged, this, &ConstantsWindow::FollowPropeller);
    ChangeNotices::Follow(this, db.get(), {Schema::TableId::Props}, [this] { FollowPropeller(); });
    show();
}

bool ConstantsWindow::Power() const
{
    return tg.compare(QLatin1String("power"), Qt::CaseInsensitive) == 0;
}

bool ConstantsWindow::EditorShowsIt() const
{
    return PropDia && (propId_ > 0 ? PropDia->Prop.id == propId_ : PropDia->RecordSerial() == serial_);
}

const Propeller& ConstantsWindow::prop() const
{
    return EditorShowsIt() ? PropDia->Prop : own_;
}

void ConstantsWindow::FollowPropeller()
{
    // Its row as stored now; a row gone or unread leaves it as it was last known, quietly,
    // without waiting for another program that holds the file (it is read at every edit).
    if (propId_ > 0 && db && !db->Busy()) {
        const ClassDB::ErrorCollector quiet(*db);
        const ClassDB::NoWaitForLocks noWait(*db);
        Propeller row(db.get());
        if (row.DB2P(propId_) == propId_)
            stored_ = row;
    }
    if (EditorShowsIt())
        own_ = PropDia->Prop;
    else if (stored_)
        own_ = *stored_;
    const Propeller& p = prop();
    // The air of the constants of this kind: where it gives no density (no air named yet),
    // that of the standard atmosphere at sea level.
    const double rho = Power() ? Globals::CalcRho(p.AltPwr, p.TmpPwr) : Globals::CalcRho(p.AltThr, p.TmpThr);
    Rho = std::isfinite(rho) && rho > 0 ? rho : 1.225;
    ShowElided(Headline, p.SizeName());
    ShowStoredConstants();
    if (ListPairs->rowCount() == 0)
        PresetScale();
    ListUpdate();
}

void ConstantsWindow::PresetScale()
{
    const Propeller& p = prop();
    Xmax = p.maxn;
    YMax = Power() ? DriveLaws::PropellerLaw(p.pc, p.pd, p.maxn) : DriveLaws::PropellerLaw(p.pa, p.pb, p.maxn);
    if (!std::isfinite(YMax))
        YMax = 0;
}

void ConstantsWindow::BuildControls()
{
    BuildDiagram();
    BuildPairList();
    BuildListButtons();
    BuildEntryRow();
    BuildSetRow();
    BuildTolvaStrip();
    ConnectButtons();
}

void ConstantsWindow::BuildDiagram()
{
    Canvas1 = new ClassDiaCanvas(this);
    Canvas1->setGeometry(0, 0, 480, 268);
    connect(Canvas1, &ClassDiaCanvas::Paint, this, &ConstantsWindow::Canvas1_Paint);

    Headline = MakeLabel(Canvas1, {100, 4, 280, 20}, QString(), {.points = 12, .bold = true});
    Headline->setAlignment(Qt::AlignCenter);
    SetTextColor(Headline, QColor(0, 0, 255));
    // A long name is cut short above the diagram, whole as tooltip (FollowPropeller).
    for (QLabel*& title : ScaleTitle) {
        title = MakeLabel(Canvas1, {0, 0, 72, 20}, QString(), {.bold = true});
        title->hide();
    }
    StaticText5 = MakeLabel(Canvas1, {336, 28, 142, 30}, QStringLiteral("Currently in\nthe database:"));
    StaticText6 = MakeLabel(Canvas1, {336, 60, 142, 72}, QString(), {.bold = true});
    StaticText7 = MakeLabel(Canvas1, {336, 134, 142, 30}, QString());
    StaticText8 = MakeLabel(Canvas1, {336, 170, 142, 40},
                            QStringLiteral("Diagram adjusted \nfor altitude \nand temperature"), {.points = 9});
    SetTextColor(StaticText8, QColor(0, 153, 0));
    for (QLabel* l : {StaticText5, StaticText6, StaticText7, StaticText8})
        l->hide();
}

void ConstantsWindow::BuildPairList()
{
    StaticText2 = MakeLabel(this, {10, 272, 460, 16},
                            QStringLiteral("Click list entry to edit or remove, doubleclick to see motor entry"),
                            {.points = 10});
    SetTextColor(StaticText2, QColor(51, 51, 51));

    // The list as wide as its figures at their fields' limits need in the desktop's type;
    // what stands right of it makes way.
    ListPairs = new QTableWidget(0, 5, this);
    ListPairs->setObjectName(QStringLiteral("ListPairs"));
    ListPairs->setGeometry(10, 292, 332, 200);
    ListPairs->setHorizontalHeaderLabels({QStringLiteral("Prop speed [rpm]"),
                                          Power() ? QStringLiteral("Power [W]") : QStringLiteral("Static thrust [g]"),
                                          QStringLiteral("Alt [m]"), QStringLiteral("T [°C]"), QString()});
    // The headings in a smaller type, whole in their columns.
    ApplyLayoutFont(ListPairs->horizontalHeader(), {.points = 9});
    // A figure its column cuts short (FitColumns) shows whole as its tooltip.
    ShowElidedTextsAsTooltips(ListPairs);
    FitColumns();
    ListPairs->setColumnHidden(SortColumn, true);
    ListPairs->verticalHeader()->hide();
    ListPairs->setSelectionMode(QAbstractItemView::SingleSelection);
    ListPairs->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListPairs->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    ListPairs->installEventFilter(this);
    connect(ListPairs, &QTableWidget::cellClicked, this, [this](int row, int column) {
        ClickedRow = row;
        ClickedColumn = column;
    });
    connect(ListPairs, &QTableWidget::itemChanged, this, &ConstantsWindow::TakeEditedCell);
    // The end of a cell's editing refits, whether the text changed or not.
    connect(ListPairs->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { ListUpdate(); });
    connect(ListPairs, &QTableWidget::itemSelectionChanged, this, [this] {
        ButtonRemove->setEnabled(!ListPairs->selectedItems().isEmpty());
        Canvas1->update();
    });
    connect(ListPairs, &QTableWidget::cellDoubleClicked, this, [this] {
        if (ClickedRow >= 0 && ClickedRow < ListPairs->rowCount())
            OpenMotorOf(ClickedRow);
    });
}

void ConstantsWindow::TakeEditedCell(QTableWidgetItem* item)
{
    if (filling_ || item->column() == SortColumn)
        return;
    const QScopedValueRollback quiet(filling_, true);
    // An edited cell must hold a number (or nothing); otherwise it gets its text back.
    if (!item->text().trimmed().isEmpty() && !Globals::ValTyped(item->text())) {
        const QString refused = item->text();
        item->setText(item->data(KeptTextRole).toString());
        Dialogs().Message(Globals::NotANumber(
            QStringLiteral("\"%1\", row %2").arg(ListPairs->horizontalHeaderItem(item->column())->text()).arg(item->row() + 1),
            refused));
        return;
    }
    // A number shows as read, in the desktop's form.
    item->setText(Globals::ShownAsRead(item->text()));
    if (item->text() != item->data(KeptTextRole).toString())
        MarkChanged();
    item->setData(KeptTextRole, item->text());
    // An edited speed keeps its sort key.
    if (item->column() == 0)
        if (QTableWidgetItem* key = ListPairs->item(item->row(), SortColumn))
            key->setText(SortKey(item->text()));
}

void ConstantsWindow::BuildListButtons()
{
    StaticText1 = MakeLabel(this, {350, 292, 126, 96}, QString(), {.bold = true});
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(StaticText1, QColor(0, 153, 51));
    ButtonRemove = MakeButton(this, {350, 400, 90, 24}, QStringLiteral("Remove"));
    ButtonRemove->setEnabled(false);
    PushClear = MakeButton(this, {350, 430, 90, 24}, QStringLiteral("Clear"));
    PushClear->hide();
    Editmix = new QLineEdit(this);
    Editmix->setGeometry(350, 462, 50, 22);
    Editmix->hide();
    ButtonMix = MakeButton(this, {406, 461, 60, 24}, QStringLiteral("Mix"));
    ButtonMix->hide();
}

void ConstantsWindow::BuildEntryRow()
{
    StaticText3 = MakeLabel(this, {10, 500, 240, 16}, QStringLiteral("Add measurement data to the list"), {.points = 10});
    SetTextColor(StaticText3, QColor(51, 51, 51));
    BevelButtonMM = new QToolButton(this);
    BevelButtonMM->setText(QStringLiteral("Use current motor"));
    BevelButtonMM->setGeometry(300, 497, 150, 22);
    ApplyLayoutFont(BevelButtonMM, {.points = 9});
    BevelButtonMM->hide();

    // A pair's fields take any text: Add refuses what is no number by name. Each is as
    // wide as the numbers of its kind come: a speed, a thrust or power, an altitude and a
    // temperature.
    const NumberRoom (&rooms)[4] = PairRooms;
    int left = 10;
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(this);
        field->setGeometry(left, 522, 40, 22);
        field->setProperty("index", i);
        ApplyLayoutFont(field, {});
        left = FitNumberField(field, rooms[i]) + 4;
        connect(field, &QLineEdit::textChanged, this, &ConstantsWindow::EditF_TextChange);
        // Return adds the pair while Add may.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (ButtonAdd->isEnabled())
                ButtonAdd_Action();
        });
        EditF.push_back(field);
    }
    ButtonAdd = MakeButton(this, {std::max(350, left + 6), 521, 90, 24}, QStringLiteral("Add"));
    ButtonAdd->setDefault(true);
    ButtonAdd->setEnabled(false);
}

void ConstantsWindow::BuildSetRow()
{
    StaticText4 = MakeLabel(this, {10, 556, 460, 16},
                            QStringLiteral("Click 'Set' to replace the constants in the propeller database  "),
                            {.points = 10});
    SetTextColor(StaticText4, QColor(51, 51, 51));
    ButtonCancel = MakeButton(this, {270, 584, 90, 24}, QStringLiteral("Cancel"));
    ButtonSet = MakeButton(this, {370, 584, 90, 24}, QStringLiteral("Set"));
    ButtonSet->setEnabled(false);
}

void ConstantsWindow::BuildTolvaStrip()
{
    ListTolva = new QListWidget(this);
    ListTolva->setGeometry(490, 10, 140, 556);
    ListTolva->hide();
    // The collection's names shown as windows show names; a name cut short shows whole
    // as tooltip.
    ShowElidedTextsAsTooltips(ListTolva);
    CheckPushers = new QCheckBox(QStringLiteral("Pusher"), this);
    CheckPushers->setGeometry(490, 576, 140, 20);
    ApplyLayoutFont(CheckPushers, {});
    CheckPushers->hide();
}

void ConstantsWindow::ConnectButtons()
{
    connect(ButtonAdd, &QPushButton::clicked, this, &ConstantsWindow::ButtonAdd_Action);
    connect(ButtonRemove, &QPushButton::clicked, this, &ConstantsWindow::ButtonRemove_Action);
    connect(ButtonSet, &QPushButton::clicked, this, &ConstantsWindow::ButtonSet_Action);
    connect(ButtonCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(ButtonMix, &QPushButton::clicked, this, &ConstantsWindow::ButtonMix_Action);
    connect(PushClear, &QPushButton::clicked, this, &ConstantsWindow::PushClear_Action);
    connect(BevelButtonMM, &QToolButton::clicked, this, &ConstantsWindow::BevelButtonMM_Action);
    connect(ListTolva, &QListWidget::itemDoubleClicked, this, &ConstantsWindow::ListTolva_DoubleClick);
    connect(CheckPushers, &QCheckBox::toggled, this, &ConstantsWindow::CheckPushers_Action);
}

void ConstantsWindow::ShowStoredConstants()
{
    // What the database holds, not what the editor shows typed over it.
    const Propeller& p = stored_ ? *stored_ : own_;
    const bool power = Power();
    const bool thrust = tg.compare(QLatin1String("thrust"), Qt::CaseInsensitive) == 0;
    const double f = power ? p.pc : p.pa, e = power ? p.pd : p.pb;
    const bool shown = stored_ && (power || thrust) && f > 0 && e > 0;
    for (QLabel* l : {StaticText5, StaticText6, StaticText7})
        l->setVisible(shown);
    if (!shown)
        return;
    StaticText6->setText(QStringLiteral("Factor\n") + Shown(f) + QStringLiteral("\n\nExponent\n") + Shown(e));
    // As many decimals as the read-out holds: a temperature below zero with three.
    StaticText7->setText(QStringLiteral("Altitude ") + Globals::FormatTypedWithin(power ? p.AltPwr : p.AltThr, 7)
                         + QStringLiteral("m\nTemperature ") + Globals::FormatTypedWithin(power ? p.TmpPwr : p.TmpThr, 7)
                         + QStringLiteral("°C"));
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

double ConstantsWindow::Cell(int row, int column) const
{
    const QTableWidgetItem* item = ListPairs->item(row, column);
    return item ? EditorFields::Number(item->text()) : 0;
}

void ConstantsWindow::AppendRow(const QString& speed, const QString& value, const QString& altitude,
                                const QString& temperature)
{
    const QScopedValueRollback quiet(filling_, true);
    MarkChanged();
    const int row = ListPairs->rowCount();
    ListPairs->insertRow(row);
    const QString texts[5] = {speed, value, altitude, temperature, SortKey(speed)};
    for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setData(KeptTextRole, texts[c]);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == SortColumn)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        ListPairs->setItem(row, c, item);
    }
}

bool ConstantsWindow::Add2List()
{
    // Each field of the entry row is a number; a speed and a value are needed.
    for (int i = 0; i < 4; ++i)
        if (!Globals::TypedNumber(EditF[i], ListPairs->horizontalHeaderItem(i)->text(), 0.0,
                                   Globals::ReadFor::Command))
            return false;
    // Taken as read, in the desktop's form: in the list and in the fields that stay.
    for (int i = 0; i < 4; ++i)
        Globals::ShowAsRead(EditF[i]);
    const QString altitude = EditF[2]->text().isEmpty() ? QStringLiteral("0") : EditF[2]->text();
    const QString temperature = EditF[3]->text().isEmpty() ? QStringLiteral("15") : EditF[3]->text();
    AppendRow(EditF[0]->text(), EditF[1]->text(), altitude, temperature);
    ListUpdate();
    EditF[0]->clear();
    EditF[1]->clear();
    EditF[0]->setFocus();
    return true;
}

void ConstantsWindow::EditF_TextChange()
{
    ButtonAdd->setEnabled(!EditF[0]->text().isEmpty() && !EditF[1]->text().isEmpty());
}

void ConstantsWindow::ButtonAdd_Action()
{
    if (Add2List())
        ButtonAdd->setEnabled(false);
}

void ConstantsWindow::RemoveSelected()
{
    const auto rows = ListPairs->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    ListPairs->removeRow(rows.first().row());
    MarkChanged();
    ListUpdate();
}

void ConstantsWindow::ButtonRemove_Action()
{
    RemoveSelected();
}

void ConstantsWindow::PushClear_Action()
{
    const QScopedValueRollback quiet(filling_, true);
    if (ListPairs->rowCount() > 0)
        MarkChanged();
    ListPairs->setRowCount(0);
}

void ConstantsWindow::MarkChanged()
{
    // The rows the window opened with are read again at the next opening: they are no change.
    if (opened_)
        changed_ = true;
}

void ConstantsWindow::OpenMotorOf(int row)
{
    if (!Power())
        return;
    const QTableWidgetItem* item = ListPairs->item(row, 0);
    const int motor = item ? item->data(Qt::UserRole).toInt() : 0;
    if (auto* mainWindow = qobject_cast<MainWindow*>(main.data()); mainWindow && motor > 0)
        mainWindow->ItemEditWindow(Schema::TableId::Motors, motor);
}

bool ConstantsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListPairs && event->type() == QEvent::KeyPress) {
        const auto rows = ListPairs->selectionModel()->selectedRows();
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!rows.isEmpty()) {
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
                RemoveSelected();
                return true;
            }
            if (Power() && key->key() == Qt::Key_M) {
                OpenMotorOf(rows.first().row());
                return true;
            }
        }
    }
    return ToolWindow::eventFilter(watched, event);
}

void ConstantsWindow::GetPwrData(int propId)
{
    const auto points = PropellerFit::PowerOfMeasurements(*db, propId);
    if (!points)
        return;
    using Globals::Format;
    for (const auto& p : *points) {
        AppendRow(Format(p.n, QStringLiteral("######.0")),
                  p.power ? Format(*p.power, QStringLiteral("#####.0000")) : QString(),
                  Format(p.altitude, QStringLiteral("#####")), Format(p.temperature, QStringLiteral("##.0")));
        const int row = ListPairs->rowCount() - 1;
        ListPairs->item(row, 0)->setData(Qt::UserRole, p.motorId);
        ListPairs->item(row, 1)->setData(Qt::UserRole, p.u);
    }
    if (Globals::DevVersion)
        Editmix->setText(QString::number(ListPairs->rowCount()));
}

void ConstantsWindow::GetThrData(const std::vector<QStringList>& rows)
{
    for (const QStringList& r : rows) {
        const auto at = [&r](int c) { return c < r.size() ? r[c] : QString(); };
        AppendRow(at(4), at(5), at(6), at(7));
    }
    ListUpdate();
    EditF[0]->clear();
    EditF[1]->clear();
    EditF[0]->setFocus();
}

void ConstantsWindow::ButtonMix_Action()
{
    const std::optional<double> count =
        Globals::TypedNumber(Editmix, QStringLiteral("Mix"), 0.0, Globals::ReadFor::Command);
    const int m = count ? Globals::ToInt(*count) : 0;
    if (m <= 0)
        return;
    const Propeller& p = prop();
    const bool power = Power();
    const double F = power ? p.pc : p.pa, E = power ? p.pd : p.pb;
    const double altitude = power ? p.AltPwr : p.AltThr;
    const double temperature = power ? p.TmpPwr : p.TmpThr;
    if (F == 0 || E == 0 || p.maxn == 0)
        return;
    double n = p.maxn / 4.0;
    const double step = (p.maxn - p.maxn / 4.0) / m;
    for (int i = 0; i < m; ++i, n += step)
        AppendRow(Globals::FormatTyped(n), Globals::FormatTyped(DriveLaws::PropellerLaw(F, E, n)), Globals::FormatTyped(altitude),
                  Globals::FormatTyped(temperature));
    ListUpdate();
}

// ---------------------------------------------------------------------------
// Fit, diagram and hand-over
// ---------------------------------------------------------------------------

void ConstantsWindow::GetConstants()
{
    std::vector<PropellerFit::Pair> pairs;
    for (int row = 0; row < ListPairs->rowCount(); ++row)
        pairs.push_back({Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3)});
    const PropellerFit::Result r = PropellerFit::Fit(pairs, Rho, Power());
    fitUsable_ = r.Usable();
    if (fitUsable_) {
        factor = r.factor;
        exponent = r.exponent;
    }
    const QString na = QStringLiteral("n.a.");
    StaticText1->setText(QStringLiteral("Factor\n") + (fitUsable_ ? Shown(factor) : na)
                         + QStringLiteral("\n\nExponent\n") + (fitUsable_ ? Shown(exponent) : na));
    // Only constants a propeller can compute with are handed over.
    ButtonSet->setEnabled(fitUsable_);
}

void ConstantsWindow::FitColumns()
{
    // Each column as wide as the widest figure it holds and its field lets in; together no
    // wider than the list shows, so that it needs no scroll bar (a departure: the design's
    // columns of 100, 100, 40 and 40 pixels cut "-20,125" short): the widest give way
    // where they do not fit, a figure cut short whole as its tooltip.
    std::vector<int> needed;
    for (int c = 0; c < 4; ++c) {
        QStringList texts = NumberRoomTexts(PairRooms[c]);
        for (int row = 0; row < ListPairs->rowCount(); ++row)
            if (const QTableWidgetItem* item = ListPairs->item(row, c))
                texts << item->text();
        needed.push_back(ColumnWidthFor(ListPairs, texts, ListPairs->horizontalHeaderItem(c)->text()));
    }
    const std::vector<int> widths = WidthsWithin(needed, ColumnsRoom(ListPairs));
    for (int c = 0; c < 4; ++c)
        ListPairs->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

void ConstantsWindow::ListUpdate()
{
    FitColumns();
    const int rows = ListPairs->rowCount();
    if (rows > 0) {
        ListPairs->sortItems(SortColumn, Qt::AscendingOrder);
        GetConstants();
        Xmax = 0;
        YMax = 0;
        for (int row = 0; row < rows; ++row) {
            Xmax = std::max(Xmax, Cell(row, 0));
            YMax = std::max(YMax, Cell(row, 1));
        }
    } else {
        // No pair left: no fit to hand over.
        fitUsable_ = false;
        ButtonSet->setEnabled(false);
        StaticText1->clear();
    }
    ConstantsDiagram::Place(*Canvas1->dia, ConstantsDiagram::ScaleFor(YMax, Xmax));
    DiaDrawScale();
    StaticText8->setVisible(rows > 0);
    Canvas1->update();
}

void ConstantsWindow::DiaDrawScale()
{
    using namespace ConstantsDiagram;
    const ClassDiagram& dia = *Canvas1->dia;
    // The value scale's labels; the speed scale's are drawn with the grid, thinned out to
    // those that stand apart (a departure: the design gave every speed division a label,
    // and eight labels of five digits ran together).
    for (size_t i = 0; i <= static_cast<size_t>(PartsY); ++i) {
        if (StaticT[i])
            continue;
        QLabel* label = MakeLabel(Canvas1, {0, 0, 40, 12}, QString(), {.points = 10});
        StaticT[i] = label;
        // The value labels above zero open the converter (grams and ounces).
        if (i >= 1)
            Converter::Attach(label, QStringLiteral("g_oz"), [label] { return Globals::ValShown(label->text()); });
    }
    ScaleTitle[0]->setText(Power() ? QStringLiteral("Power [W]") : QStringLiteral("Thrust [g]"));
    ScaleTitle[0]->setAlignment(Qt::AlignCenter);
    ScaleTitle[0]->move(BaseX - ScaleTitle[0]->width() / 2, 2);
    SetTextColor(ScaleTitle[0], QColor(0, 0, 255));
    ScaleTitle[0]->show();
    for (int i = 0; i <= PartsY; ++i) {
        QLabel* l = StaticT[static_cast<size_t>(i)];
        // From the canvas's left edge to just short of the axis: six digits ("120000", the
        // scale of a thrust at its field's limit) stand whole.
        l->setGeometry(0, BaseY - i * PixelsY - 8, BaseX - 4, 12);
        SetTextColor(l, QColor(0, 0, 255));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setText(ClassDiagram::NumberText(i * dia.valY1));
        l->show();
    }
    ScaleTitle[1]->setText(QStringLiteral("n [rpm]"));
    ScaleTitle[1]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Past the room of the last speed label (six digits) centred on the axis's end.
    ScaleTitle[1]->move(SpeedTitleLeft, BaseY + 2);
    SetTextColor(ScaleTitle[1], QColor(0, 0, 0));
    ScaleTitle[1]->show();
}

void ConstantsWindow::Canvas1_Paint(Graphics& g)
{
    const ClassDiagram& dia = *Canvas1->dia;
    ConstantsDiagram::DrawGrid(g, dia);
    const Propeller& p = prop();
    const bool power = Power();
    const ConstantsDiagram::Law stored{power ? p.pc : p.pa, power ? p.pd : p.pb};
    const ConstantsDiagram::Law fitted = fitUsable_ ? ConstantsDiagram::Law{factor, exponent} : ConstantsDiagram::Law{};
    std::vector<ConstantsDiagram::Marker> markers;
    const auto selected = ListPairs->selectionModel()->selectedRows();
    const int selectedRow = selected.isEmpty() ? -1 : selected.first().row();
    for (int row = 0; row < ListPairs->rowCount(); ++row)
        markers.push_back({Cell(row, 0),
                           PropellerFit::AtDensity({Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3)}, Rho),
                           row == selectedRow});
    ConstantsDiagram::DrawPlot(g, dia, Xmax, fitted, stored, markers);
}

namespace {

QString EditorGone()
{
    return QStringLiteral("The propeller editor of this window has been closed: the constants cannot be set.");
}

}

void ConstantsWindow::ButtonSet_Action()
{
    if (HandOver()) {
        handedOver_ = true;
        close();
    }
}

bool ConstantsWindow::HandOver()
{
    if (!fitUsable_)
        return false;
    // Whether the propeller is still there is read first.
    if (RefusedWhileBusy(db.get(), QStringLiteral("The constants are not set; press Set again when %1 has ended.")))
        return false;
    PropDialog* editor = PropDia;
    if (!editor) {
        Dialogs().Message(EditorGone());
        return false;
    }
    // The constants belong to the propeller the window was opened for; once it is
    // deleted they belong to none, and the editor stays as it is. A row that cannot be
    // read now (another program holds the file) is no row deleted: the constants go to
    // the editor, whose save reads the row again.
    std::optional<bool> there;
    {
        const ClassDB::ErrorCollector quiet(*db);
        const ClassDB::NoWaitForLocks noWait(*db);
        there = propId_ > 0 ? db->RecordThere(Schema::NameOf(Schema::TableId::Props), propId_) : true;
    }
    if (there == false) {
        Dialogs().Message(QStringLiteral("The propeller this window was opened for has been deleted: the constants "
                                         "cannot be set."));
        return false;
    }
    const bool sameRecord = propId_ > 0 ? editor->Prop.id == propId_ : editor->RecordSerial() == serial_;
    if (!sameRecord) {
        if (propId_ <= 0) {
            Dialogs().Message(QStringLiteral("The new propeller this window was opened for is no longer in the "
                                             "propeller editor: the constants cannot be set."));
            return false;
        }
        editor->SelectMsg(propId_);
        if (editor->Prop.id != propId_)
            return false;   // the editor stayed on the record it shows
    }
    // Fitted for the air the editor holds with the constants now, which its save stores
    // beside them.
    FollowPropeller();
    if (!fitUsable_)
        return false;
    editor->ReplaceConstants(tg, factor, exponent, ListPairs->rowCount());
    return true;
}

bool ConstantsWindow::HasChanges() const
{
    return (changed_ && ListPairs->rowCount() > 0) || !EditF[0]->text().trimmed().isEmpty()
        || !EditF[1]->text().trimmed().isEmpty();
}

QString ConstantsWindow::NotSettableBecause() const
{
    if (!PropDia)
        return EditorGone();
    // A pair typed into the entry row is not in the list until Add takes it in.
    const bool speed = !EditF[0]->text().trimmed().isEmpty(), value = !EditF[1]->text().trimmed().isEmpty();
    if (speed || value) {
        for (int i = 0; i < 4; ++i)
            if (const QString text = EditF[i]->text(); !text.trimmed().isEmpty() && !Globals::ValTyped(text))
                return Globals::NotANumber(QLatin1Char('"') + ListPairs->horizontalHeaderItem(i)->text() + QLatin1Char('"'),
                                           text);
        if (!(speed && value))
            return QStringLiteral("The pair in the entry row needs both a speed and a value; Add then takes it into "
                                  "the list.");
        return QStringLiteral("The pair in the entry row is not in the list yet; Add takes it in.");
    }
    if (!fitUsable_ || ListPairs->rowCount() == 0)
        return QStringLiteral("No constants can be fitted to the pairs in the list: Set needs a pair with a speed "
                              "and a value above 0.");
    return {};
}

bool ConstantsWindow::MayLeave()
{
    if (handedOver_ || !HasChanges())
        return true;
    if (isVisible()) {
        raise();
        activateWindow();
    }
    const QString about = QStringLiteral("The pairs in the \"%1\" window for the propeller \"%2\" are not set yet.")
                              .arg(windowTitle(), prop().SizeName());
    const QString why = NotSettableBecause();
    const Globals::SaveWords words{QStringLiteral("Set Constants?"), QStringLiteral("Set"), QStringLiteral("Don't set")};
    switch (Globals::AskLeaving(
        why.isEmpty() ? about + QStringLiteral(" Set hands their factor and exponent to the propeller editor.") : about,
        why, this, words)) {
    case Globals::Leaving::Keep:
        handedOver_ = HandOver();
        return handedOver_;
    case Globals::Leaving::Stay:
        return false;
    case Globals::Leaving::GiveUp:
        break;
    }
    return true;
}

void ConstantsWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves the window as Cancel does (a cell's edit takes its own Escape).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    ToolWindow::keyPressEvent(event);
}

void ConstantsWindow::BevelButtonMM_Action()
{
    if (PropDia)
        MessMotW = new MessmotorWindow(main, this, PropDia);
}

void ConstantsWindow::closeEvent(QCloseEvent* event)
{
    // A close that comes while the question waits (the editor's, Quit's) waits for its answer.
    if (asking_ || [this] {
            const QScopedValueRollback asking(asking_, true);
            return !MayLeave();
        }()) {
        event->ignore();
        return;
    }
    if (PropDia) {
        if (Power())
            PropDia->PwrConstantsDW = nullptr;
        else if (tg.compare(QLatin1String("thrust"), Qt::CaseInsensitive) == 0)
            PropDia->ThrConstantsDW = nullptr;
    }
    if (MessMotW)
        MessMotW->close();
    ToolWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------
// The Tolva collection (developer builds, thrust)
// ---------------------------------------------------------------------------

void ConstantsWindow::CheckPushers_Action()
{
    if (filling_)
        return;
    if (RefusedWhileBusy(db.get(), QStringLiteral("The list stays as it is; click the box again when %1 has ended."))) {
        const QScopedValueRollback quiet(filling_, true);
        CheckPushers->setChecked(!CheckPushers->isChecked());
        return;
    }
    DB2ListTolva();
}

void ConstantsWindow::DB2ListTolva()
{
    if (!tolva_)
        return;
    const auto names = PropellerFit::TolvaNames(*db, CheckPushers->isChecked());
    if (!names)
        return;
    const QScopedValueRollback quiet(filling_, true);
    ListTolva->clear();
    // Compared with the collection's names: the name as stored.
    const Propeller& p = prop();
    const QString shown =
        Propeller::ShownName(p.Name, p.Dia, p.Pitch, true, false, 0).replace(QLatin1Char(','), QLatin1Char('.'));
    int select = 0;
    for (int i = 0; i < names->size(); ++i) {
        ListTolva->addItem((*names)[i]);
        if ((*names)[i].compare(shown, Qt::CaseInsensitive) == 0)
            select = i;
    }
    if (ListTolva->count() > 0)
        ListTolva->setCurrentRow(select);
}

void ConstantsWindow::ListTolva_DoubleClick()
{
    if (filling_ || !ListTolva->currentItem())
        return;
    if (RefusedWhileBusy(db.get(), QStringLiteral("The pairs stay as they are; double-click the name again when %1 has ended.")))
        return;
    GetTolvaData(ListTolva->currentItem()->text());
    ListUpdate();
}

void ConstantsWindow::GetTolvaData(const QString& name)
{
    if (!tolva_)
        return;
    const auto rows = PropellerFit::TolvaMeasurements(*db, name, CheckPushers->isChecked());
    if (!rows)
        return;
    {
        const QScopedValueRollback quiet(filling_, true);
        ListPairs->setRowCount(0);
    }
    for (const auto& r : *rows)
        AppendRow(Globals::Format(r.rpm, QStringLiteral("######.0")), Globals::Format(r.thrust, QStringLiteral("#####")),
                  Globals::FormatTyped(PropellerFit::TolvaAltitude), Globals::FormatTyped(PropellerFit::TolvaTemperature));
    if (Globals::DevVersion)
        Editmix->setText(QString::number(ListPairs->rowCount()));
}
