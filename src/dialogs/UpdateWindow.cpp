#include "dialogs/UpdateWindow.h"
#include "core/ShownText.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "app/WindowWork.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/ElidedTips.h"
#include "app/LayoutFont.h"
#include "app/ProgressDialog.h"
#include "app/ProtocolLines.h"
#include "app/WindowMenuItem.h"
#include "dialogs/NewVersion.h"
#include "exchange/ClassHTTP.h"
#include "exchange/TextLines.h"
#include "exchange/UpdateRun.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

const QString HelpContext = QStringLiteral("online");

// Lets pending events run for up to `ms` milliseconds (Stop, the window's repaint).
void LetEventsRun(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

}

UpdateWindow::UpdateWindow(QWidget* mainWindow, std::shared_ptr<ClassDB> database)
    : QWidget(nullptr, Qt::Window), main(mainWindow), db(std::move(database)), conflicts_(this, db.get())
{
    setObjectName(QStringLiteral("UpdateWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    cu = std::make_unique<Exchange::ClassUpdate>(*db, conflicts_, Schema::Tbs::ReceivedLatest);
    // The developer build compares every stored counterpart, whatever its state.
    cu->compareAll = Globals::DevVersion;
    cu->protocol = [this](const QString& line) { ProtoText(line); };

    setWindowTitle(QStringLiteral("Database update"));
    resize(480, 640);
    setMinimumSize(360, 240);
    setMaximumSize(32000, 32000);
    ApplyLayoutFont(this, {});

    Headline = new QLabel(QStringLiteral("Action"), this);
    Headline->setObjectName(QStringLiteral("Headline"));
    // Across the window above the protocol, centred where the progress bar stands: a
    // script's name shows whole, or cut short and whole as tooltip.
    Headline->setGeometry(20, 14, 440, 20);
    Headline->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ApplyLayoutFont(Headline, {12, true});
    Headline->hide();
    Prog = new QProgressBar(this);
    Prog->setObjectName(QStringLiteral("Prog"));
    Prog->setGeometry(140, 44, 200, 20);
    Prog->setMaximum(100);
    Prog->setValue(0);
    Prog->setTextVisible(false);
    Prog->hide();
    WaitChasing = new QProgressBar(this);
    WaitChasing->setObjectName(QStringLiteral("WaitChasing"));
    WaitChasing->setGeometry(232, 44, 16, 16);
    WaitChasing->setRange(0, 0);   // turns without end: busy
    WaitChasing->setTextVisible(false);
    WaitChasing->hide();
    Protocol = new QPlainTextEdit(this);
    Protocol->setObjectName(QStringLiteral("Protocol"));
    Protocol->setGeometry(20, 84, 440, 500);
    Protocol->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Protocol->setReadOnly(true);
    lines_ = new ProtocolLines(Protocol);
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        QRect place;
    } buttons[] = {
        {&PushClose, "PushClose", "Close", {39, 600, 69, 20}},
        {&PushStop, "PushStop", "Stop", {130, 600, 69, 20}},
        {&PushFileUpdate, "PushFileUpdate", "Offline Update", {220, 600, 100, 20}},
        {&PushUpdate, "PushUpdate", "Online Update", {340, 600, 100, 20}},
    };
    for (const auto& b : buttons) {
        *b.button = new QPushButton(QLatin1String(b.caption), this);
        (*b.button)->setObjectName(QLatin1String(b.name));
        (*b.button)->setGeometry(b.place);
    }
    PushStop->setEnabled(false);
    PushUpdate->setDefault(true);
    PushUpdate->setAutoDefault(true);

    connect(PushClose, &QPushButton::clicked, this, &QWidget::close);
    connect(PushStop, &QPushButton::clicked, this, &UpdateWindow::PushStop_Action);
    connect(PushFileUpdate, &QPushButton::clicked, this, &UpdateWindow::PushFileUpdate_Action);
    connect(PushUpdate, &QPushButton::clicked, this, &UpdateWindow::PushUpdate_Action);
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return true;
        });

    // The window works for its main window's document: it closes with that window.
    if (main)
        connect(main, &QObject::destroyed, this, &QWidget::close);

    show();
    if (App* app = App::Instance())
        mItem = app->AddWindowItem(this);
    ListLastUpdate();
}

UpdateWindow::~UpdateWindow() { delete mItem.data(); }

void UpdateWindow::ProtoText(const QString& text) { lines_->AddLine(text); }

void UpdateWindow::FileLineText(const QString& text) { lines_->AddFileLine(text); }

void UpdateWindow::ListLastUpdate()
{
    Headline->setText(QStringLiteral("Last update ") + db->GetUpdVersion().left(7));
    Headline->show();
    ProtoText(QStringLiteral("Last changes: \n"));
    bool complete = false;
    QStringList entries;
    {
        // Where the rows cannot be read (another program holds the file), the box and the
        // protocol say so in the program's words.
        const QString what = QStringLiteral("The changes of the latest update could not be listed");
        ClassDB::NamedAction action(*db, what, QStringLiteral("Nothing was changed; they are listed when the window is "
                                                              "opened again."));
        entries = Exchange::LastUpdateEntries(*db, complete);
        if (!complete) {
            const QString why = ShownText::Visible(db->Cause(db->LastError()));
            entries << (why.isEmpty() ? what + QLatin1Char('.') : QStringLiteral("%1: %2.").arg(what, why));
        }
    }
    for (const QString& line : entries)
        ProtoText(line);
    if (!complete)
        return;
    const auto count = entries.size();
    ProtoText(QStringLiteral("\n(%1 %2)").arg(count).arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
}

void UpdateWindow::SetRunning(bool running)
{
    busy_ = running;
    PushUpdate->setEnabled(!running);
    PushFileUpdate->setEnabled(!running);
    PushStop->setEnabled(running);
    PushClose->setEnabled(!PushStop->isEnabled());
}

void UpdateWindow::PushUpdate_Action()
{
    if (busy_)
        return;
    RunOnlineUpdate();
}

void UpdateWindow::RunOnlineUpdate()
{
    ClassHTTP* client = Globals::chttp;
    QString answer;
    int notLoaded = 0;
    QStringList refused;
    {
        // The window's events run while the server answers, under the progress window from
        // the click on; its Stop ends the request in hand at once.
        QPointer<UpdateWindow> alive(this);
        busy_ = true;
        WaitChasing->show();
        ProgressDialog progress(this);
        progress.Begin(0, ClassHTTP::DownloadHeadline);
        QString error, stoppedAt;
        const QString list = client ? client->GetFileList(progress, &error) : QString();
        if (alive && !list.isEmpty() && !progress.Cancelled())
            answer = client->CheckFilelist(*db, list, progress, &notLoaded, &refused, &stoppedAt);
        if (!alive)
            return;
        WaitChasing->hide();
        busy_ = false;
        progress.close();
        // Closed meanwhile: nothing more is asked or applied.
        if (closeAsked_) {
            close();
            return;
        }
        if (progress.Cancelled()) {
            ProtoText(stoppedAt.isEmpty()
                          ? QStringLiteral("Stopped while the home server's file list was read: nothing was downloaded "
                                           "or applied.")
                          : QStringLiteral("Stopped while \"%1\" was downloaded: nothing of it was kept, and no update "
                                           "was applied.")
                                .arg(stoppedAt));
            return;
        }
        if (list.isEmpty()) {
            Dialogs().Message(QStringLiteral("Cannot connect to home server")
                              + (error.isEmpty() ? QString() : QLatin1Char('\n') + error));
            return;
        }
    }
    for (const QString& line : refused)
        ProtoText(line);
    if (answer.isEmpty()) {
        // Nothing to apply is not "up to date" when files could not be loaded, or links
        // of the list were refused.
        if (notLoaded > 0)
            Dialogs().Message(ClassHTTP::NotLoadedText(notLoaded));
        else if (!refused.isEmpty())
            Dialogs().Message(ClassHTTP::RefusedText(int(refused.size())));
        else
            Dialogs().Message(QStringLiteral("Quarnel is up to date."));
    } else if (answer != ClassHTTP::Cancelled) {
        UpdateFromList(answer);
        if (notLoaded > 0)
            ProtoText(ClassHTTP::NotLoadedText(notLoaded));
    }
}

void UpdateWindow::PushFileUpdate_Action()
{
    if (busy_)
        return;
    const QString file = Dialogs().OpenFile(QStringLiteral("Select a Quarnel update file"), QStringLiteral("csv"),
                                            ClassHTTP::DownloadFolder());
    if (file.isEmpty())
        return;
    const QString name = QFileInfo(file).fileName();
    if (name.contains(QLatin1String("up1"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("up2"), Qt::CaseInsensitive))
        // The file chosen is the file applied, wherever it lies.
        Run([&](const Exchange::UpdateHooks& hooks) { return Exchange::ApplyChosenFile(*db, *cu, file, hooks); });
    else if (Exchange::NeedsNewerProgram(name))
        NewVersion::Notice();
    else if (name.contains(QLatin1String("scr"), Qt::CaseInsensitive))
        UpdateScript(file);
}

bool UpdateWindow::StopAsked()
{
    LetEventsRun(1);
    return cancel;
}

void UpdateWindow::UpdateScript(const QString& file)
{
    if (file.isEmpty() || busy_)
        return;
    cancel = false;
    SetRunning(true);
    const WindowWork work(this, db.get(), [this] { cancel = true; });
    // The file's name and lines are shown as text: a control byte in them shows escaped.
    const QString name = ShownText::Visible(QFileInfo(file).fileName());
    const QString headline = QStringLiteral("Executing script ") + name + QStringLiteral(" ...");
    Headline->show();
    ShowElided(Headline, headline);
    ProtoText(headline);
    const QPointer<UpdateWindow> alive(this);
    const Exchange::ScriptOutcome outcome = Exchange::RunUpdateScript(
        *db, file, [this](const QString& line, qsizetype) { FileLineText(ShownText::Visible(line)); },
        [this] { return StopAsked(); });
    if (!alive)
        return;
    Headline->hide();
    // The protocol says what the box says; the user's own Stop is told there alone, unless
    // closing the window during the script takes the protocol with it. A script kept says so.
    ProtoText(outcome.kept ? name + QStringLiteral(": the script was applied.") : outcome.Text(name));
    SetRunning(false);
    if (!outcome.kept && (!outcome.stopped || closeAsked_)) {
        Dialogs().Message(outcome.Text(name));
        if (!alive)
            return;
    }
    if (outcome.kept)
        emit ChangeNotices::Instance().DatabaseReplaced(db.get());
    if (closeAsked_)
        close();
}

void UpdateWindow::UpdateFromList(const QString& list)
{
    if (list.isEmpty())
        return;
    Run([&](const Exchange::UpdateHooks& hooks) { return Exchange::ApplyDownloadList(*db, *cu, list, hooks); });
}

void UpdateWindow::Run(const std::function<Exchange::UpdateRunResult(const Exchange::UpdateHooks&)>& run)
{
    if (busy_)
        return;
    busy_ = true;
    cancel = false;
    // Closing the document's window stops the run as Stop does.
    bool documentClosing = false;
    const WindowWork work(
        this, db.get(),
        [this, &documentClosing] {
            documentClosing = true;
            cancel = true;
        },
        [this] { PushStop_Action(); });
    WaitChasing->show();
    // Stop is offered from the start: the run reads each file to its first line that is
    // not blank (a large file of blank lines takes a while) and backs the database up
    // first. A departure from the design, which enabled Stop only once the files were
    // applied and showed only the busy mark before.
    SetRunning(true);
    LetEventsRun(2);
    // The bar counts in steps a progress bar holds.
    qint64 scale = 1;
    Exchange::UpdateHooks hooks;
    hooks.protocol = [this](const QString& line) { ProtoText(line); };
    hooks.fileLine = [this](const QString& line) { FileLineText(line); };
    hooks.headline = [this](const QString& text) {
        ShowElided(Headline, text);
        Headline->repaint();
    };
    // Stop is heard in the backup too: a large document takes a while to copy.
    bool backupBegun = false;
    hooks.backingUp = [this, &backupBegun] {
        backupBegun = true;
        ShowElided(Headline, QStringLiteral("Backing up the database ..."));
        Headline->show();
        repaint();
    };
    // Told once the window is idle again, its Stop no longer offered.
    QStringList told;
    hooks.message = [&told](const QString& text) { told << text; };
    hooks.begin = [this, &scale](qint64 total) {
        // A Stop asked since the run began (or a close of the document's window) holds.
        scale = std::max<qint64>(1, total / INT_MAX + 1);
        WaitChasing->hide();
        Prog->setMaximum(static_cast<int>(total / scale));
        Prog->setValue(0);
        Headline->setText(QStringLiteral("Updating database ..."));
        Headline->show();
        Prog->show();
        SetRunning(true);
        repaint();
    };
    // The bar is drawn as a progress window draws (at most every RedrawIntervalMs): the
    // window's events, which run while a file merges or a script runs, draw it between.
    QElapsedTimer sinceRedraw;
    hooks.advance = [this, &scale, &sinceRedraw](qint64 reached) {
        Prog->setValue(static_cast<int>(std::min<qint64>(reached / scale, Prog->maximum())));
        if (!sinceRedraw.isValid() || sinceRedraw.elapsed() >= ProgressDialog::RedrawIntervalMs) {
            Prog->repaint();
            sinceRedraw.start();
        }
    };
    hooks.stopAsked = [this] { return StopAsked(); };
    // Closed during the run, this window (or the document's) takes the protocol with it.
    hooks.protocolLost = [this, &documentClosing] { return closeAsked_ || documentClosing; };
    const Exchange::UpdateRunResult result = run(hooks);
    WaitChasing->hide();
    if (result.ran || backupBegun) {
        Prog->hide();
        Headline->hide();
    }
    SetRunning(false);
    // The run's own word comes first; only then do the document's windows read it again
    // (which may make them say something of their own), and only when a file was applied:
    // a run that applied nothing changed nothing to read again.
    const std::shared_ptr<ClassDB> document = db;
    const QPointer<UpdateWindow> alive(this);
    if (!told.isEmpty())
        Dialogs().Message(told.join(QLatin1Char('\n')));
    if (result.applied > 0 && document->IsOpen())
        emit ChangeNotices::Instance().DatabaseReplaced(document.get());
    // A preference update: every window shows and computes with what it set, at once.
    Prefs::Announce(result.preferences);
    if (alive && closeAsked_)
        close();
}

void UpdateWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Globals::context = HelpContext;
    QWidget::changeEvent(event);
}

void UpdateWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (App* app = App::Instance())
        app->ContextHelp(HelpContext);
    event->accept();
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        // The run stops before its next file and then closes the window.
        closeAsked_ = true;
        cancel = true;
        event->ignore();
        return;
    }
    closeAsked_ = true;
    delete mItem.data();
    emit Closed();
    QWidget::closeEvent(event);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event)
{
    // Return presses the default button, "Online Update", as in a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (PushUpdate->isEnabled())
            PushUpdate->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateWindow::resizeEvent(QResizeEvent* event)
{
    // The protocol keeps its distance from all four edges.
    Protocol->setGeometry(20, 84, std::max(width() - 40, 0), std::max(height() - 140, 0));
    Headline->setGeometry(20, 14, std::max(width() - 40, 0), 20);
    QWidget::resizeEvent(event);
}
