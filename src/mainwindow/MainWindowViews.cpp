// The view buttons, the comparison arrows, the search openers and the scan and
// recalculation buttons of the main window.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "diagrams/ClassDiaCanvas.h"
#include "mainwindow/ControlEvents.h"
#include "tools/Converter.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "mainwindow/Filters.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/GlobalsGui.h"
#include "app/LittleArrows.h"
#include "diagrams/MotorScan.h"
#include "diagrams/StaticDoubleClk.h"
#include "dialogs/SearchPalette.h"
#include "mainwindow/MotorPickerModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <memory>
#include <vector>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QStackedWidget>

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------
// View buttons
// ---------------------------------------------------------------------------

void MainWindow::RadioMain_Open(int index)
{
    Globals::IsOpen = false;
    const int n = Prefs::Int(Prefs::Key::OnDisplay);
    if (index == std::abs(n % 2))
        RadioMain[index]->setChecked(true);
}

void MainWindow::SelectView(int v)
{
    if (RadioMain[v]->isChecked())
        RadioMain_Action(v);
    else
        RadioMain[v]->setChecked(true);
}

void MainWindow::RadioMain_Action(int v)
{
    // The view shown stays: its button goes back on.
    const auto stay = [this, v] {
        std::vector<std::unique_ptr<QSignalBlocker>> quiet;
        for (QRadioButton* radio : RadioMain)
            quiet.push_back(std::make_unique<QSignalBlocker>(radio));
        if (OnDisplay >= 0 && OnDisplay < static_cast<int>(RadioMain.size()))
            RadioMain[OnDisplay]->setChecked(true);
        else
            RadioMain[v]->setChecked(false);
    };
    // Another view reads its drives from the document, which a running script holds: the
    // view shown stays.
    if (v != OnDisplay && db && db->Busy()) {
        stay();
        Dialogs().Message(BusyViewText());
        return;
    }
    // The scan view shows the drive shown when the scan's list holds it, else the drive
    // the scan ran with: another drive when the drive shown is neither that one nor any
    // of the scan's matches. A change of it that cannot be stored asks first; staying, the
    // view shown stays too.
    if (v == 2 && v != OnDisplay && ScannedDrive && drv->id != ScannedDrive->id) {
        const std::vector<int>& matches = ScannedDrive->ScanID;
        const auto end = matches.begin()
                         + std::clamp<std::ptrdiff_t>(ScannedDrive->ScanCount, 0, std::ssize(matches));
        if (std::find(matches.begin(), end, drv->id) == end && !MayLeaveDrive()) {
            stay();
            return;
        }
    }
    // Another view shows the drive shown: a change of it waiting to be stored stays, the
    // light on.
    bool wasOpen = Globals::IsOpen;
    Globals::IsOpen = false;

    // Leaving a view.
    if (OnDisplay == 3 && v != 3) {
        OnDisplay = v;
        SetMotorFilter();
        // A change waiting to be stored, or kept unstored, is that of the registered
        // motor's drive, which the window goes on with.
        if (drvm0 && (driveUnsaved_ || drvm0->Chosen().Any()))
            drv = drvm0;
        ReloadShownDrive();
        drv->CalculateOp();
    }
    if (OnDisplay == 4 && v != 4)
        ComparedDrives = 0;
    if (OnDisplay == 5 && v != 5)
        ComparedProps = 0;
    OnDisplay = v;

    if (v == 2) {
        ScanRestore();
        for (QWidget* w : std::initializer_list<QWidget*>{PopupBat, PopupESC, PopupGear, CheckHold[1], PopupProps,
                                                          CheckMFilter[4]})
            w->setEnabled(false);
        CheckMFilter[4]->setChecked(true);
        ReCheckMotorFilter(4);
        CheckMFilter[6]->setEnabled(true);
        for (int i = 0; i < 3; ++i)
            CheckPFilter[i]->setEnabled(false);
        if (CheckPFilter[3]->isChecked()) {
            CheckPFilter[3]->setChecked(false);
            ReCheckPropfilter(3);
        }
        CheckPFilter[3]->setEnabled(false);
        EditMain[0]->setEnabled(false);
        if (ScannedDrive) {
            // The drive shown, when the scan's list holds it, otherwise the drive the scan
            // ran with, each with the scan's battery, voltage and propeller. The drive shown
            // keeps a change waiting to be stored; another is shown once such a change has
            // been asked about (staying, the drive shown stays as it is).
            const int shown = IsOnPopupMotors(drv->id) ? drv->id : ScannedDrive->id;
            if (shown == drv->id || MayLeaveDrive()) {
                if (shown == drv->id)
                    ReloadShownDrive();
                else
                    drv->LoadDrv(this, shown);
                drv->LoadBat(ScannedDrive->bat_id);
                drv->bat_U = ScannedDrive->bat_U;
                drv->LoadProp(ScannedDrive->prop_id);
            }
            ScannedDrive2Drv();
            drv->CalculateOp();
        }
        CheckHold[0]->setEnabled(false);
        CheckHold[0]->setChecked(true);
        CheckHold[2]->setChecked(true);
        CheckHold[2]->setEnabled(false);
        StaticText1->setVisible(true);
        StaticText2->setVisible(true);
        textchanged = false;
        wasOpen = true;   // the scan view always ends with a display
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{PopupBat, PopupESC, CheckHold[0], PopupGear, CheckHold[1],
                                                          PopupProps, CheckHold[2]})
            w->setEnabled(true);
        // At the opening the box's own open handler sets it, without reading every drive.
        if (controlsOpened_)
            CheckMFilter[4]->setEnabled(db && DriveQueries::AnyScanMarks(*db));
        CheckMFilter[6]->setEnabled(false);
        for (int i = 0; i < 3; ++i)
            CheckPFilter[i]->setEnabled(db && Pickers::AnyPropForBox(*db, i));
        CheckPFilter[3]->setEnabled(true);
        EditMain[0]->setEnabled(true);
    }

    if (v == 3) {
        RadioMain[3]->setVisible(true);
        RadioMain[3]->setEnabled(true);
        PagePanel1->setCurrentIndex(1);
        SetMotorFilter();
        ShowComponentOf(*drv, PopupMotors);
    } else {
        RadioMain[3]->setVisible(false);
        RadioMain[3]->setEnabled(false);
        PagePanel1->setCurrentIndex(0);
    }
    KeepViewTabStop();

    Globals::context = ViewContext();
    Globals::IsOpen = wasOpen;
    if (wasOpen)
        Result2Display(*drv);
}

void MainWindow::KeepViewTabStop()
{
    // Tab comes to the button of the view shown, and the arrow keys go on from it to the
    // other views. The toolkit gives the Tab stop to the button that last took the focus,
    // which after a view chosen by a command (the reconfigurator, a scan) is a button of
    // another view, where the arrow keys switch nothing; and the focus given back to such
    // a button, as the window comes to the front again, makes it the stop once more. A
    // comparison has no button shown: Tab comes to the button of the view it falls back
    // to, which the space bar chooses.
    if (OnDisplay < 0 || OnDisplay >= static_cast<int>(RadioMain.size()))
        return;
    QRadioButton* stop = RadioMain[OnDisplay];
    if (stop->isHidden())
        stop = RadioMain[OnDisplay == 5 ? 1 : 0];
    for (QRadioButton* radio : RadioMain)
        radio->setFocusPolicy(radio == stop ? Qt::FocusPolicy(radio->focusPolicy() | Qt::TabFocus)
                                            : Qt::FocusPolicy(radio->focusPolicy() & ~Qt::TabFocus));
}

bool MainWindow::RadioMain_MouseDown(int index, bool contextual)
{
    if (!contextual)
        return false;
    if (index == 0 || index == 1 || index == 3)
        ShowHelp(QStringLiteral("graph"));
    return true;
}

bool MainWindow::IsOnPopupMotors(int id) const
{
    // Asked for every scan result when the scan view draws: the picker's model reads
    // the ids it lists once until it is filled again.
    return motorRows_ && motorRows_->Lists(id);
}

void MainWindow::ScanRestore()
{
    if (!db || drv->ScanID.empty())
        return;
    if (DriveQueries::RestoreScanMarks(*db, drv->ScanID))
        emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::DriveSets);
}

void MainWindow::ScannedDrive2Drv()
{
    if (!ScannedDrive)
        return;
    drv->ScanCount = ScannedDrive->ScanCount;
    drv->ScanEta = ScannedDrive->ScanEta;
    drv->ScanID = ScannedDrive->ScanID;
    drv->ScanP = ScannedDrive->ScanP;
    drv->Scann = ScannedDrive->Scann;
    drv->ScanThr = ScannedDrive->ScanThr;
    drv->Scantag = ScannedDrive->Scantag;
}

// ---------------------------------------------------------------------------
// Comparison arrows
// ---------------------------------------------------------------------------

void MainWindow::MotorSelect_Down(int index, bool contextual)
{
    if (index == 0) {
        if (contextual)
            ShowHelp(QStringLiteral("comparing"));
        else if (ApplyTypedFields())
            ChangeComparedDrives(1);
        return;
    }
    // The reconfigurator's arrows: the modified motor, rewound from the fields as they
    // show it.
    if (!drvm1 || !ApplyTypedFields())
        return;
    drv = drvm1;
    Globals::IsOpen = true;
    Result2Display(*drvm1);
}

void MainWindow::MotorSelect_Up(int index, bool contextual)
{
    if (index == 0) {
        if (contextual)
            ShowHelp(QStringLiteral("comparing"));
        else if (OnDisplay == 4 && ApplyTypedFields())
            ChangeComparedDrives(-1);
        return;
    }
    // The registered motor.
    if (!drvm0 || !ApplyTypedFields())
        return;
    drv = drvm0;
    Globals::IsOpen = true;
    Result2Display(*drvm0);
}

void MainWindow::PropSelect_Down(bool contextual)
{
    if (contextual)
        ShowHelp(QStringLiteral("comparing"));
    else if (ApplyTypedFields())
        ChangeComparedProps(1);
}

void MainWindow::PropSelect_Up(bool contextual)
{
    if (contextual)
        ShowHelp(QStringLiteral("comparing"));
    else if (OnDisplay == 5 && ApplyTypedFields())
        ChangeComparedProps(-1);
}

// ---------------------------------------------------------------------------
// Search openers
// ---------------------------------------------------------------------------

QPoint MainWindow::SearchPalettePlace(const QWidget* label) const
{
    QRect screen(0, 0, 1 << 20, 1 << 20);
    if (const QScreen* shown = label->screen() ? label->screen() : QGuiApplication::primaryScreen())
        screen = shown->availableGeometry();
    if (AvailableHeight)
        screen.setHeight(AvailableHeight() - screen.top());
    return ::SearchPalettePlace(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()), screen);
}

QWidget* MainWindow::NewSearchPalette(const QString& kind, int left, int top)
{
    using K = SearchPalette::Kind;
    const K which = kind == QLatin1String("KV") ? K::KV : kind == QLatin1String("Weight") ? K::Weight : K::Name;
    std::function<void(const QString&)> result;
    switch (which) {
    case K::Name: result = [this](const QString& text) { SearchResult(text); }; break;
    case K::KV: result = [this](const QString& text) { SearchKVResult(text); }; break;
    case K::Weight: result = [this](const QString& text) { SearchWghtResult(text); }; break;
    }
    return new SearchPalette(which, QPoint(left, top), std::move(result), this);
}

namespace {

// Opens the palette of `kind` beside `label` unless it is open; `raise` brings an open one forward.
void OpenPalette(MainWindow& w, QPointer<QWidget>& palette, const QWidget* label, const QString& kind, bool raise)
{
    if (!palette) {
        const QPoint at = w.SearchPalettePlace(label);
        palette = w.NewSearchPalette(kind, at.x(), at.y());
    }
    if (raise && palette) {
        palette->show();
        palette->raise();
        palette->activateWindow();
    }
}

}

bool MainWindow::StaticRem_DoubleClick()
{
    OpenPalette(*this, searchMotw, StaticRem, QStringLiteral("Motor"), true);
    return true;
}

bool MainWindow::Static_ns_DoubleClick()
{
    OpenPalette(*this, searchKVw, Static_ns, QStringLiteral("KV"), true);
    return true;
}

bool MainWindow::Static_weight_DoubleClick()
{
    OpenPalette(*this, searchWghtw, Static_weight, QStringLiteral("Weight"), true);
    return true;
}

bool MainWindow::_EditFindName_Action()
{
    OpenPalette(*this, searchMotw, StaticRem, QStringLiteral("Motor"), true);
    return true;
}

bool MainWindow::_EditFindKV_Action()
{
    OpenPalette(*this, searchKVw, Static_ns, QStringLiteral("KV"), true);
    return true;
}

bool MainWindow::_EditFindWeight_Action()
{
    OpenPalette(*this, searchWghtw, Static_weight, QStringLiteral("Weight"), true);
    return true;
}

bool MainWindow::Static_weight_RightClick()
{
    Converter::Open(Static_weight, drv->m.Weight, QStringLiteral("g_oz"));
    return true;
}

// ---------------------------------------------------------------------------
// Scan and recalculation buttons
// ---------------------------------------------------------------------------

bool MainWindow::PushScan_MouseDown(bool contextual)
{
    if (!contextual)
        return false;
    ShowHelp(QStringLiteral("scan"));
    return true;
}

// Match Prop and the arrows take no focus: a value typed in an input field stays typed
// as they are clicked, and is applied first (ApplyTypedFields).
void MainWindow::PushScan_Action()
{
    if (ApplyTypedFields())
        ScanMotors();
}

void MainWindow::RecalcButton_Action()
{
    if (!ApplyTypedFields())
        return;
    drv->m.kL = 0;
    drv->CalculateOp();
    Result2Display(*drv);
}

// ---------------------------------------------------------------------------
// Binding and opening
// ---------------------------------------------------------------------------

void MainWindow::BindCommandHandlers()
{
    for (int i = 0; i < static_cast<int>(CheckMFilter.size()); ++i) {
        connect(CheckMFilter[i], &QCheckBox::toggled, this, [this, i] { CheckMFilter_Action(i); });
        OnPress(CheckMFilter[i], [this, i](bool contextual) { return CheckMFilter_MouseDown(i, contextual); });
    }
    for (int i = 0; i < static_cast<int>(CheckPFilter.size()); ++i) {
        connect(CheckPFilter[i], &QCheckBox::toggled, this, [this, i] { CheckPFilter_Action(i); });
        OnPress(CheckPFilter[i], [this, i](bool contextual) { return CheckPFilter_MouseDown(i, contextual); });
    }
    for (int i = 0; i < static_cast<int>(FilterCount.size()); ++i)
        OnPress(FilterCount[i], [this, i](bool contextual) { return FilterCount_MouseDown(i, contextual); });
    for (int i = 0; i < static_cast<int>(RadioMain.size()); ++i) {
        connect(RadioMain[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                RadioMain_Action(i);
        });
        OnPress(RadioMain[i], [this, i](bool contextual) { return RadioMain_MouseDown(i, contextual); });
    }
    // Told after the button that took the focus has made itself the stop.
    viewStopWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && std::find(RadioMain.begin(), RadioMain.end(), now) != RadioMain.end())
            KeepViewTabStop();
    });

    // The arrows: a contextual click on the comparison arrows opens help, one on the
    // reconfigurator's arrows acts as any click.
    const auto arrows = [this](LittleArrows* a, std::function<void(bool)> down, std::function<void(bool)> up) {
        connect(a, &LittleArrows::Down, this, [down] { down(false); });
        connect(a, &LittleArrows::Up, this, [up] { up(false); });
        OnPress(a->DownButton(), [down](bool contextual) {
            if (contextual)
                down(true);
            return contextual;
        });
        OnPress(a->UpButton(), [up](bool contextual) {
            if (contextual)
                up(true);
            return contextual;
        });
    };
    for (int i = 0; i < static_cast<int>(MotorSelect.size()); ++i)
        arrows(MotorSelect[i], [this, i](bool c) { MotorSelect_Down(i, c); },
               [this, i](bool c) { MotorSelect_Up(i, c); });
    arrows(PropSelect, [this](bool c) { PropSelect_Down(c); }, [this](bool c) { PropSelect_Up(c); });

    connect(StaticRem, &StaticDoubleClk::DoubleClick, this, [this](int, int) { return StaticRem_DoubleClick(); });
    connect(Static_ns, &StaticDoubleClk::DoubleClick, this, [this](int, int) { return Static_ns_DoubleClick(); });
    connect(Static_weight, &StaticDoubleClk::DoubleClick, this,
            [this](int, int) { return Static_weight_DoubleClick(); });
    connect(Static_weight, &StaticDoubleClk::RightClick, this, [this] { return Static_weight_RightClick(); });

    OnPress(PushScan, [this](bool contextual) { return PushScan_MouseDown(contextual); });
    connect(PushScan, &QPushButton::clicked, this, [this] { PushScan_Action(); });
    connect(RecalcButton, &QPushButton::clicked, this, [this] { RecalcButton_Action(); });

    connect(Canv, &ClassDiaCanvas::MouseClick, this, [this](int x, int y) { Canv_MouseClick(x, y); });
    connect(Canv, &ClassDiaCanvas::ValueDragged, this,
            [this](int dx, int dy, int x, int y) { Canv_ValueDragged(dx, dy, x, y); });
    for (int i = 0; i < static_cast<int>(Staticmain.size()); ++i)
        if (Staticmain[i])
            OnPress(Staticmain[i], [this, which = static_cast<ReadoutLabel>(i)](bool contextual) {
                return Staticmain_MouseDown(which, contextual);
            });
    for (QSlider* s : {Slider1, Slider2})
        OnPress(s, [this](bool contextual) { return Slider_MouseDown(contextual); });
    connect(Slider1, &QSlider::valueChanged, this, [this] { Slider1_ValueChanged(); });
    connect(Slider2, &QSlider::valueChanged, this, [this] { Slider2_ValueChanged(); });
}

void MainWindow::OpenCommandControl(QWidget* control)
{
    const QString set = control->objectName();
    const int index = control->property("index").toInt();
    if (set == QLatin1String("CheckMFilter"))
        CheckMFilter_Open(index);
    else if (set == QLatin1String("CheckPFilter"))
        CheckPFilter_Open(index);
    else if (set == QLatin1String("RadioMain"))
        RadioMain_Open(index);
    else if (control == Slider1)
        Slider1_Open();
}
