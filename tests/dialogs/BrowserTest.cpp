// The database browser on a real document: its tables, the grid's pages and widths,
// typed selects, statements and scripts as transactions, and the table file.

#include "RedrawInterval.h"
#include "ShownBox.h"
#include "core/ClassDB.h"
#include "core/DocumentRun.h"
#include "core/TempFiles.h"
#include "app/ProgressDialog.h"
#include "dialogs/BrowseModel.h"
#include "dialogs/EditBase.h"
#include "exchange/ScriptRunner.h"
#include "TestEnvironment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/file.h>

namespace {

const QString Endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";

// Ends a statement of the document that runs too long (a test that would otherwise hang).
class Watchdog {
public:
    Watchdog(ClassDB& db, std::chrono::milliseconds limit)
        : thread_([this, handle = db.base()->getHandle(), limit] {
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!done_ && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (!done_) {
                  fired = true;
                  sqlite3_interrupt(handle);
              }
          })
    {
    }
    ~Watchdog()
    {
        done_ = true;
        thread_.join();
    }
    std::atomic<bool> fired{false};

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class Browser : public QuarnelTest {
protected:
    Browser()
    {
        path = TempPath("QXbase.qxd");
        {
            ClassDB fresh;
            EXPECT_TRUE(fresh.NewDB(path));
        }
        db = std::make_shared<ClassDB>();
        EXPECT_EQ(db->OpenDB(path), ClassDB::Opened);
        for (int id = 1; id <= 3; ++id)
            EXPECT_TRUE(db->Execute("insert into Motors(myid, Name, kV, mgear_id, mesc_id) values(?, ?, ?, 1, 0)",
                                    {id, QStringList{"Alpha", "O'Neil", "Beta 50%"}[id - 1], 1000.0 + id}));
    }
    ~Browser() override
    {
        if (window)
            window->close();
    }
    EditBase* Open(const QString& file)
    {
        window = EditBase::Open(file, db);
        return window;
    }
    void ShowTable(const QString& table) { window->PopupTabs->setCurrentText(table); }
    QStringList Column(int column)
    {
        QStringList texts;
        for (int r = 0; r < window->Model().rowCount(); ++r)
            texts << window->Model().RowTexts(r).value(column);
        return texts;
    }
    int Motors() { return db->Count("select myid from Motors"); }
    int Named(const QString& heading)
    {
        for (int c = 0; c < window->Model().columnCount(); ++c)
            if (window->Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == heading)
                return c;
        return -1;
    }

    QString path;
    std::shared_ptr<ClassDB> db;
    QPointer<EditBase> window;
};

TEST_F(Browser, OpensOnTheFirstTableAndListsEveryTable)
{
    EditBase* w = Open(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(&w->Database(), db.get()) << "the opener's document is shared";
    EXPECT_EQ(w->windowTitle(), "QXbase.qxd");
    QStringList tables;
    for (int i = 0; i < w->PopupTabs->count(); ++i)
        tables << w->PopupTabs->itemText(i);
    EXPECT_EQ(tables, db->TableNames());
    ShowTable("Motors");
    const int name = Named("Name");
    ASSERT_GT(name, 0);
    EXPECT_EQ(Column(name), QStringList({"Alpha", "O'Neil", "Beta 50%"}));
    EXPECT_EQ(w->Model().Widths()[0], 6 * 4 + 8) << "myid: the heading is wider than its values";
    EXPECT_EQ(w->Model().Widths()[static_cast<size_t>(name)], 6 * 8) << "Name: the longest value, \"Beta 50%\"";
    // The grid's columns are at least that wide, and as wide as the font needs.
    int sum = 0;
    for (int c = 0; c < w->Model().columnCount(); ++c) {
        EXPECT_GE(w->ListBoxTab->columnWidth(c), w->Model().Widths()[static_cast<size_t>(c)]);
        sum += w->ListBoxTab->columnWidth(c);
    }
    EXPECT_EQ(w->Listboxwidth, sum);
}

TEST_F(Browser, MissingFilesOpenNothingAndForeignFilesSaySo)
{
    EXPECT_FALSE(Open(TempPath("none.qxd")));
    EXPECT_FALSE(Open(dir.path()));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_FALSE(Open(WriteFile("other.qxd", "not a database at all")));
    EXPECT_TRUE(dialogs.Messages().contains("Database structure not compatible"));
}

TEST_F(Browser, ATableOfAHundredColumnsIsNotShown)
{
    const auto table = [&](const QString& name, int columns) {
        QStringList defs;
        for (int i = 0; i < columns; ++i)
            defs << QString("c%1 Integer").arg(i);
        EXPECT_TRUE(db->Execute("create table " + name + "(" + defs.join(',') + ")"));
        EXPECT_TRUE(db->Execute("insert into " + name + "(c0) values(1)"));
    };
    table("Wide99", 99);
    table("Wide100", 100);
    Open(path);
    ShowTable("Wide99");
    EXPECT_EQ(window->Model().columnCount(), 99);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    ShowTable("Wide100");
    EXPECT_EQ(dialogs.Messages(), QStringList({"Too many fields"}));
    EXPECT_EQ(window->Model().columnCount(), 0);
    EXPECT_EQ(window->Listboxwidth, 0);
}

TEST_F(Browser, ATypedSelectIsShownReadOnlyAndCannotWrite)
{
    Open(path);
    ShowTable("Motors");
    window->EditTab[0]->setText("select Name, kV*2 as twice from Motors where Name like 'O%';");
    window->PushTab[1]->click();
    EXPECT_EQ(Column(0), QStringList({"O'Neil"}));
    // Its rows wait in a file named after this program and held by it, which only a start
    // after a killed run takes away.
    const QStringList rows = QDir::temp().entryList({QString("%1-%2-*%3")
                                                         .arg(TempFiles::SelectRows.prefix)
                                                         .arg(QCoreApplication::applicationPid())
                                                         .arg(TempFiles::SelectRows.ending)},
                                                    QDir::Files);
    ASSERT_EQ(rows.size(), 1);
    {
        QFile file(QDir::temp().filePath(rows[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_NE(::flock(int(file.handle()), LOCK_EX | LOCK_NB), 0) << "held while its rows are shown";
    }
    EXPECT_EQ(Column(1), QStringList({"2004"})) << "a computed column shows its value's text";
    EXPECT_FALSE(window->Model().flags(window->Model().index(0, 0)) & Qt::ItemIsEditable);
    // The select field runs only a select: a second statement does not run.
    window->EditTab[0]->setText("select 1; delete from Motors");
    window->PushTab[1]->click();
    EXPECT_EQ(Motors(), 3);
    EXPECT_EQ(dialogs.Messages().size(), 1) << "the engine's message";
    EXPECT_EQ(Column(0), QStringList({"O'Neil"})) << "the grid keeps what it showed";
}

TEST_F(Browser, ATypedStatementRunsInItsOwnTransaction)
{
    Open(path);
    ShowTable("Motors");
    window->EditTab[1]->setText("update Motors set Name='Gamma' where myid=1");
    window->PushTab[2]->click();
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "Gamma");
    EXPECT_EQ(window->PopupTabs->currentText(), "Motors");
    EXPECT_EQ(Column(Named("Name")).value(0), "Gamma") << "the grid reads the table again";
    // A failing statement changes nothing and says why.
    window->EditTab[1]->setText("update Motors set nosuchcolumn=1");
    window->PushTab[2]->click();
    EXPECT_EQ(dialogs.Messages().size(), 1);
    window->EditTab[1]->setText("commit");
    window->PushTab[2]->click();
    EXPECT_EQ(dialogs.Messages().size(), 2) << "a statement may not end the transaction it runs in";
    // Several statements run one after the other, all or none; none may end the
    // transaction, however it is written.
    window->EditTab[1]->setText("update Motors set Name='One' where myid=1; update Motors set Name='Three' where myid=3");
    window->PushTab[2]->click();
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "One");
    EXPECT_EQ(db->GetEntry("Motors", "Name", 3).toString(), "Three");
    EXPECT_EQ(dialogs.Messages().size(), 2);
    window->EditTab[1]->setText("update Motors set Name='Half' where myid=1; /**/ COMMIT; delete from Motors");
    window->PushTab[2]->click();
    ASSERT_EQ(dialogs.Messages().size(), 3);
    EXPECT_TRUE(dialogs.Messages()[2].contains("may not begin or end a transaction")) << dialogs.Messages()[2].toStdString();
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "One");
    EXPECT_EQ(Motors(), 3);
    // Under the engine's limits of every script: a value far longer than any the program
    // writes is refused with its cause.
    window->EditTab[1]->setText("update Motors set Name='Two' where myid=1; update Motors set Rem=hex(zeroblob(1e6))");
    window->PushTab[2]->click();
    ASSERT_EQ(dialogs.Messages().size(), 4);
    EXPECT_TRUE(dialogs.Messages()[3].contains("makes or reads a value longer than 128 KiB")) << dialogs.Messages()[3].toStdString();
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "One");
    // Nor may they store a record number an opening refuses: the document would not open again.
    window->EditTab[1]->setText("update Motors set Name='Two' where myid=1; insert into Motors(Name) values('No number')");
    window->PushTab[2]->click();
    ASSERT_EQ(dialogs.Messages().size(), 5);
    EXPECT_EQ(dialogs.Messages()[4], "it would leave the column myid of a row of the table \"Motors\" empty (NULL), "
                                     "where this program always stores a record number, and the database would not "
                                     "open again");
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "One");
    EXPECT_EQ(Motors(), 3);
    window->EditTab[1]->setText("insert into Motors(myid, Name, mgear_id, mesc_id) values(4, 'Numbered', 1, 0)");
    window->PushTab[2]->click();
    EXPECT_EQ(dialogs.Messages().size(), 5);
    EXPECT_EQ(Motors(), 4);
    // A statement of any length the field takes passes: an IN list of 4,000 ids.
    QStringList ids;
    for (int id = 4000; id >= 1; --id)
        ids << QString::number(id);
    window->EditTab[1]->setText("update Motors set Rem='obsolete' where myid in (" + ids.join(", ") + ")");
    window->PushTab[2]->click();
    EXPECT_EQ(dialogs.Messages().size(), 5) << dialogs.Messages().join('|').left(500).toStdString();
    EXPECT_EQ(db->Count("select myid from Motors where Rem='obsolete'"), 4);
    ClassDB again;
    EXPECT_EQ(again.OpenDB(path, ClassDB::Access::ReadOnly), ClassDB::Opened);
}

// A select or statement longer than the fields run is refused whole with its length, not
// cut (a statement cut before its condition would change every row); a limit the system
// sets on typed statements speaks of them.
TEST_F(Browser, TypedTextsAreRefusedWholeAndTheirLimitsSpeakOfThem)
{
    Open(path);
    ShowTable("Motors");
    const QStringList names = {"Alpha", "O'Neil", "Beta 50%"};
    const QString padding(40000, ' ');
    const struct {
        int field;
        QString text, said;
    } cases[] = {
        {0, "select Name from Motors" + padding + "where myid=1",
         "The select is 40,035 characters long, more than the 32,767 characters a select may have. It was not run."},
        {1, "update Motors set Rem='cut'" + padding + "where myid=1",
         "The statement is 40,039 characters long, more than the 32,767 characters a statement may have. It was not "
         "run."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        dialogs.Clear();
        window->EditTab[c.field]->setText(c.text);
        window->PushTab[c.field + 1]->click();
        EXPECT_EQ(dialogs.Messages(), QStringList{c.said});
        EXPECT_EQ(Column(Named("Name")), names);
        EXPECT_EQ(db->Count("select myid from Motors where Rem='cut'"), 0);
    }

    dialogs.Clear();
    const qint64 processor = Exchange::SetMaxScriptProcessorTime(1000);
    window->EditTab[1]->setText("update Motors set Rem=(select count(printf('%.*c', 1000, 'x')) from (" + Endless.chopped(23)
                                + "select x from c)) where myid=1");
    window->PushTab[2]->click();
    Exchange::SetMaxScriptProcessorTime(processor);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("the processor time limit was reached: the statements and the checks "
                                               "after them took more than 1 s of processor time, more than typed "
                                               "statements may"))
        << dialogs.Messages()[0].toStdString();
    EXPECT_FALSE(dialogs.Messages()[0].contains("script")) << dialogs.Messages()[0].toStdString();
}

// The engine's message names what a typed statement, a typed select or a script's line
// holds: a character that cannot be seen or turns the text around it shows escaped.
TEST_F(Browser, TheEnginesMessagesShowWhatCannotBeSeenEscaped)
{
    const QRegularExpression hidden("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}]");
    Open(path);
    ShowTable("Motors");
    window->EditTab[1]->setText(QStringLiteral("update Motors set Rem='x' where Name = \u202eabc"));
    window->PushTab[2]->click();
    window->EditTab[0]->setText(QStringLiteral("select Name from Motors where Name = \u202edef"));
    window->PushTab[1]->click();
    dialogs.files.push_back(WriteFile("escape.sql", "update Motors set Rem = 'y'\nupdate Motors set Rem = \x1b[31m\n"));
    window->PushTab[3]->click();
    const QStringList messages = dialogs.Messages();
    ASSERT_EQ(messages.size(), 4) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], "no such column: \\u202Eabc");
    EXPECT_EQ(messages[1], "no such column: \\u202Edef");
    EXPECT_TRUE(messages[2].startsWith("escape.sql, line 2 (update Motors set Rem = \\x1B[31m): unrecognized token: "
                                       "\"\\x1B"))
        << messages[2].toStdString();
    for (const QString& message : messages)
        EXPECT_FALSE(message.contains(hidden)) << message.toStdString();
    EXPECT_EQ(db->Count("select myid from Motors where Rem in ('x', 'y')"), 0);
}

TEST_F(Browser, AScriptWhoseSecondLineFailsIsUndoneAsAWhole)
{
    const QString script = WriteFile("fix.sql", "delete from Motors where myid=1\n"
                                                "update Motors set nosuchcolumn=2\n"
                                                "delete from Motors where myid=3\n");
    Open(path);
    dialogs.files.push_back(script);
    window->PushTab[3]->click();
    EXPECT_EQ(Motors(), 3) << "the first line's change is undone too";
    ASSERT_EQ(dialogs.Messages().size(), 2);
    EXPECT_TRUE(dialogs.Messages()[1].contains("undone"));
    // A good script is kept, and the label ends on "Done".
    dialogs.files.push_back(WriteFile("good.sql", "delete from Motors where myid=1\ndelete from Motors where myid=3\n"));
    window->PushTab[3]->click();
    EXPECT_EQ(Motors(), 1);
    EXPECT_EQ(window->StaticTab->text(), "Done");

    // The window closed while the failure is told (its box runs events; a desktop logout
    // closes every window): it stays until that has been told, and closes after.
    dialogs.Clear();
    dialogs.files.push_back(script);
    dialogs.messageLoop = true;
    bool closedWhileTold = false;
    QPointer<EditBase> shown(window.data());
    dialogs.onMessage = [&shown](const QString& text) {
        if (text.contains("undone") && shown)
            QTimer::singleShot(0, shown, [shown] { shown->close(); });   // from the box's event loop
    };
    dialogs.messageLoopUntil = [&shown, &closedWhileTold] { return closedWhileTold = shown.isNull(); };
    window->PushTab[3]->click();
    dialogs.messageLoop = false;
    dialogs.onMessage = {};
    dialogs.messageLoopUntil = {};
    EXPECT_FALSE(closedWhileTold);
    EXPECT_EQ(dialogs.Messages().size(), 2);
    EXPECT_TRUE(WaitFor([&shown] { return shown.isNull() || !shown->isVisible(); }, 10000, true));
}

// A statement that never ends, in a script, typed or as a select: the progress window's
// Stop ends it while it runs, nothing of the run lasts, and the label says so; what comes
// next runs.
TEST_F(Browser, StopEndsAStatementThatNeverEnds)
{
    Open(path);
    ShowTable("Motors");
    // Stop is clicked once the progress window has shown the endless statement twice: the
    // second time from within the statement.
    int seen = 0;
    QElapsedTimer clicked;
    std::function<void(ProgressDialog*)> stop = [](ProgressDialog* progress) { progress->PushStop->click(); };
    QTimer looking;
    looking.setInterval(10);
    QObject::connect(&looking, &QTimer::timeout, [&] {
        auto* progress = ShownProgress();
        if (!progress || !progress->isVisible() || clicked.isValid()
            || !(progress->Running->text().contains(Endless) || progress->Headline->text() == "SQL Select"))
            return;
        if (++seen == 2) {
            clicked.start();
            stop(progress);
        }
    });
    const auto run = [&](const std::function<void()>& click) {
        seen = 0;
        clicked.invalidate();
        dialogs.Clear();
        Watchdog watchdog(*db, std::chrono::seconds(10));
        looking.start();
        click();
        looking.stop();
        EXPECT_FALSE(watchdog.fired) << "the statement was not stopped";
        ASSERT_TRUE(clicked.isValid());
        EXPECT_LT(clicked.elapsed(), 1000);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "Alpha") << "the line before is undone";
        EXPECT_FALSE(ShownProgress());
    };

    dialogs.files.push_back(WriteFile("endless.sql", ("update Motors set Name='Changed' where myid=1\n" + Endless + "\n").toUtf8()));
    run([&] { window->PushTab[3]->click(); });
    EXPECT_EQ(window->StaticTab->text(), "Stopped: the script was not applied.");
    EXPECT_EQ(window->PopupTabs->currentText(), "Motors");

    window->EditTab[1]->setText("update Motors set Name='Changed' where myid=1; " + Endless);
    run([&] { window->PushTab[2]->click(); });
    EXPECT_EQ(window->StaticTab->text(), "Stopped: the statement was not applied.");

    window->EditTab[0]->setText(Endless);
    run([&] { window->PushTab[1]->click(); });
    EXPECT_EQ(window->StaticTab->text(), "Stopped: the select was not shown.");
    EXPECT_EQ(Column(Named("Name")), QStringList({"Alpha", "O'Neil", "Beta 50%"})) << "the grid keeps the table";
    // The next select is shown, and the word of the one stopped goes.
    window->EditTab[0]->setText("select Name from Motors where myid=1");
    window->PushTab[1]->click();
    EXPECT_EQ(Column(Named("Name")), QStringList({"Alpha"}));
    EXPECT_EQ(window->StaticTab->text(), "");

    // Closing the document's window stops it the same way, and closes once it has ended.
    bool closes = false;
    stop = [&](ProgressDialog*) { DocumentRun::StopAll(db.get(), [&] { closes = true; }); };
    run([&] { window->PushTab[2]->click(); });
    EXPECT_TRUE(closes);

    // The next statement runs and lasts.
    window->EditTab[1]->setText("update Motors set Name='Gamma' where myid=1");
    window->PushTab[2]->click();
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "Gamma");
    EXPECT_EQ(window->StaticTab->text(), "Done");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// A typed select runs in a process of its own under a script's limits: the one that would
// make a text of a gigabyte is ended by Stop at once, or by the processor time limit with
// its cause (the grid keeps what it showed); a select that needs more memory than a select
// may is refused so too. The values of a select come back as the grid shows them: a text
// of a megabyte cut with its length, NUL bytes kept in their cell; the table file of a
// typed select holds its rows as the grid shows them.
TEST_F(Browser, ATypedSelectRunsApartUnderTheLimitsOfAScript)
{
    Open(path);
    ShowTable("Motors");
    const QStringList names = {"Alpha", "O'Neil", "Beta 50%"};
    window->EditTab[0]->setText("select printf('%.*c', 999999999, 'x')");
    bool stopClicked = false;
    QTimer looking;
    looking.setInterval(10);
    QObject::connect(&looking, &QTimer::timeout, [&] {
        auto* progress = ShownProgress();
        if (stopClicked || !progress || !progress->isVisible() || progress->Headline->text() != "SQL Select")
            return;
        stopClicked = true;
        progress->PushStop->click();
    });
    looking.start();
    window->PushTab[1]->click();
    looking.stop();
    EXPECT_TRUE(stopClicked);
    EXPECT_EQ(window->StaticTab->text(), "Stopped: the select was not shown.");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Column(Named("Name")), names) << "the grid keeps the table";

    const struct {
        QString select;
        qint64 processorMs, memory;
        const char* why;
    } limits[] = {
        {"select printf('%.*c', 999999999, 'x')", 1000, Exchange::MaxScriptMemory,
         "the processor time limit was reached: the select took more than 1 s of processor time, more than a select may"},
        {"select length(randomblob(5e8))", 60000, qint64(64) << 20,
         "the memory limit was reached: the select needed more than 64 MiB of memory, more than a select may take"},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.select.toStdString());
#if defined(__SANITIZE_ADDRESS__)
        if (l.memory != Exchange::MaxScriptMemory)
            continue;   // the sanitizer's build sets no memory limit
#endif
        dialogs.Clear();
        const qint64 processor = Exchange::SetMaxScriptProcessorTime(l.processorMs);
        const qint64 memory = Exchange::SetMaxScriptMemory(l.memory);
        window->EditTab[0]->setText(l.select);
        window->PushTab[1]->click();
        Exchange::SetMaxScriptProcessorTime(processor);
        Exchange::SetMaxScriptMemory(memory);
        EXPECT_EQ(dialogs.Messages(), QStringList{l.why});
        EXPECT_EQ(Column(Named("Name")), names);
        EXPECT_EQ(window->Listboxwidth, 0);
    }

    dialogs.Clear();
    window->EditTab[0]->setText("select Name, printf('%.*c', 1048576, 'y') as long, 'a' || char(0) || 'b' as nul, "
                                "x'00ff41' as bytes from Motors order by myid");
    window->PushTab[1]->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Column(0), names);
    EXPECT_EQ(Column(1).value(2), QString(1000, 'y') + QStringLiteral("\u2026 (1,048,576 characters)"));
    EXPECT_EQ(Column(2).value(0), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    EXPECT_EQ(Column(3).value(1), QString::fromUtf8(QByteArray("\0\xff\x41", 3)));
    EXPECT_EQ(window->Model().Longest()[1], 1000 + 24);
    const QString target = TempPath("Motors.csv");
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    const QList<QByteArray> lines = Bytes(target).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("yyy")) << "the second column on";
    EXPECT_TRUE(lines[1].contains(" (1,048,576 characters);a")) << lines[1].right(60).toStdString();
}

TEST_F(Browser, TheTableFileHoldsTheGridAsShownWithoutItsFirstColumn)
{
    Open(path);
    ShowTable("Motors");
    const int name = Named("Name");
    window->Model().setData(window->Model().index(0, name), "Typed over", Qt::EditRole);
    EXPECT_EQ(db->GetEntry("Motors", "Name", 1).toString(), "Alpha") << "typing changes the grid only";
    const QString target = TempPath("Motors.csv");
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    ASSERT_EQ(dialogs.Texts("save").size(), 1);
    EXPECT_EQ(dialogs.log.back().text.isEmpty(), false);
    const QList<QByteArray> lines = Bytes(target).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], "");
    const int columns = window->Model().columnCount();
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(lines[r].count(';'), columns - 2) << "every column but the first";
        EXPECT_EQ(lines[r].split(';').value(name - 1), QByteArrayList({"Typed over", "O'Neil", "Beta 50%"})[r]);
    }
}

TEST_F(Browser, AnotherFileIsOnlyReadUntilAStatementRunsThere)
{
    // A document of this program without its indexes (as a new one is made): opening it
    // for writing would make them.
    const QString other = TempPath("other.qxd");
    {
        ClassDB fresh;
        ASSERT_TRUE(fresh.NewDB(other));
    }
    {
        SQLite::Database raw(other.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("insert into Motors(myid, Name, kV, mgear_id, mesc_id) values(7, 'Other', 900, 1, 0)");
        SQLite::Statement indexes(raw, "select name from sqlite_master where type='index' and sql is not null");
        std::vector<std::string> names;
        while (indexes.executeStep())
            names.push_back(indexes.getColumn(0).getString());
        for (const std::string& name : names)
            raw.exec("drop index \"" + name + "\"");
    }
    const QByteArray before = Bytes(other);
    EditBase* w = Open(other);
    ASSERT_TRUE(w);
    EXPECT_NE(&w->Database(), db.get());
    ShowTable("Motors");
    EXPECT_EQ(Column(Named("Name")), QStringList({"Other"}));
    w->EditTab[0]->setText("select Name from Motors");
    w->PushTab[1]->click();
    dialogs.files.push_back(TempPath("Motors.csv"));
    ShowTable("Motors");
    w->PushTab[0]->click();
    w->close();
    EXPECT_EQ(Bytes(other), before) << "looking at a file writes nothing to it";
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();

    // A statement is run on it as typed, and the grid shows its effect.
    w = Open(other);
    ShowTable("Motors");
    w->EditTab[1]->setText("update Motors set Name='Renamed' where myid=7");
    w->PushTab[2]->click();
    EXPECT_EQ(Column(Named("Name")), QStringList({"Renamed"}));
    w->close();
    ClassDB check;
    ASSERT_EQ(check.OpenDB(other, ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(check.GetEntry("Motors", "Name", 7).toString(), "Renamed");
    check.CloseDB();

    // The unfinished change of a stopped program is undone first, as at any opening.
    LeaveUnfinishedChange(other);
    w = Open(other);
    ASSERT_TRUE(w) << dialogs.Messages().join('\n').toStdString();
    ShowTable("Motors");
    EXPECT_EQ(Column(Named("Name")), QStringList({"Renamed"}));
    EXPECT_FALSE(QFileInfo::exists(other + "-journal"));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

TEST_F(Browser, ATableFileOfRowsAnotherProgramHoldsIsNotWritten)
{
    {
        ClassDB::Batch batch(*db);
        for (int id = 4; id <= 2000; ++id)
            db->Execute("insert into Motors(myid, Name) values(?, ?)", {id, QString("M%1").arg(id, 4, 10, QChar('0'))});
        batch.Commit();
    }
    const RedrawInterval everyStep(0);
    Open(path);
    ShowTable("Motors");
    const int name = Named("Name");
    const QString target = WriteFile("Motors.csv", "earlier\n");
    {
        // Another program holds the document: the rows not read yet cannot be read.
        SQLite::Database holder(path.toStdString(), SQLite::OPEN_READWRITE);
        holder.exec("begin exclusive");
        dialogs.files.push_back(target);
        QElapsedTimer clock;
        clock.start();
        window->PushTab[0]->click();
        EXPECT_LT(clock.elapsed(), 6000) << "the export stops at the first page it cannot read";
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].contains("could not be read")) << dialogs.Messages()[0].toStdString();
        EXPECT_TRUE(dialogs.Messages()[0].contains("The export stopped: \"Motors.csv\" was not written"));
        EXPECT_EQ(Bytes(target), "earlier\n");
        const QModelIndex last = window->Model().index(1999, name);
        EXPECT_EQ(window->Model().data(last, Qt::DisplayRole).toString(), BrowseModel::NotRead()) << "the grid says so";
        EXPECT_TRUE(window->Model().data(last, Qt::ToolTipRole).toString().contains("could not be read"));
        holder.exec("rollback");
    }
    // Stopped by the user: no file, nothing said.
    dialogs.Clear();
    dialogs.files.push_back(target);
    QTimer::singleShot(0, window, [this] {
        if (auto* progress = ShownProgress())
            progress->PushStop->click();
    });
    window->PushTab[0]->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(Bytes(target), "earlier\n");
    // Let go, the rows are read again, by the grid and by the next export.
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    const QList<QByteArray> lines = Bytes(target).split('\n');
    ASSERT_EQ(lines.size(), 2001);
    EXPECT_EQ(lines[1999].split(';').value(name - 1), "M2000");
    EXPECT_EQ(window->Model().RowTexts(1999).value(name), "M2000");
}

// Stop pressed a quarter into the table file of a long table is heard at the next row:
// the export draws no further step, says nothing, and a file there before is as it was,
// with nothing left beside it. Saved again, the file holds every row.
TEST_F(Browser, StopWhileTheTableFileIsWrittenIsHeardAtTheNextRow)
{
    constexpr int rows = 4000;
    ASSERT_TRUE(db->Execute("with recursive n(id) as (select 4 union all select id + 1 from n where id < ?) "
                            "insert into Motors(myid, Name) select id, 'M' || id from n",
                            {rows}));
    Open(path);
    ShowTable("Motors");
    const QString target = WriteFile("Motors.csv", "earlier\n");
    const auto beside = [&target] {
        return QDir(QFileInfo(target).path()).entryList({"Motors.csv*"}, QDir::Files | QDir::Hidden);
    };
    dialogs.files.push_back(target);
    {
        const RedrawInterval everyStep(0);
        const StopWhen stop([](const ProgressDialog& p) {
            return p.Headline->text() == "Saving \"Motors.csv\"..." && p.Bar->value() >= p.Bar->maximum() / 4;
        });
        window->PushTab[0]->click();
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(stop.maximum, rows);
        EXPECT_LT(stop.value, rows / 2) << "pressed while the rows were written";
        EXPECT_LE(stop.drawnAfter.size(), 1)
            << "the export went on after the press up to " << stop.drawnAfter.value(stop.drawnAfter.size() - 1).toStdString();
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Bytes(target), "earlier\n");
    EXPECT_EQ(beside(), QStringList{"Motors.csv"});
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    const QList<QByteArray> lines = Bytes(target).split('\n');
    ASSERT_EQ(lines.size(), rows + 1);
    EXPECT_EQ(lines[rows - 1].split(';').value(Named("Name") - 1), QByteArray("M") + QByteArray::number(rows));
    EXPECT_EQ(beside(), QStringList{"Motors.csv"});
}

// A table chosen while another program holds the document cannot be read: one message
// says so in the program's words, the grid keeps the table it showed, and the chooser names
// that table again. Let go, the table chosen is shown.
TEST_F(Browser, ATableThatCannotBeReadLeavesTheChooserOnTheTableShown)
{
    Open(path);
    // Chosen as a user does: the chooser's list opened, the name typed, Return.
    const auto choose = [this](const QString& table) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);   // a new search, not the last one's end
        window->PopupTabs->showPopup();
        QTest::keyClicks(window->PopupTabs->view(), table);
        QTest::keyClick(window->PopupTabs->view(), Qt::Key_Return);
    };
    choose("Motors");
    ASSERT_EQ(window->PopupTabs->currentText(), "Motors");
    const int name = Named("Name");
    ASSERT_GT(name, 0);
    ASSERT_EQ(Column(name), QStringList({"Alpha", "O'Neil", "Beta 50%"}));
    dialogs.Clear();
    {
        SQLite::Database holder(path.toStdString(), SQLite::OPEN_READWRITE);
        holder.exec("begin exclusive");
        choose("DriveSets");
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].startsWith("The database \"" + QFileInfo(path).fileName()
                                                     + "\" is locked by another program"))
            << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(window->PopupTabs->currentText(), "Motors");
        EXPECT_EQ(Named("Name"), name);
        EXPECT_EQ(Column(name), QStringList({"Alpha", "O'Neil", "Beta 50%"}));
        holder.exec("rollback");
    }
    dialogs.Clear();
    choose("DriveSets");
    EXPECT_EQ(window->PopupTabs->currentText(), "DriveSets");
    EXPECT_GE(Named("mot_id"), 0) << "the grid shows the drives";
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// Another program deletes and adds rows after the grid was filled: the table file holds
// the rows the database holds then, never blank or stale lines. With cells typed over in
// the grid, rows that no longer match the grid's stop the export, which says why.
TEST_F(Browser, TheTableFileHoldsTheRowsTheDatabaseHoldsWhenAnotherProgramChangedThem)
{
    {
        ClassDB::Batch batch(*db);
        for (int id = 4; id <= 700; ++id)
            db->Execute("insert into Motors(myid, Name) values(?, ?)", {id, QString("M%1").arg(id, 4, 10, QChar('0'))});
        batch.Commit();
    }
    Open(path);
    ShowTable("Motors");
    const int name = Named("Name");
    ASSERT_EQ(window->Model().rowCount(), 700);
    EXPECT_EQ(window->Model().RowTexts(2).value(name), "Beta 50%") << "the grid has read its first page";
    {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("delete from Motors where myid between 2 and 301");
        other.exec("insert into Motors(myid, Name) values(900, 'Added')");
    }
    const QString target = WriteFile("Motors.csv", "earlier\n");
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    QStringList names;
    for (const QByteArray& line : Bytes(target).split('\n'))
        names << QString::fromLatin1(line.split(';').value(name - 1));
    QStringList held = {"Alpha"};
    for (int id = 302; id <= 700; ++id)
        held << QString("M%1").arg(id, 4, 10, QChar('0'));
    held << "Added" << "";   // the last line's end
    EXPECT_EQ(names, held);

    // A cell typed over in the grid belongs to its row (by myid): rows deleted meanwhile
    // take nothing of it; with its own row deleted it cannot be placed, and the older
    // file stays.
    window->Model().setData(window->Model().index(0, name), "Typed over", Qt::EditRole);
    {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("delete from Motors where myid=900");
    }
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    const QList<QByteArray> lines = Bytes(target).split('\n');
    ASSERT_EQ(lines.size(), 401);
    EXPECT_EQ(lines[0].split(';').value(name - 1), "Typed over");
    EXPECT_EQ(lines[1].split(';').value(name - 1), "M0302");
    const QByteArray written = Bytes(target);
    {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("delete from Motors where myid=1");
    }
    dialogs.Clear();
    dialogs.files.push_back(target);
    window->PushTab[0]->click();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0], "Row 1 of the grid (myid 1), whose cells were typed over, is no longer in the "
                                     "table: another program deleted it or changed its myid. The export stopped: "
                                     "\"Motors.csv\" was not written, and a file there before is unchanged.");
    EXPECT_EQ(Bytes(target), written);
}

// Rows the typed cells cannot be told by: in a table without myid (one another program
// made) a row is known by its texts as shown, and one another program changed is gone; a
// myid that two rows hold places the cells on neither.
TEST_F(Browser, TypedCellsWhoseRowCannotBeToldStopTheTableFile)
{
    ASSERT_TRUE(db->Execute("create table Notes(a, b)"));
    for (const char* a : {"one", "two", "three"})
        ASSERT_TRUE(db->Execute("insert into Notes values(?, 'x')", {a}));
    Open(path);
    const QString target = WriteFile("out.csv", "earlier\n");
    const auto save = [&] {
        dialogs.Clear();
        dialogs.files.push_back(target);
        window->PushTab[0]->click();
        return dialogs.Messages().join('\n');
    };
    const auto other = [&](const char* sql) {
        SQLite::Database program(path.toStdString(), SQLite::OPEN_READWRITE);
        program.exec(sql);
    };
    const QString stopped = " The export stopped: \"out.csv\" was not written, and a file there before is unchanged.";

    ShowTable("Notes");
    window->Model().setData(window->Model().index(1, 1), "typed", Qt::EditRole);
    other("delete from Notes where a='one'");
    other("insert into Notes values('four', 'x')");
    EXPECT_EQ(save(), "");
    EXPECT_EQ(Bytes(target), "typed\nx\nx\n");
    other("update Notes set b='y' where a='two'");
    EXPECT_EQ(save(), "Row 2 of the grid, whose cells were typed over, is no longer in the table as it was shown: "
                      "another program changed or deleted it." + stopped);
    EXPECT_EQ(Bytes(target), "typed\nx\nx\n");

    ShowTable("Motors");
    window->Model().setData(window->Model().index(0, Named("Name")), "Typed over", Qt::EditRole);
    other("insert into Motors(myid, Name) values(1, 'Twin')");
    EXPECT_EQ(save(), "The table holds more than one row of myid 1, whose cells were typed over in row 1 of the "
                      "grid: they cannot be placed." + stopped);
    EXPECT_EQ(Bytes(target), "typed\nx\nx\n");
}

TEST_F(Browser, PagesAreReadAsTheyAreReachedAndFewAreKept)
{
    {
        ClassDB::Batch batch(*db);
        for (int id = 4; id <= 2000; ++id)
            db->Execute("insert into Motors(myid, Name) values(?, ?)", {id, QString("M%1").arg(id, 4, 10, QChar('0'))});
        batch.Commit();
    }
    Open(path);
    ShowTable("Motors");
    BrowseModel& m = window->Model();
    EXPECT_EQ(m.rowCount(), 2000);
    const int name = Named("Name");
    EXPECT_EQ(m.RowTexts(1999).value(name), "M2000");
    EXPECT_EQ(m.RowTexts(0).value(name), "Alpha");
    for (int r = 0; r < 2000; r += 100)
        EXPECT_EQ(m.RowTexts(r).value(0), QString::number(r + 1));
}

}
