// Applying downloaded files without a window: the run over a download list with its
// backup, the update scripts under their authorizer, the preference updates, and the
// names a list may hold.

#include "DocumentChecks.h"
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "core/Schema.h"
#include "core/ShownText.h"
#include "exchange/ClassUpdate.h"
#include "exchange/ClassHTTP.h"
#include "exchange/TextLines.h"
#include "exchange/UpdateRun.h"
#include "NewDocumentTest.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <csignal>
#include <sys/file.h>
#include <unistd.h>

using Exchange::UpdateKind;

namespace {

QString Bat(int id, int tbs, const QString& name, double imax = 20)
{
    return QStringLiteral("v32;Batteries;%1;%2;%3;;%4;30;2200;180;0.01;3.7;2025-03-04 05:06:07")
        .arg(id)
        .arg(tbs)
        .arg(name, Globals::Str(imax));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool AddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool AddressSanitizer = false;
#endif

// The most memory the process has held, in KiB, the count begun anew when `reset` (0 when
// it cannot be begun anew, or is not the program's own: the address sanitizer keeps the
// memory freed in a quarantine of its own).
qint64 PeakKiB(bool reset)
{
    if (AddressSanitizer)
        return 0;
    if (reset) {
        QFile clear("/proc/self/clear_refs");
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return 0;
    }
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class UpdateRun : public NewDocumentTest {
protected:
    void SetUp() override
    {
        NewDocumentTest::SetUp();
        Globals::SetDefaultPrefs();
        ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
        hooks.protocol = [this](const QString& l) { protocol << l; };
        hooks.message = [this](const QString& m) { messages << m; };
        hooks.begin = [this](qint64 total) { barTotal = total; };
        hooks.advance = [this](qint64 reached) { barReached = reached; };
        update.protocol = hooks.protocol;
    }
    void Download(const QString& name, const QStringList& lines)
    {
        WriteFile("QXDownload/" + name, (lines.join('\n') + '\n').toUtf8());
    }
    Exchange::UpdateRunResult Run(const QString& list) { return Exchange::ApplyDownloadList(db, update, list, hooks); }
    int Tbs(const QString& battery) { return db.GetEntry("Batteries", "tbs", db.GetID("select myid from Batteries where Name=?", {battery})).toInt(); }

    Exchange::FixedConflictAnswer discard{Exchange::ConflictAnswer::Discard};
    Exchange::ClassUpdate update{db, discard};
    Exchange::UpdateHooks hooks;
    QStringList protocol, messages;
    qint64 barTotal = -1, barReached = -1;
};

TEST_F(UpdateRun, AppliesEveryKindInListOrderAfterAByteExactBackup)
{
    Insert("Batteries", {{"Name", "Earlier"}, {"tbs", 5}, {"Imax", 10.0}});
    db.SetVersion("up20004.csv", "", "");
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    Download("up20006.csv", {Bat(8, 4, "Second")});
    Download("scr0003.txt", {"update Batteries set Rem='scripted' where Name='Pack'", "", "delete from ESC where Name='none'"});
    Download("prf0002.txt", {"ExcMotImax=12=ignored", "HomeServer=http://elsewhere/", "ExcBatIpeak=hot", "",
                             "file=/etc/x", "Altitude=500"});
    WriteFile("x.bak", "an earlier backup");
    const QByteArray before = Bytes(db.File());

    const auto result = Run("up20005.csv\n../x.qxd\n/etc/passwd\na/b\nmissing.csv\nup20006.csv\n"
                            "scr0003.txt\nprf0002.txt\n");

    ASSERT_TRUE(result.ran);
    EXPECT_EQ(Bytes(TempPath("x.bak")), before) << "the backup is the database as it was";
    EXPECT_EQ(result.applied, 4);
    // Names that are not plain, and names of no file there, are passed over; so are the
    // preferences an update may not set, and values a preference does not take, each with
    // a protocol line naming it, and no box.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(protocol.mid(0, 3),
              QStringList({"Database backup: " + TempPath("x.bak"), "", "Processing up20005.csv ..."}));
    EXPECT_TRUE(protocol.contains("Executing script scr0003.txt ..."));
    const auto preferences = protocol.indexOf("Updating the preferences ...");
    ASSERT_GE(preferences, 0);
    EXPECT_EQ(protocol.mid(preferences + 7, 4),
              QStringList({"prf0002.txt, line 2: \"HomeServer=http://elsewhere/\" was passed over: an update file may "
                           "not set the preference \"HomeServer\".",
                           "prf0002.txt, line 3: \"ExcBatIpeak=hot\" was passed over: the preference \"ExcBatIpeak\" "
                           "takes a whole number from 0 to 50, not \"hot\".",
                           "prf0002.txt, line 5: \"file=/etc/x\" was passed over: an update file may not set the "
                           "preference \"file\".",
                           "prf0002.txt, line 6: \"Altitude=500\" was passed over: an update file may not set the "
                           "preference \"Altitude\"."}))
        << protocol.join('\n').toStdString();
    // The merges' new entries, and the row the script changed.
    EXPECT_EQ(protocol.mid(protocol.size() - 3), QStringList({"", "New entries: 2", "Entries changed: 1"}));

    // The rows of the last merged file carry state 5, the earlier ones 4.
    EXPECT_EQ(Tbs("Earlier"), 4);
    EXPECT_EQ(Tbs("Pack"), 4);
    EXPECT_EQ(Tbs("Second"), 5);
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Old format'"), 0);
    EXPECT_EQ(db.Count("select myid from Batteries where Rem='scripted'"), 1);
    EXPECT_EQ(db.GetUpdVersion(), "up20006.csv");
    EXPECT_EQ(db.GetScrVersion(), "scr0003.txt");
    EXPECT_EQ(Prefs::Text(Prefs::Key::prf), "prf0002.txt");
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcMotImax), "12");
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcBatIpeak), "10");
    EXPECT_EQ(Prefs::Text(Prefs::Key::HomeServer), Prefs::Default(Prefs::Key::HomeServer));
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "0");
    EXPECT_GT(barTotal, 0);
    EXPECT_GT(barReached, 0);
    EXPECT_LE(barReached, barTotal);

    // The versions are in the file: a document opened afresh reads them.
    ClassDB again;
    ASSERT_EQ(again.OpenDB(db.File()), ClassDB::Opened);
    EXPECT_EQ(again.GetUpdVersion(), "up20006.csv");
}

// A preference update's lines show in the protocol, and so does a line passed over, cut to
// a line's length with their length told, what cannot be seen escaped.
TEST_F(UpdateRun, APreferenceUpdatesLongLinesShowCut)
{
    Download("prf0003.txt", {"ExcPropRPM=7", "HomeServer=\x1b" + QString(89000, 'h')});
    const auto result = Run("prf0003.txt\n");
    EXPECT_EQ(result.applied, 1);
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcPropRPM), "7");
    EXPECT_TRUE(messages.isEmpty());
    const QStringList passed = protocol.filter("was passed over");
    ASSERT_EQ(passed.size(), 1);
    EXPECT_TRUE(passed[0].startsWith("prf0003.txt, line 2: \"HomeServer=\\x1Bhhh")) << passed[0].left(80).toStdString();
    EXPECT_TRUE(passed[0].contains(QStringLiteral("h\u2026 (89,012 characters)\" was passed over: an update file may "
                                                  "not set the preference \"HomeServer\".")))
        << passed[0].right(120).toStdString();
    for (const QString& line : protocol)
        EXPECT_LT(line.size(), 2000);
}

// Stop asked between two files ends the run before the next; Stop asked while a file
// merges undoes that file. Either way the protocol ends with what Stop kept and what not,
// and the user's own Stop needs no message.
TEST_F(UpdateRun, StopEndsTheRunBeforeTheNextFileOrUndoesTheFileInHand)
{
    const struct {
        const char* when;
        QString protocolEnds;   // Stop is asked once the protocol's last line is this
        QString undone;         // the protocol line of a file undone by Stop
    } cases[] = {
        {"between two files", "  Battery Pack", ""},
        {"while the second file merges", "Processing up20006.csv ...",
         "up20006.csv: Stopped. The file was not merged; the database is as it was."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        db.Execute("delete from Batteries where Name in ('Pack', 'Second', 'Third')");
        db.SetVersion("up20004.csv", "", "");
        protocol.clear();
        messages.clear();
        Download("up20005.csv", {Bat(7, 4, "Pack")});
        Download("up20006.csv", {Bat(8, 4, "Second")});
        Download("up20007.csv", {Bat(9, 4, "Third")});
        hooks.stopAsked = [&] { return !protocol.isEmpty() && protocol.last() == c.protocolEnds; };
        const auto result = Run("up20005.csv\nup20006.csv\nmissing.csv\nup20007.csv\n");
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.applied, 1);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(db.GetUpdVersion(), "up20005.csv");
        EXPECT_EQ(db.Count("select myid from Batteries where Name in ('Second', 'Third')"), 0);
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(protocol.filter("Stopped. The file").join('\n'), c.undone) << protocol.join('\n').toStdString();
        EXPECT_EQ(protocol.mid(protocol.size() - 4),
                  QStringList({"", "New entries: 1", "Entries changed: 0",
                               "Stopped: up20006.csv was not applied, nor the file after it (up20007.csv); the file "
                               "applied before it stays applied."}));
    }
}

TEST_F(UpdateRun, AFileThatCannotBeMergedIsNotRecorded)
{
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    db.Execute("drop table Batteries");
    const auto result = Run("up20005.csv");
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.applied, 0);
    EXPECT_TRUE(db.GetUpdVersion().isEmpty()) << "the next check offers the file again";
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains("was not merged")) << messages.last().toStdString();
}

// A file lasts only with its version record: when the record cannot be written, the
// file's changes are undone with it, so that the next update neither takes the file for
// applied nor applies it over its own changes. Then, the record written again, each file
// is applied once with its record.
TEST_F(UpdateRun, AFileIsKeptOnlyWithItsVersionRecord)
{
    db.SetVersion("up20004.csv", "scr0002.txt", "");
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    Download("scr0003.txt", {"insert into Stators(myid, Name) values(50, 'Scripted')"});
    for (const char* when : {"update", "insert"})
        ASSERT_TRUE(db.Execute(QStringLiteral("create trigger refuse_%1 before %1 on Versioninfo "
                                              "begin select raise(abort, 'the record is refused'); end")
                                   .arg(when)));

    // The update file is undone, and the script after it is not applied: the run ends at
    // the file that failed.
    auto result = Run("up20005.csv\nscr0003.txt\n");
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.applied, 0);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack'"), 0);
    EXPECT_EQ(db.Count("select myid from Stators where Name='Scripted'"), 0);
    EXPECT_EQ(db.GetUpdVersion(), "up20004.csv");
    EXPECT_EQ(db.GetScrVersion(), "scr0002.txt");
    ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith("up20005.csv: its version could not be recorded (")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("the record is refused")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("The file was not merged; the database is as it was.")) << messages[0].toStdString();
    EXPECT_EQ(messages[1], "up20005.csv was not applied (its version could not be recorded (the record is refused)), "
                           "nor the file after it (scr0003.txt); nothing was applied before it.");
    EXPECT_EQ(protocol.mid(protocol.size() - 3), QStringList({"New entries: 0", "Entries changed: 0", messages[1]}));
    EXPECT_FALSE(protocol.contains("Executing script scr0003.txt ...")) << protocol.join('\n').toStdString();
    // The row the file wrote was undone with it: the protocol does not list it as merged,
    // but says why the file was not.
    EXPECT_FALSE(protocol.contains("  Battery Pack")) << protocol.join('\n').toStdString();
    EXPECT_TRUE(protocol.contains(messages[0])) << protocol.join('\n').toStdString();

    // The script alike, by itself.
    messages.clear();
    protocol.clear();
    result = Run("scr0003.txt\n");
    EXPECT_EQ(result.applied, 0);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(db.Count("select myid from Stators where Name='Scripted'"), 0);
    EXPECT_EQ(db.GetScrVersion(), "scr0002.txt");
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith("scr0003.txt: its version could not be recorded (")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("The script was not applied; the database is as it was.")) << messages[0].toStdString();
    EXPECT_TRUE(protocol.contains(messages[0])) << protocol.join('\n').toStdString();

    ASSERT_TRUE(db.Execute("drop trigger refuse_update"));
    ASSERT_TRUE(db.Execute("drop trigger refuse_insert"));
    messages.clear();
    result = Run("up20005.csv\nscr0003.txt\n");
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack'"), 1);
    EXPECT_EQ(db.Count("select myid from Stators where Name='Scripted'"), 1);
    EXPECT_TRUE(protocol.contains("  Battery Pack"));
    ClassDB again;
    ASSERT_EQ(again.OpenDB(db.File()), ClassDB::Opened);
    EXPECT_EQ(again.GetUpdVersion(), "up20005.csv");
    EXPECT_EQ(again.GetScrVersion(), "scr0003.txt");
}

// A file that yields no line (nothing at all, or blank lines only) brings nothing: it is
// refused with a message, is not recorded, and alone makes no backup.
TEST_F(UpdateRun, AFileThatHoldsNoLineIsRefusedWithoutBackupOrRecord)
{
    WriteFile("QXDownload/up20005.csv", "");
    WriteFile("QXDownload/scr0003.txt", "\n  \r\n\t\n");
    WriteFile("QXDownload/prf0002.txt", "");
    // The first empty file ends the run, as any file that is not applied does: the files
    // after it wait.
    auto result = Run("up20005.csv\nscr0003.txt\nprf0002.txt\n");
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(result.applied, 0);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(QFile::exists(TempPath("x.bak")));
    EXPECT_EQ(messages, QStringList({"up20005.csv: the file is empty (it holds no line). Nothing of it was applied.",
                                     "up20005.csv was not applied (the file is empty), nor the 2 files after it "
                                     "(scr0003.txt, prf0002.txt); nothing was applied before it."}));
    EXPECT_EQ(protocol, messages);
    EXPECT_TRUE(db.GetUpdVersion().isEmpty());
    EXPECT_TRUE(db.GetScrVersion().isEmpty());
    EXPECT_TRUE(Prefs::Text(Prefs::Key::prf).isEmpty());

    // Beside a file that is applied, the empty one is still refused and not recorded.
    Download("up20004.csv", {Bat(7, 4, "Pack")});
    messages.clear();
    result = Run("up20004.csv\nup20005.csv\n");
    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(QFile::exists(TempPath("x.bak")));
    EXPECT_EQ(result.applied, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(messages, QStringList({"up20005.csv: the file is empty (it holds no line). Nothing of it was applied.",
                                     "up20005.csv was not applied (the file is empty); the file applied before it "
                                     "stays applied."}));
    EXPECT_EQ(db.GetUpdVersion(), "up20004.csv");
    EXPECT_EQ(Tbs("Pack"), 5) << "an empty file turns no row of the latest update into an earlier one";

    // The same for a file chosen in "Offline Update", and for a script run by itself.
    QFile::remove(TempPath("x.bak"));
    messages.clear();
    result = Exchange::ApplyChosenFile(db, update, WriteFile("up20009.csv", "\r\n"), hooks);
    EXPECT_FALSE(result.ran);
    EXPECT_FALSE(QFile::exists(TempPath("x.bak")));
    EXPECT_EQ(messages, QStringList({"up20009.csv: the file is empty (it holds no line). Nothing of it was applied."}));
    EXPECT_EQ(db.GetUpdVersion(), "up20004.csv");
    const Exchange::ScriptOutcome outcome = Exchange::RunUpdateScript(db, WriteFile("scr0009.txt", ""), {});
    EXPECT_FALSE(outcome.kept);
    EXPECT_EQ(outcome.Text("scr0009.txt"),
              "scr0009.txt: the file is empty (it holds no line). The script was not applied; the database is as it was.");
}

// A file of no known kind ends the run as a file that fails does: the files after it are
// not applied, and the box and the protocol say which and why. Alone at the head of the
// list it leaves nothing to apply, and no backup is made. Once the list leaves it out,
// the files it held back are applied.
TEST_F(UpdateRun, AFileOfNoKnownKindEndsTheRun)
{
    Download("old0001.csv", {Bat(7, 4, "Unknown kind")});
    Download("up20041.csv", {Bat(8, 4, "First")});
    Download("old0042.csv", {Bat(9, 4, "Unknown again")});
    Download("scr0043.txt", {"update Batteries set Rem='scripted' where Name='First'"});
    Download("up20044.csv", {Bat(10, 4, "Last")});

    auto result = Run("old0001.csv\nup20041.csv\n");
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(QFile::exists(TempPath("x.bak")));
    EXPECT_EQ(messages, QStringList({"old0001.csv: Incompatible update file format",
                                     "old0001.csv was not applied (incompatible update file format), nor the file "
                                     "after it (up20041.csv); nothing was applied before it."}));
    EXPECT_EQ(protocol, messages);
    EXPECT_EQ(db.Count("select myid from Batteries where Name in ('Unknown kind', 'First')"), 0);
    EXPECT_TRUE(db.GetUpdVersion().isEmpty());

    messages.clear();
    protocol.clear();
    result = Run("up20041.csv\nold0042.csv\nscr0043.txt\nup20044.csv\n");
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.applied, 1);
    EXPECT_EQ(result.failed, 1);
    const QString notApplied = "old0042.csv was not applied (incompatible update file format), nor the 2 files after "
                               "it (scr0043.txt, up20044.csv); the file applied before it stays applied.";
    EXPECT_EQ(messages, QStringList({"old0042.csv: Incompatible update file format", notApplied}));
    EXPECT_EQ(protocol.mid(0, 5),
              QStringList({"Database backup: " + TempPath("x.bak"), "", "Processing up20041.csv ...", "  Battery First",
                           "old0042.csv: Incompatible update file format"}));
    EXPECT_EQ(protocol.last(), notApplied);
    EXPECT_FALSE(protocol.contains("Executing script scr0043.txt ...")) << protocol.join('\n').toStdString();
    EXPECT_EQ(db.Count("select myid from Batteries where Name in ('Unknown again', 'Last') or Rem='scripted'"), 0);
    EXPECT_EQ(db.GetUpdVersion(), "up20041.csv");
    EXPECT_TRUE(db.GetScrVersion().isEmpty());

    messages.clear();
    result = Run("scr0043.txt\nup20044.csv\n");
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Last' or Rem='scripted'"), 2);
    EXPECT_EQ(db.GetUpdVersion(), "up20044.csv");
    EXPECT_EQ(db.GetScrVersion(), "scr0043.txt");

    // The line that names the files held back names the first five of them.
    EXPECT_EQ(Exchange::NotAppliedText("up20050.csv", "why", {"a", "b", "c", "d", "e", "f", "g"}, 0,
                                       QStringLiteral("applied")),
              "up20050.csv was not applied (why), nor the 7 files after it (a, b, c, d, e, 2 more); nothing was "
              "applied before it.");
}

// An update file of the old format ("up1") in a download list is passed over with a
// protocol line, and the run goes on: the files after it are applied and recorded, so
// that the next check offers it no more. With nothing else to apply there is nothing to
// back up, and nothing is recorded.
TEST_F(UpdateRun, AnUpdateFileOfTheOldFormatIsPassedOverAndTheRunGoesOn)
{
    Download("up10001.csv", {Bat(7, 4, "Old format")});
    Download("up10002.csv", {Bat(8, 4, "Old again")});
    Download("up20041.csv", {Bat(9, 4, "First")});
    Download("scr0043.txt", {"update Batteries set Rem='scripted' where Name='First'"});
    const QString passed = " was passed over: it is an update file of the old format, which this program does not read.";

    auto result = Run("up10001.csv\nup10002.csv\n");
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(result.failed, 0);
    EXPECT_FALSE(QFile::exists(TempPath("x.bak")));
    EXPECT_EQ(protocol, QStringList({"up10001.csv" + passed, "up10002.csv" + passed}));
    EXPECT_EQ(messages, QStringList());
    EXPECT_TRUE(db.GetUpdVersion().isEmpty());

    protocol.clear();
    result = Run("up10001.csv\nup20041.csv\nup10002.csv\nscr0043.txt\n");
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(protocol.mid(0, 6), QStringList({"Database backup: " + TempPath("x.bak"), "", "up10001.csv" + passed,
                                               "Processing up20041.csv ...", "  Battery First", "up10002.csv" + passed}))
        << protocol.join('\n').toStdString();
    EXPECT_TRUE(protocol.contains("Executing script scr0043.txt ...")) << protocol.join('\n').toStdString();
    EXPECT_EQ(db.Count("select myid from Batteries where Name in ('Old format', 'Old again')"), 0);
    EXPECT_EQ(db.Count("select myid from Batteries where Name='First' and Rem='scripted'"), 1);
    EXPECT_EQ(db.GetUpdVersion(), "up20041.csv");
    EXPECT_EQ(db.GetScrVersion(), "scr0043.txt");
    EXPECT_FALSE(ClassHTTP::Newer("up10002.csv", db.GetUpdVersion())) << "the next check offers it no more";
}

// Every kind of file that is not applied ends the run where it is met, as Stop does: an
// update file undone, a refused script, an empty file, a preference file that cannot be
// read, and one with a line too long, of which nothing is applied. The files after it are
// not applied and no version record moves past it; the message and the protocol end with
// which files were not applied and why. Then, the cause gone, the same list applies the rest.
TEST_F(UpdateRun, AFileOfAKnownKindThatIsNotAppliedEndsTheRun)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QString why;   // the cause the closing line gives, as it begins
        QString told;  // what the message of the file says
    } cases[] = {
        {"up20006.csv", (Bat(8, 4, "Refused") + '\n').toUtf8(), "line 1: ", ""},
        {"scr0006.txt", "attach 'x.qxd' as x\n", "line 1: ", ""},
        {"scr0006.txt", "", "the file is empty)", ""},
        {"prf0006.txt", QByteArray(), "the file cannot be read as text)", ""},
        {"prf0006.txt", "Altitude=700\nAltitude=" + QByteArray(1 << 20, '7') + "\n",
         "its line 2 is longer than 100000 bytes)",
         "\"prf0006.txt\" was not applied: its line 2 is longer than 100000 bytes. Nothing of it was applied; the "
         "preferences are as they were."},
    };
    ASSERT_TRUE(db.Execute("create trigger refuse before insert on Batteries when new.Name='Refused' "
                           "begin select raise(abort, 'no such pack'); end"));
    Download("up20005.csv", {Bat(7, 4, "Before")});
    Download("up20007.csv", {Bat(9, 4, "After")});
    Download("scr0008.txt", {"insert into Stators(myid, Name) values(50, 'After')"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (" " + c.why).toStdString());
        db.Execute("delete from Batteries where Name in ('Before', 'After')");
        db.Execute("delete from Stators where Name='After'");
        db.SetVersion("up20004.csv", "scr0001.txt", "");
        EXPECT_TRUE(Prefs::Set(Prefs::Key::prf, QString()));
        QFile::remove(ClassHTTP::DownloadFolder() + "/" + c.name);
        if (QByteArray(c.name).startsWith("prf") && c.bytes.isEmpty())
            ASSERT_TRUE(QFile::link("/proc/self/mem", ClassHTTP::DownloadFolder() + "/" + c.name));
        else
            WriteFile(QStringLiteral("QXDownload/") + c.name, c.bytes);
        messages.clear();
        protocol.clear();
        const QString list = QStringLiteral("up20005.csv\n%1\nup20007.csv\nscr0008.txt\n").arg(c.name);
        auto result = Run(list);
        EXPECT_EQ(result.applied, 1);
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(db.Count("select myid from Batteries where Name='Before'"), 1);
        EXPECT_EQ(db.Count("select myid from Batteries where Name='After'"), 0);
        EXPECT_EQ(db.Count("select myid from Stators where Name='After'"), 0);
        EXPECT_EQ(db.GetUpdVersion(), "up20005.csv");
        EXPECT_EQ(db.GetScrVersion(), "scr0001.txt");
        EXPECT_TRUE(Prefs::Text(Prefs::Key::prf).isEmpty());
        ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
        EXPECT_TRUE(messages[0].contains(c.name)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.told)) << messages[0].toStdString();
        EXPECT_EQ(result.notApplied, messages[1]);
        EXPECT_TRUE(messages[1].startsWith(QStringLiteral("%1 was not applied (%2").arg(c.name, c.why)))
            << messages[1].toStdString();
        EXPECT_TRUE(messages[1].endsWith("), nor the 2 files after it (up20007.csv, scr0008.txt); the file applied "
                                         "before it stays applied."))
            << messages[1].toStdString();
        EXPECT_TRUE(protocol.contains(messages[0])) << protocol.join('\n').toStdString();
        EXPECT_EQ(protocol.last(), messages[1]);
        EXPECT_FALSE(protocol.contains("Processing up20007.csv ...")) << protocol.join('\n').toStdString();

        // The cause gone, the files from it on are applied.
        QFile::remove(ClassHTTP::DownloadFolder() + "/" + c.name);
        WriteFile(QStringLiteral("QXDownload/") + c.name,
                  QByteArray(c.name).startsWith("up2") ? (Bat(8, 4, "Mended") + '\n').toUtf8()
                  : QByteArray(c.name).startsWith("scr") ? QByteArray("update Batteries set Rem='mended' where Name='Before'\n")
                                                         : QByteArray("Altitude=600\n"));
        messages.clear();
        result = Run(QStringLiteral("%1\nup20007.csv\nscr0008.txt\n").arg(c.name));
        EXPECT_EQ(result.applied, 3);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(db.GetUpdVersion(), "up20007.csv");
        EXPECT_EQ(db.GetScrVersion(), "scr0008.txt");
        EXPECT_EQ(db.Count("select myid from Stators where Name='After'"), 1);
    }
}

// A file whose reading fails half way (a medium pulled, a bad sector: here a file of the
// system whose reads fail) is not applied in part nor recorded.
TEST_F(UpdateRun, AFileThatCannotBeReadToItsEndAppliesNothing)
{
    for (const char* name : {"up20005.csv", "scr0005.txt", "prf0005.txt"}) {
        SCOPED_TRACE(name);
        const QString path = TempPath(name);
        ASSERT_TRUE(QFile::link("/proc/self/mem", path));
        messages.clear();
        const auto result = Exchange::ApplyChosenFile(db, update, path, hooks);
        EXPECT_EQ(result.applied, 0);
        EXPECT_EQ(result.failed, 1);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("could not be read to its end")) << messages[0].toStdString();
        EXPECT_TRUE(db.GetUpdVersion().isEmpty());
        EXPECT_TRUE(db.GetScrVersion().isEmpty());
        EXPECT_TRUE(Prefs::Text(Prefs::Key::prf).isEmpty());
    }
    // Files the user picks (thrust reports, Tolva files) give no row.
    const QString picked = TempPath("report.txt");
    ASSERT_TRUE(QFile::link("/proc/self/mem", picked));
    TextLines::FileLines lines(picked, "report.txt");
    TextLines::Line line;
    EXPECT_FALSE(lines.Next(line));
    EXPECT_TRUE(lines.Binary());
    ASSERT_EQ(lines.Messages().size(), 1);
    EXPECT_TRUE(lines.Messages()[0].startsWith("\"report.txt\" could not be read to its end (")) << lines.Messages()[0].toStdString();
}

TEST_F(UpdateRun, AnEmptyListDoesNothingAndAFailedBackupAppliesNothing)
{
    EXPECT_FALSE(Run("").ran);
    EXPECT_FALSE(QFile::exists(TempPath("x.bak")));
    EXPECT_TRUE(protocol.isEmpty());

    // A folder in the backup's place cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(TempPath("x.bak")));
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    EXPECT_FALSE(Run("up20005.csv\n").ran);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The database could not be backed up")) << messages[0].toStdString();
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack'"), 0);
    EXPECT_EQ(protocol, messages);
}

// A document in the engine's write-ahead mode holds its latest changes beside its file:
// its backup holds them too, and replaces the earlier one whole.
TEST_F(UpdateRun, TheBackupHoldsTheDocumentAsCommittedWhateverItsJournal)
{
    ASSERT_TRUE(db.Execute("pragma journal_mode=wal", {}, false));
    Insert("Batteries", {{"Name", "In the log"}});
    const QString document = DocumentText(db);
    WriteFile("x.bak", "an earlier backup");
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    ASSERT_TRUE(Run("up20005.csv\n").ran);
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack'"), 1);
    ClassDB backup;
    ASSERT_EQ(backup.OpenDB(TempPath("x.bak"), ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(DocumentText(backup), document);
    EXPECT_EQ(QDir(TempPath("")).entryList({"x.bak.*"}), QStringList()) << "no piece of the copy is left";
}

// The engine's message of a script's line names what the line holds: the message of the
// script and the run's closing line show it escaped, in the box and the protocol.
TEST_F(UpdateRun, TheEnginesMessageOfAScriptIsShownEscapedAsTheRunEnds)
{
    Download("scr0001.txt", {QStringLiteral("update Batteries set Rem = 'x' where Name = \u202eabc")});
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    const auto result = Run("scr0001.txt\nup20005.csv\n");
    EXPECT_EQ(result.applied, 0);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("): no such column: \\u202Eabc. The script was not applied"))
        << messages[0].toStdString();
    EXPECT_EQ(messages[1], "scr0001.txt was not applied (line 1: no such column: \\u202Eabc), nor the file "
                           "after it (up20005.csv); nothing was applied before it.");
    const QRegularExpression hidden("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}]");
    for (const QString& line : protocol)
        EXPECT_FALSE(line.contains(hidden)) << line.toStdString();
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack' or Rem='x'"), 0);
}

// Fills the document with some megabytes of remarks, so that its backup takes many pieces.
void FillMegabytes(ClassDB& db, int megabytes)
{
    ClassDB::Batch batch(db);
    for (int k = 0; k < megabytes * 100; ++k)
        ASSERT_TRUE(db.Execute("insert into Stators(myid, Name, Rem) values(?, ?, ?)",
                               {1000 + k, QStringLiteral("Filler %1").arg(k), QString(10000, QChar('a' + k % 26))}));
    ASSERT_TRUE(batch.Commit());
}

// The files beside `backup` that a backup in the making has made, by name, with their bytes.
std::map<QString, QByteArray> BackupPieces(const QString& backup)
{
    std::map<QString, QByteArray> pieces;
    const QFileInfo target(backup);
    for (const QFileInfo& f : target.absoluteDir().entryInfoList({target.fileName() + ".quarnel-part-*"}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            pieces[f.fileName()] = file.readAll();
    }
    return pieces;
}

// Whether a backup in the making beside `backup` has begun to write to the disk.
bool BackupWritten(const QString& backup)
{
    const auto pieces = BackupPieces(backup);
    return std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return !p.second.isEmpty(); });
}

// A backup killed on the way leaves its copy in the making, and the engine's journals of
// it, beside the backup under the program's own name for them: the document's next backup
// takes them away. What a program still running makes or holds stays, and so do the copies
// of another document of the same name (whose backup has the same name), files of the
// user's beside the backup, whatever their names ("x.bak.before", also of the shapes the
// program once gave its copies, "x.bak.Ab3dE9", "x.bak.quarnel-part-Ab3dE9"), folders and
// links.
TEST_F(UpdateRun, TheNextBackupRemovesWhatAKilledBackupLeftAndNothingElse)
{
    const QString backup = TempPath("x.bak");
    // What a killed backup leaves: its pieces as they stand once it has written to the
    // disk, here taken as a Stop ends that backup and made again as they stood. (A
    // document in the engine's write-ahead mode, which the engine copies into a file of
    // its own; the file copied byte for byte is written to a file without a name where the
    // system allows it, of which a killed program leaves nothing.)
    ASSERT_TRUE(db.Execute("pragma journal_mode=wal", {}, false));
    FillMegabytes(db, 3);
    std::map<QString, QByteArray> killed;
    bool stopped = false;
    Exchange::MakeBackup(db, backup, [&] {
        if (BackupWritten(backup))
            killed = BackupPieces(backup);
        return !killed.empty();
    }, &stopped);
    ASSERT_TRUE(stopped);
    ASSERT_FALSE(killed.empty());
    EXPECT_TRUE(BackupPieces(backup).empty()) << "Stop takes them away";
    // The copy is named after the document and the process that makes it.
    const QString prefix = Exchange::BackupPartPrefix(backup, db.File());
    const QString made = killed.begin()->first;
    ASSERT_TRUE(QRegularExpression("^x\\.bak\\.quarnel-part-[0-9a-f]{8}-[0-9]+-[A-Za-z0-9]{6}$").match(made).hasMatch())
        << made.toStdString();
    const QString own = QString("%1-%2-").arg(prefix).arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(made.startsWith(own)) << made.toStdString();
    // As a killed program leaves them: its process has ended.
    const QString part = QString("%1-%2-%3").arg(prefix).arg(EndedProcessId()).arg(made.mid(own.size()));
    std::map<QString, QByteArray> left;
    for (const auto& [name, bytes] : killed)
        left.emplace(QString(name).replace(made, part), bytes);
    killed = left;
    for (const char* journal : {"-journal", "-wal", "-shm"})
        killed.emplace(part + journal, QByteArray(512, 'j'));
    // A journal whose copy is gone.
    killed.emplace(QString("%1-%2-Gone01-journal").arg(prefix).arg(EndedProcessId()), QByteArray(512, 'j'));
    for (const auto& [name, bytes] : killed)
        WriteFile(name, bytes);

    const QByteArray mine = "the user's own";
    // Of this document, as a program still running writes it, and one a program holds.
    const QString running = QString("%1-%2-Runs01").arg(prefix).arg(QCoreApplication::applicationPid());
    const QString held = QString("%1-%2-Held01").arg(prefix).arg(EndedProcessId());
    // Another document's of the same name, as a killed program leaves it, with its journal.
    const QString other = QString("%1-%2-Ab3dE9").arg(Exchange::BackupPartPrefix(backup, TempPath("run7/x.qxd")))
                              .arg(EndedProcessId());
    const QStringList kept = {"x.bak.before", "x.bak.2025Q1", "x.bak.backup", "x.bak.Ab3dE9", "x.bak.Ab3dE9-journal",
                              "x.bak.quarnel-part-Ab3dE9", "x.bak.quarnel-part-Ab3dE", "x.bak.quarnel-part-Ab3dE9x",
                              "x.bak.quarnel-part-Ab3d_9", part + "-log", part + "-journal.1", part + "x",
                              QString(part).replace("x.bak", "X.BAK"), QString(part).replace("x.bak", "y.bak"),
                              QString(part).replace("x.bak", "xx.bak"), QString(part).replace("x.bak", "x.qxd"),
                              running, running + "-journal", held, held + "-journal", other, other + "-journal"};
    for (const QString& name : kept)
        WriteFile(name, mine);
    QFile holding(TempPath(held));
    ASSERT_TRUE(holding.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(int(holding.handle()), LOCK_SH), 0);
    const QString folder = QString("%1-%2-Fold01").arg(prefix).arg(EndedProcessId());
    const QString link = QString("%1-%2-Link01").arg(prefix).arg(EndedProcessId());
    ASSERT_TRUE(QDir().mkpath(TempPath(folder)));
    ASSERT_TRUE(QDir().mkpath(TempPath("x.bak.quarnel-part-Folder")));
    ASSERT_TRUE(QDir().mkpath(TempPath("elsewhere")));
    const QString target = WriteFile("elsewhere/x.bak.quarnel-part-Linked", mine);
    ASSERT_TRUE(QFile::link(target, TempPath("x.bak.quarnel-part-Linkd0")));
    ASSERT_TRUE(QFile::link(target, TempPath(link)));
    Download("up20005.csv", {Bat(7, 4, "Pack")});

    ASSERT_TRUE(Run("up20005.csv\n").ran);
    EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack'"), 1);
    for (const auto& [name, bytes] : killed)
        EXPECT_FALSE(QFile::exists(TempPath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_EQ(Bytes(TempPath(name)), mine) << name.toStdString();
    EXPECT_TRUE(QFileInfo(TempPath("x.bak.quarnel-part-Folder")).isDir());
    EXPECT_TRUE(QFileInfo(TempPath(folder)).isDir());
    EXPECT_TRUE(QFileInfo(TempPath("x.bak.quarnel-part-Linkd0")).isSymLink());
    EXPECT_TRUE(QFileInfo(TempPath(link)).isSymLink());
    EXPECT_EQ(Bytes(target), mine);
    ClassDB copy;
    ASSERT_EQ(copy.OpenDB(backup, ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(copy.Count("select myid from Batteries where Name='Pack'"), 0);
    copy.CloseDB();

    // A second run finds nothing more to take, and its backup replaces the first.
    Download("up20006.csv", {Bat(8, 4, "Second")});
    ASSERT_TRUE(Run("up20006.csv\n").ran);
    for (const QString& name : kept)
        EXPECT_EQ(Bytes(TempPath(name)), mine) << name.toStdString();
    ASSERT_EQ(copy.OpenDB(backup, ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(copy.Count("select myid from Batteries where Name='Pack'"), 1);
}

// Stop pressed while the database is backed up, in the engine's rollback journal mode (as
// the backup begins) and its write-ahead mode (once the copy in the making is written to
// the disk): the backup in the making is taken away, the backup before stays, nothing is
// applied, the document is as it was, and the protocol says so without a box. The same
// run again, not stopped, applies the file.
TEST_F(UpdateRun, StopDuringTheBackupLeavesNothingOfItsOwn)
{
    FillMegabytes(db, 6);
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    const QString backup = TempPath("x.bak");
    bool begun = false;
    const struct {
        const char* mode;
        std::function<bool()> stopWhen;
    } cases[] = {
        {"delete", [&] { return begun; }},
        {"wal", [&] { return BackupWritten(backup); }},
    };
    for (const auto& [mode, stopWhen] : cases) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(db.Execute(QStringLiteral("pragma journal_mode=%1").arg(mode), {}, false));
        WriteFile("x.bak", "an earlier backup");
        const QString document = DocumentText(db);
        const QString version = db.GetUpdVersion();
        const QStringList beside = QDir(TempPath("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        protocol.clear();
        messages.clear();
        begun = false;
        hooks.backingUp = [&] { begun = true; };
        hooks.stopAsked = stopWhen;
        auto result = Run("up20005.csv\n");
        EXPECT_TRUE(begun);
        EXPECT_TRUE(result.stopped);
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(result.applied, 0);
        EXPECT_EQ(protocol, QStringList{Exchange::BackupStoppedText()});
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(QDir(TempPath("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), beside);
        EXPECT_EQ(Bytes(backup), "an earlier backup");
        EXPECT_EQ(DocumentText(db), document);
        EXPECT_EQ(db.GetUpdVersion(), version);

        hooks.stopAsked = {};
        result = Run("up20005.csv\n");
        EXPECT_TRUE(result.ran);
        EXPECT_EQ(result.applied, 1);
        EXPECT_TRUE(BackupPieces(backup).empty());
        ClassDB copy;
        ASSERT_EQ(copy.OpenDB(backup, ClassDB::Access::ReadOnly), ClassDB::Opened);
        EXPECT_EQ(DocumentText(copy), document);
        copy.CloseDB();
        db.Execute("delete from Batteries where Name='Pack'");
    }
}

// The bytes this process has written through the system so far (its "wchar").
qint64 BytesWritten()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Stop pressed while the backup copies a document of many megabytes, a piece at a time:
// heard before the next piece, nothing more of the copy is written after it; the copy in
// the making goes, the earlier backup and the document stay as they were, and the run says
// so. In either journal mode the document is copied in.
TEST_F(UpdateRun, StopWhileTheBackupCopiesManyPiecesIsHeardBeforeTheNextPiece)
{
    ASSERT_GE(BytesWritten(), 0);
    FillMegabytes(db, 12);
    Download("up20005.csv", {Bat(7, 4, "Pack")});
    const QString backup = TempPath("x.bak");
    constexpr qint64 Piece = 1 << 20;   // what the backup copies between two looks at Stop
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(db.Execute(QStringLiteral("pragma journal_mode=%1").arg(mode), {}, false));
        WriteFile("x.bak", "an earlier backup");
        const QString document = DocumentText(db);
        protocol.clear();
        messages.clear();
        // Pressed at the third question once the backup has begun (two pieces copied),
        // the bytes written counted from then on.
        int asked = -1;
        qint64 atPress = -1;
        hooks.backingUp = [&] { asked = 0; };
        hooks.stopAsked = [&] {
            if (atPress < 0 && asked >= 0 && ++asked >= 3)
                atPress = BytesWritten();
            return atPress >= 0;
        };
        const auto result = Run("up20005.csv\n");
        const qint64 writtenAfter = BytesWritten() - atPress;
        ASSERT_GE(atPress, 0);
        EXPECT_LT(writtenAfter, Piece) << "the copy went on after Stop";
        EXPECT_TRUE(result.stopped);
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(protocol, QStringList{Exchange::BackupStoppedText()});
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(Bytes(backup), "an earlier backup");
        EXPECT_TRUE(BackupPieces(backup).empty());
        EXPECT_EQ(DocumentText(db), document);
        EXPECT_EQ(db.Count("select myid from Batteries where Name='Pack'"), 0);
        hooks.stopAsked = {};
    }
}

TEST_F(UpdateRun, NamesOfTheListAndOfTheBackup)
{
    WriteFile("QXDownload/up20001.csv", "");
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder() + "/up20002.csv"));
    EXPECT_FALSE(Exchange::DownloadedFile("up20001.csv").isEmpty());
    EXPECT_TRUE(Exchange::DownloadedFile("up20002.csv").isEmpty()) << "a folder";
    for (const char* foreign : {"", "../QXDownload/up20001.csv", "/etc/passwd", "a/up20001.csv", "..", "http://host/up20001.csv"})
        EXPECT_TRUE(Exchange::DownloadedFile(foreign).isEmpty()) << foreign;

    const std::pair<const char*, UpdateKind> kinds[] = {
        {"up20005.csv", UpdateKind::UpdateFile}, {"UP2scr.csv", UpdateKind::UpdateFile},
        {"scr0003.txt", UpdateKind::Script},     {"prf0001.txt", UpdateKind::Preferences},
        {"up10001.csv", UpdateKind::OldFormat},  {"msg0007.txt", UpdateKind::Incompatible},
        {"old0001.csv", UpdateKind::Incompatible},
    };
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(Exchange::KindOf(name), kind) << name;
    EXPECT_TRUE(Exchange::NeedsNewerProgram("up30001.csv"));
    EXPECT_TRUE(Exchange::NeedsNewerProgram("UP9.csv"));
    EXPECT_FALSE(Exchange::NeedsNewerProgram("up20001.csv"));
    EXPECT_FALSE(Exchange::NeedsNewerProgram("xup30001.csv"));

    const QString app = QDir(TempPath("")).absolutePath();
    EXPECT_EQ(Exchange::BackupPath("/data/QXbase.qxd"), app + "/QXbase.bak");
    EXPECT_EQ(Exchange::BackupPath("/data/a.QXD.qxd"), app + "/a.bak.qxd");
    EXPECT_EQ(Exchange::BackupPath("/data/base.db"), app + "/base.db.bak");
    // Never the database itself.
    EXPECT_FALSE(Exchange::MakeBackup(db, db.File()).isEmpty());

    // The protocol names the backup by its whole path, so that a file of that name beside
    // the document is not taken for it, with what cannot be seen in its name escaped.
    const QString odd = TempPath(QStringLiteral("odd\u202e\x1b.qxd"));
    ASSERT_TRUE(ClassDB().NewDB(odd));
    ClassDB other;
    ASSERT_EQ(other.OpenDB(odd), ClassDB::Opened);
    Exchange::ClassUpdate merger{other, discard};
    Download("up20003.csv", {Bat(7, 4, "Pack")});
    ASSERT_TRUE(Exchange::ApplyDownloadList(other, merger, "up20003.csv\n", hooks).ran);
    EXPECT_EQ(protocol.value(0), "Database backup: " + app + "/odd\\u202E\\x1B.bak");
    EXPECT_TRUE(QFile::exists(TempPath(QStringLiteral("odd\u202e\x1b.bak"))));
}

// One refused or failing line undoes the whole script and names the line.
TEST_F(UpdateRun, ScriptsReadAndWriteTheProgramsTablesAndNothingMore)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Imax", 10.0}});
    const struct {
        const char* line;
        const char* why;
    } refused[] = {
        {"ATTACH DATABASE 'other.qxd' AS other", "may not attach"},
        {"PRAGMA writable_schema=ON", "may not run PRAGMA"},
        {"pragma main.journal_mode=off", "may not run PRAGMA"},
        {"DROP TABLE Motors", "may not drop the table \"Motors\""},
        {"drop table pdata", "pdata"},
        {"CREATE TABLE Evil(a)", "may not create"},
        {"CREATE TRIGGER t AFTER INSERT ON Motors BEGIN DELETE FROM ESC; END", "may not"},
        {"CREATE VIEW v AS SELECT * FROM Motors", "may not"},
        {"ALTER TABLE Motors RENAME TO Gone", "may not alter"},
        {"SELECT load_extension('/tmp/x.so')", "may not load extensions"},
        // Functions that reach into the engine, or that it does not have, are refused.
        {"SELECT fts3_tokenizer('simple', x'4141414141414141')", "may not call the function \"fts3_tokenizer\""},
        {"select FTS3_TOKENIZER('simple')", "may not call the function"},
        {"update Batteries set Rem=sqlite_compileoption_get(0)", "may not call the function"},
        {"select sqlite_offset(myid) from Motors", "function"},
        {"select nosuchfunction(1)", "function"},
        // A program table the document lacks is made only as the program makes it: its
        // columns, as the engine reads them, and nothing more.
        {"CREATE TABLE TolvaData(x)", "only as the program creates it"},
        {"create table TolvaData(my idinteger, Motor nameVarChar, Prop nameVarChar, Di adouble, Pitc hdouble, "
         "Volt sdouble, Amp sdouble, rp mdouble, thrus tdouble, Note sVarChar, t sTimestamp)",
         "only as the program creates it (create table TolvaData(myid integer,Motorname VarChar,Propname VarChar,"},
        {"create table TolvaData(\"myid integer\", \"Motorname VarChar\", \"Propname VarChar\", \"Dia double\", "
         "\"Pitch double\", \"Volts double\", \"Amps double\", \"rpm double\", \"thrust double\", \"Notes VarChar\", "
         "\"ts Timestamp\")",
         "only as the program creates it"},
        {"create table TolvaData([myid] integer,Motorname VarChar,Propname VarChar,Dia double,Pitch double,Volts "
         "double,Amps double,rpm double,thrust double,Notes VarChar collate nocase,ts Timestamp)",
         "only as the program creates it"},
        {"create table Synonyms(myid integer,type string,name string,Dia double,Pitch double,Hub double default 0)",
         "only as the program creates it"},
        {"create table if not exists main.Synonyms(myid integer,type string,name string,Dia double,Pitch double,"
         "Hub double, check(Dia>0))", "only as the program creates it"},
        {"create table PData as select * from Motors", "only as the program creates it"},
        {"insert into sqlite_master values('table','t','t',0,'create table t(a)')", "may not be modified"},
        {"update NoSuchTable set a=1", "no such table"},
        {"VACUUM INTO '/tmp/copy.qxd'", "VACUUM"},
        // The runner owns the transaction, however a statement of one is written.
        {"COMMIT", "begin or end a transaction"},
        {"/**/ COMMIT", "begin or end a transaction"},
        {"/* c */ END", "begin or end a transaction"},
        {"/* /* odd */ end transaction", "begin or end a transaction"},
        {"/*x*//**/ROLLBACK", "begin or end a transaction"},
        {"\tbegin immediate", "begin or end a transaction"},
        {"SAVEPOINT s", "savepoint"},
        {"/* */ release s", "savepoint"},
        {"rollback transaction to savepoint s", "savepoint"},
        // Every statement of a line runs under the same rules.
        {"update Batteries set Imax=7; DROP TABLE Props", "may not drop the table \"Props\""},
        {"select 1; /**/ COMMIT; update Batteries set Imax=8", "begin or end a transaction"},
        // The indexes the program made for its own speed stay as it made them.
        {"drop index quarnel_drivesets_motor", "may not drop the index \"quarnel_drivesets_motor\": the program keeps it"},
        {"DROP INDEX IF EXISTS main.Quarnel_Motors_MyId", "may not drop the index"},
        {"create index quarnel_pdata_point on Motors(Name)", "may not create the index \"quarnel_pdata_point\""},
        {"reindex Motors", "may not rebuild an index"},
        // The engine's limits: the longest value, a pattern, the memory.
        {"select instr(hex(zeroblob(1e7)), hex(zeroblob(1e5))||'1')",
         "makes or reads a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"update Batteries set Rem=hex(zeroblob(45e7))", "longer than 128 KiB"},
        {"select 'x' like printf('%.*c', 1001, '%')", "pattern too complex: a script's pattern may be 1000 characters"},
    };
    const QString document = DocumentText(db);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        const QString file = WriteFile("scr0001.txt", QByteArray("update Batteries set Imax=99\n\n") + r.line + "\n");
        QStringList shown;
        const Exchange::ScriptOutcome outcome = Exchange::RunUpdateScript(db, file, [&](const QString& l, qsizetype) { shown << l; });
        const QString failure = outcome.Text("scr0001.txt");
        EXPECT_FALSE(outcome.kept);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_TRUE(failure.startsWith(QStringLiteral("scr0001.txt, line 3 (") + QString(r.line).left(160))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(r.why, Qt::CaseInsensitive)) << failure.toStdString();
        EXPECT_TRUE(failure.endsWith("The script was not applied; the database is as it was.")) << failure.toStdString();
        EXPECT_EQ(shown.size(), 3);
        EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 10.0);
        EXPECT_EQ(db.Count("select name from sqlite_master where name in ('Evil','t','v','Gone')"), 0);
        EXPECT_FALSE(db.HasTable("TolvaData"));
        EXPECT_FALSE(db.HasTable("Synonyms"));
        EXPECT_FALSE(db.HasTable("PData"));
        EXPECT_TRUE(db.HasTable("Motors"));
        EXPECT_TRUE(db.HasTable("Props"));
        EXPECT_EQ(DocumentText(db), document);
    }
    EXPECT_FALSE(QFile::exists("/tmp/copy.qxd"));
    // After the refusals a sound script runs, and may make a table the document lacks
    // (with the index the program makes with it), index the program's tables, and stamp
    // the time; comments and several statements a line are read as the engine reads them.
    const QString file = WriteFile("scr0002.txt", "update Batteries set Imax=42 where Name='Pack'\n\n"
                                                  "-- a comment line\n"
                                                  "CREATE TABLE \"Synonyms\" ( myid INTEGER, type string,name "
                                                  "string,Dia double,Pitch double,Hub double)\n"
                                                  "create table PData(myid integer,prop_id integer,src_id integer,n "
                                                  "integer,thr integer,Alt integer,Temp double)\n"
                                                  "/* c */ select count(*), max(abs(Imax)), upper(Name) from "
                                                  "Batteries; ; -- the rest\n"
                                                  "update Batteries set Rem='a;b' where Name='Pack'; update Batteries "
                                                  "set Ipeak=3 where Name='Pack' /* ; */\n"
                                                  "create index if not exists x on Motors(Name); create index y on "
                                                  "Batteries(Name, Imax); drop index y\n"
                                                  "update Batteries set ts = CURRENT_TIMESTAMP where Name='Pack'\n"
                                                  "update ESC set Rem = CURRENT_DATE || ' ' || current_time\n");
    const Exchange::ScriptOutcome good = Exchange::RunUpdateScript(db, file, {});
    EXPECT_TRUE(good.kept) << good.Text("scr0002.txt").toStdString();
    EXPECT_TRUE(good.Text("scr0002.txt").isEmpty());
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 42.0);
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString(), "a;b");
    EXPECT_EQ(db.GetEntry("Batteries", "Ipeak", pack).toDouble(), 3.0);
    EXPECT_TRUE(db.HasTable("Synonyms"));
    EXPECT_EQ(db.Count("select name from sqlite_master where type='index' and name in ('x', 'quarnel_pdata_point')"), 2);
    EXPECT_EQ(db.Count("select name from sqlite_master where name='y'"), 0);
    EXPECT_TRUE(QDateTime::fromString(db.GetEntry("Batteries", "ts", pack).toString(), "yyyy-MM-dd HH:mm:ss").isValid())
        << db.GetEntry("Batteries", "ts", pack).toString().toStdString();
    // A script saved with a byte order mark and carriage returns alone as line ends, whose
    // lines together are longer than a line may be.
    const QByteArray rem(Exchange::MaxScriptValue / 4, 'r');
    QByteArray lines = "\xEF\xBB\xBFupdate Batteries set Imax=44 where Name='Pack'\r";
    while (lines.size() <= Exchange::ClassUpdate::MaxLine)
        lines += "update Batteries set Rem='" + rem + "' where Name='Pack'\r"
                 "update Batteries set Rem=Rem||'" + rem + "' where Name='Pack'\r";
    const QString classic = WriteFile("scr0005.txt", lines);
    const Exchange::ScriptOutcome mac = Exchange::RunUpdateScript(db, classic, {});
    EXPECT_TRUE(mac.kept) << mac.Text("scr0005.txt").left(300).toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 44.0);
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString().size(), 2 * rem.size());
    // The document's own statements run freely again.
    EXPECT_TRUE(db.Execute("pragma quick_check"));
    ClassDB::Batch batch(db);
    EXPECT_TRUE(db.Execute("update Batteries set Imax=43 where myid=?", {pack}));
    EXPECT_TRUE(batch.Commit());

    const QString binary = WriteFile("scr0003.txt", QByteArray("update Batteries set Imax=1\n\0\n", 31));
    Exchange::ScriptOutcome outcome = Exchange::RunUpdateScript(db, binary, {});
    EXPECT_FALSE(outcome.kept);
    EXPECT_TRUE(outcome.Text("scr0003.txt").startsWith("scr0003.txt, line 2 (\\x00): the line holds binary"))
        << outcome.Text("scr0003.txt").toStdString();
    EXPECT_TRUE(outcome.why.contains("binary")) << outcome.why.toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 43.0);
    // A line too long to read is not left out of a script: the script does not run.
    const QString overlong = WriteFile("scr0004.txt", "update Batteries set Imax=1\nupdate Batteries set Rem='"
                                                          + QByteArray(Exchange::ClassUpdate::MaxLine, 'x') + "'\n");
    outcome = Exchange::RunUpdateScript(db, overlong, {});
    EXPECT_FALSE(outcome.kept);
    EXPECT_TRUE(outcome.Text("scr0004.txt").startsWith("scr0004.txt, line 2 (update Batteries set Rem='xxx"))
        << outcome.Text("scr0004.txt").toStdString();
    EXPECT_TRUE(outcome.Text("scr0004.txt").contains("xxx...): the line is longer than"))
        << outcome.Text("scr0004.txt").toStdString();
    EXPECT_LT(outcome.Text("scr0004.txt").size(), 400);
    // The limit counts bytes, and says so; a line of two-byte characters is quoted as
    // decoded, cut between characters and where a box's line would end.
    QByteArray wide = "update Batteries set Rem='";
    while (wide.size() <= Exchange::ClassUpdate::MaxLine)
        wide += "\xC3\xA9";
    outcome = Exchange::RunUpdateScript(db, WriteFile("scr0007.txt", "update Batteries set Imax=1\n" + wide + "'\n"), {});
    EXPECT_FALSE(outcome.kept);
    EXPECT_EQ(outcome.Text("scr0007.txt"), "scr0007.txt, line 2 (update Batteries set Rem='" + QString(55, QChar(0xE9))
                                               + "...): the line is longer than 1048576 bytes (1 MiB). The script was "
                                                 "not applied; the database is as it was.");
    // What cannot be shown is shown escaped, and a line of control bytes is quoted too.
    const QString controls = WriteFile("scr0006.txt", QByteArray("update Batteries set Imax=1\n\x01\x1b[2J\0\x7f\n", 36));
    outcome = Exchange::RunUpdateScript(db, controls, {});
    EXPECT_TRUE(outcome.Text("scr0006.txt").startsWith("scr0006.txt, line 2 (\\x01\\x1B[2J\\x00\\x7F): the line holds"))
        << outcome.Text("scr0006.txt").toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 43.0);
}

// The example of the fault: a script that commits half of itself on the way, and two
// statements a line of which only the first used to run.
TEST_F(UpdateRun, AScriptNeitherEscapesItsTransactionNorDropsStatements)
{
    for (int id = 1; id <= 7; ++id)
        Insert("Batteries", {{"myid", id}, {"Name", QString("B%1").arg(id)}, {"Rem", "stored"}});
    const auto rem = [&](int id) { return db.GetEntry("Batteries", "Rem", id).toString(); };
    for (const char* escape : {"/**/ COMMIT", "/* c */ END", "--x\n/**/COMMIT"}) {
        SCOPED_TRACE(escape);
        Download("scr0001.txt", {"UPDATE Batteries SET Rem='half' WHERE myid=3", escape, "DROP TABLE Motors"});
        const auto result = Run("scr0001.txt\n");
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().contains("The script was not applied")) << messages.last().toStdString();
        EXPECT_EQ(rem(3), "stored");
        EXPECT_TRUE(db.GetScrVersion().isEmpty());
        EXPECT_EQ(result.applied, 0);
        // The file holds what the document shows.
        ClassDB again;
        ASSERT_EQ(again.OpenDB(db.File(), ClassDB::Access::ReadOnly), ClassDB::Opened);
        EXPECT_EQ(again.GetEntry("Batteries", "Rem", 3).toString(), "stored");
    }
    messages.clear();
    Download("scr0002.txt", {"UPDATE Batteries SET Rem='six' WHERE myid=6; UPDATE Batteries SET Rem='seven' WHERE myid=7"});
    EXPECT_EQ(Run("scr0002.txt\n").applied, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(rem(6), "six");
    EXPECT_EQ(rem(7), "seven");
    EXPECT_EQ(db.GetScrVersion(), "scr0002.txt");
}

// Stop ends a statement that would never end, the script is undone and not recorded,
// and the document is the same as before; the progress is asked while it runs.
TEST_F(UpdateRun, StopEndsARunningStatementOfAScript)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Rem", "stored"}});
    Download("scr0001.txt", {"update Batteries set Rem='changed'",
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c",
                             "update Batteries set Rem='after'"});
    // Stop is pressed at the third question once the endless line is shown (the questions
    // after the one before it runs come while it runs, which only Stop can end).
    const QString endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";
    int asked = -1;
    hooks.protocol = [&](const QString& shown) {
        protocol << shown;
        if (shown == endless)
            asked = 0;
    };
    hooks.stopAsked = [&] { return asked >= 0 && ++asked >= 3; };
    const auto result = Run("scr0001.txt\n");
    EXPECT_EQ(asked, 3) << "asked again while the statement ran";
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.applied, 0);
    EXPECT_TRUE(messages.isEmpty()) << "the user's own Stop needs no message box";
    ASSERT_GE(protocol.size(), 4);
    EXPECT_TRUE(protocol.contains("scr0001.txt, line 2 (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                  "SELECT count(*) FROM c): stopped. The script was not applied; the database is as "
                                  "it was."))
        << protocol.join('|').toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString(), "stored");
    EXPECT_TRUE(db.GetScrVersion().isEmpty());
    EXPECT_TRUE(db.Execute("update Batteries set Rem='later' where myid=?", {pack})) << "the document works on";
}

// Stop pressed while an update script runs its thousands of lines: heard before the line
// shown last runs on, no line after it is begun; the script is undone, the document is as it
// was, its version is not recorded, and the protocol names that line.
TEST_F(UpdateRun, StopWhileAScriptRunsThousandsOfLinesIsHeardAtTheLineInHand)
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("insert into Stators(myid, Name) values(%1, 'Stator %1')").arg(1000 + i);
    Download("scr0001.txt", lines);
    const QString document = DocumentText(db);
    // The lines as the process shows them; Stop is pressed at the first question once the
    // thousandth is shown.
    int shown = 0, shownAtPress = -1;
    hooks.fileLine = [&shown](const QString&) { ++shown; };
    hooks.stopAsked = [&] {
        if (shownAtPress < 0 && shown >= 1000)
            shownAtPress = shown;
        return shownAtPress >= 0;
    };
    const auto result = Run("scr0001.txt\n");
    EXPECT_EQ(shownAtPress, 1000) << "Stop was first asked once line " << shownAtPress << " was shown";
    EXPECT_EQ(shown, shownAtPress) << "lines were shown after Stop";
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.applied, 0);
    EXPECT_TRUE(messages.isEmpty()) << "the user's own Stop needs no message box";
    EXPECT_TRUE(protocol.contains(QStringLiteral("scr0001.txt, line %1 (%2): stopped. The script was not applied; the "
                                                 "database is as it was.")
                                      .arg(shownAtPress)
                                      .arg(lines.value(shownAtPress - 1))))
        << protocol.join('|').toStdString();
    EXPECT_EQ(DocumentText(db), document);
    EXPECT_EQ(db.Count("select myid from Stators where myid>=1000"), 0);
    EXPECT_TRUE(db.GetScrVersion().isEmpty());
}

// Whatever ends a script's process around its commit (the system's processor time
// signal, a kill from outside, the user's Stop), the run tells what the document holds,
// and everything after it follows the document: the script's rows with its version
// record, the version held, the growth its run still allows (a second script that would
// pass the bound with it is refused) and whether the next update offers it again. The
// process waits at each point (the seam of the script's process) until it is ended there.
TEST_F(UpdateRun, AProcessEndedAroundItsCommitIsToldAsTheDocumentHoldsIt)
{
    const qint64 growth = Exchange::SetMaxScriptGrowth(qint64(1) << 20);
    // Each script adds six remarks of 100,000 characters: some 600 KB, two of them more
    // than the bound.
    const auto rows = [](int first) {
        return QStringLiteral("insert into Stators(myid, Name, Rem) select %1 + x, 'S', printf('%.*c', 100000, 'x') "
                              "from (with recursive c(x) as (select 0 union all select x+1 from c where x<5) select x "
                              "from c)")
            .arg(first);
    };
    Download("scr0001.txt", {rows(100)});
    Download("scr0002.txt", {rows(200)});
    const QString paused = TempPath("paused");
    enum class End { Processor, Kill, Stop };
    const struct {
        const char* point;
        End end;
        bool applied;
    } cases[] = {
        {"commit", End::Processor, false},  {"commit", End::Kill, false},  {"commit", End::Stop, false},
        {"committed", End::Processor, true}, {"committed", End::Kill, true}, {"committed", End::Stop, true},
        {"outcome", End::Processor, true},   {"outcome", End::Kill, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " " + std::to_string(int(c.end)));
        // The document as it was, its pages freed too (so that a script grows it again).
        ASSERT_TRUE(db.Execute("delete from Stators where myid >= 100"));
        ASSERT_TRUE(db.Execute("update Versioninfo set scrversion='' where myid=1"));
        ASSERT_NO_THROW(db.base()->exec("vacuum"));
        db.scrversion.clear();
        protocol.clear();
        messages.clear();
        QFile::remove(paused);
        qputenv("QUARNEL_SCRIPT_PAUSE", QByteArray(c.point) + ':' + paused.toLocal8Bit());
        // The first process to wait there is ended as the case says, any other let go on.
        int ended = 0;
        bool stop = false;
        hooks.stopAsked = [&] {
            QFile file(paused);
            if (!stop && file.open(QIODevice::ReadOnly)) {
                const pid_t pid = pid_t(file.readAll().toLongLong());
                file.remove();
                if (ended++ > 0)
                    kill(pid, SIGUSR1);
                else if (c.end == End::Stop)
                    stop = true;
                else
                    kill(pid, c.end == End::Kill ? SIGKILL : SIGXCPU);
            }
            return stop;
        };
        const Exchange::UpdateRunResult result = Run("scr0001.txt\nscr0002.txt\n");
        qunsetenv("QUARNEL_SCRIPT_PAUSE");
        EXPECT_GE(ended, 1);
        EXPECT_EQ(result.applied, c.applied ? 1 : 0);
        ClassDB again;
        ASSERT_EQ(again.OpenDB(db.File(), ClassDB::Access::ReadOnly), ClassDB::Opened);
        EXPECT_EQ(again.Count("select myid from Stators where myid between 100 and 105"), c.applied ? 6 : 0);
        EXPECT_EQ(again.Count("select myid from Stators where myid >= 200"), 0);
        EXPECT_EQ(again.GetScrVersion(), c.applied ? "scr0001.txt" : "");
        EXPECT_EQ(db.GetScrVersion(), again.GetScrVersion()) << "the version held";
        EXPECT_EQ(ClassHTTP::Newer("scr0001.txt", db.GetScrVersion()), !c.applied) << "offered again";
        again.CloseDB();
        const QString said = messages.join('\n');
        EXPECT_EQ(result.stopped, c.end == End::Stop);
        if (c.applied) {
            EXPECT_TRUE(protocol.contains("New entries: 6") && protocol.contains("Entries changed: 0"))
                << protocol.join('\n').toStdString();
            EXPECT_FALSE(said.contains("scr0001.txt,")) << said.toStdString();
        }
        if (c.applied && c.end == End::Stop) {
            // Stop came after the commit: the run ends before the next file.
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            EXPECT_EQ(result.notApplied, "Stopped: scr0002.txt was not applied; the file applied before it stays "
                                         "applied.");
        } else if (c.applied) {
            // The second script meets the growth the first took.
            EXPECT_TRUE(said.startsWith("scr0002.txt, line 1 (")) << said.toStdString();
            EXPECT_TRUE(said.contains("the scripts before it in this update added")) << said.toStdString();
        } else if (c.end == End::Stop) {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            EXPECT_TRUE(protocol.contains("scr0001.txt: stopped before its commit was finished. The script was not "
                                          "applied; the database is as it was."))
                << protocol.join('\n').toStdString();
        } else {
            EXPECT_TRUE(said.startsWith(c.end == End::Processor ? "scr0001.txt: the processor time limit was reached"
                                                                : "scr0001.txt: the script's process ended without"))
                << said.toStdString();
        }
        EXPECT_FALSE(QFile::exists(db.File() + "-journal")) << "nothing of the process is left beside the document";
    }
    Exchange::SetMaxScriptGrowth(growth);
}

// Stop pressed while the checks after a script's last line run: it was stopped there, not
// at its last line, and nothing of it is kept.
TEST_F(UpdateRun, StopDuringTheChecksAfterTheLastLineSaysSo)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Rem", "stored"}});
    Download("scr0001.txt", {"update Batteries set Rem='changed'", "delete from ESC where myid > 1"});
    const QString paused = TempPath("paused");
    qputenv("QUARNEL_SCRIPT_PAUSE", QByteArray("checks:") + paused.toLocal8Bit());
    // Stop once the process waits there, seen twice: whatever it told before is read.
    int seen = 0;
    hooks.stopAsked = [&] { return QFile::exists(paused) && ++seen >= 2; };
    const Exchange::UpdateRunResult result = Run("scr0001.txt\n");
    qunsetenv("QUARNEL_SCRIPT_PAUSE");
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(protocol.contains("scr0001.txt: stopped while its references were checked. The script was not "
                                  "applied; the database is as it was."))
        << protocol.join('\n').toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString(), "stored");
    EXPECT_TRUE(db.GetScrVersion().isEmpty());
    EXPECT_FALSE(QFile::exists(db.File() + "-journal"));
}

// Another program that reads the document while a script's process commits holds the
// commit back: the script is not applied, and its word names the other program's lock.
TEST_F(UpdateRun, ACommitAnotherProgramHoldsBackNamesTheOtherProgram)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Rem", "stored"}});
    Download("scr0001.txt", {"update Batteries set Rem='changed' where Name='Pack'"});
    const QString paused = TempPath("paused");
    qputenv("QUARNEL_SCRIPT_PAUSE", QByteArray("commit:") + paused.toLocal8Bit());
    // Once the process waits before its commit, another program begins to read, and the
    // process goes on.
    std::unique_ptr<SQLite::Database> other;
    hooks.stopAsked = [&] {
        QFile file(paused);
        if (!other && file.open(QIODevice::ReadOnly)) {
            const pid_t pid = pid_t(file.readAll().toLongLong());
            file.remove();
            other = std::make_unique<SQLite::Database>(db.File().toStdString(), SQLite::OPEN_READONLY);
            other->exec("begin");
            other->execAndGet("select count(*) from Batteries");
            kill(pid, SIGUSR1);
        }
        return false;
    };
    const Exchange::UpdateRunResult result = Run("scr0001.txt\n");
    qunsetenv("QUARNEL_SCRIPT_PAUSE");
    ASSERT_TRUE(other) << (protocol + messages).join('\n').toStdString();
    other.reset();
    EXPECT_EQ(result.applied, 0);
    const QString said = (protocol + messages).join('\n');
    EXPECT_TRUE(said.contains("scr0001.txt: the database \"" + QFileInfo(db.File()).fileName()
                              + "\" is locked by another program. The script was not applied"))
        << said.toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString(), "stored");
}

// Stop is heard inside one row's expression of long calls (the line of the fault, as long
// as a script's statement may be: the engine's own look comes only between rows) as in
// every row of a count whose rows take long (the printf of the fault): the run asks
// while the statement runs, and the script is undone.
TEST_F(UpdateRun, StopIsHeardWithinOneRowsExpressionAsInEveryRowOfALoop)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Rem", "stored"}});
    Insert("Motors", {{"Name", "M"}});
    const QString lines[] = {
        "update Motors set Rem = max("
            + QStringList(90, "instr(printf('%.*c', 131000, 'a'), printf('%.*c', 65000, 'a') || Name)").join(", ") + ")",
        "select count(printf('%.*c', 100000 + x % 2, 'x')) from (with recursive c(x) as (select 1 union all select x+1 "
        "from c where x<200000) select x from c)",
    };
    int n = 0;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.left(80).toStdString());
        protocol.clear();
        const QString name = QStringLiteral("scr000%1.txt").arg(++n);
        Download(name, {"update Batteries set Rem='changed' where Name='Pack'", line});
        // Stop is pressed at the third question once the long line is shown: the line is
        // the script's last, so that only questions asked while it runs come to three.
        int asked = -1;
        hooks.protocol = [&](const QString& shown) {
            protocol << shown;
            if (shown == ShownText::Shortened(line))
                asked = 0;
        };
        hooks.stopAsked = [&] { return asked >= 0 && ++asked >= 3; };
        const Exchange::UpdateRunResult result = Run(name + '\n');
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(result.applied, 0);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        const QStringList stopped = protocol.filter(name + ", line 2 (" + line.left(40));
        ASSERT_EQ(stopped.size(), 1) << protocol.join('\n').toStdString();
        EXPECT_TRUE(stopped[0].endsWith("): stopped. The script was not applied; the database is as it was."))
            << stopped[0].toStdString();
        EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString(), "stored");
        EXPECT_TRUE(db.GetScrVersion().isEmpty());
    }
}

// A script runs in a process of its own under the system's limits, as the update run
// meets it: a script that takes more processor time or memory than a script may, or
// writes a larger file than its process may (test-set limits stand for the real ones),
// or makes a value longer than one, is refused with its cause and nothing of it is kept;
// the program's own memory does not grow with the script's, and the document's own
// statements run without the limits afterwards.
TEST_F(UpdateRun, TheSystemsLimitsAndTheValuesLimitRefuseAScriptWithItsCause)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Rem", "stored"}});
    const QString document = DocumentText(db);
    const qint64 processor = Exchange::MaxScriptProcessorMs;
    const qint64 memory = Exchange::SetMaxScriptMemory(qint64(96) << 20);
    const struct {
        QString line;
        const char* why;
        bool memoryLimit = false;   // the sanitizer's build sets none (it reserves the address space)
        qint64 processorMs = 60 * 1000;
        qint64 fileSize = 0;        // else the one the run computes
    } beyond[] = {
        // A count without end: the processor time limit.
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c",
         "the processor time limit was reached: the script and its checks took more than 1 s of processor time, more "
         "than a script may", false, 1000},
        // Values of the longest length a script may make, more of them at once than its
        // memory holds (sorted together, in the engine's temporary storage).
        {QStringLiteral("select count(*) from (select randomblob(%1) as v from (with recursive c(x) as (select 1 union "
                        "all select x+1 from c where x<1100) select x from c) order by v)")
             .arg(Exchange::MaxScriptValue - 1000),
         "the memory limit was reached: the script needed more than 96 MiB of memory (for its values, sorting and "
         "temporary tables), more than a script may take", true},
        // Some 20 MB written (more than the engine's cache holds) where the largest file the
        // process may write is 1 MiB: the file size limit (the growth bound, of the
        // document's pages, would let it pass).
        {"insert into Stators(myid, Name, Rem) select 100 + x, 'S', printf('%.*c', 100000, 'x') from "
         "(with recursive c(x) as (select 0 union all select x+1 from c where x<199) select x from c)",
         "the file size limit was reached: the script would make a file of the database or of its journal larger "
         "than 1 MiB", false, 60 * 1000, qint64(1) << 20},
        // Five values of 500 MB, and one of 900 MB written into the document.
        {"select length(zeroblob(5e8)||''), length(zeroblob(5e8)||''), length(zeroblob(5e8)||''), "
         "length(zeroblob(5e8)||''), length(zeroblob(5e8)||'')",
         "longer than 128 KiB, more than a script may (string or blob too big)"},
        {"update Batteries set Rem=hex(zeroblob(45e7)) where Name='Pack'", "longer than 128 KiB"},
        {"update Batteries set Rem=printf('%.*c', 131073, 'y') where Name='Pack'", "longer than 128 KiB"},
    };
    int n = 0;
    for (const auto& b : beyond) {
        SCOPED_TRACE(b.line.left(80).toStdString());
        if (b.memoryLimit && AddressSanitizer)
            continue;
        messages.clear();
        const QString name = QStringLiteral("scr000%1.txt").arg(++n);
        Download(name, {"update Batteries set Rem='changed'", b.line});
        Exchange::SetMaxScriptProcessorTime(b.processorMs);
        Exchange::SetMaxScriptFileSize(b.fileSize);
        const qint64 before = PeakKiB(true);
        const Exchange::UpdateRunResult result = Run(name + '\n');
        const qint64 grown = PeakKiB(false) - before;
        EXPECT_EQ(result.applied, 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(name + ", line 2 (")) << messages[0].left(300).toStdString();
        EXPECT_TRUE(messages[0].contains(b.why)) << messages[0].right(300).toStdString();
        // Refused as it is for good: the box says what becomes of it and the files after it.
        EXPECT_TRUE(messages[0].endsWith("The script was not applied; the database is as it was. The script will be "
                                         "refused again as it is: it and the updates after it wait until the update "
                                         "server mends it, and each update offers them again. The database can be "
                                         "used as it is meanwhile."))
            << messages[0].right(300).toStdString();
        EXPECT_EQ(DocumentText(db), document);
        EXPECT_TRUE(db.GetScrVersion().isEmpty());
        if (before > 0) {
            EXPECT_LT(grown, 32 * 1024) << "the memory the program took, in KiB";
        }
    }
    Exchange::SetMaxScriptProcessorTime(processor);
    Exchange::SetMaxScriptMemory(memory);
    Exchange::SetMaxScriptFileSize(0);
    // The document's own statements know no such limit.
    EXPECT_TRUE(db.Execute("update Batteries set Rem=hex(zeroblob(200000)) where myid=?", {pack}));
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", pack).toString().size(), 400000);
}

// Statements an ordinary update holds pass, however long: an IN list of 10,000 ids, a
// delete by 1,000 ids, one insert of 1,000 full motor rows, an update of 20 columns with
// CASE expressions of ten branches.
TEST_F(UpdateRun, OrdinaryLongStatementsPass)
{
    const QString count = "(with recursive c(x) as (select 1 union all select x+1 from c where x<%1) select x from c)";
    ASSERT_TRUE(db.Execute("insert into Motors(myid, Name) select x, 'M' || x from " + count.arg(300)));
    ASSERT_TRUE(db.Execute("insert into DriveSets(myid, Name, bat_id, gear_id) select x, 'D' || x, 1, 1 from "
                           + count.arg(1200)));
    QStringList ids, drives, rows, columns;
    for (int id = 1; id <= 10000; ++id)
        ids << QString::number(id * 3 % 10007);
    for (int id = 1; id <= 1000; ++id)
        drives << QString::number(id);
    const Schema::Table& motors = *Schema::Find("Motors");
    QStringList names;
    for (const Schema::Column& c : motors.columns)
        names << QLatin1String(c.name);
    for (int id = 1001; id <= 2000; ++id) {
        QStringList values;
        for (const Schema::Column& c : motors.columns) {
            const QString name = QLatin1String(c.name);
            values << (name == "myid" ? QString::number(id)
                       : name == "Name" ? QStringLiteral("'Inserted %1'").arg(id)
                       : name == "ts"   ? QStringLiteral("'2026-01-02 03:04:05'")
                       : QString(c.type).contains("char", Qt::CaseInsensitive) || name == "Rem"
                           ? QStringLiteral("'r'")
                           : QStringLiteral("0"));
        }
        rows << "(" + values.join(", ") + ")";
    }
    // Every column but the row's number and time stamp: whole numbers, fractions, texts,
    // and references to rows there are (the direct drive, no controller).
    for (const Schema::Column& c : motors.columns) {
        const QString name = QLatin1String(c.name), type = QLatin1String(c.type);
        if (name == "myid" || name == "ts")
            continue;
        QString when;
        for (int k = 0; k < 10; ++k) {
            const QString value = c.refers ? QString(name == "mgear_id" ? "1" : "0")
                                  : type == "double" ? QString::number(k * 1.5)
                                  : type == "smallInt" ? QString::number(k % 2)
                                                       : QStringLiteral("'%1 %2'").arg(name).arg(k);
            when += QStringLiteral(" when myid % 10 = %1 then %2").arg(k).arg(value);
        }
        columns << QStringLiteral("%1 = case%2 else %1 end").arg(name, when);
    }
    ASSERT_EQ(columns.size(), 20);
    Download("scr0001.txt", {"update Motors set " + columns.join(", ") + " where myid <= 300",
                             "update Motors set Rem = 'obsolete' where myid in (" + ids.join(", ") + ")",
                             "delete from DriveSets where myid in (" + drives.join(", ") + ")",
                             "insert into Motors(" + names.join(", ") + ") values " + rows.join(", ")});
    const Exchange::UpdateRunResult result = Run("scr0001.txt\n");
    EXPECT_EQ(result.applied, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').left(2000).toStdString();
    EXPECT_EQ(db.GetScrVersion(), "scr0001.txt");
    EXPECT_EQ(db.Count("select myid from Motors where Rem = 'obsolete'"), 300);
    EXPECT_EQ(db.Count("select myid from DriveSets"), 200);
    EXPECT_EQ(db.Count("select myid from Motors where myid > 1000"), 1000);
    EXPECT_EQ(db.Count("select myid from Motors where myid <= 300 and Weight = 4.5"), 30);
    EXPECT_EQ(db.Count("select myid from Motors where myid <= 300 and Name = 'Name 3'"), 30);
    ExpectSound(db, "after the long statements");
}

// What a script may not leave behind, as an online run over the download list meets
// it: record numbers an opening refuses (bytes, empty, below 1, given twice, empty and
// bytes as references), a text holding a NUL byte, a built-in row changed in any way, a
// built-in row or a row still referred to deleted (each kind of write of a built-in row:
// an update of one column, a delete, a delete and insert, a new number), an index that
// would refuse or fail later writes, the records of the updates taken, printf's texts
// longer than a value may be, the growth of the document. Each script is refused whole
// with its cause, the
// document is as it was and unrecorded, and opens again; the sound forms are kept.
TEST_F(UpdateRun, AScriptThatWouldLeaveAnUnsoundDocumentIsRefusedWhole)
{
    const int esc = Insert("ESC", {{"Name", "C"}});
    const int gear = Insert("Gear", {{"Name", "G"}, {"ratG", 2.0}});
    const int spare = Insert("Gear", {{"Name", "Spare"}, {"ratG", 3.0}});
    const int prop = Insert("Props", {{"Name", "P"}, {"Dia", 10.0}, {"Pitch", 5.0}});
    const int motor = Insert("Motors", {{"Name", "M"}, {"mesc_id", esc}, {"mgear_id", gear}, {"Rem", "stored"}});
    Insert("MData", {{"motor_id", motor}, {"prop_id", prop}, {"U", 10.0}});
    for (int gearbox : {gear, 1})
        Insert("DriveSets", {{"Name", "D"}, {"mot_id", motor}, {"esc_id", esc}, {"bat_id", 1}, {"gear_id", gearbox},
                             {"prop_id", prop}});
    // A growth of 1 MiB stands for the real bound, which would take a test too long to reach.
    const qint64 growth = Exchange::SetMaxScriptGrowth(qint64(1) << 20);
    const QString p = QString::number(prop), g = QString::number(gear), m = QString::number(motor);
    const QString rows = "(with recursive c(x) as (select 1 union all select x+1 from c where x<%1) select x from c)";
    const QString limit = QString::number(Exchange::MaxScriptValue), above = QString::number(Exchange::MaxScriptValue + 1),
                  farAbove = QString::number(qint64(Exchange::MaxScriptValue) * 1000);
    const struct {
        QString script;
        QString why;
    } refused[] = {
        {"update Props set myid=x'3132' where myid=" + p,
         "it would store the record number X'3132' in the column myid of the table \"Props\" as bytes (a blob)"},
        {"update Props set myid=null where myid=" + p, "leave the column myid of a row of the table \"Props\" empty"},
        {"insert into Props(Name, Dia, Pitch) values('No number', 9, 4)", "column myid of a row of the table \"Props\""},
        {"insert into Props(myid, Name) values(0, 'Zero')", "give a row of the table \"Props\" the record number 0"},
        {"insert into Props(myid, Name) values(-4, 'Below')", "the record number -4"},
        {"insert into Props(myid, Name, Dia, Pitch) values(" + p + ", 'Twin', 9, 4)",
         "give two rows of the table \"Props\" the same record number " + p},
        {"update DriveSets set prop_id=null", "the column prop_id of a row of the table \"DriveSets\" empty (NULL)"},
        {"update Motors set mgear_id=x'32'", "in the column mgear_id of the table \"Motors\" as bytes"},
        {"update Props set myid=4.5 where myid=" + p, "a record number is a whole number of 32 bits"},
        {"delete from Gear where myid=1", "delete the row 1 of the table \"Gear\" (Direct drive), which every database"},
        {"delete from Batteries", "delete the row 1 of the table \"Batteries\" (Constant voltage)"},
        // A built-in row changed in any way, where no other rule refuses: no row refers to
        // what goes, and no record number is out of place.
        {"update Gear set ratG = 0 where myid = 1",
         "change the column ratG of the row 1 of the table \"Gear\" (Direct drive), a row the program makes itself: "
         "no script may change it"},
        {"update Gear set ratG = -3, EtaG = 5 where myid = 1", "change the column ratG of the row 1 of the table \"Gear\""},
        {"update Batteries set Weight = 0.5 where myid = 1",
         "change the column Weight of the row 1 of the table \"Batteries\" (Constant voltage)"},
        {"update Batteries set Rem = 'mine' where myid = 1",
         "change the column Rem of the row 1 of the table \"Batteries\" (Constant voltage)"},
        {"delete from Gear where myid = 1; insert into Gear(myid, tbs, Name, ratG) values (1, 0, ' Direct drive', 0)",
         "change the column tbs of the row 1 of the table \"Gear\" (Direct drive)"},
        {"delete from DriveSets where bat_id = 1; delete from Batteries where myid = 1",
         "delete the row 1 of the table \"Batteries\" (Constant voltage), which every database"},
        {"delete from DriveSets where gear_id = 1; update Gear set myid = 7 where myid = 1",
         "delete the row 1 of the table \"Gear\" (Direct drive)"},
        {"insert or replace into Gear(myid, Name, ratG) values (1, ' Direct drive', 0)",
         "give two rows of the table \"Gear\" the same record number 1"},
        // A text holding a NUL byte, in a name, a remark or a number's column.
        {"update Motors set Name = 'NUL' || char(0) || 'bat'",
         "it would store in the column Name of the row " + m + " of the table \"Motors\" a text that holds a NUL byte, "
         "which no name or text of the program may hold"},
        {"insert into Props(myid, Name, Dia, Pitch) values (99, cast(x'50004e' as text), 9, 4)",
         "in the column Name of the row 99 of the table \"Props\" a text that holds a NUL byte"},
        {"update ESC set Rem = 'C' || char(0)", "in the column Rem of the row " + QString::number(esc)
                                                   + " of the table \"ESC\" a text that holds a NUL byte"},
        {"update Props set Dia = '1' || char(0) || '0' where myid = " + p, "in the column Dia of the row " + p},
        {"delete from Gear where myid=" + g,
         "rows of the table \"Motors\" would refer (mgear_id) to the row " + g + " of the table \"Gear\", which it "
         "would delete"},
        {"delete from DriveSets where gear_id=1; delete from Motors; delete from MData",
         "rows of the table \"DriveSets\" would refer (mot_id) to the row " + m + " of the table \"Motors\""},
        {"update Props set myid=99 where myid=" + p, "rows of the table \"MData\" would refer (prop_id) to the row " + p},
        {"create unique index probe_u on Props(Name, Dia)",
         "the index \"probe_u\" on the table \"Props\" is unique: it would refuse the rows of later updates"},
        {"create index probe_w on Props(Name) where Dia > 0", "\"probe_w\" on the table \"Props\" is partial"},
        {"create index probe_x on Props(1 / (Dia - 10))", "\"probe_x\" on the table \"Props\" indexes an expression"},
        {"update Versioninfo set updversion='up29999.csv'", "may not write the table \"Versioninfo\""},
        {"insert into versioninfo(myid, version) values(7, 'x')", "may not write the table \"Versioninfo\""},
        // A text longer than a value may be, by printf's widths and precisions written out
        // and as arguments, just beyond the longest value and far beyond it: the engine's
        // own refusal, not a text cut off to nothing.
        {"update Motors set Rem=printf('%200000d', 1)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"update Motors set Rem=format('%100000d%100000d', 1, 2)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select printf('%.*c%.*c%.*c%.*c', 2e9, 'x', 2e9, 'x', 2e9, 'x', 2e9, 'x')", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select printf('%" + above + "d', 1)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select format('%" + farAbove + "d', 1)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select printf('%*d', " + above + ", 1)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select format('%*d', -" + farAbove + ", 1)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select printf('%." + above + "f', 1.5)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select printf('%." + farAbove + "d', 7)", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select printf('%.*c', " + above + ", 'y')", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"select format('%.*c', " + farAbove + ", 'y')", "a value longer than 128 KiB, more than a script may (string or blob too big)"},
        {"insert into Stators(myid, Name, Rem) select x, 'S', printf('%.*c', 100000, 'x') from " + rows.arg(40),
         "the script would grow the database by more than 1 MiB, more than a script may (database or disk is full)"},
    };
    const QString document = DocumentText(db);
    int n = 10;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script.toStdString());
        messages.clear();
        const QString name = QStringLiteral("scr00%1.txt").arg(++n);
        Download(name, {"update Motors set Rem='scripted'", r.script});
        const Exchange::UpdateRunResult result = Run(name + '\n');
        EXPECT_EQ(result.applied, 0);
        EXPECT_EQ(result.failed, 1);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(r.why)) << messages[0].toStdString();
        // Refused as it is for good: the box says what becomes of it and the files after it.
        EXPECT_TRUE(messages[0].endsWith("The script was not applied; the database is as it was. The script will be "
                                         "refused again as it is: it and the updates after it wait until the update "
                                         "server mends it, and each update offers them again. The database can be "
                                         "used as it is meanwhile."))
            << messages[0].right(300).toStdString();
        EXPECT_EQ(DocumentText(db), document);
        EXPECT_TRUE(db.GetScrVersion().isEmpty());
        ClassDB again;
        EXPECT_EQ(again.OpenDB(db.File(), ClassDB::Access::ReadOnly), ClassDB::Opened);
    }
    // A write of a trigger the document holds (one made in the database browser) counts
    // as the script's own.
    ASSERT_TRUE(db.Execute("create trigger probe_t after update on Props begin update Gear set Stages = 2 where myid = 1; "
                           "end"));
    messages.clear();
    Download("scr0099.txt", {"update Props set srcThr = 'x'"});
    EXPECT_EQ(Run("scr0099.txt\n").applied, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("change the column Stages of the row 1 of the table \"Gear\" (Direct drive)"))
        << messages[0].toStdString();
    ASSERT_TRUE(db.Execute("drop trigger probe_t"));
    EXPECT_EQ(DocumentText(db), document);
    // Their sound forms: a row nothing refers to, a motor with its points and drives,
    // a plain index, the functions within their bounds.
    messages.clear();
    Download("scr0100.txt", {"update Gear set EtaG = 1, Name = Name, ts = ts where myid = 1",
                             "delete from Gear where myid=" + QString::number(spare),
                             "create index probe_plain on Props(Name, Dia)",
                             "update Props set Name=printf('%-3s|%5.1f|%s', Name, 2.25, format('%d', 3)) || "
                             "trim('xxQxx', 'x') || rtrim('Rzz', printf('%.*c', 10922, 'z'))",
                             "select length(printf('%" + limit + "d', 1)) + length(format('%.*c', " + limit
                                 + ", 'y')) + length(ltrim(printf('%.*c', 3276, 'a'), printf('%.*c', 9999, 'b') || "
                                   "'a'))",
                             "update Motors set Rem = max("
                                 + QStringList(30, "instr(printf('%.*c', 1310, 'a'), printf('%.*c', 650, 'a') || Name)")
                                       .join(", ")
                                 + ")",
                             "delete from DriveSets where mot_id=" + m + "; delete from MData where motor_id=" + m
                                 + "; delete from Motors where myid=" + m,
                             "insert into Stators(myid, Name, Rem) select x, 'S', printf('%.*c', 1000, 'x') from "
                                 + rows.arg(40)});
    const Exchange::UpdateRunResult kept = Run("scr0100.txt\n");
    EXPECT_EQ(kept.applied, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(db.GetScrVersion(), "scr0100.txt");
    EXPECT_EQ(db.GetEntry("Props", "Name", prop).toString(), "P  |  2.3|3QR");
    EXPECT_EQ(db.Count("select myid from Gear"), 2);
    EXPECT_EQ(db.Count("select myid from Motors"), 0);
    EXPECT_EQ(db.Count("select myid from Stators"), 40);
    ExpectSound(db, "after the sound script");
    ClassDB again;
    EXPECT_EQ(again.OpenDB(db.File(), ClassDB::Access::ReadOnly), ClassDB::Opened);
    Exchange::SetMaxScriptGrowth(growth);
}

// The growth bound holds for a whole run: scripts that each stay under it are refused
// once together they would pass it, and a later run has the whole bound again.
TEST_F(UpdateRun, TheScriptsOfOneRunMayGrowTheDocumentByTheBoundTogether)
{
    // A growth of 1 MiB stands for the real bound, which would take a test too long to reach.
    const qint64 growth = Exchange::SetMaxScriptGrowth(qint64(1) << 20);
    const auto script = [&](const QString& name, int first) {
        // Four remarks of 100,000 characters: some 400 KB.
        Download(name, {QStringLiteral("insert into Stators(myid, Name, Rem) select %1 + x, 'S', printf('%.*c', 100000, "
                                       "'x') from (with recursive c(x) as (select 0 union all select x+1 from c where "
                                       "x<3) select x from c)")
                            .arg(first)});
    };
    script("scr0001.txt", 10);
    script("scr0002.txt", 20);
    script("scr0003.txt", 30);
    const qint64 before = QFileInfo(db.File()).size();
    const Exchange::UpdateRunResult result = Run("scr0001.txt\nscr0002.txt\nscr0003.txt\n");
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(result.failed, 1);
    // The script's refusal, then the run's closing line.
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_EQ(result.notApplied, messages[1]);
    EXPECT_TRUE(messages[0].startsWith("scr0003.txt, line 1 (")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(" the scripts before it in this update added is more than the 1 MiB an "
                                     "update's scripts may add together (database or disk is full)"))
        << messages[0].toStdString();
    EXPECT_EQ(db.Count("select myid from Stators"), 8);
    EXPECT_EQ(db.GetScrVersion(), "scr0002.txt");
    EXPECT_LE(QFileInfo(db.File()).size() - before, qint64(1) << 20);
    // The next run begins with the whole bound.
    messages.clear();
    EXPECT_EQ(Run("scr0003.txt\n").applied, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(db.Count("select myid from Stators"), 12);
    Exchange::SetMaxScriptGrowth(growth);
}

// The system's file size limit stands behind the growth bound and never refuses what the
// bound lets pass: what the document's journal or write-ahead log holds is no growth.
// With no growth left (the run's earlier scripts took it all), a script that rewrites
// every remark is kept, in a document with a rollback journal and in one whose log holds
// more than its file (the program's own changes, not yet taken into the file); a script
// that would grow the document is refused by the growth bound, with its message, and
// leaves the document as it was, sound, with no journal beside it; the next is kept.
TEST_F(UpdateRun, TheFileSizeLimitLeavesRoomForTheJournalAndTheLog)
{
    const qint64 growth = Exchange::SetMaxScriptGrowth(0);
    const QString rows = "insert into Stators(myid, Name, Rem) select 100 + x, 'S', printf('%.*c', 100000, 'x') from "
                         "(with recursive c(x) as (select 0 union all select x+1 from c where x<19) select x from c)";
    int n = 0;
    const auto script = [&](const QString& line) {
        const QString name = QStringLiteral("scr%1.txt").arg(++n, 4, 10, QLatin1Char('0'));
        Download(name, {line});
        messages.clear();
        return Run(name + '\n');
    };
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_THROW(db.base()->exec(QStringLiteral("pragma journal_mode=%1").arg(mode).toStdString()));
        ASSERT_TRUE(db.Execute("delete from Stators where myid >= 100"));
        // Some 2 MB of remarks, in the file or in the log.
        ASSERT_TRUE(db.Execute(rows));
        const qint64 file = QFileInfo(db.File()).size(), log = QFileInfo(db.File() + "-wal").size();
        if (QLatin1String(mode) == QLatin1String("wal")) {
            EXPECT_GT(log, file);
        }
        // Every remark rewritten: every page of the table written, nothing grown.
        Exchange::UpdateRunResult result = script("update Stators set Rem = upper(Rem) where myid >= 100");
        EXPECT_EQ(result.applied, 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(db.Count("select myid from Stators where Rem like 'X%'"), 20);
        // A script that would grow the document: the growth bound's message.
        const QString before = DocumentText(db);
        result = script("insert into Stators(myid, Name, Rem) values (99, 'S', printf('%.*c', 100000, 'y'))");
        EXPECT_EQ(result.applied, 0);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages[0].contains("the script would grow the database by more than 0 MiB, more than a script "
                                         "may (database or disk is full)"))
            << messages[0].toStdString();
        EXPECT_EQ(DocumentText(db), before);
        EXPECT_FALSE(QFile::exists(db.File() + "-journal"));
        ExpectSound(db, mode);
        ClassDB again;
        EXPECT_EQ(again.OpenDB(db.File()), ClassDB::Opened);
        again.CloseDB();
        // The next script is kept.
        result = script("update Stators set Name = 'T' where myid = 100");
        EXPECT_EQ(result.applied, 1) << messages.join('\n').toStdString();
        EXPECT_EQ(db.GetScrVersion(), QStringLiteral("scr%1.txt").arg(n, 4, 10, QLatin1Char('0')));
    }
    ASSERT_NO_THROW(db.base()->exec("pragma journal_mode=delete"));
    Exchange::SetMaxScriptGrowth(growth);
}

// A script is read line by line: a file far larger than any line is never held whole,
// and is refused at its first line over the limit.
TEST_F(UpdateRun, AHugeScriptIsRefusedAtItsFirstOverlongLineWithoutBeingReadWhole)
{
    const int pack = Insert("Batteries", {{"Name", "Pack"}, {"Imax", 10.0}});
    const QString path = TempPath("scr0009.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("update Batteries set Imax=1\n");
        ASSERT_TRUE(file.resize(qint64(128) << 20));   // a sparse file: one line of 128 MB
    }
    const qint64 before = PeakKiB(true);
    const Exchange::ScriptOutcome outcome = Exchange::RunUpdateScript(db, path, {});
    const qint64 grown = PeakKiB(false) - before;
    EXPECT_FALSE(outcome.kept);
    EXPECT_EQ(outcome.line.number, 2);
    EXPECT_TRUE(outcome.why.contains("longer than")) << outcome.why.toStdString();
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 10.0);
    if (before > 0) {
        EXPECT_LT(grown, 32 * 1024) << "the memory the read took, in KiB";
    }
}

// Mutated scripts and preference updates, a bounded number of them: nothing crashes, no
// program table is lost, and no key outside the allow-list changes.
TEST_F(UpdateRun, FuzzedScriptsAndPreferenceUpdates)
{
    QRandomGenerator random(20261215);
    const QByteArray seeds[] = {
        "update Batteries set Imax=Imax+1\nattach 'x.qxd' as x\n", "drop table Motors;\npragma writable_schema=1\n",
        "insert into ESC(Name) values('a;b')\ncreate table Evil(a)\n", "HomeServer=http://x/\nAltitude=12=3\nfile=y\n",
        "Temp=1e999\nUseProxy=True\nprf=prf9\n\n=\n"};
    const QString home = Prefs::Text(Prefs::Key::HomeServer), file = Prefs::Text(Prefs::Key::file);
    const QString proxy = Prefs::Text(Prefs::Key::UseProxy);
    int runs = 0;
    for (; runs < 300; ++runs) {
        QByteArray bytes = seeds[random.bounded(int(std::size(seeds)))];
        const int edits = random.bounded(1, 8);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = random.bounded(bytes.size());
            switch (random.bounded(3)) {
            case 0: bytes[at] = char(random.bounded(256)); break;
            case 1: bytes.remove(at, random.bounded(1, 6)); break;
            default: bytes.insert(at, bytes.mid(random.bounded(bytes.size()), random.bounded(1, 16))); break;
            }
        }
        const QString path = WriteFile("fuzz.txt", bytes);
        Exchange::RunUpdateScript(db, path, {});
        QStringList refused;
        Prefs::Keys set;
        Exchange::ApplyPreferenceFile(path, {}, refused, set);
    }
    for (const QString& table : ClassDB::AllTables)
        EXPECT_TRUE(db.HasTable(table)) << table.toStdString();
    EXPECT_EQ(db.Count("select name from sqlite_master where type in ('trigger','view')"), 0);
    EXPECT_EQ(Prefs::Text(Prefs::Key::HomeServer), home);
    EXPECT_EQ(Prefs::Text(Prefs::Key::file), file);
    EXPECT_EQ(Prefs::Text(Prefs::Key::UseProxy), proxy);
}

// Preference updates drawn from the whole space of such files, a bounded number of them:
// every key of the table and unknown ones in any letter case, values of every kind (in and
// out of a key's range, fractions, exponents, signs, blanks, "True" and "False" in any case,
// garbage, control and other characters, bytes that are no UTF-8), comments, several
// entries a line, "=" and ";" in odd places, blank lines, every line end, now and then a
// byte order mark or a NUL byte. A reading of the lines of its own says what each file may
// set: a key a file may not set keeps its value; one it may takes the last value the
// Preferences window could have set, as that window writes it; each line passed over has its
// protocol line, naming key and value; a file of binary data sets nothing. The preference
// text is then exactly that, and the keys told as set are exactly those a line changed.
TEST_F(UpdateRun, FuzzedPreferenceUpdatesSetOnlyWhatThePreferencesWindowCould)
{
    QRandomGenerator random(20270104);
    const auto pick = [&random](const auto& list) { return list[random.bounded(int(std::size(list)))]; };
    // Values with what they mean: a number (finite, as "." writes it), a truth, or neither.
    struct Value {
        const char* text;
        std::optional<double> number;
        std::optional<bool> truth;
    };
    const Value values[] = {
        {"0", 0, {}},         {"50", 50, {}},         {"20", 20, {}},          {" 20 ", 20, {}},
        {"2e1", 20, {}},      {"20.0", 20, {}},       {"+7", 7, {}},           {"-0", 0, {}},
        {"7.4", 7.4, {}},     {"12.5", 12.5, {}},     {"-50", -50, {}},        {"51", 51, {}},
        {"1e9", 1e9, {}},     {"1000", 1000, {}},     {"1000.5", 1000.5, {}},  {".5", 0.5, {}},
        {"5.", 5, {}},        {"1e999", {}, {}},      {"nan", {}, {}},         {"inf", {}, {}},
        {"-inf", {}, {}},     {"0x10", {}, {}},       {"1,5", {}, {}},         {"1 2", {}, {}},
        {"12abc", {}, {}},    {"", {}, {}},           {"  ", {}, {}},          {"\u0661\u0662", {}, {}},
        {"True", {}, true},   {"true", {}, true},     {"TRUE", {}, true},      {"False", {}, false},
        {"false", {}, false}, {" True", {}, {}},      {"yes", {}, {}},         {"maybe", {}, {}},
        {"scr0007", {}, {}},  {"\xc3\xa9t\xc3\xa9", {}, {}}, {"a\tb", {}, {}}, {"\x1b[0m", {}, {}},
    };
    QStringList names;
    for (const Prefs::KeyInfo& e : Prefs::Table())
        names << QString::fromLatin1(e.name);
    const QStringList unknown = {"Mystery", "ExcMotImaxx", "", " ExcMotImax", "ExcMotImax ", "#ExcMotImax",
                                 "// comment", "; comment", "[Prefs]", "Proxyport", "magic"};
    // Text without digits, "=", ";" or a line end: no number, no entry of its own.
    const auto garbage = [&] {
        static const QByteArray chars = QByteArray("abcXYZ .,+-_#'\"\t!?%&/\\()[]{}<>~") + "\xc3\xa9\xe2\x80\xae\xff\x01";
        QByteArray text;
        for (int n = random.bounded(0, 12); n > 0; --n)
            text += chars[random.bounded(int(chars.size()))];
        return text;
    };
    const auto anyName = [&] {
        // A third of them of the keys a file may set, which take the most kinds of value.
        const int kind = random.bounded(6);
        const QString name = kind == 0   ? pick(unknown)
                             : kind <= 2 ? pick(std::array{"ExcMotImax", "ExcBatIpeak", "ExcPropRPM", "Include",
                                                           "ScanInclude", "U", "scr", "msg"})
                                         : names[random.bounded(int(names.size()))];
        switch (random.bounded(4)) {
        case 0: return name.toUpper();
        case 1: return name.toLower();
        default: return name;
        }
    };
    const auto anyValue = [&] {
        return random.bounded(5) == 0 ? garbage() : QByteArray(pick(values).text);
    };
    const auto entry = [&] { return anyName().toUtf8() + '=' + anyValue(); };
    const auto line = [&]() -> QByteArray {
        switch (random.bounded(10)) {
        case 0: return anyName().toUtf8();                                   // no "="
        case 1: return pick(std::array{"# ", "// ", "' ", ";"}) + entry();   // a comment
        case 2: return random.bounded(2) ? QByteArray() : QByteArray(" \t ");
        case 3: return entry() + ';' + entry();                              // several a line
        case 4: return entry() + '=' + garbage() + '=' + anyValue();         // "=" after the value
        case 5: return '=' + anyValue();
        case 6: return garbage();
        default: return entry() + (random.bounded(3) == 0 ? ";" : "");
        }
    };

    // How a line is to be read, on its own: the key before the first "=", the value up to a
    // second; what the Preferences window could set, as it writes it.
    const auto allowed = [](const QString& name) -> std::optional<Prefs::Key> {
        for (Prefs::Key key : {Prefs::Key::ExcMotImax, Prefs::Key::ExcBatIpeak, Prefs::Key::ExcPropRPM,
                               Prefs::Key::Include, Prefs::Key::ScanInclude, Prefs::Key::U, Prefs::Key::scr,
                               Prefs::Key::msg})
            if (name.compare(Prefs::Name(key), Qt::CaseInsensitive) == 0)
                return key;
        return std::nullopt;
    };
    const auto meaning = [&values](const QString& text) {
        for (const Value& v : values)
            if (text == QString::fromUtf8(v.text))
                return v;
        return Value{"", {}, {}};
    };
    const auto taken = [&](const QString& text) -> std::optional<std::pair<Prefs::Key, Prefs::Value>> {
        const QString name = text.section('=', 0, 0);
        const QString value = text.contains('=') ? text.section('=', 1, 1) : QString();
        const auto key = allowed(name);
        if (!key)
            return std::nullopt;
        const Value v = meaning(value);
        switch (*key) {
        case Prefs::Key::Include:
        case Prefs::Key::ScanInclude:
            if (!v.truth)
                return std::nullopt;
            return std::pair{*key, Prefs::Value(*v.truth)};
        case Prefs::Key::scr:
        case Prefs::Key::msg:
            if (value.contains(';'))
                return std::nullopt;
            return std::pair{*key, Prefs::Value(value)};
        default: {
            const bool volts = *key == Prefs::Key::U;
            if (!v.number || *v.number < 0 || *v.number > (volts ? 1000 : 50)
                || (!volts && *v.number != std::floor(*v.number)))
                return std::nullopt;
            return std::pair{*key, Prefs::Value(*v.number)};
        }
        }
    };

    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::U, 12));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::msg, QStringLiteral("msg0001.txt")));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Address, QStringLiteral("pilot@example.org")));
    const QByteArray start = Prefs::Content();
    int appliedLines = 0, refusedLines = 0, binaryFiles = 0;
    for (int run = 0; run < 400; ++run) {
        QByteArray bytes = random.bounded(20) == 0 ? QByteArray("\xef\xbb\xbf") : QByteArray();
        for (int n = random.bounded(1, 12); n > 0; --n)
            bytes += line() + pick(std::array{"\n", "\r\n", "\r"});
        if (random.bounded(40) == 0)
            bytes.insert(random.bounded(bytes.size()), '\0');
        SCOPED_TRACE(bytes.toStdString());
        Prefs::Load(start);
        const QString path = WriteFile("fuzz.txt", bytes);
        QStringList refused;
        Prefs::Keys set;
        const bool read = Exchange::ApplyPreferenceFile(path, {}, refused, set);
        const QByteArray after = Prefs::Content();

        // What the lines of the file allow, on the preferences as they were.
        const TextLines::Lines lines = TextLines::Split(bytes, "fuzz.txt");
        Prefs::Load(start);
        QStringList passedOver;
        Prefs::Keys changed;
        if (lines.binary) {
            ++binaryFiles;
            EXPECT_FALSE(read);
        } else {
            EXPECT_TRUE(read);
            for (const TextLines::Line& l : lines.lines) {
                if (l.text.trimmed().isEmpty())
                    continue;
                if (const auto value = taken(l.text)) {
                    ++appliedLines;
                    const QString before = Prefs::Text(value->first);
                    ASSERT_TRUE(Prefs::Set(value->first, value->second));
                    if (Prefs::Text(value->first) != before)
                        changed.Add(value->first);
                } else {
                    ++refusedLines;
                    passedOver << QString("fuzz.txt, line %1: \"%2\" was passed over: ")
                                      .arg(l.number)
                                      .arg(ShownText::Visible(ShownText::Shortened(l.text)));
                }
            }
            ASSERT_EQ(refused.size(), passedOver.size()) << refused.join('\n').toStdString();
            for (int i = 0; i < refused.size(); ++i) {
                EXPECT_TRUE(refused[i].startsWith(passedOver[i])) << refused[i].toStdString();
                EXPECT_TRUE(refused[i].contains("preference")) << refused[i].toStdString();
            }
        }
        EXPECT_EQ(after, Prefs::Content());
        for (const Prefs::KeyInfo& e : Prefs::Table())
            EXPECT_EQ(set.Has(e.key), changed.Has(e.key)) << e.name;
    }
    // The cases reached every outcome.
    EXPECT_GT(appliedLines, 100);
    EXPECT_GT(refusedLines, 500);
    EXPECT_GT(binaryFiles, 0);
}

} // namespace
