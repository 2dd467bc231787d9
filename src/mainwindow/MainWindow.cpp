// The main window's construction and its own window events: opening, activation,
// resizing, a click on the background, scrolling and closing.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "app/Keyboard.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/StaticDoubleClk.h"
#include "app/ContextHelp.h"
#include "core/DocumentRun.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "dialogs/PropEvalWindow.h"
#include "app/WindowMenuItem.h"
#include "app/WindowPlace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::function<int()> MainWindow::AvailableHeight;

namespace {

// The scroll range that lets the whole layout (`layout` high: the layout's height, or the
// panel's where a view's controls reach further) pass through a window of this height.
int ScrollMaximum(int height, int layout = MainWindow::kLayoutHeight)
{
    return std::max(0, static_cast<int>(std::ceil((std::max(layout, int(MainWindow::kLayoutHeight)) - height)
                                                  / static_cast<double>(MainWindow::kScrollStep))));
}

}

MainWindow::MainWindow(std::shared_ptr<ClassDB> database, QWidget* parent)
    : QMainWindow(parent), db(std::move(database))
{
    // The drive takes its database from the window, so db comes first.
    drv = std::make_shared<DriveSet>(this, db.get());
    Layout();
    CreateControls();
    BindCommandHandlers();
    BindPickers();
    BindInputFields();
    connect(ScrollBarY, &QScrollBar::valueChanged, this, [this] { ScrollBarY_ValueChanged(); });
    // A control the keyboard reaches below (or above) the part of the panel shown scrolls in.
    Keyboard::ScrolledBy(MainRect, [this](const QRect& place) { ScrollIntoView(place); });
    MainRect->installEventFilter(this);
    OpenControls();
    Event_Open();
    ConnectChangeNotices();
}

MainWindow::~MainWindow()
{
    // A field that has the focus loses it as it goes, after controls it would set have
    // gone already: its input is no longer heard.
    qDeleteAll(fieldFilters_);
    // Nor is a button that takes the focus as the window goes.
    disconnect(viewStopWatch_);
}

void MainWindow::OpenControls()
{
    // The open handlers of the controls run here, in creation order, once every
    // control exists: they fill the pickers and set the filter boxes and view
    // buttons, and keep Globals::IsOpen cleared while they do.
    Globals::IsOpen = false;
    // The results of an earlier scan never carry into a new window. The marks are
    // cleared once, and only when one is set, so that opening writes nothing otherwise;
    // like every write, once the file has passed its checks (a read-only document read
    // from memory clears them there). A motor picker filled meanwhile under the current
    // limit, which reads them, is filled again then.
    if (db && (!db->ReadOnly() || db->InMemory())) {
        db->AfterChecks([window = QPointer<MainWindow>(this), document = db.get()] {
            if (!DriveQueries::AnyScanMarks(*document) || !DriveQueries::ClearScanMarks(*document) || !window
                || !window->CheckMFilter[6]->isChecked())
                return;
            QTimer::singleShot(0, window, [window] { window->SetMotorFilter(); });
        });
    }
    // The view buttons first: the view they select enables filter boxes that the boxes'
    // own open handlers then set from the database.
    for (QWidget* control : RadioMain)
        OpenCommandControl(control);
    // The motor boxes ask what kinds of motor there are once, for all of them.
    if (db)
        motorKinds_ = Pickers::AnyMotorForBoxes(*db);
    for (QWidget* control : controls_) {
        // The motor and propeller pickers are filled by Event_Open, with the filters of
        // their boxes.
        if (control->objectName() == QLatin1String("RadioMain") || control == PopupMotors || control == PopupProps)
            continue;
        OpenCommandControl(control);
        OpenCompositionControl(control);
    }
    motorKinds_.reset();
    controlsOpened_ = true;
}

int MainWindow::ContentHeight() const
{
    return height() - (menuWidget() ? menuWidget()->sizeHint().height() : 0);
}

void MainWindow::SetContentHeight(int h)
{
    resize(kWidth, h + (menuWidget() ? menuWidget()->sizeHint().height() : 0));
}

QString MainWindow::ViewContext() const
{
    switch (OnDisplay) {
    case 1: return QStringLiteral("graph");
    case 2: return QStringLiteral("scan");
    case 3: return QStringLiteral("Reconfigurator");
    case 4:
    case 5: return QStringLiteral("comparing");
    default: return QStringLiteral("mainwindow");
    }
}

void MainWindow::Event_Open()
{
    // 1-2. Height from the preferences and the screen, and the scroll range it leaves.
    int available = 0;
    if (AvailableHeight) {
        available = AvailableHeight();
    } else {
        // The screen's available height less the window's frame and menu bar: the whole
        // window stands on the screen.
        const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
        available = WindowPlace::AvailableHeight(this) - menu;
    }
    const int wanted = Prefs::Int(Prefs::Key::MainHeight);
    const int h = std::max(kMinHeight, std::min(available, wanted));
    resizing_ = true;
    SetContentHeight(h);
    resizing_ = false;
    ScrollBarY->setMaximum(ScrollMaximum(h));

    // 3. Start values of the diagram.
    maxX = 20;
    maxY1 = 10000;
    maxY2 = 100;
    Y1Color = QColor(0, 0, 255);
    Y2Color = QColor(180, 0, 0);
    Y3Color = QColor(0, 128, 0);

    // 4. View and read-out options.
    // The view buttons open on the motor or the propeller view: the other views need
    // drives that only their commands make.
    OnDisplay = std::abs(Prefs::Int(Prefs::Key::OnDisplay) % 2);
    PinOnDisplay = Prefs::Bool(Prefs::Key::PinOnDisplay);
    Show_Vopt = Prefs::Bool(Prefs::Key::Show_Vopt);

    if (!db) {
        // 5. Without a database.
        setWindowTitle(QStringLiteral("No database"));
    } else {
        // 6. The filters, the recalculation after a program update, the version stamp.
        // The motor picker was left empty by the controls' opening: it is filled here,
        // once, with the filter its boxes give.
        SetMotorFilter();
        // Until a drive is picked (a database without drives has none), the drive shown
        // runs on the built-in supply and direct drive, and their pickers show them.
        drv->LoadBat(1);
        drv->LoadGear(1);
        ShowComponentOf(*drv, PopupBat);
        ShowComponentOf(*drv, PopupGear);
        SetPropFilter();
        const QString program = App::Instance() ? App::Instance()->ShortVersion() : QString();
        const bool olderDatabase = ClassDB::CompareVersions(db->dbversion, program) < 0;
        // The stamp marks the recalculation done, so it waits until one has run. The
        // recalculation takes a while on a large database: it runs once the window
        // shows, with its progress window. A read-only document is neither
        // recalculated nor stamped.
        if (!db->ReadOnly()) {
            if (olderDatabase)
                recalcPending_ = true;
            else
                db->AfterChecks([document = db.get()] { document->SetVersion(QString(), QString(), QString()); });
        }
    }

    // 7. Developer controls. The remarks make room for the Recalc button at their left.
    RecalcButton->setVisible(Globals::DevVersion);
    RadioMain[6]->setVisible(Globals::DevVersion);
    if (Globals::DevVersion) {
        const QRect remarks = StaticRem->geometry();
        const int left = RecalcButton->geometry().right() + 4;
        StaticRem->setGeometry(QRect(QPoint(left, remarks.top()), remarks.bottomRight()));
    }

    // 8. The Window menu lists the window under its title at this moment.
    if (App* app = App::Instance())
        mItem = app->AddWindowItem(this);

    // 9. Edit and pick flags.
    textchanged = false;
    NewMotor = NewProp = NewGear = NewBat = false;

    // 10. The diagram picture.
    pict = QImage(kDiagramWidth, kDiagramHeight, QImage::Format_ARGB32);
    pict.fill(Qt::white);

    AddMenuHandlers();
}

void MainWindow::RecalcOlderDatabase()
{
    if (!db || db->ReadOnly())
        return;
    // All motors or none (the recalculation is one transaction): a stopped or failed
    // recalculation leaves the database as it was and unstamped, so that the next
    // opening runs it again. The drive on show, read before its motor was
    // recalculated, is read again on the recalculation's change notice.
    if (Recalc_All())
        db->SetVersion(QString(), QString(), QString());
}

void MainWindow::Event_Activate()
{
    Globals::context = ViewContext();
    if (!Globals::HasLookedForUpdate)
        AutoUpdateCheck();
}

void MainWindow::Event_Resized()
{
    const int h = std::min(ContentHeight(), kLayoutHeight);
    if (h != ContentHeight() || width() != kWidth) {
        resizing_ = true;
        SetContentHeight(h);
        resizing_ = false;
    }
    ScrollBarY->setMaximum(ScrollMaximum(h, MainRect->height()));
    ScrollBarY->setGeometry(kWidth - 16, 0, 16, std::max(0, h - (kLayoutHeight - 731)));
    ScrollBarY->update();
    Prefs::SetOrSay(Prefs::Key::MainHeight, h);
}

bool MainWindow::Event_MouseDown(int, int, bool contextual)
{
    if (!contextual)
        return false;
    if (App* app = App::Instance())
        app->ContextHelp(ViewContext());
    return true;
}

void MainWindow::ScrollBarY_ValueChanged()
{
    MainRect->move(0, -kScrollStep * ScrollBarY->value());
}

void MainWindow::ScrollIntoView(const QRect& place)
{
    // The part of the panel shown: the central widget's height from the scrolled top.
    const int shown = content_->height();
    // A control laid out below the panel's height (a desktop's font larger than the
    // layout's sets a view's rows lower) is reached too: the panel and the scroll range
    // grow to hold it wholly.
    if (place.bottom() + 1 > MainRect->height())
        MainRect->resize(MainRect->width(), place.bottom() + 1);
    ScrollBarY->setMaximum(std::max(ScrollBarY->maximum(), ScrollMaximum(shown, MainRect->height())));
    const int top = kScrollStep * ScrollBarY->value();
    int value = ScrollBarY->value();
    if (place.bottom() >= top + shown)
        value = static_cast<int>(std::ceil((place.bottom() + 1 - shown) / static_cast<double>(kScrollStep)));
    // A control taller than the part shown shows its top.
    if (place.top() < kScrollStep * value)
        value = place.top() / kScrollStep;
    ScrollBarY->setValue(std::clamp(value, ScrollBarY->minimum(), ScrollBarY->maximum()));
}

bool MainWindow::Event_Close()
{
    if (closed_)
        return true;
    // 0. A long run on the document (an import, a Store, a merge, Recalc All, a scan...)
    // is stopped as its Stop button stops it, keeping what a stopped run keeps; the window
    // closes once the last has ended, and never closes the document under one.
    if (db && DocumentRun::Running(db.get())) {
        if (!closeAwaitsRuns_) {
            closeAwaitsRuns_ = true;
            const QPointer<MainWindow> self(this);
            DocumentRun::StopAll(db.get(), [self] {
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self] {
                            self->closeAwaitsRuns_ = false;
                            self->close();
                        },
                        Qt::QueuedConnection);
            });
        }
        return false;
    }
    // A document its checks refused can keep nothing: its editors go without a question.
    const bool refused = db && db->Refusal() != 0;
    // A value typed into a field and not applied yet (the altitude, say, without Tab) is
    // applied first, as Tab would apply it and as every command of the window does; one
    // that is refused is said, and the window stays open for the user to go back to it.
    // Only what outlives the window: the supply, the air and the limits.
    if (db && !refused && !ApplyTypedFields(true))
        return false;
    // 1. The child windows this window keeps; each clears its own reference. The
    // editors go first: one whose changes are still to be saved asks, and Cancel
    // there keeps it open and cancels the closing of this window and its document.
    // The Website Evaluation windows too: a collected list not yet stored asks.
    std::vector<QPointer<QWidget>> keeping;
    for (QPointer<QWidget>* child : {&BatDia, &EscDia, &GearDia, &propdia, &StatDia, &MotDia})
        keeping.push_back(*child);
    for (PropEvalWindow* eval : findChildren<PropEvalWindow*>(Qt::FindDirectChildrenOnly))
        if (eval->isVisible())
            keeping.emplace_back(eval);
    for (const QPointer<QWidget>& child : keeping) {
        if (child && refused) {
            child->hide();
            child->deleteLater();
        } else if (child && !child->close()) {
            return false;
        }
    }
    // A change of the drive shown waiting to be stored is stored now, and one that cannot
    // be is not left behind unasked.
    if (db && !refused && !MayCloseWithUnsavedDrive())
        return false;
    closed_ = true;
    for (QPointer<QWidget>* child : {&searchMotw, &searchKVw, &searchWghtw, &UpdWindow, &ImpWindow, &SubMitWindow,
                                     &PrintSelectWindow, &PrefsWindow, &bmWindow, &SimpleCalcWindow})
        if (*child)
            (*child)->close();
    // The references name the newest window of each kind: earlier ones of a kind opened
    // again (an import window, an update window) close as well, none stays over the
    // closed document.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible())
            child->close();
    // 2. The database: makes the open transaction permanent. A closed window hears
    // no more change notices: its database is closed. (A change of the drive shown that
    // waited to be stored, for the end of an import, say, was stored, or given up by the
    // user, as the window was about to close.)
    ChangeNotices::Instance().disconnect(this);
    if (db)
        db->CloseDB();
    // 3-4. The drive shown and the preferences file.
    if (!refused)
        Prefs::SetOrSay(Prefs::Key::drv_id, drv->id);
    Globals::SaveThePrefs();
    // 5. The Window menu item.
    delete mItem.data();
    return true;
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
    QMainWindow::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!resizing_)
        Event_Resized();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window that is never drawn (shown on no screen) still recalculates, a moment later.
    if (recalcPending_)
        QTimer::singleShot(250, this, [this] { StartPendingRecalc(); });
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The recalculation starts after the window has been drawn, from the event loop: a
    // timer started when it shows would run before the drawing, leaving the window blank
    // for the whole recalculation.
    if (recalcPending_)
        QMetaObject::invokeMethod(this, &MainWindow::StartPendingRecalc, Qt::QueuedConnection);
}

void MainWindow::StartPendingRecalc()
{
    if (!recalcPending_)
        return;
    recalcPending_ = false;
    // A document its checks refuse is not recalculated: its window goes.
    if (db && !db->AwaitChecks())
        return;
    RecalcOlderDatabase();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!Event_Close()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MainRect && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        // A click that reached the panel itself, or the bare page panel, is on the background.
        const QWidget* hit = MainRect->childAt(pos);
        const bool background = !hit || hit == PagePanel1 || hit->parentWidget() == PagePanel1;
        if (background && Event_MouseDown(pos.x(), pos.y(), Help::IsContextualClick(e)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
