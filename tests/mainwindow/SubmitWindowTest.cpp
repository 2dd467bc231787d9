// The "Data Submission" window, opened by its command of the main window: the list,
// the ticks, the mail to loopback SMTP servers and the update-file export.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "RedrawInterval.h"
#include "SmtpServer.h"
#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/Globals.h"
#include "app/MailPassword.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "core/Schema.h"
#include "dialogs/Submit.h"
#include "mainwindow/MainWindow.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <functional>

namespace {

class SubmitWindow : public AppTest {
protected:
    SubmitWindow()
    {
        MainWindow::AvailableHeight = [] { return 1000; };
        MailPassword::UseKeyring(false);
        db = NewCurrentDocument();
        prop = Insert("Props", {"tbs", "Name", "Dia", "Pitch", "n100W"}, {0, "Sport", 10.0, 6.0, 9000.0});
        esc = Insert("ESC", {"tbs", "Name", "Imax", "Ipeak", "R"}, {0, "Regler", 40.0, 50.0, 0.005});
        gear = Insert("Gear", {"tbs", "Name", "ratG", "EtaG"}, {0, "Planet", 4.0, 0.95});
        battery = Insert("Batteries", {"tbs", "Name", "Imax", "Ipeak", "Capacity", "Weight", "Ri", "Volt"},
                         {0, "Pack", 40.0, 60.0, 2200.0, 180.0, 0.01, 3.7});
        motor = Insert("Motors", {"tbs", "Name", "kV", "Rm", "kL", "Imax", "Weight", "mesc_id", "mgear_id", "custom"},
                       {1, "Alpha", 1000.0, 0.05, 1e-6, 30.0, 120.0, esc, gear, 1});
        Insert("MData", {"tbs", "motor_id", "U", "I", "n", "IsNoLoad", "prop_id"}, {0, motor, 11.0, 1.2, 10300.0, 1, 0});
        Insert("MData", {"tbs", "motor_id", "U", "I", "n", "IsNoLoad", "prop_id"}, {0, motor, 11.0, 12.0, 9000.0, 0, prop});
        drive = Insert("DriveSets", {"tbs", "Name", "mot_id", "esc_id", "bat_id", "prop_id", "gear_id", "last_U"},
                       {1, "Alpha", motor, 0, battery, prop, 1, 11.1});
        db->Commit();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::Address, QStringLiteral("j.doe@example.org")));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::SMTP, QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::User, QString()));
        w = new MainWindow(db);
        Globals::IsOpen = true;
    }
    ~SubmitWindow() override
    {
        MainWindow::AvailableHeight = {};
        MailPassword::UseKeyring(true);
        Globals::IsOpen = false;
        Globals::DevVersion = false;
    }
    // A new row of `table` with these columns; its id.
    int Insert(const QString& table, const QStringList& columns, const QVariantList& values)
    {
        DatabaseRecord r;
        for (qsizetype i = 0; i < columns.size(); ++i)
            r.Column(columns[i], values[i]);
        const int id = db->SetRecord(table, r, 0);
        EXPECT_GT(id, 0) << table.toStdString();
        return id;
    }
    int Tbs(const char* table, int id) { return db->GetEntry(table, "tbs", id).toInt(); }

    // The window as the user opens it from the main window.
    Submit* Open(int port = 0)
    {
        if (port) {
            EXPECT_TRUE(Prefs::Set(Prefs::Key::Port, port));
        }
        Activate(w);
        dialogs.Clear();   // what the main window had to say of its drive
        EXPECT_TRUE(app->Dispatch("FileDataSubmission"));
        const QList<Submit*> windows = w->findChildren<Submit*>(Qt::FindDirectChildrenOnly);
        Submit* s = windows.isEmpty() ? nullptr : windows.last();
        if (s)
            s->fixedNumber = 42;
        return s;
    }
    int RowOf(Submit* s, const QString& label)
    {
        for (int r = 0; r < s->ListBox1->rowCount(); ++r)
            if (s->ListBox1->item(r, 2)->text() == label)
                return r;
        return -1;
    }
    void Tick(Submit* s, const QString& label, bool on)
    {
        const int row = RowOf(s, label);
        ASSERT_GE(row, 0) << label.toStdString();
        s->ListBox1->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Waits for the mail to end, letting the window's events run.
    static void WaitForSend(Submit* s) { EXPECT_TRUE(::WaitFor([s] { return !s->Sending(); }, 20000)); }
    static int AttachmentsLeft() { return int(QDir(Submit::SubmitFolder()).entryList(QDir::Files).size()); }
    // Lets the windows' events run until `done` (at most 20 s), closed windows deleted; whether it came.
    static bool WaitFor(const std::function<bool()>& done) { return ::WaitFor(done, 20000, true); }
    static QString Failed() { return "Mail transmission failed. Please check your entries in the Preferences window."; }

    std::shared_ptr<ClassDB> db;
    QPointer<MainWindow> w;
    int prop = 0, esc = 0, gear = 0, battery = 0, motor = 0, drive = 0;
};

// The tables of the record lines, and their tbs values, in the order written.
QStringList TablesAndStates(const QByteArray& attachment)
{
    QStringList out;
    for (const QByteArray& line : attachment.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(';');
        const auto table = Schema::IdOf(QString::fromUtf8(fields.value(1)));
        const int tbsColumn = table ? int(Schema::Of(*table).ColumnNames().indexOf("tbs")) : -1;
        out << QString::fromUtf8(fields.value(1)) + '/' + QString::fromUtf8(fields.value(tbsColumn + 2));
    }
    return out;
}

TEST_F(SubmitWindow, TheWindowListsUnsentRowsAndATickMarksTheRowAtOnce)
{
    Submit* s = Open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->windowTitle(), "Data Submission");
    EXPECT_EQ(s->size(), QSize(360, 520));
    EXPECT_EQ(s->PagePanel1->currentIndex(), 0) << "the user's page";
    EXPECT_FALSE(s->BevelUpdateExport->isVisible());
    EXPECT_EQ(s->rowcount, 5);
    EXPECT_EQ(s->Count_tbs(), 1);
    EXPECT_TRUE(s->PushSubmit->isEnabled());
    EXPECT_EQ(LayoutCheck::Faults(s), QStringList());

    Tick(s, "Alpha", false);
    EXPECT_EQ(Tbs("Motors", motor), 0);
    EXPECT_EQ(Tbs("DriveSets", drive), 0) << "the motor's drive follows its mark";
    EXPECT_FALSE(s->PushSubmit->isEnabled());
    EXPECT_FALSE(s->PushSubmit1->isEnabled());
    Tick(s, "Pack", true);
    EXPECT_EQ(Tbs("Batteries", battery), 1);
    EXPECT_TRUE(s->PushSubmit->isEnabled());

    // A double click opens the row's editor through the main window.
    bool opened = false;
    QObject::connect(s, &Submit::OpenRecord, s, [&](Schema::TableId table, int id) {
        opened = table == Schema::TableId::Batteries && id == battery;
    });
    emit s->ListBox1->cellDoubleClicked(RowOf(s, "Pack"), 2);
    EXPECT_TRUE(opened);

    QPointer<Submit> closing = s;
    s->PushClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
}

TEST_F(SubmitWindow, ARefusedMarkLeavesTheTickAsStoredAndTheNextMarkIsStored)
{
    ASSERT_TRUE(db->Execute("create trigger lock_marks before update of tbs on Batteries "
                            "begin select raise(abort, 'marks locked'); end"));
    db->Commit();
    Globals::DevVersion = true;   // the second page, with "mark all"
    Submit* s = Open();
    ASSERT_TRUE(s);
    Tick(s, "Pack", true);
    QApplication::processEvents();
    EXPECT_EQ(Tbs("Batteries", battery), 0);
    EXPECT_EQ(s->ListBox1->item(RowOf(s, "Pack"), 0)->checkState(), Qt::Unchecked) << "the tick shows what is stored";
    EXPECT_EQ(s->Count_tbs(), 1);
    EXPECT_FALSE(dialogs.Messages().isEmpty()) << "the refusal is said";

    s->BevelMarkAll->click();   // every row, the refused one among them: nothing is marked
    EXPECT_EQ(Tbs("Batteries", battery), 0);
    EXPECT_EQ(s->ListBox1->item(RowOf(s, "Pack"), 0)->checkState(), Qt::Unchecked);

    ASSERT_TRUE(db->Execute("drop trigger lock_marks"));
    db->Commit();
    Tick(s, "Pack", true);
    QApplication::processEvents();
    EXPECT_EQ(Tbs("Batteries", battery), 1);
    EXPECT_EQ(s->ListBox1->item(RowOf(s, "Pack"), 0)->checkState(), Qt::Checked);
}

TEST_F(SubmitWindow, SubmitNowMailsTheMarkedRowsAndMarksExactlyThoseSent)
{
    SmtpServer server(QStringLiteral("store"));
    ASSERT_GT(server.Port(), 0);
    Submit* s = Open(server.Port());
    ASSERT_TRUE(s);
    s->PushSubmit->click();
    EXPECT_TRUE(s->Sending());
    EXPECT_TRUE(s->WaitText->isVisible());
    EXPECT_FALSE(s->PushSubmit->isEnabled()) << "no second mail while one is on its way";
    // Ticked while the mail is on its way: not part of it.
    Tick(s, "Pack", true);
    WaitForSend(s);
    EXPECT_FALSE(s->WaitText->isVisible());
    EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
    ASSERT_EQ(server.Received(), 1);
    EXPECT_EQ(server.Part(1, "env"), "j.doe@example.org\n" + Prefs::Default(Prefs::Key::SubmitAddress).toUtf8() + "\n");
    EXPECT_TRUE(server.Part(1, "eml").contains("Subject: jdoe0042.csv"));
    EXPECT_TRUE(server.Part(1, "eml").contains("X-Mailer: Quarnel"));
    EXPECT_EQ(server.Part(1, "body").replace("\r\n", "\n"), "1 Motor\n");
    EXPECT_EQ(server.Part(1, "name"), "jdoe0042.csv");
    EXPECT_EQ(TablesAndStates(server.Part(1, "attach")),
              QStringList({"Motors/8", "MData/6", "MData/6", "Props/6", "ESC/6", "Gear/6", "DriveSets/6"}));

    EXPECT_EQ(Tbs("Motors", motor), 2);
    EXPECT_EQ(Tbs("DriveSets", drive), 2);
    EXPECT_EQ(Tbs("Batteries", battery), 1) << "ticked during the send";
    EXPECT_EQ(AttachmentsLeft(), 0);
    EXPECT_EQ(RowOf(s, "Alpha"), -1) << "the sent motor left the list";
    EXPECT_EQ(s->Count_tbs(), 1);
}

TEST_F(SubmitWindow, AFailedOrSilentServerLeavesTheMarksAndNoFileAndTheNextSendWorks)
{
    SmtpServer silent(QStringLiteral("silent"));
    ASSERT_GT(silent.Port(), 0);
    for (int port : {1, silent.Port()}) {
        dialogs.Clear();
        Submit* s = Open(port);
        ASSERT_TRUE(s);
        s->sendTimeoutSeconds = 2;
        s->PushSubmit->click();
        WaitForSend(s);
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].startsWith(
            "Mail transmission failed. Please check your entries in the Preferences window."))
            << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(Tbs("Motors", motor), 1);
        EXPECT_EQ(Tbs("DriveSets", drive), 1);
        EXPECT_EQ(AttachmentsLeft(), 0);
        EXPECT_TRUE(s->PushSubmit->isEnabled());
        s->close();
    }
    // The settings mended, the same rows go out.
    SmtpServer server(QStringLiteral("store"));
    dialogs.Clear();
    Submit* s = Open(server.Port());
    s->PushSubmit->click();
    WaitForSend(s);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
    EXPECT_EQ(Tbs("Motors", motor), 2);
}

TEST_F(SubmitWindow, TwoWindowsOfADocumentSendOneMailAtATime)
{
    SmtpServer server(QStringLiteral("store"));
    ASSERT_GT(server.Port(), 0);
    Globals::DevVersion = true;   // the second page, with its own Submit button and the export
    Submit* a = Open(server.Port());
    Submit* b = Open(server.Port());
    ASSERT_TRUE(a && b && a != b);
    EXPECT_TRUE(b->PushSubmit->isEnabled() && b->PushSubmit1->isEnabled());
    a->PushSubmit1->click();
    ASSERT_TRUE(a->Sending());
    EXPECT_FALSE(b->PushSubmit->isEnabled());
    EXPECT_FALSE(b->PushSubmit1->isEnabled());
    b->PushSubmit1->click();
    b->BevelUpdateExport->click();
    EXPECT_FALSE(b->Sending());
    WaitForSend(a);
    EXPECT_EQ(server.Received(), 1) << "the motor went out once";
    EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
    EXPECT_EQ(RowOf(b, "Alpha"), -1) << "the other window shows what is left";
    EXPECT_FALSE(b->PushSubmit1->isEnabled());

    // Whichever window starts the next send: the other waits for it.
    Tick(b, "Pack", true);
    EXPECT_TRUE(b->PushSubmit1->isEnabled());
    a->close();
    b->PushSubmit1->click();
    WaitForSend(b);
    EXPECT_EQ(server.Received(), 2);
    EXPECT_EQ(Tbs("Batteries", battery), 2);
}

TEST_F(SubmitWindow, AMailSentWhoseRowsCannotBeRecordedSaysSoInOneMessage)
{
    SmtpServer server(QStringLiteral("store"));
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(db->Execute("create trigger keep_marks before update of tbs on Motors when new.tbs=2 "
                            "begin select raise(abort, 'marks locked'); end"));
    Submit* s = Open(server.Port());
    ASSERT_TRUE(s);
    s->PushSubmit->click();
    WaitForSend(s);
    EXPECT_EQ(server.Received(), 1);
    ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("The data were sent, but the entries sent could not be recorded "
                                                 "as sent (marks locked)."))
        << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(Tbs("Motors", motor), 1);
    EXPECT_EQ(Tbs("DriveSets", drive), 1) << "one transaction: nothing recorded";
    EXPECT_EQ(s->Count_tbs(), 1) << "the list shows them still marked";
    EXPECT_EQ(AttachmentsLeft(), 0);

    // Unticked, they stay out of the next send; the next one is recorded.
    ASSERT_TRUE(db->Execute("drop trigger keep_marks"));
    Tick(s, "Alpha", false);
    Tick(s, "Pack", true);
    dialogs.Clear();
    s->PushSubmit->click();
    WaitForSend(s);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
    EXPECT_EQ(server.Part(2, "body").replace("\r\n", "\n"), "1 Battery\n");
    EXPECT_EQ(Tbs("Batteries", battery), 2);
    EXPECT_EQ(Tbs("Motors", motor), 0);
}

TEST_F(SubmitWindow, CloseWindowClosesTheSubmissionWindow)
{
    Submit* s = Open();
    ASSERT_TRUE(s);
    QPointer<Submit> window = s;
    Activate(s);
    ASSERT_EQ(app->FrontWindow(), s);
    app->Dispatch("FileCloseWindow");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_TRUE(w->isVisible()) << "the main window stays";
}

// Closing the window, its main window or the program while the server holds back its
// answer to a mail it has taken: the closing waits for the answer, the rows sent are
// recorded (in the document's file), and the next send does not mail them again.
TEST_F(SubmitWindow, ClosingDuringASendWaitsForTheAnswerAndRecordsTheRowsSent)
{
    const QString file = db->File();
    const struct {
        const char* closing;
        std::function<void(Submit*)> close;
    } cases[] = {
        {"the window", [](Submit* s) { s->PushClose->click(); }},
        {"the main window", [this](Submit*) { w->close(); }},
        {"the program", [this](Submit*) { app->Quit(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        // A main window closed with its document in the case before is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!w || !db->IsOpen()) {
            db = std::make_shared<ClassDB>();
            ASSERT_EQ(db->OpenDB(file), ClassDB::Opened);
            w = new MainWindow(db);
        }
        ASSERT_TRUE(db->Execute("update Motors set tbs=1 where myid=?", {motor}));
        ASSERT_TRUE(db->Execute("update DriveSets set tbs=1 where myid=?", {drive}));
        SmtpServer server(QStringLiteral("hold"));
        ASSERT_GT(server.Port(), 0);
        dialogs.Clear();
        QPointer<Submit> s = Open(server.Port());
        ASSERT_TRUE(s);
        QPointer<MainWindow> main(w);
        s->PushSubmit->click();
        ASSERT_TRUE(WaitFor([&] { return server.Received() == 1; }));
        c.close(s);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(s && s->isVisible() && s->Sending()) << "the window waits for the answer";
        EXPECT_TRUE(main && main->isVisible() && db->IsOpen());
        EXPECT_EQ(Tbs("Motors", motor), 1);
        EXPECT_TRUE(dialogs.Messages().isEmpty());

        server.Release();
        EXPECT_TRUE(WaitFor([&] { return !s; })) << "the window closes once answered";
        EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
        EXPECT_EQ(AttachmentsLeft(), 0);
        if (main && main->isVisible()) {
            EXPECT_EQ(Tbs("Motors", motor), 2);
            EXPECT_EQ(Tbs("DriveSets", drive), 2);
            // The next send has nothing to mail.
            Submit* next = Open(server.Port());
            ASSERT_TRUE(next);
            EXPECT_EQ(RowOf(next, "Alpha"), -1);
            EXPECT_FALSE(next->PushSubmit->isEnabled());
            next->close();
        } else {
            EXPECT_TRUE(WaitFor([&] { return !main || !main->isVisible(); }));
            EXPECT_FALSE(db->IsOpen()) << "the document closed after the send";
            ClassDB again;
            ASSERT_EQ(again.OpenDB(file), ClassDB::Opened);
            EXPECT_EQ(again.GetEntry("Motors", "tbs", motor).toInt(), 2);
            EXPECT_EQ(again.GetEntry("DriveSets", "tbs", drive).toInt(), 2);
            again.CloseDB();
        }
        EXPECT_EQ(server.Received(), 1);
    }
    EXPECT_TRUE(app->QuitRequested());
}

// A close during a send that times out waits for the time-out, says so and keeps the
// marks; the next send mails the rows once.
TEST_F(SubmitWindow, ClosingDuringASendThatTimesOutSaysSoAndKeepsTheMarks)
{
    SmtpServer silent(QStringLiteral("silent"));
    ASSERT_GT(silent.Port(), 0);
    QPointer<Submit> s = Open(silent.Port());
    ASSERT_TRUE(s);
    s->sendTimeoutSeconds = 1;
    s->PushSubmit->click();
    ASSERT_TRUE(s->Sending());
    s->PushClose->click();
    EXPECT_TRUE(s && s->isVisible());
    EXPECT_TRUE(WaitFor([&] { return !s; }));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith(Failed())) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(Tbs("Motors", motor), 1);
    EXPECT_EQ(AttachmentsLeft(), 0);

    SmtpServer server(QStringLiteral("store"));
    dialogs.Clear();
    Submit* next = Open(server.Port());
    ASSERT_TRUE(next);
    next->PushSubmit->click();
    WaitForSend(next);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
    EXPECT_EQ(server.Received(), 1);
    EXPECT_EQ(Tbs("Motors", motor), 2);
}

TEST_F(SubmitWindow, ThePasswordIsAskedAtSendTimeAndNeverStoredOrShown)
{
    SmtpServer server(QStringLiteral("secure"));
    ASSERT_GT(server.Port(), 0);
    EXPECT_TRUE(Prefs::Set(Prefs::Key::User, QStringLiteral("jdoe")));
    Submit* s = Open(server.Port());
    ASSERT_TRUE(s);
    s->caFile = server.CaFile();
    // Cancelling the question sends nothing.
    dialogs.modals.push_back([](QDialog*) { return int(QDialog::Rejected); });
    s->PushSubmit->click();
    EXPECT_FALSE(s->Sending());
    EXPECT_EQ(AttachmentsLeft(), 0);
    dialogs.modals.push_back([](QDialog* d) {
        auto* field = d->findChild<QLineEdit*>("MailPassword");
        EXPECT_EQ(field ? field->echoMode() : QLineEdit::Normal, QLineEdit::Password);
        if (field)
            field->setText("s3cret");
        return int(QDialog::Accepted);
    });
    s->PushSubmit->click();
    WaitForSend(s);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Data transmitted."}));
    EXPECT_EQ(server.Received(), 1);
    EXPECT_FALSE(Prefs::Content().contains("s3cret"));
    for (const auto& entry : dialogs.log)
        EXPECT_FALSE(entry.text.contains("s3cret"));
    EXPECT_EQ(MailPassword::Get(), "s3cret") << "kept for this run";
}

TEST_F(SubmitWindow, TheDeveloperExportWritesTheNextUpdateFileOverOneTheSaveDialogLetItReplace)
{
    Globals::DevVersion = true;
    db->SetVersion("up20123.csv", {}, {});
    const QString target = TempPath("up20124.csv");
    WriteFile("up20124.csv", "earlier\n");
    Submit* s = Open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->PagePanel1->currentIndex(), 1);
    EXPECT_TRUE(s->BevelUpdateExport->isVisible());

    // The save dialog suggests the next name and asks itself before an earlier file is
    // replaced: a file it gives is written without a second question.
    dialogs.files.push_back(target);
    s->BevelUpdateExport->click();
    ASSERT_FALSE(dialogs.log.empty());
    EXPECT_EQ(dialogs.log[0].kind, "save");
    EXPECT_EQ(dialogs.log[0].explanation, "up20124.csv");
    EXPECT_TRUE(dialogs.Texts("ask").isEmpty());
    EXPECT_EQ(dialogs.Messages(), QStringList({"1 Einträge in up20124.csv geschrieben"}));
    EXPECT_EQ(TablesAndStates(Bytes(target)),
              QStringList({"Motors/8", "MData/6", "MData/6", "Props/6", "ESC/6", "Gear/6", "DriveSets/6"}));
    EXPECT_EQ(Tbs("Motors", motor), 2);
    EXPECT_EQ(Tbs("DriveSets", drive), 2);

    // The motor's rows are in that file and nowhere else: the list no longer shows them,
    // nothing is ticked, and an export of nothing ticked says so and leaves the file.
    const QByteArray exported = Bytes(target);
    EXPECT_EQ(RowOf(s, "Alpha"), -1);
    EXPECT_GE(RowOf(s, "Pack"), 0);
    EXPECT_FALSE(s->PushSubmit->isEnabled());
    EXPECT_FALSE(s->PushSubmit1->isEnabled());
    dialogs.Clear();
    s->BevelUpdateExport->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"No entries are marked for submission: nothing was exported."}));
    EXPECT_TRUE(dialogs.Texts("save").isEmpty());
    EXPECT_EQ(Bytes(target), exported);
    // Ticked again, a row goes out by the next export, and the buttons follow its ticks.
    Tick(s, "Pack", true);
    EXPECT_TRUE(s->PushSubmit->isEnabled());
    dialogs.Clear();
    dialogs.files.push_back(target);
    dialogs.answers.push_back(DialogHost::Answer::Default);
    s->BevelUpdateExport->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"1 Einträge in up20124.csv geschrieben"}));
    EXPECT_EQ(TablesAndStates(Bytes(target)), QStringList({"Batteries/8"}));
    EXPECT_EQ(Tbs("Batteries", battery), 2);
    EXPECT_EQ(RowOf(s, "Pack"), -1);
    EXPECT_FALSE(s->PushSubmit->isEnabled());

    // Mark all, then take the marked rows off the list without sending them.
    s->BevelMarkAll->click();
    EXPECT_EQ(Tbs("ESC", esc), 1);
    s->BevelMarkNone->click();
    EXPECT_EQ(Tbs("ESC", esc), 0);
    Tick(s, "Regler", true);
    s->BevelRemove->click();
    EXPECT_EQ(Tbs("ESC", esc), 2);
    EXPECT_EQ(RowOf(s, "Regler"), -1);
    EXPECT_FALSE(s->PushSubmit1->isEnabled());
    // Nothing ticked at all: the export says so, too.
    dialogs.Clear();
    s->BevelUpdateExport->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"No entries are marked for submission: nothing was exported."}));
    EXPECT_TRUE(dialogs.Texts("save").isEmpty());
}

// The rows cannot be recorded as submitted: the export says so and writes no file, and
// the list still ticks them; once they can be, the next export writes and records them.
TEST_F(SubmitWindow, AnExportWhoseRowsCannotBeRecordedSaysSo)
{
    Globals::DevVersion = true;
    ASSERT_TRUE(db->Execute("create trigger keep_marks before update of tbs on Motors when new.tbs=2 "
                            "begin select raise(abort, 'marks locked'); end"));
    Submit* s = Open();
    ASSERT_TRUE(s);
    const QString target = TempPath("up20001.csv");
    dialogs.files.push_back(target);
    s->BevelUpdateExport->click();
    ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(dialogs.Messages()[0], "\"up20001.csv\" was not written: the entries could not be recorded as "
                                     "submitted (marks locked). They are still marked.");
    EXPECT_FALSE(QFileInfo::exists(target)) << "an export that failed leaves no file";
    EXPECT_EQ(Tbs("Motors", motor), 1);
    EXPECT_EQ(s->Count_tbs(), 1);
    EXPECT_TRUE(s->PushSubmit->isEnabled());

    ASSERT_TRUE(db->Execute("drop trigger keep_marks"));
    dialogs.Clear();
    dialogs.files.push_back(target);
    dialogs.answers.push_back(DialogHost::Answer::Default);
    s->BevelUpdateExport->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"1 Einträge in up20001.csv geschrieben"}));
    EXPECT_EQ(TablesAndStates(Bytes(target)).value(0), "Motors/8");
    EXPECT_EQ(Tbs("Motors", motor), 2);
    EXPECT_EQ(s->Count_tbs(), 0);
}

// "Exportieren für Update" of many rows runs with a progress window. Stop at several
// moments, while the rows are written and while they are recorded as submitted, leaves
// the earlier file and every mark as they were, and the window says so; pressed once the
// file is in place (heard at the run's last look), the file and the marks are there and
// the window says that too. What the window says is what the file and the document hold.
TEST_F(SubmitWindow, StopInTheDeveloperExportSaysWhatTheFileAndTheDocumentHold)
{
    Globals::DevVersion = true;
    {
        ClassDB::Batch rows(*db);
        for (int i = 0; i < 300; ++i) {
            const int id = Insert("Motors", {"tbs", "Name", "kV", "Rm", "mesc_id", "mgear_id"},
                                  {0, QString("Motor %1").arg(i), 1000.0, 0.05, esc, gear});
            Insert("DriveSets", {"tbs", "Name", "mot_id", "bat_id", "prop_id", "gear_id"}, {0, "Drive", id, battery, prop, 1});
        }
        ASSERT_TRUE(rows.Commit());
    }
    const QString target = TempPath("up20001.csv");
    WriteFile("up20001.csv", "earlier\n");
    Submit* s = Open();
    ASSERT_TRUE(s);
    s->BevelMarkAll->click();
    const int marked = db->Count("select myid from Motors where tbs=1");
    ASSERT_EQ(marked, 301);
    const int ticked = s->Count_tbs();
    const int drives = db->Count("select myid from DriveSets where tbs=1");   // the ticked motor's
    const RedrawInterval everyStep(0);
    const auto at = [](const char* headline, double part) {
        return [headline, part](const ProgressDialog& p) {
            return p.Headline->text() == headline && p.Bar->value() >= part * p.Bar->maximum();
        };
    };
    const char* writing = "Exportiere Daten in Update-Datei ...";
    const char* recording = "Vermerke Einträge als übermittelt ...";
    const QString stopped = "The export was stopped: \"up20001.csv\" was not written, and the entries are still marked.";
    const struct {
        const char* moment;
        std::function<bool(const ProgressDialog&)> when;
        QString told;
        bool written;
    } moments[] = {
        {"a third written", at(writing, 1.0 / 3), stopped, false},
        {"two thirds written", at(writing, 2.0 / 3), stopped, false},
        {"the recording begins", at(recording, 0), stopped, false},
        {"half recorded", at(recording, 0.5), stopped, false},
        {"the last recorded", at(recording, 1), stopped, false},
        {"once the file is in place", [&target](const ProgressDialog&) { return Bytes(target) != "earlier\n"; },
         QString("Stop came after the export had ended: %1 Einträge in up20001.csv geschrieben").arg(ticked), true},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        dialogs.Clear();
        dialogs.files.push_back(target);
        dialogs.answers.push_back(DialogHost::Answer::Default);   // replace the earlier file
        const StopWhen stop(m.when);
        s->BevelUpdateExport->click();
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(dialogs.Messages(), QStringList{m.told});
        EXPECT_EQ(Bytes(target) == "earlier\n", !m.written);
        EXPECT_EQ(QDir(dir.path()).entryList({"up20001.csv?*"}, QDir::Files), QStringList()) << "no file half written";
        EXPECT_EQ(db->Count("select myid from Motors where tbs=1"), m.written ? 0 : marked);
        EXPECT_EQ(db->Count("select myid from DriveSets where tbs=1"), m.written ? 0 : drives);
        EXPECT_EQ(s->Count_tbs(), m.written ? 0 : ticked);
    }
    EXPECT_EQ(TablesAndStates(Bytes(target)).count("Motors/8"), marked);
}

// Stop clicked while "Exportieren für Update" writes the rows of thousands of marked
// entries: heard at the row in hand, the writing goes no further and the marks are not
// begun; the earlier file and every mark stay as they were, and the window says so.
TEST_F(SubmitWindow, StopWhileTheExportWritesThousandsOfRowsIsHeardAtTheRowInHand)
{
    Globals::DevVersion = true;
    ASSERT_TRUE(db->Execute("insert into Batteries (myid, tbs, Name, Imax, Ipeak, Capacity, Weight, Ri, Volt) with recursive "
                            "n(i) as (select 1 union all select i+1 from n where i<3000) "
                            "select 100 + i, 0, 'Pack ' || i, 40, 60, 2200, 180, 0.01, 3.7 from n"));
    const QString target = TempPath("up20001.csv");
    WriteFile("up20001.csv", "earlier\n");
    Submit* s = Open();
    ASSERT_TRUE(s);
    s->BevelMarkAll->click();
    const int marked = db->Count("select myid from Batteries where tbs=1");
    ASSERT_GT(marked, 3000);
    const int ticked = s->Count_tbs();
    const RedrawInterval everyStep(0);
    const QString writing = "Exportiere Daten in Update-Datei ...";
    // Stop once a third of the rows are written; what the window's bar shows after it is
    // followed from then on.
    QStringList shownAfter;
    const StopWhen stop([&](const ProgressDialog& p) {
        if (p.Headline->text() != writing || p.Bar->maximum() == 0 || p.Bar->value() < p.Bar->maximum() / 3)
            return false;
        QObject::connect(p.Bar, &QProgressBar::valueChanged, p.Bar, [&p, &shownAfter](int value) {
            shownAfter << p.Headline->text() + ": " + QString::number(value);
        });
        return true;
    });
    dialogs.files.push_back(target);
    dialogs.answers.push_back(DialogHost::Answer::Default);   // replace the earlier file
    s->BevelUpdateExport->click();
    ASSERT_TRUE(stop.clicked);
    EXPECT_EQ(stop.headline, writing);
    EXPECT_LT(stop.value, stop.maximum) << "Stop came as the writing ended";
    // The row in hand at most.
    EXPECT_LE(shownAfter.size(), 1) << "the export went on after Stop, as far as " << shownAfter.last().toStdString();
    if (!shownAfter.isEmpty())
        EXPECT_EQ(shownAfter[0], writing + ": " + QString::number(stop.value + 1));
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"The export was stopped: \"up20001.csv\" was not written, and the entries are still marked."});
    EXPECT_EQ(Bytes(target), "earlier\n");
    EXPECT_EQ(QDir(dir.path()).entryList({"up20001.csv?*"}, QDir::Files), QStringList()) << "no file half written";
    EXPECT_EQ(db->Count("select myid from Batteries where tbs=1"), marked);
    EXPECT_EQ(s->Count_tbs(), ticked);
}

TEST_F(SubmitWindow, TextsAnUpdateFileCannotCarryAreRefusedBeforeSending)
{
    SmtpServer server(QStringLiteral("store"));
    db->Execute("update ESC set Name='Regler; 40A' where myid=?", {esc});
    Submit* s = Open(server.Port());
    ASSERT_TRUE(s);
    s->PushSubmit->click();
    EXPECT_FALSE(s->Sending());
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("ESC \"Regler, 40A\" (Name)")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(server.Received(), 0);
    EXPECT_EQ(Tbs("Motors", motor), 1);
    EXPECT_EQ(AttachmentsLeft(), 0);
}

}
