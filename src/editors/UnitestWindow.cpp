/*
 * Reads a data logger record by record and passes averages of chosen rows to the target.
 * PushAll_Action resets the logger and requests the first record; each record handed to
 * EvalUnitest then triggers the next request, until Stop or closing sets done_. Selecting rows
 * fills the mean fields, which may be edited before Apply sends them on. The target and the
 * capture are held by reference and must outlive the window.
 */
#include "editors/UnitestWindow.h"

#include "app/App.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "app/WindowMenuItem.h"

#include "devices/Capture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

UnitestWindow::UnitestWindow(UnitestTarget& target, int left, int top, Capture& capture, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , target_(target)
    , capture_(capture)
{
    // The window deletes itself once closed, so the target must not use a pointer to it after
    // UnitestClosing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Unitest Data Logger"));
    setFixedSize(332, 496);
    ApplyLayoutFont(this, {});
    move(std::max(40, left + 320), std::max(40, top));
    capture_.LoggerCommand(Logger::ResetCommand);

    box = new QTreeWidget(this);
    box->setGeometry(20, 14, 292, 366);
    box->setColumnCount(5);
    box->setHeaderLabels({"Time", "#", "U [V]", "n [rpm]", "I [A]"});
    box->setRootIsDecorated(false);
    box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->setSortingEnabled(false);
    const int widths[] = {80, 16, 60, 60, 60};
    for (int c = 0; c < 5; ++c) {
        box->setColumnWidth(c, widths[c]);
        box->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    connect(box, &QTreeWidget::itemSelectionChanged, this, &UnitestWindow::box_Change);

    // The means as wide as the numbers of their kind come, side by side; the idle
    // current under the current.
    auto field = [this](int x, int y, const NumberRoom& room) {
        auto* edit = new QLineEdit(this);
        edit->setGeometry(x, y, 40, 22);
        edit->setAlignment(Qt::AlignRight);
        FitNumberField(edit, room);
        return edit;
    };
    // Each field starts at the first free pixel after its neighbour, because right() is the last
    // pixel inside: a field at 116 that is 40 wide ends at 155 and the next begins at 156.
    EditF_U = field(116, 392, Plausible::Voltage);
    EditF_n = field(EditF_U->geometry().right() + 1, 392, Plausible::Speed);
    EditF_I = field(EditF_n->geometry().right() + 1, 392, Plausible::Current);
    EditF_qc = field(EditF_I->x(), 414, Plausible::Current);
    // Keeps 20 pixels free to the right of the fields when they outgrow the fixed 332. With three
    // fields of 40 the last ends at 235, which needs 256, so 332 stays.
    setFixedWidth(std::max(width(), EditF_I->geometry().right() + 21));

    BevelSet = new QPushButton(QStringLiteral("Apply"), this);
    BevelSet->setGeometry(20, 392, 80, 22);
    BevelSet->setEnabled(false);
    BevelQuiescentCurrent = new QPushButton(QStringLiteral("ESC idle current:"), this);
    BevelQuiescentCurrent->setGeometry(116, 420, EditF_qc->x() - 116, 16);
    ApplyLayoutFont(BevelQuiescentCurrent, {10});
    BevelQuiescentCurrent->setEnabled(false);
    PushAll = new QPushButton(QStringLiteral("Read logged data"), this);
    PushAll->setGeometry(176, 453, 120, 20);
    PushStop = new QPushButton(QStringLiteral("Stop"), this);
    PushStop->setGeometry(20, 453, 49, 20);
    PushStop->setShortcut(Qt::Key_Escape);

    connect(BevelSet, &QPushButton::clicked, this, &UnitestWindow::BevelSet_Action);
    connect(BevelQuiescentCurrent, &QPushButton::clicked, this, &UnitestWindow::BevelQuiescentCurrent_Action);
    connect(PushAll, &QPushButton::clicked, this, &UnitestWindow::PushAll_Action);
    connect(PushStop, &QPushButton::clicked, this, &UnitestWindow::PushStop_Action);
}

void UnitestWindow::PushAll_Action()
{
    done_ = false;
    box->clear();
    capture_.LoggerCommand(Logger::ResetCommand);
    // Let pending events (Stop, the close box) run for 10 ms before the first request.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The window may have been closed while the pause handled events; no request goes out then.
    if (!closed_)
        capture_.LoggerCommand(Logger::NextCommand);
}

// Only one request is under way at a time, as the next is sent when a record has come in. A record
// that Decode rejects adds no row but still leads to the next request.
void UnitestWindow::EvalUnitest(const QByteArray& record)
{
    if (const auto r = Logger::Decode(record)) {
        // Giving the tree as parent appends the row and makes the tree its owner, so clear() also
        // deletes it.
        auto* row = new QTreeWidgetItem(box);
        row->setText(0, Logger::TimeText(r->time));
        row->setText(1, QString::number(r->setNumber));
        row->setText(2, Globals::Format(r->voltage, "###.00"));
        row->setText(3, QString::number(r->rpm, 'f', 0));
        row->setText(4, Globals::Format(r->current, "###.00"));
        for (int c = 0; c < 5; ++c)
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!done_)
        capture_.LoggerCommand(Logger::NextCommand);
}

// Averages the texts shown, not the decoded values, so the column numbers must match those
// EvalUnitest fills. Rows of 11.10 V and 11.20 V give 11.15. With nothing selected the division is
// skipped, the means are 0 and both buttons are disabled.
void UnitestWindow::box_Change()
{
    double u = 0, n = 0, i = 0;
    const QList<QTreeWidgetItem*> selected = box->selectedItems();
    for (const QTreeWidgetItem* row : selected) {
        u += Globals::ValShown(row->text(2));
        n += Globals::ValShown(row->text(3));
        i += Globals::ValShown(row->text(4));
    }
    if (!selected.isEmpty()) {
        u /= selected.size();
        n /= selected.size();
        i /= selected.size();
    }
    BevelSet->setEnabled(u > 0);
    BevelQuiescentCurrent->setEnabled(i > 0);
    EditF_U->setText(Globals::Format(u, "###.00"));
    EditF_I->setText(Globals::Format(i, "###.00"));
    EditF_n->setText(Globals::Format(n, "######.0"));
}

void UnitestWindow::BevelQuiescentCurrent_Action()
{
    // box_Change leaves this field alone, so an idle current taken from one selection is kept
    // while other rows are selected for Apply.
    EditF_qc->setText(EditF_I->text());
}

void UnitestWindow::BevelSet_Action()
{
    // The fields may have been typed in: each must hold a number.
    const std::pair<QLineEdit*, const char*> fields[] = {
        {EditF_U, "U [V]"}, {EditF_n, "n [rpm]"}, {EditF_I, "I [A]"}, {EditF_qc, "ESC idle current"}};
    for (const auto& [field, caption] : fields)
        if (!Globals::TypedNumber(field, QString::fromLatin1(caption), 0.0, Globals::ReadFor::Command))
            return;
    // Runs only after all four fields have passed, so a refused entry leaves every text as it was
    // typed.
    for (const auto& field : fields)
        Globals::ShowAsRead(field.first);
    // The dereferences rely on the checks above. A mean of 10.50 A with an idle current of 0.30 A
    // is handed over as 10.20.
    const double current = *Globals::TypedNumber(EditF_I, {}) - *Globals::TypedNumber(EditF_qc, {});
    target_.UnitestValues(EditF_U->text(), EditF_n->text(), Globals::Format(current, "###.00"));
}

void UnitestWindow::PushStop_Action()
{
    // Only prevents further requests; a record already asked for is still listed when it arrives.
    done_ = true;
}

void UnitestWindow::showEvent(QShowEvent* event)
{
    // A widget can be shown more than once, for instance after being hidden; the flag keeps it to
    // one window item.
    if (!opened_) {
        opened_ = true;
        if (App* app = App::Instance())
            mItem = app->AddWindowItem(this);
    }
    QWidget::showEvent(event);
}

void UnitestWindow::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        // Set before the target is called, so that a close arriving again from there does not
        // repeat the notice. Setting done_ as well keeps a late record from requesting another.
        closed_ = true;
        done_ = true;
        target_.UnitestClosing();
        // The QPointer is null if the item is already gone or was never created, and deleting null
        // does nothing.
        delete mItem.data();
    }
    QWidget::closeEvent(event);
}
