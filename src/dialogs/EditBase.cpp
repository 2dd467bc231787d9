#include "dialogs/EditBase.h"

#include "app/App.h"
#include "app/LayoutFont.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "app/ElidedTips.h"
#include "core/ClassDBText.h"
#include "core/DialogHost.h"
#include "core/Progress.h"
#include "app/ProgressDialog.h"
#include "app/WindowMenuItem.h"
#include "dialogs/BrowseModel.h"
#include "exchange/ScriptRunner.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QSignalBlocker>
#include <QTimer>

#include <limits>

namespace {

// The progress of a script or typed statement: the shared progress window, whose Stop
// ends the statement running, and the browser's label, which shows each statement as it
// runs (plain text, as it was written), then "Done".
class StatementProgress final : public Progress {
public:
    StatementProgress(QLabel* label, ProgressDialog& window) : label_(label), window_(window) {}
    void Begin(int total, const QString& title) override { window_.Begin(total, title); }
    void Step(int reached, const QString& text) override
    {
        // A running statement is told again and again: the label is drawn when it changes.
        if (text != shown_) {
            shown_ = text;
            // A statement longer than the label is cut short; its tooltip holds it whole.
            ShowElided(label_, text);
            label_->repaint();
        }
        window_.Step(reached, text);
    }
    bool Cancelled() const override { return window_.Cancelled(); }

private:
    QLabel* label_;
    ProgressDialog& window_;
    QString shown_;
};

}

EditBase* EditBase::Open(const QString& file, const std::shared_ptr<ClassDB>& mainDb, QWidget* parent)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists() || info.isDir())
        return nullptr;
    std::shared_ptr<ClassDB> db;
    bool lookingOnly = false;
    // The same file (by its real path) shares the opener's connection.
    if (mainDb && mainDb->IsOpen() && QFileInfo(mainDb->File()).canonicalFilePath() == info.canonicalFilePath()) {
        db = mainDb;
    } else {
        // Another file is only read until the user runs something on it: looking at it
        // writes nothing (no indexes, no version row). A file that a stopped program left
        // with an unfinished change cannot be read before that change is undone: it is
        // opened as the file allows, as the program opens its documents.
        db = std::make_shared<ClassDB>();
        const bool unfinished = QFileInfo::exists(file + QStringLiteral("-journal"));
        int result = ClassDB::Mismatch;
        {
            ClassDB::ErrorCollector refusal(*db);
            result = db->OpenDB(file, ClassDB::Access::ReadOnly);
            lookingOnly = result == ClassDB::Opened;
            if (!lookingOnly && !unfinished)
                for (const QString& message : refusal.messages)
                    Dialogs().Message(message);
        }
        if (!lookingOnly && unfinished)
            result = db->OpenDB(file);
        if (result != ClassDB::Opened) {
            Dialogs().Message(QStringLiteral("Database structure not compatible"));
            return nullptr;
        }
    }
    auto* window = new EditBase(std::move(db), info.fileName(), parent);
    window->lookingOnly_ = lookingOnly;
    window->show();
    if (App* app = App::Instance())
        window->mItem = app->AddWindowItem(window);
    return window;
}

EditBase::EditBase(std::shared_ptr<ClassDB> db, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), db_(std::move(db))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(720, 800);
    setMinimumSize(64, 64);
    ApplyLayoutFont(this, {});
    setStyleSheet(QStringLiteral("EditBase { background: white; }"));

    model_ = new BrowseModel();
    model_->setParent(this);
    ListBoxTab = new QTableView(this);
    ListBoxTab->setObjectName(QStringLiteral("ListBoxTab"));
    ListBoxTab->setModel(model_);
    // A page that widened a column shows it once the view is done drawing.
    model_->Widened = [this] {
        if (!widthsPending_) {
            widthsPending_ = true;
            QTimer::singleShot(0, this, [this] { ApplyWidths(); });
        }
    };
    ListBoxTab->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBoxTab->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are all one height, so the view never measures them one by one.
    ListBoxTab->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListBoxTab->verticalHeader()->hide();
    ListBoxTab->setShowGrid(true);
    ShowElidedTextsAsTooltips(ListBoxTab);

    PopupTabs = new QComboBox(this);
    PopupTabs->setObjectName(QStringLiteral("PopupTabs"));
    const char* captions[] = {"Save .CSV", "SQL Select", "SQL Execute", "Database script"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(captions[i]), this);
        button->setObjectName(QStringLiteral("PushTab"));
        button->setProperty("index", i);
        button->setAutoDefault(false);
        PushTab.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, i] { PushTab_Action(i); });
    }
    for (int i = 0; i < 2; ++i) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("EditTab"));
        field->setProperty("index", i);
        // A field cuts what is typed or pasted at its length, and a cut statement may run
        // as another: it takes any length, and a text too long is refused whole.
        field->setMaxLength(std::numeric_limits<int>::max());
        EditTab.push_back(field);
    }
    StaticTab = new QLabel(this);
    StaticTab->setTextFormat(Qt::PlainText);

    Place();

    connect(PopupTabs, &QComboBox::currentIndexChanged, this, [this] {
        if (!refilling_)
            PopupTabs_Change();
    });
    if (Tabs2Popup() > 0) {
        PopupTabs->setCurrentIndex(0);
        PopupTabs_Change();
    }
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return false;
        });
}

void EditBase::Place()
{
    // Laid out for 720 x 800: the grid takes every change of the window's size, the
    // controls below keep their distance to the lower edge.
    const int below = height() - 800;
    ListBoxTab->setGeometry(0, 0, width(), 616 + below);
    PopupTabs->setGeometry(20, 638 + below, 161, 22);
    PushTab[0]->setGeometry(20, 684 + below, 120, 20);
    EditTab[0]->setGeometry(239, 637 + below, 310, 22);
    EditTab[1]->setGeometry(239, 666 + below, 310, 22);
    PushTab[1]->setGeometry(585, 636 + below, 120, 20);
    PushTab[2]->setGeometry(585, 665 + below, 120, 20);
    PushTab[3]->setGeometry(586, 694 + below, 120, 20);
    StaticTab->setGeometry(239, 694 + below, 310, 20);
}

void EditBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (StaticTab)
        Place();
}

int EditBase::Tabs2Popup()
{
    refilling_ = true;
    PopupTabs->clear();
    PopupTabs->addItems(db_->TableNames());
    refilling_ = false;
    return PopupTabs->count();
}

void EditBase::PopupTabs_Change()
{
    const QString table = PopupTabs->currentText();
    if (table.isEmpty())
        return;
    if (DB2Listbox(QStringLiteral("select * from ") + ClassDBText::Q(table), table, true)
        == BrowseModel::Fill::Failed) {
        // Not read (the engine's message said why, "database is locked", say): the grid
        // still shows the table before, and the chooser names it again.
        const QSignalBlocker quiet(PopupTabs);
        PopupTabs->setCurrentIndex(PopupTabs->findText(shownTable_));
        return;
    }
    shownTable_ = table;
}

BrowseModel::Fill EditBase::DB2Listbox(const QString& select, const QString& table, bool editable)
{
    return Filled(model_->SetQuery(*db_, select, table, editable));
}

BrowseModel::Fill EditBase::Filled(BrowseModel::Fill fill)
{
    if (fill == BrowseModel::Fill::TooManyFields)
        Dialogs().Message(QStringLiteral("Too many fields"));
    if (fill == BrowseModel::Fill::Filled)
        ApplyWidths();
    else
        Listboxwidth = 0;
    return fill;
}

void EditBase::ApplyWidths()
{
    widthsPending_ = false;
    // Each column as wide as its heading and its longest value need in the grid's font, no
    // wider than the grid (numbers are shown whole; other texts cut short show whole as
    // tooltip).
    const auto& widths = model_->Widths();
    const auto& longest = model_->Longest();
    Listboxwidth = 0;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        const size_t at = static_cast<size_t>(c);
        const QString value(at < longest.size() ? longest[at] : 0, QLatin1Char('0'));
        const int width = ColumnWidthFor(ListBoxTab, {value}, model_->Headings().value(c), widths[at]);
        ListBoxTab->setColumnWidth(c, width);
        // The header keeps a column no narrower than its least section size.
        Listboxwidth += ListBoxTab->columnWidth(c);
    }
}

void EditBase::RefillPopup(int index)
{
    // The document's window closed while a script ran: the document is closed.
    if (!db_->IsOpen())
        return;
    const int count = Tabs2Popup();
    if (count == 0) {
        model_->Clear();
        return;
    }
    // Selecting reloads the grid, also when the row is the one selected before.
    refilling_ = true;
    PopupTabs->setCurrentIndex(index >= 0 && index < count ? index : 0);
    refilling_ = false;
    PopupTabs_Change();
}

void EditBase::PushTab_Action(int index)
{
    switch (index) {
    case 0: SaveCsv(); break;
    case 1: {
        // The select runs in a process of its own, under a script's limits: one that would
        // never end (an endless recursive one) or makes a value of a gigabyte can be
        // stopped, and its rows come back a page at a time. Stopped, the grid keeps what it
        // showed.
        if (!TypedFits(EditTab[0]->text(), QStringLiteral("select")))
            return;
        bool filled = false;
        RunWithStop(QStringLiteral("Stopped: the select was not shown."), false, [&](Progress& progress) {
            const Exchange::SelectResult result =
                Exchange::RunSelect(*db_, progress, QStringLiteral("SQL Select"), EditTab[0]->text(),
                                    PopupTabs->currentText(), BrowseModel::MaxColumns);
            if (result.end == Exchange::SelectResult::End::Stopped)
                return false;
            filled = Filled(model_->SetRows(result)) == BrowseModel::Fill::Filled;
            return true;
        });
        if (!filled)
            Listboxwidth = 0;
        break;
    }
    case 2: {
        const QString statement = EditTab[1]->text().trimmed();
        if (statement.isEmpty() || !TypedFits(statement, QStringLiteral("statement")) || !OpenForWriting())
            return;
        const int selected = PopupTabs->currentIndex();
        // Run as typed, in a transaction of its own; a failure has shown the engine's
        // message and changed nothing.
        if (RunWithStop(QStringLiteral("Stopped: the statement was not applied."), true, [&](Progress& progress) {
                return Exchange::ExecStatements(*db_, {statement}, QStringLiteral("SQL Execute"), progress);
            }))
            RefillPopup(selected);
        break;
    }
    case 3: {
        const int selected = PopupTabs->currentIndex();
        const QString file = Dialogs().OpenFile(QStringLiteral("Select a script"), QStringLiteral("plain"), {});
        if (!file.isEmpty() && OpenForWriting())
            RunWithStop(QStringLiteral("Stopped: the script was not applied."), true,
                        [&](Progress& progress) { return Exchange::ExecScript(*db_, file, progress); },
                        QStringLiteral("The script was not applied: a line of it failed, and every change it had "
                                       "made was undone."));
        RefillPopup(selected);
        break;
    }
    default: break;
    }
}

bool EditBase::TypedFits(const QString& text, const QString& what)
{
    if (text.size() <= MaxTypedChars)
        return true;
    const QLocale english(QLocale::English);
    Dialogs().Message(QStringLiteral("The %1 is %2 characters long, more than the %3 characters a %1 may have. It was "
                                     "not run.")
                          .arg(what, english.toString(text.size()), english.toString(MaxTypedChars)));
    return false;
}

bool EditBase::RunWithStop(const QString& stoppedText, bool statementsShown,
                           const std::function<bool(Progress&)>& run, const QString& failedText)
{
    // The word of a run stopped before goes as the next run begins.
    if (stopped_)
        StaticTab->clear();
    stopped_ = false;
    ProgressDialog window(this, db_.get());
    StatementProgress statements(StaticTab, window);
    const bool done = run(statementsShown ? static_cast<Progress&>(statements) : window);
    window.close();
    // Pages the grid wanted while the run held the document are read again.
    model_->ForgetUnread();
    ListBoxTab->viewport()->update();
    // Stopped by the user (or by the closing of the document's window): nothing of it
    // lasts, and the label says so.
    stopped_ = !done && window.Cancelled();
    if (stopped_)
        ShowElided(StaticTab, stoppedText);
    // Told while the progress window still holds the run: this window and the document's
    // close only after it, should they be closed meanwhile.
    else if (!done && !failedText.isEmpty())
        Dialogs().Message(failedText);
    return done;
}

bool EditBase::OpenForWriting()
{
    if (!lookingOnly_)
        return true;
    // The same connection object, opened again as the file allows: the grid reads its
    // pages through it as before.
    const QString file = db_->File();
    const int result = db_->OpenDB(file);
    if (result == ClassDB::Opened) {
        lookingOnly_ = false;
        return true;
    }
    App::OpenRefused(result);
    db_->OpenDB(file, ClassDB::Access::ReadOnly);
    return false;
}

void EditBase::SaveCsv()
{
    const QString table = PopupTabs->currentText();
    const QString file = Dialogs().SaveFile(QStringLiteral("Save the table"), {}, table + QStringLiteral(".csv"));
    if (file.isEmpty())
        return;
    // Rows the grid could not read are tried again.
    model_->ForgetUnread();
    // It reads the document while it runs: closing the document's window or this one
    // stops it, as Stop does, and they close after it.
    ProgressDialog progress(this, db_.get());
    QString unread;
    QString error;
    {
        // The rows are read again, as the database holds them now: rows another program
        // deleted or added since the grid was filled are not written as the grid has them.
        // A read that waits for the disk hears Stop.
        const ClassDB::LooksWithinReads reads(*db_, progress, ClassDB::BusyWork::Save);
        BrowseModel::FileRows rows(*model_);
        error = WriteTableCsv(
            file, model_->rowCount(),
            [&rows, &unread](QStringList& cells, QString& why) {
                const bool more = rows.Next(cells, why);
                unread = why;
                return more;
            },
            progress);
    }
    progress.close();
    ListBoxTab->viewport()->update();
    // Stopped by the user: nothing written, nothing to say.
    if (error.isEmpty() || progress.Cancelled())
        return;
    const QString name = QFileInfo(file).fileName();
    if (!unread.isEmpty())
        Dialogs().Message(QStringLiteral("%1 The export stopped: \"%2\" was not written, and a file there before is "
                                         "unchanged.")
                              .arg(unread, name));
    else
        Dialogs().Message(QStringLiteral("The table could not be saved as \"%1\": %2. A file there before is "
                                         "unchanged.")
                              .arg(name, error));
}

void EditBase::closeEvent(QCloseEvent* event)
{
    // Whatever was run here, the windows of the document read it again.
    emit ChangeNotices::Instance().DatabaseReplaced(db_.get());
    delete mItem.data();
    QWidget::closeEvent(event);
}
