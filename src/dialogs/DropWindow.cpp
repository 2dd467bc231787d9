#include "dialogs/DropWindow.h"
#include "core/ShownText.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "app/LayoutFont.h"
#include "app/GlobalsGui.h"
#include "app/ProgressDialog.h"
#include "core/Schema.h"
#include "app/WindowMenuItem.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassUpdate.h"
#include "exchange/TextLines.h"
#include "exchange/UpdateRun.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

// The most of a dropped file's text the field shows.
constexpr qsizetype ShownChars = 1 << 20;

// The text of a dropped update file as the field shows it: read line by line with the
// merge's line limit, an overlong line named instead of shown, and no more than
// ShownChars of it (the lines after that counted), with `progress` over its kilobytes.
// What cannot be seen or would turn the text around it (a control byte, a direction
// override, a tag character) is shown escaped, as the protocol shows it. False when it
// cannot be read, or when it was stopped (progress.Cancelled()).
bool ReadShownText(const QString& path, QString& text, QString& failure, Progress& progress)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        failure = probe.errorString();
        return false;
    }
    probe.close();
    TextLines::FileReader reader(path);
    progress.Begin(reader.SizeKilobytes(),
                   QStringLiteral("Reading ") + ShownText::Visible(QFileInfo(path).fileName()) + QStringLiteral(" ..."));
    QByteArray bytes;
    bool tooLong = false;
    int number = 0, notShown = 0;
    text.clear();
    while (!progress.Cancelled() && reader.Next(bytes, tooLong, Exchange::ClassUpdate::MaxLine)) {
        ++number;
        progress.Step(reader.TakenKilobytes(), QString());
        if (text.size() >= ShownChars) {
            ++notShown;
        } else if (tooLong) {
            text += QStringLiteral("[line %1 is longer than %2 bytes and is not shown]\n")
                        .arg(number)
                        .arg(Exchange::ClassUpdate::MaxLine);
        } else {
            text += ShownText::Visible(ShownText::Shortened(TextLines::Decode(bytes))) + QLatin1Char('\n');
        }
    }
    if (progress.Cancelled())
        return false;
    if (notShown > 0)
        text += QStringLiteral("[%1 more lines are not shown]\n").arg(notShown);
    return true;
}

// The local files a drag carries, in its order.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

}

DropField::DropField(QWidget* parent) : QPlainTextEdit(parent) { setAcceptDrops(true); }

void DropField::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QPlainTextEdit::dragEnterEvent(event);
}

void DropField::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QPlainTextEdit::dragMoveEvent(event);
}

void DropField::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    if (dropped)
        dropped(files);
}

DropWindow::DropWindow(QWidget* main, std::shared_ptr<ClassDB> database)
    : QWidget(nullptr, Qt::Window), main_(main), db(std::move(database))
{
    setObjectName(QStringLiteral("DropWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Its update window opens first and lists the latest update as it stands.
    upw_ = new UpdateWindow(main, db);
    upw_->Merger().turnLatest = false;

    setWindowTitle(QStringLiteral("Drop files here"));
    resize(412, 314);
    DropHere = new DropField(this);
    DropHere->setObjectName(QStringLiteral("DropHere"));
    DropHere->setGeometry(0, 0, 412, 314);
    DropHere->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DropHere->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ApplyLayoutFont(DropHere, {});
    DropHere->dropped = [this](const QStringList& files) { DropHere_DropObject(files); };

    // The window works for its main window's document: it closes with that window.
    if (main)
        connect(main, &QObject::destroyed, this, &QWidget::close);

    show();
    if (App* app = App::Instance())
        mItem = app->AddWindowItem(this);
    // What the latest update brought is an earlier update from now on.
    TurnLatest(QStringLiteral("Nothing was changed; they are marked so before the first file dropped here is merged."));
}

bool DropWindow::TurnLatest(const QString& outcome)
{
    if (latestTurned_)
        return true;
    ClassDB::NamedAction action(
        *db, QStringLiteral("The drop window could not mark the rows of the latest update as an earlier update's"),
        outcome);
    latestTurned_ = Exchange::TurnStates(*db, Schema::Tbs::ReceivedLatest, Schema::Tbs::Received);
    return latestTurned_;
}

DropWindow::~DropWindow() { delete mItem.data(); }

void DropWindow::Append(const QString& text) { Globals::AppendText(DropHere, text); }

void DropWindow::DropHere_DropObject(const QStringList& files)
{
    // Rows of the latest update must not become the user's own with the dropped ones.
    const bool updateFiles = std::any_of(files.begin(), files.end(), [](const QString& path) {
        return QFileInfo(path).fileName().contains(QLatin1String(".csv"), Qt::CaseInsensitive);
    });
    if (updateFiles && !TurnLatest(QStringLiteral("Nothing was changed; the files dropped were not read or merged."))) {
        // The field says why too: a write-protected document refuses the turn without a
        // message of the engine's, and the box says nothing then.
        const QString why = ShownText::Visible(db->Cause(db->LastError()));
        Append(why.isEmpty() ? QStringLiteral("The files dropped were not read or merged.\n")
                             : QStringLiteral("The files dropped were not read or merged: %1.\n").arg(why));
        return;
    }
    // A large file takes a while to read and to merge: the progress window shows how
    // far it is, the windows draw meanwhile, and its Stop (or closing the document's
    // window) ends the drop after the line in hand; the file in hand is then not merged.
    ProgressDialog progress(this, db.get());
    int merged = 0;
    // The update window's protocol ends a stopped drop with what it kept and what not.
    const auto stoppedAt = [&](qsizetype k) {
        QStringList after;
        for (qsizetype j = k + 1; j < files.size(); ++j)
            after << QFileInfo(files[j]).fileName();
        if (upw_)
            upw_->ProtoText(Exchange::StoppedText(QFileInfo(files[k]).fileName(), after, merged,
                                                  QStringLiteral("merged")));
    };
    for (qsizetype k = 0; k < files.size(); ++k) {
        const QString& path = files[k];
        const QFileInfo info(path);
        // The file's name as the field and the boxes show it.
        const QString name = ShownText::Visible(info.fileName());
        if (progress.Cancelled()) {
            // Stopped as the file before was merged.
            Append(QStringLiteral("Stopped: %1 and the files dropped after it were not read.\n").arg(name));
            stoppedAt(k);
            break;
        }
        // Only update files are read.
        if (!info.fileName().contains(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            Append(name + QStringLiteral(" is not an update file (its name has no \".csv\") and was not read.\n"));
            continue;
        }
        QString text, failure;
        bool stopped = false;
        if (!ReadShownText(path, text, failure, progress)) {
            if (!progress.Cancelled()) {
                // The rest of this drop is left alone.
                progress.close();
                Dialogs().Message(QStringLiteral("%1 cannot be read: %2").arg(name, failure));
                if (merged > 0)
                    emit ChangeNotices::Instance().DatabaseReplaced(db.get());
                return;
            }
            Append(QStringLiteral("Stopped: %1 was not read to its end and was not merged.\n").arg(name));
            stopped = true;
        } else {
            Append(text + QLatin1Char('\n'));
            const QDateTime made = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
            Append(name + QLatin1Char(' ') + made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n'));
            Append(text + QLatin1Char('\n'));
            // A closed update window is opened again for the merge's protocol.
            if (!upw_) {
                upw_ = new UpdateWindow(main_, db);
                upw_->Merger().turnLatest = false;
            }
            Exchange::ClassUpdate& merger = upw_->Merger();
            merger.messages.clear();
            upw_->ProtoText(QStringLiteral("Processing ") + name + QStringLiteral(" ..."));
            const bool done = merger.DoUpdate(path, progress);
            merged += done ? 1 : 0;
            if (!done && progress.Cancelled()) {
                // The user's own Stop is told in the field, not in a message box.
                Append(merger.messages.join(QLatin1Char('\n')) + QLatin1Char('\n'));
                stopped = true;
            } else if (!merger.messages.isEmpty()) {
                progress.hide();
                Dialogs().Message(merger.messages.join(QLatin1Char('\n')));
            }
            merger.messages.clear();
        }
        if (stopped) {
            stoppedAt(k);
            if (k + 1 < files.size())
                Append(QStringLiteral("Stopped: the files dropped after %1 were not read.\n").arg(name));
            break;
        }
    }
    progress.close();
    // A drop that merged nothing changed nothing: the document's windows have nothing to
    // read again, and a change waiting in one of them stays as it is.
    if (merged == 0)
        return;
    {
        // What was dropped counts as the user's own rows.
        ClassDB::NamedAction action(*db, QStringLiteral("The drop window could not make the rows it merged your own"),
                                    QStringLiteral("The files were merged; their rows keep the mark of the latest "
                                                   "update until a drop here merges again."));
        Exchange::TurnStates(*db, Schema::Tbs::ReceivedLatest, Schema::Tbs::Own);
    }
    emit ChangeNotices::Instance().DatabaseReplaced(db.get());
}

void DropWindow::closeEvent(QCloseEvent* event)
{
    delete mItem.data();
    QWidget::closeEvent(event);
}

void DropWindow::resizeEvent(QResizeEvent* event)
{
    // The field fills the window.
    DropHere->setGeometry(rect());
    QWidget::resizeEvent(event);
}
