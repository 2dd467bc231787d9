/*
 * Builds a window that shows itself on construction, imports one CSV file per button press and
 * logs the outcome in a read-only text field. The import is handed to ClassTolvaData::CSV2DB
 * together with a progress dialog; its result then feeds the protocol, at most one message box and
 * finally a table-change notice, in that order. The Close button and the menu handler both go
 * through close(), so closeEvent is where the clean-up happens.
 */
#include "dialogs/TolvaWindow.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Places.h"
#include "core/ShownText.h"
#include "app/GlobalsGui.h"
#include "app/ProgressDialog.h"
#include "app/WindowMenuItem.h"
#include "exchange/TolvaImport.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

TolvaWindow::TolvaWindow(QWidget* main, std::shared_ptr<ClassDB> document)
    : QWidget(main, Qt::Window), db(std::move(document))
{
    // Closing deletes the object, so a pointer kept elsewhere dangles unless it is a QPointer. The
    // shared `db` keeps the document alive as long as the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Dr. Tolva"));
    setMinimumSize(360, 240);
    resize(480, 640);
    Headline = new QLabel(QStringLiteral("Action"), this);
    QFont bold = Headline->font();
    bold.setBold(true);
    bold.setPointSize(12);
    Headline->setFont(bold);
    Headline->hide();
    Prog = new QProgressBar(this);
    Prog->setRange(0, 100);
    Prog->setValue(0);
    Prog->hide();
    Protocol = new QPlainTextEdit(this);
    Protocol->setReadOnly(true);
    Protocol->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PushClose = new QPushButton(QStringLiteral("Close"), this);
    connect(PushClose, &QPushButton::clicked, this, [this] { close(); });
    PushFileUpdate = new QPushButton(QStringLiteral(".CSV Lesen"), this);
    connect(PushFileUpdate, &QPushButton::clicked, this, [this] { PushFileUpdate_Action(); });
    show();
    if (App* app = App::Instance()) {
        mItem = app->AddWindowItem(this);
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return false;
        });
    }
}

// No layout manager is used, so this is where the children get their places. At 480 x 640 the
// protocol is 440 wide and 640 - 58 - 48 = 534 high, ending 12 pixels above the buttons. The
// minimum size of 360 x 240 still leaves it 134 high and keeps the buttons apart.
void TolvaWindow::resizeEvent(QResizeEvent* event)
{
    const int w = width(), h = height();
    Headline->setGeometry(20, 10, w - 40, 20);
    Prog->setGeometry(20, 34, w - 40, 16);
    Protocol->setGeometry(20, 58, w - 40, h - 58 - 48);
    PushClose->setGeometry(20, h - 36, 80, 24);
    PushFileUpdate->setGeometry(w - 120, h - 36, 100, 24);
    QWidget::resizeEvent(event);
}

void TolvaWindow::closeEvent(QCloseEvent* event)
{
    // The QPointer is null if the item has already gone, and deleting null does nothing.
    delete mItem.data();
    emit Closed();
    QWidget::closeEvent(event);
}

void TolvaWindow::ProtoText(const QString& text)
{
    Globals::AppendText(Protocol, text + QLatin1Char('\n'));
}

void TolvaWindow::PushFileUpdate_Action()
{
    const QString path = Dialogs().OpenFile(QStringLiteral("Tolva-Datei auswählen"), QStringLiteral("csv"), Places::AppDir());
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        Dialogs().Message(QStringLiteral("The file \"%1\" could not be read.").arg(name));
        return;
    }
    Headline->setText(QStringLiteral("Lese Tolva-Daten ..."));
    Headline->show();
    Prog->setRange(0, 100);
    // An earlier import in this window left the bar at 100.
    Prog->setValue(0);
    Prog->show();
    // A run of the document: closing this window or the document's stops it, and they
    // close once what it did has been told.
    ProgressDialog progress(this, db.get());
    const ClassTolvaData::Result result = ClassTolvaData::CSV2DB(*db, path, name, progress);
    // A Stop pressed while the rows were being stored came too late for them.
    const bool stoppedLate = !result.stopped && StoppedByTheEnd(progress);
    progress.close();
    Prog->setValue(100);
    Prog->hide();
    Headline->hide();
    // The names as windows show them: one that turns the writing direction or holds what
    // cannot be seen turns or hides nothing of the lines after it.
    QStringList motors;
    for (const QString& motor : result.motors)
        motors << ShownText::Isolated(motor);
    // ProtoText adds a line end even to an empty text, so without this test a result without
    // motors would leave a blank line.
    if (!motors.isEmpty())
        ProtoText(motors.join(QLatin1Char('\n')));
    if (result.moreMotors > 0)
        ProtoText(QStringLiteral("... and %1 more").arg(result.moreMotors));
    ProtoText(QString());
    ProtoText(QString::number(result.count) + QStringLiteral(" Datensätze"));
    // Copied because `result` is const and the window may add a sentence of its own.
    QStringList messages = result.messages;
    if (result.stopped) {
        const QString stopped = QStringLiteral("Stopped: no record of \"%1\" was stored.").arg(name);
        ProtoText(stopped);
        messages << stopped;
    } else if (stoppedLate && result.stored && result.count > 0) {
        // The count goes in before the name, so a "%1" within a file name is not taken for a
        // placeholder.
        const QString late = QStringLiteral("Stop came after every line was read: all %1 records of \"%2\" were stored.")
                                 .arg(result.count)
                                 .arg(name);
        ProtoText(late);
        messages << late;
    }
    if (!messages.isEmpty())
        Dialogs().Message(messages.join(QLatin1Char('\n')));
    // An import that stored nothing sends no notice.
    if (result.stored && result.count > 0)
        emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::TolvaData);
}
