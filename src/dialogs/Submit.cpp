#include "dialogs/Submit.h"

#include "app/App.h"
#include "core/BuildInfo.h"
#include "core/ChangeNotices.h"
#include "core/DialogHost.h"
#include "core/DocumentRun.h"
#include "app/ElidedTips.h"
#include "core/Globals.h"
#include "app/MailPassword.h"
#include "app/ProgressDialog.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "app/WindowMenuItem.h"
#include "net/SendMail.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int PanelTop = 394;
// The window's width, and the margin its controls keep to either side.
constexpr int WindowWidth = 360, SideMargin = 20;
const QString Failed = QStringLiteral("Mail transmission failed. Please check your entries in the Preferences window.");
const QString NothingMarked = QStringLiteral("No entries are marked for submission: nothing was exported.");

// Every open submission window, so that the windows of one document send one at a time.
std::vector<QPointer<Submit>>& Windows()
{
    static std::vector<QPointer<Submit>> windows;
    std::erase_if(windows, [](const QPointer<Submit>& w) { return !w; });
    return windows;
}

// Asks for the mail password when neither this run nor the keyring has it.
QString AskPassword(QWidget* parent, const QString& user, const QString& server)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Mail Password"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Password of \"%1\" at the mail server %2:").arg(user, server), &dialog));
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("MailPassword"));
    field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (Dialogs().RunModal(&dialog) != QDialog::Accepted)
        return {};
    return field->text();
}

}

Submit::Submit(ClassDB* db, QWidget* main)
    : QWidget(main, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                        | Qt::WindowMaximizeButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      db_(db)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Data Submission"));
    setFixedSize(WindowWidth, 520);
    QFont small = font();
    small.setPointSize(11);

    ListBox1 = new QTableWidget(0, 4, this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(20, 14, 320, 353);
    ListBox1->setFont(small);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->verticalHeader()->hide();
    ListBox1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ShowElidedTextsAsTooltips(ListBox1);
    connect(ListBox1, &QTableWidget::cellPressed, this, [this](int row, int) { ClickedRow = row; });
    connect(ListBox1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        ClickedRow = row;
        ListBox1_DoubleClick();
    });
    connect(ListBox1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!filling_)
            ListBox1_CellAction(row, column);
    });

    PagePanel1 = new QStackedWidget(this);
    PagePanel1->setGeometry(0, PanelTop, WindowWidth, 126);
    auto* page1 = new QWidget(PagePanel1);
    auto* page2 = new QWidget(PagePanel1);
    PagePanel1->addWidget(page1);
    PagePanel1->addWidget(page2);

    PushSubmit = AddButton(page1, QStringLiteral("Submit now"), 240, 480, 100, 20, 11);
    PushSubmit->setDefault(true);
    connect(PushSubmit, &QPushButton::clicked, this, [this] { MailSubmit(); });

    StaticText1 = new QLabel(QStringLiteral("Please mark the data sets to be submitted in the online data exchange. \r"
                                            "Double click on list entry to open edit window. \r"
                                            "Data sets that have been transmitted will disappear from the list.")
                                 .replace(QLatin1Char('\r'), QLatin1Char('\n')),
                             page1);
    // Three wrapped lines between the panel's top and the buttons: the platform's
    // font is larger than the design's, so the text is a little smaller.
    StaticText1->setGeometry(20, 399 - PanelTop, 320, 78);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont explanation = font();
    explanation.setPointSize(8);
    StaticText1->setFont(explanation);

    WaitChasing = new QProgressBar(this);
    WaitChasing->setGeometry(24, 374, 16, 16);
    WaitChasing->setRange(0, 0);
    WaitChasing->setTextVisible(false);
    WaitChasing->hide();
    WaitText = new QLabel(QStringLiteral("Please wait..."), this);
    // To the list's right edge: room for the text in the desktop's font.
    WaitText->setGeometry(48, 372, 292, 20);
    WaitText->setFont(small);
    WaitText->setStyleSheet(QStringLiteral("color: #FF0000"));
    WaitText->hide();

    PushClose = AddButton(page1, QStringLiteral("Close"), 20, 480, 69, 20, 11);
    connect(PushClose, &QPushButton::clicked, this, &QWidget::close);
    BevelRemove = AddButton(page2, QStringLiteral("Aus Liste entfernen"), 190, 428, 150, 20, 10);
    connect(BevelRemove, &QPushButton::clicked, this, [this] { BevelRemove_Action(); });
    BevelMarkAll = AddButton(page2, QStringLiteral("Alle markieren"), 20, 398, 100, 16, 9);
    connect(BevelMarkAll, &QPushButton::clicked, this, [this] { SetAllTicks(true); });
    BevelMarkNone = AddButton(page2, QStringLiteral("Keinen markieren"), 190, 398, 100, 16, 9);
    connect(BevelMarkNone, &QPushButton::clicked, this, [this] { SetAllTicks(false); });
    PushSubmit1 = AddButton(page2, QStringLiteral("Submit now"), 240, 480, 100, 20, 11);
    PushSubmit1->setDefault(true);
    connect(PushSubmit1, &QPushButton::clicked, this, [this] { MailSubmit(); });
    PushClose1 = AddButton(page2, QStringLiteral("Close"), 20, 480, 69, 20, 11);
    connect(PushClose1, &QPushButton::clicked, this, &QWidget::close);
    BevelUpdateExport = AddButton(page2, QStringLiteral("Exportieren für Update"), 20, 428, 150, 20, 10);
    connect(BevelUpdateExport, &QPushButton::clicked, this, [this] { UpdateExport(); });

    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (sending_ && sending_->Done())
            MailFinished();
    });

    // The open handlers, in the order of the controls.
    ListNewItems();
    const App* app = App::Instance();
    const bool maintainer =
        app && app->LongVersion().contains(QLatin1String(BuildInfo::MaintainerMarker), Qt::CaseInsensitive);
    if (Globals::DevVersion || maintainer)
        PagePanel1->setCurrentIndex(1);
    UpdateSubmitButtons();
    BevelUpdateExport->setVisible(Globals::DevVersion);

    Windows().emplace_back(this);
    show();
    if (App* a = App::Instance()) {
        mItem = a->AddWindowItem(this);
        a->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return false;
        });
    }
}

bool Submit::DocumentSending() const
{
    return std::any_of(Windows().begin(), Windows().end(),
                       [this](const QPointer<Submit>& w) { return w->db_ == db_ && w->Sending(); });
}

void Submit::SendEnded(bool refill)
{
    poll_.stop();
    sending_.reset();
    ShowBusy(false);
    RemoveAttachment();
    sentRows_.clear();
    UpdateDocumentWindows(refill);
}

void Submit::UpdateDocumentWindows(bool refill)
{
    for (const QPointer<Submit>& w : std::vector<QPointer<Submit>>(Windows())) {
        if (!w || w->db_ != db_)
            continue;
        if (refill)
            w->ListNewItems();
        w->UpdateSubmitButtons();
    }
}

Submit::~Submit()
{
    if (sending_)
        SendEnded(false);
    RemoveAttachment();
}

QPushButton* Submit::AddButton(QWidget* page, const QString& caption, int left, int top, int width, int height,
                               int pointSize)
{
    auto* button = new QPushButton(caption, page);
    QFont f = button->font();
    f.setPointSize(pointSize);
    button->setFont(f);
    // As wide as the caption needs in the desktop's style and font, within the window's
    // margins: a button that ends at the right margin grows to the left, any other to the
    // right.
    const int right = WindowWidth - SideMargin;
    const int needed = std::min(std::max(width, button->sizeHint().width()), right - SideMargin);
    if (left + width >= right)
        left = right - needed;
    else
        left = std::min(left, right - needed);
    button->setGeometry(left, top - PanelTop, needed, height);
    button->setAutoDefault(false);
    if (pointSize < 11)
        button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString Submit::SubmitFolder() { return Places::InAppDir(QStringLiteral("QXSubmit")); }

void Submit::ListNewItems()
{
    // Nothing read (another program holds the file): the list stays as it was.
    bool complete = true;
    const std::vector<Exchange::UnsentRow> rows = Exchange::UnsentRows(*db_, &complete);
    if (!complete && rows.empty() && rowcount > 0)
        return;
    filling_ = true;
    ListBox1->setRowCount(0);
    ListBox1->setColumnCount(4);
    ListBox1->setHorizontalHeaderLabels({QStringLiteral("Submit"), QStringLiteral("Category"), QStringLiteral("Name"), {}});
    const int widths[] = {50, 60, 200, 0};
    for (int c = 0; c < 4; ++c)
        ListBox1->setColumnWidth(c, widths[c]);
    ListBox1->setColumnHidden(3, true);
    // The categories and the headings whole; the names take the rest of the list's
    // width, a name cut short shows whole as tooltip.
    QStringList kinds;
    for (const Exchange::UnsentRow& r : rows)
        if (!kinds.contains(r.kind))
            kinds << r.kind;
    const int submit = ColumnWidthFor(ListBox1, {}, QStringLiteral("Submit"), widths[0]);
    const int category = ColumnWidthFor(ListBox1, kinds, QStringLiteral("Category"), widths[1]);
    const int room = ColumnsRoom(ListBox1);
    ListBox1->setColumnWidth(0, submit);
    ListBox1->setColumnWidth(1, category);
    ListBox1->setColumnWidth(2, std::max(widths[2] / 2, room - submit - category));
    rowcount = 0;
    ListBox1->setRowCount(int(rows.size()));
    for (const Exchange::UnsentRow& r : rows) {
        auto* box = new QTableWidgetItem(QStringLiteral("    "));
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        box->setCheckState(r.marked ? Qt::Checked : Qt::Unchecked);
        box->setData(Qt::UserRole, Schema::NameOf(r.table));
        ListBox1->setItem(rowcount, 0, box);
        for (const auto& [column, text] : {std::pair{1, r.kind}, {2, r.label}, {3, QString::number(r.id)}}) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            ListBox1->setItem(rowcount, column, item);
        }
        ++rowcount;
    }
    filling_ = false;
}

int Submit::Count_tbs() const
{
    int n = 0;
    for (int i = 0; i < rowcount; ++i)
        if (ListBox1->item(i, 0) && ListBox1->item(i, 0)->checkState() == Qt::Checked)
            ++n;
    return n;
}

void Submit::UpdateSubmitButtons()
{
    // While a mail of the document is on its way no button starts another.
    const bool any = Count_tbs() > 0 && !DocumentSending();
    PushSubmit->setEnabled(any);
    PushSubmit1->setEnabled(any);
}

Exchange::RowRef Submit::RowOf(int row) const
{
    const auto table = Schema::IdOf(ListBox1->item(row, 0)->data(Qt::UserRole).toString());
    return {table.value_or(Schema::TableId::Batteries), ListBox1->item(row, 3)->text().toInt()};
}

void Submit::ListBox1_CellAction(int row, int column)
{
    if (column != 0 || row < 0 || row >= rowcount) {
        UpdateSubmitButtons();
        return;
    }
    const bool ticked = ListBox1->item(row, 0)->checkState() == Qt::Checked;
    bool marked = false;
    {
        ClassDB::NamedAction action(*db_,
                                    ticked ? QStringLiteral("The entry could not be marked for submission")
                                           : QStringLiteral("The submission mark of the entry could not be taken away"),
                                    QStringLiteral("Nothing was changed."));
        marked = Exchange::SetMarks(*db_, {RowOf(row)}, ticked, true);
    }
    if (!marked)
        // The mark was refused, and said why: the tick shows what is stored again, once the
        // list has finished telling of this change (the list is not read again, which
        // another program's lock would keep it from).
        QMetaObject::invokeMethod(
            this,
            [this, row, ticked] {
                if (row < ListBox1->rowCount() && ListBox1->item(row, 0)) {
                    filling_ = true;
                    ListBox1->item(row, 0)->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
                    filling_ = false;
                }
                UpdateSubmitButtons();
            },
            Qt::QueuedConnection);
    UpdateSubmitButtons();
}

void Submit::ListBox1_DoubleClick()
{
    // A row the list no longer has (refilled shorter) opens nothing.
    if (ClickedRow < 0 || ClickedRow >= rowcount)
        return;
    const Exchange::RowRef row = RowOf(ClickedRow);
    emit OpenRecord(row.first, row.second);
}

void Submit::SetAllTicks(bool ticked)
{
    std::vector<Exchange::RowRef> rows;
    filling_ = true;
    for (int i = 0; i < rowcount; ++i) {
        ListBox1->item(i, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        rows.push_back(RowOf(i));
    }
    filling_ = false;
    if (!rows.empty() && !Exchange::SetMarks(*db_, rows, ticked, false))
        ListNewItems();
    UpdateSubmitButtons();
}

void Submit::BevelRemove_Action()
{
    Exchange::MarkSent(*db_);
    ListNewItems();
    UpdateSubmitButtons();
}

void Submit::ShowBusy(bool busy)
{
    WaitText->setVisible(busy);
    WaitChasing->setVisible(busy);
}

void Submit::RemoveAttachment()
{
    if (!attachment_.isEmpty())
        QFile::remove(attachment_);
    attachment_.clear();
}

void Submit::MailSubmit()
{
    if (DocumentSending())
        return;
    const QString folder = SubmitFolder();
    if (!QDir().mkpath(folder)) {
        Dialogs().Message(QStringLiteral("The folder \"%1\" cannot be made; nothing was sent.").arg(folder));
        return;
    }
    // The lines first: rows whose texts a record line cannot carry are refused before
    // anything is written or sent.
    QString text;
    QTextStream out(&text);
    Exchange::MarkedLines lines = Exchange::WriteMarked(*db_, out);
    out.flush();
    if (!lines.altered.isEmpty()) {
        Dialogs().Message(Exchange::AlteredTextsMessage(lines.altered));
        return;
    }
    if (lines.total == 0)
        return;

    const QString address = Prefs::Text(Prefs::Key::Address).trimmed();
    const int number = fixedNumber >= 0 ? fixedNumber : int(QRandomGenerator::global()->bounded(10000));
    const QString name = Exchange::AttachmentName(address, number);
    const QByteArray content = text.toUtf8();
    {
        QSaveFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
            Dialogs().Message(QStringLiteral("The attachment \"%1\" cannot be written: %2; nothing was sent.")
                                  .arg(name, file.errorString()));
            return;
        }
    }
    attachment_ = QDir(folder).filePath(name);

    Net::Mail mail;
    mail.server = Prefs::Text(Prefs::Key::SMTP).trimmed();
    mail.port = Prefs::Int(Prefs::Key::Port);
    mail.user = Prefs::Text(Prefs::Key::User).trimmed();
    if (!mail.user.isEmpty()) {
        mail.password = MailPassword::Get();
        if (mail.password.isEmpty()) {
            mail.password = AskPassword(this, mail.user, mail.server);
            if (mail.password.isEmpty()) {
                RemoveAttachment();
                return;
            }
            MailPassword::Set(mail.password);
        }
    }
    mail.from = address;
    const QString to = Prefs::Text(Prefs::Key::SubmitAddress).trimmed();
    mail.to = to.isEmpty() ? Prefs::Default(Prefs::Key::SubmitAddress) : to;
    mail.subject = name;
    mail.headers = {{"X-Mailer", QStringLiteral("Quarnel")}};
    mail.body = lines.body;
    mail.attachmentName = name;
    mail.attachment = content;
    mail.timeoutSeconds = sendTimeoutSeconds;
    mail.caFile = caFile;

    sentRows_ = std::move(lines.written);
    sending_ = std::make_unique<Net::Sending>(std::move(mail));
    // Closing the window, its main window or the program meanwhile waits for the answer:
    // a mail the server took is never forgotten. Nothing can end the send sooner.
    run_ = std::make_unique<DocumentRun>(db_, [this] { closeAsked_ = true; });
    ShowBusy(true);
    UpdateDocumentWindows(false);
    poll_.start();
}

void Submit::MailFinished()
{
    const Net::MailResult result = sending_->Result();
    if (!result.ok) {
        SendEnded(false);
        Dialogs().Message(Failed + QStringLiteral("\n\n") + result.error);
        RunEnded();
        return;
    }
    // Exactly the rows that went out; a row ticked meanwhile stays marked.
    QString notRecorded;
    {
        ClassDB::ErrorCollector errors(*db_);
        if (!Exchange::MarkSent(*db_, sentRows_))
            notRecorded = errors.messages.isEmpty() ? db_->LastError() : errors.messages.join(QLatin1Char('\n'));
    }
    SendEnded(true);
    if (notRecorded.isEmpty())
        Dialogs().Message(QStringLiteral("Data transmitted."));
    else
        Dialogs().Message(QStringLiteral("The data were sent, but the entries sent could not be recorded as sent "
                                         "(%1). They are still marked and go out again with the next submission "
                                         "unless you untick them.")
                              .arg(notRecorded));
    // Only now: a closing that waited for the send goes on once its outcome was told.
    RunEnded();
}

void Submit::RunEnded()
{
    run_.reset();
    if (closeAsked_) {
        closeAsked_ = false;
        close();
    }
}

void Submit::UpdateExport()
{
    // Nothing ticked says so. The list may show rows exported or sent since it was
    // filled: the stored marks count, and the lists then show them as they are.
    if (Count_tbs() == 0 || Exchange::MarkedCount(*db_) == 0) {
        Dialogs().Message(NothingMarked);
        UpdateDocumentWindows(Count_tbs() > 0);
        return;
    }
    // While a mail of the document is on its way, its rows are not exported besides.
    if (DocumentSending())
        return;
    const QString suggested = Exchange::NextUpdateFileName(db_->GetUpdVersion());
    const QString path =
        Dialogs().SaveFile(QStringLiteral("Exportiere Daten in Update-Datei"), Places::AppDir(), suggested);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir()) {
        Dialogs().Message(QStringLiteral("\"%1\" is a folder; nothing was written.").arg(info.fileName()));
        return;
    }
    // A file there already: the save dialog has asked whether to replace it.
    // A run of the document with its progress window: Stop, or closing this window or the
    // document's, leaves an earlier file and the marks as they were.
    ProgressDialog progress(this, db_);
    const Exchange::ExportOutcome outcome = Exchange::ExportUpdateFile(*db_, path, progress);
    const bool written = outcome.error.isEmpty() && !outcome.stopped;
    // A Stop pressed while the file took its place and the marks were stored came too late.
    const bool stoppedLate = written && StoppedByTheEnd(progress);
    progress.close();
    if (outcome.stopped) {
        Dialogs().Message(QStringLiteral("The export was stopped: \"%1\" was not written, and the entries are still marked.")
                              .arg(info.fileName()));
        return;
    }
    if (!outcome.error.isEmpty()) {
        Dialogs().Message(outcome.error);
        return;
    }
    // Exactly the rows written are recorded as submitted; the document's windows follow
    // them, the lists of this window's then show what is left to send, and their buttons
    // follow.
    for (const Schema::TableId table : outcome.changed)
        emit ChangeNotices::Instance().TableChanged(db_, table);
    UpdateDocumentWindows(true);
    const QString done = QStringLiteral("%1 Einträge in %2 geschrieben").arg(outcome.lines.total).arg(info.fileName());
    const QString late = stoppedLate ? QStringLiteral("Stop came after the export had ended: ") : QString();
    if (outcome.notRecorded.isEmpty())
        Dialogs().Message(late + done);
    else
        Dialogs().Message(late + done + QStringLiteral(", but the entries written could not be recorded as submitted (%1). "
                                                       "They are still marked.")
                                            .arg(outcome.notRecorded));
}

void Submit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Globals::context = QStringLiteral("online");
    QWidget::changeEvent(event);
}

void Submit::contextMenuEvent(QContextMenuEvent* event)
{
    if (App* app = App::Instance())
        app->ContextHelp(QStringLiteral("online"));
    event->accept();
}

void Submit::closeEvent(QCloseEvent* event)
{
    // A mail still on its way is waited for: the window closes once the server has
    // answered or the send has timed out, the rows of a mail it took recorded as sent.
    if (run_) {
        closeAsked_ = true;
        event->ignore();
        return;
    }
    RemoveAttachment();
    delete mItem.data();
    emit Closed();
    QWidget::closeEvent(event);
}
