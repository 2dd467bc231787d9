#include "dialogs/ImportBase.h"
#include "core/ShownText.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "app/WindowWork.h"
#include "app/ElidedTips.h"
#include "app/ProgressDialog.h"
#include "app/WindowMenuItem.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int TableRole = Qt::UserRole + 1;

}

ImportBase::ImportBase(std::shared_ptr<ClassDB> target, std::unique_ptr<ClassDB> source, QWidget* parent)
    : QWidget(parent, Qt::Window), db(std::move(target)), import32(std::move(source))
{
    setObjectName(QStringLiteral("ImportBase"));
    setAttribute(Qt::WA_DeleteOnClose);
    imp = std::make_unique<Exchange::Classimport>(*db, *import32);
    setWindowTitle(QStringLiteral("Import ") + ShownText::Isolated(QFileInfo(import32->File()).fileName()));
    resize(440, 600);
    setMinimumSize(360, 240);

    Prog = new QProgressBar(this);
    Prog->setObjectName(QStringLiteral("Prog"));
    Prog->setGeometry(120, 41, 200, 20);
    Prog->setMaximum(100);
    Prog->setTextVisible(false);
    Prog->hide();
    Headline = new QLabel(this);
    Headline->setObjectName(QStringLiteral("Headline"));
    Headline->setGeometry(20, 19, 400, 20);
    Headline->setAlignment(Qt::AlignCenter);
    QFont bold = Headline->font();
    bold.setBold(true);
    bold.setPointSize(12);
    Headline->setFont(bold);
    Headline->hide();
    ImportButton = new QPushButton(QStringLiteral("Import"), this);
    ImportButton->setObjectName(QStringLiteral("ImportButton"));
    ImportButton->setGeometry(331, 560, 89, 20);
    ImportButton->setDefault(true);
    ImportButton->setEnabled(false);
    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setGeometry(237, 560, 69, 20);
    StopButton->setEnabled(false);
    box = new QTreeWidget(this);
    box->setObjectName(QStringLiteral("box"));
    box->setGeometry(20, 89, 400, 425);
    box->setColumnCount(3);
    box->setHeaderLabels({QStringLiteral("Import"), QStringLiteral("Category"), QStringLiteral("Name")});
    box->setColumnWidth(0, 50);
    box->setColumnWidth(1, 60);
    box->setColumnWidth(2, 290);
    box->setRootIsDecorated(false);
    ShowElidedTextsAsTooltips(box);
    box->setUniformRowHeights(true);
    box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RunningText = new QLabel(this);
    RunningText->setObjectName(QStringLiteral("RunningText"));
    RunningText->setGeometry(20, 61, 400, 18);
    RunningText->setAlignment(Qt::AlignCenter);
    const struct {
        const char* caption;
        QRect place;
    } bevels[] = {{"Tag all", {20, 526, 96, 18}}, {"Clear all", {242, 526, 96, 18}}, {"Tag highlighted", {121, 526, 116, 18}}};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QLatin1String(bevels[i].caption), this);
        button->setObjectName(QStringLiteral("BevelButton1_%1").arg(i));
        button->setGeometry(bevels[i].place);
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, i] { BevelButton1_Action(i); });
        BevelButton1.push_back(button);
    }
    PushClose = new QPushButton(QStringLiteral("Close"), this);
    PushClose->setObjectName(QStringLiteral("PushClose"));
    PushClose->setGeometry(20, 559, 80, 20);

    connect(ImportButton, &QPushButton::clicked, this, &ImportBase::ImportButton_Action);
    connect(StopButton, &QPushButton::clicked, this, &ImportBase::StopButton_Action);
    connect(PushClose, &QPushButton::clicked, this, &QWidget::close);
    connect(box, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == 0)
            ApplyEnablingRule();
    });
    connect(box, &QTreeWidget::itemSelectionChanged, this,
            [this] { BevelButton1[2]->setEnabled(!box->selectedItems().isEmpty()); });
    // A list of rows: the row in hand stands in its tick column, wherever it was clicked, so
    // that a key that goes through the rows (End, Page Down, an arrow) keeps that column in
    // view instead of scrolling the list sideways to the name, and Space ticks the row.
    connect(box->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.column() != 0)
            box->selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    });
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] { close(); return true; });

    show();
    if (App* app = App::Instance())
        mItem = app->AddWindowItem(this);
    // The listing starts once the window is drawn.
    QTimer::singleShot(0, this, &ImportBase::Event_Open);
}

ImportBase::~ImportBase()
{
    qDeleteAll(listed_);
    delete mItem.data();
    imp.reset();
    if (import32)
        import32->CloseDB();
}

QString ImportBase::Entries(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

QString ImportBase::StoreFailedText(const QString& why)
{
    return QStringLiteral("The import could not be stored") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why)
        + QStringLiteral(". Nothing was imported; the entries stay ticked, for Import to try again.");
}

QString ImportBase::StoppedText(int imported, int left)
{
    return QStringLiteral("The import was stopped: %1 %2 imported, %3 %4 not.")
        .arg(Entries(imported), imported == 1 ? QStringLiteral("was") : QStringLiteral("were"))
        .arg(left)
        .arg(left == 1 ? QStringLiteral("ticked entry was") : QStringLiteral("ticked entries were"));
}

void ImportBase::SetRunning(bool running)
{
    busy_ = running;
    StopButton->setEnabled(running);
    PushClose->setEnabled(!running);
    if (running)
        ImportButton->setEnabled(false);
    cancel_ = false;
}

void ImportBase::EndLoop()
{
    SetRunning(false);
    if (closeAsked_)
        close();
}

void ImportBase::Event_Open()
{
    if (busy_ || closeAsked_)
        return;
    itemcount = 0;
    SetRunning(true);
    const WindowWork work(this, db.get(), [this] { StopButton_Action(); });
    // A row is made whole before the list takes it, and the list takes the rows made
    // since its last redraw at once: neither a row's texts nor its tick box are then a
    // change of the list, which would count the ticked rows again for every row.
    imp->ListMissing(*this, [this](const Exchange::ImportEntry& entry) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, QStringLiteral("    "));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        row->setData(0, Qt::UserRole, entry.sourceId);
        row->setText(1, entry.category);
        row->setData(1, TableRole, static_cast<int>(entry.table));
        row->setText(2, entry.text);
        listed_.append(row);
        ++itemcount;
    });
    TakeListed();
    Prog->hide();
    RunningText->clear();
    // A listing stopped lists what it read before Stop, and says so.
    Headline->setText(Entries(itemcount) + (cancel_ ? QStringLiteral(" listed before Stop") : QString()));
    Headline->show();
    if (itemcount > 0) {
        RunningText->setText(QStringLiteral("Select items to be imported"));
        BevelButton1[0]->setEnabled(true);
    }
    EndLoop();
}

void ImportBase::Begin(int total, const QString& headline)
{
    Prog->setMaximum(std::max(total, 0));
    Prog->setValue(0);
    Prog->show();
    Headline->setText(headline);
    Headline->show();
    lastPaint_ = 0;
}

void ImportBase::TakeListed()
{
    if (listed_.isEmpty())
        return;
    box->addTopLevelItems(listed_);
    listed_.clear();
}

void ImportBase::Step(int reached, const QString& item)
{
    // The window is drawn and Stop or a close reaches it as often as a progress window
    // redraws (every 50 ms), not for every row.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastPaint_ < ProgressDialog::RedrawIntervalMs && reached < Prog->maximum())
        return;
    lastPaint_ = now;
    Prog->setValue(std::min(reached, Prog->maximum()));
    if (!item.isEmpty())
        RunningText->setText(item);
    TakeListed();
    QCoreApplication::processEvents();
}

void ImportBase::Look()
{
    // Within a step that waits: the window is drawn and Stop heard as often as Step does it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastPaint_ < ProgressDialog::RedrawIntervalMs)
        return;
    lastPaint_ = now;
    QCoreApplication::processEvents();
}

int ImportBase::Count_tbi() const
{
    int n = 0;
    for (int r = 0; r < box->topLevelItemCount(); ++r)
        n += box->topLevelItem(r)->checkState(0) == Qt::Checked ? 1 : 0;
    return n;
}

void ImportBase::ApplyEnablingRule()
{
    const int n = Count_tbi();
    ImportButton->setEnabled(n > 0 && !busy_);
    BevelButton1[1]->setEnabled(n > 0);
    BevelButton1[0]->setEnabled(n < box->topLevelItemCount());
}

void ImportBase::BevelButton1_Action(int index)
{
    const QSignalBlocker quiet(box);
    for (int r = 0; r < box->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = box->topLevelItem(r);
        if (index == 0 || (index == 2 && row->isSelected()))
            row->setCheckState(0, Qt::Checked);
        else if (index == 1)
            row->setCheckState(0, Qt::Unchecked);
    }
    box->viewport()->update();
    ApplyEnablingRule();
}

void ImportBase::ImportButton_Action()
{
    if (busy_)
        return;
    SetRunning(true);
    const WindowWork work(this, db.get(), [this] { StopButton_Action(); });
    const int rows = box->topLevelItemCount();
    Begin(std::max(rows - 1, 0), QStringLiteral("Importing..."));
    QCoreApplication::processEvents();
    int count = 0;
    const int ticked = Count_tbi();
    int taken = 0;  // the ticked rows the loop reached
    QStringList notImported;
    imp->BeginRun(*this);
    for (int r = 0; r < box->topLevelItemCount() && !cancel_; ++r) {
        QTreeWidgetItem* row = box->topLevelItem(r);
        if (row->checkState(0) == Qt::Checked) {
            ++taken;
            const auto table = static_cast<Schema::TableId>(row->data(1, TableRole).toInt());
            const Exchange::Classimport::Outcome outcome = imp->Import(table, row->data(0, Qt::UserRole).toInt());
            if (outcome.imported)
                ++count;
            else if (!outcome.present)
                notImported << Exchange::Classimport::NotImportedText(table, outcome);
            Step(r, outcome.text);
        } else {
            Step(r, QString());
        }
    }
    QString why;
    const bool stored = imp->EndRun(&why);
    if (!stored) {
        // One message, with the engine's cause.
        notImported = QStringList{StoreFailedText(why)};
        count = 0;
    } else if (taken < ticked) {
        // Stopped (by Stop, or by closing this window or the document's): what was
        // imported is kept, and the rest is not left to be guessed.
        notImported.prepend(StoppedText(count, ticked - taken));
    }
    Headline->setText(Entries(count) + QStringLiteral(" imported   "));
    Prog->hide();
    RunningText->hide();
    if (!notImported.isEmpty())
        Dialogs().Message(notImported.join(QLatin1Char('\n')));
    // The document's windows read again what the import added.
    if (count > 0)
        emit ChangeNotices::Instance().DatabaseReplaced(db.get());
    EndLoop();
    // Nothing stored: the entries stay ticked, and Import can try them again.
    if (!stored)
        ApplyEnablingRule();
}

void ImportBase::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        // The loop in hand ends after its row and then closes the window.
        closeAsked_ = true;
        cancel_ = true;
        event->ignore();
        return;
    }
    closeAsked_ = true;
    delete mItem.data();
    QWidget::closeEvent(event);
}
