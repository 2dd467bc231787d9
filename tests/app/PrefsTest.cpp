/*
 * Checks the preferences kept as one string of "key=value;" entries in Globals::ThePrefs: loading,
 * reading, changing and saving them. Tests of loading put a file at PrefsFilePath() and call
 * GetThePrefs(), which fills the string; the others assign the string directly and then read or
 * change it through FromPrefs and ToPrefs. Since string and path are global state, a test has to
 * set the text it relies on first, and the first test needs a start without a preferences file.
 */
#include "BuildInfo.h"
#include "Globals.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace {

class Prefs : public QuarnelTest {
protected:
    // A missing file and an empty one both give an empty array, so a comparison with non-empty
    // text also proves that the file exists.
    QByteArray FileContent() const
    {
        QFile f(Globals::PrefsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    void WritePrefsFile(const QByteArray& content) const
    {
        QFile f(Globals::PrefsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
};

TEST_F(Prefs, NoFileGivesExactlyTheDefaultsInOrder)
{
    EXPECT_FALSE(Globals::GetThePrefs());
    const QString expected = QStringLiteral("version=") + BuildInfo::LongVersion
        + ";file=QXbase.qxd;MainLeft=50;MainTop=50;MainWidth=720;MainHeight=800;drv_id=100;Altitude=0;Temp=15;"
          "Bookmarkedmotors=False;custom=True;series=True;measured=False;bookmarkedprops=False;fixed=True;"
          "Folder=True;Matchmotor=False;DoSave=False;Include=False;last_U=7;OnDisplay=0;PinOnDisplay=False;"
          "HomeServer=" + BuildInfo::HomeServer + ";ProxyPort=8080;ScanInclude=True;Submit=False;ExcMotImax=10;"
          "ExcBatIpeak=10;ExcPropRPM=5;stator_id=1;PrinterSetup=;PrintHeadline=False;PrintDia=True;"
          "PrintBat=True;PrintESC=False;PrintMotor=True;PrintMotorSpecs=False;PrintGear=True;PrintProp=True;"
          "PrintResult=True;PrintTotal=False;PrintWOTTime=True;";
    EXPECT_EQ(Globals::ThePrefs, expected);
    // Each of the 42 entries, the last included, ends in a semicolon, so the count of semicolons
    // is the count of entries.
    EXPECT_EQ(Globals::ThePrefs.count(';'), 42);
}

TEST_F(Prefs, SameVersionFileIsTakenUnchanged)
{
    // The text lacks nearly all default keys, and the comparison below shows that none are filled
    // in when the version matches.
    const QByteArray content = QByteArray("version=") + BuildInfo::LongVersion + ";file=/x/y.qxd;Address=a@b.c;";
    WritePrefsFile(content);
    EXPECT_TRUE(Globals::GetThePrefs());
    EXPECT_EQ(Globals::ThePrefs.toUtf8(), content);
}

TEST_F(Prefs, OtherVersionKeepsForeignKeysAndResetsDefaults)
{
    // "file" and "Temp" are default keys and fall back to their defaults; "Address" is not among
    // the defaults and survives. The result is false although a file was read.
    WritePrefsFile("version=Quarnel 0.1;file=/home/u/old.qxd;Address=pilot@example.org;Temp=30;");
    EXPECT_FALSE(Globals::GetThePrefs());
    EXPECT_EQ(Globals::FromPrefs("file"), "QXbase.qxd");
    EXPECT_EQ(Globals::FromPrefs("Address"), "pilot@example.org");
    EXPECT_EQ(Globals::FromPrefs("Temp"), "15");
    EXPECT_EQ(Globals::FromPrefs("version"), BuildInfo::LongVersion);
}

TEST_F(Prefs, KeysIgnoreLetterCase)
{
    // With a duplicate key the first entry is read, but a write changes both and gives them the
    // caller's spelling.
    Globals::ThePrefs = "ProxyPort=8080;proxyport=9090;";
    EXPECT_EQ(Globals::FromPrefs("PROXYPORT"), "8080");
    Globals::ToPrefs("ProxyPORT", "1");
    EXPECT_EQ(Globals::ThePrefs, "ProxyPORT=1;ProxyPORT=1;");
}

TEST_F(Prefs, ValueReadsBackUpToItsSecondEquals)
{
    // A file written by hand may hold such an entry; it reads back up to its second "=".
    Globals::ThePrefs = "PrinterSetup=abc=def;";
    EXPECT_EQ(Globals::FromPrefs("PrinterSetup"), "abc");
    Globals::ThePrefs = "flag;x=1;";
    EXPECT_EQ(Globals::FromPrefs("flag"), "");
}

TEST_F(Prefs, UnterminatedTailIsDroppedByTheNextWrite)
{
    // Reading accepts the last entry without its semicolon, whereas writing keeps only terminated
    // entries, so b is lost when c is added.
    Globals::ThePrefs = "a=1;b=2";
    EXPECT_EQ(Globals::FromPrefs("b"), "2");
    Globals::ToPrefs("c", "3");
    EXPECT_EQ(Globals::ThePrefs, "a=1;c=3;");
    Globals::ThePrefs.clear();
    Globals::ToPrefs("k", "v");
    EXPECT_EQ(Globals::ThePrefs, "k=v;");
}

TEST_F(Prefs, ValueWithSemicolonOrEqualsIsRefusedAndNothingChanges)
{
    Globals::ThePrefs = "Address=a@b.c;";
    for (const char* value : {"x;y", "x=y", "a=b;c", "=", ";"}) {
        EXPECT_FALSE(Globals::ToPrefs("Address", value)) << value;
        EXPECT_EQ(Globals::ThePrefs, "Address=a@b.c;") << value;
    }
    // The key is held to the same rule, as an "=" in it would move the border between key and
    // value.
    EXPECT_FALSE(Globals::ToPrefs("Add=ress", "x"));
    EXPECT_EQ(Globals::ThePrefs, "Address=a@b.c;");
    EXPECT_TRUE(Globals::ToPrefs("Address", "p@q.r"));
    EXPECT_EQ(Globals::FromPrefs("Address"), "p@q.r");

    EXPECT_FALSE(Globals::CheckPrefValue("p;w", "Password"));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("Password"));
    EXPECT_FALSE(Globals::CheckPrefValue("a=b", "Headline"));
    EXPECT_TRUE(Globals::CheckPrefValue("plain text", "Headline"));
    // The accepted value adds no message: three calls, two refusals, two messages.
    EXPECT_EQ(dialogs.Messages().size(), 2);
}

TEST_F(Prefs, Base64IsStoredWithoutPaddingAndReadBack)
{
    const QByteArray data("page setup bytes!");  // 17 bytes: Base64 ends in "="
    ASSERT_TRUE(data.toBase64().endsWith('='));
    // 17 bytes encode to 24 characters, the last one padding, so 23 are stored; ToPrefs would
    // refuse the "=".
    Globals::ToPrefsBase64("PrinterSetup", data);
    EXPECT_FALSE(Globals::FromPrefs("PrinterSetup").contains('='));
    EXPECT_EQ(Globals::FromPrefsBase64("PrinterSetup"), data);
    Globals::ToPrefs("PrinterSetup", "!!not base64!!");
    EXPECT_TRUE(Globals::FromPrefsBase64("PrinterSetup").isEmpty());
}

TEST_F(Prefs, SaveWritesTheTextAndDeveloperBuildsUseTheirOwnFile)
{
    Globals::ThePrefs = "a=1;";
    EXPECT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), "a=1;");
    EXPECT_TRUE(Globals::PrefsFilePath().endsWith("/Quarnel Preferences"));
    Globals::DevVersion = true;
    EXPECT_TRUE(Globals::PrefsFilePath().endsWith("/QuarnelDev Preferences"));
    EXPECT_FALSE(Globals::GetThePrefs());  // the developer file does not exist yet
}

TEST_F(Prefs, AFailedSaveKeepsTheFileSavedBefore)
{
    Globals::ThePrefs = "a=1;";
    ASSERT_TRUE(Globals::SaveThePrefs());
    const QFileInfo info(Globals::PrefsFilePath());

    // A disk that takes no more than 1 KiB per file (a full disk, as this process sees
    // it): the new, longer text cannot be written.
    Globals::ThePrefs = "a=2;b=" + QString(4000, 'x') + ";";
    bool saved = true;
    {
        // By default SIGXFSZ ends the process; ignored, it lets the write beyond the limit fail
        // with an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit drops, so the process may raise it again afterwards. The new text
        // has 4007 bytes, well above 1024.
        small.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = Globals::SaveThePrefs();
        // The limit holds for every file the process writes, so it is lifted before the checks.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileContent(), "a=1;");
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{info.fileName()});

    // With room again, the next save replaces the file.
    EXPECT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), Globals::ThePrefs.toUtf8());
}

} // namespace
