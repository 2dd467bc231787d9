#include "core/BuildInfo.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

class Prefs : public QuarnelTest {
protected:
    QByteArray FileContent() const
    {
        QFile f(Globals::PrefsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WritePrefsFile(const QByteArray& content) const
    {
        QFile f(Globals::PrefsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
};

// The default entries as the program has always written them, byte for byte.
QByteArray DefaultText()
{
    return QByteArray("version=") + BuildInfo::LongVersion
        + ";file=QXbase.qxd;MainLeft=50;MainTop=50;MainWidth=720;MainHeight=800;drv_id=100;Altitude=0;Temp=15;"
          "Bookmarkedmotors=False;custom=True;series=True;measured=False;bookmarkedprops=False;fixed=True;"
          "Folder=True;Matchmotor=False;DoSave=False;Include=False;last_U=7;OnDisplay=0;PinOnDisplay=False;"
          "HomeServer=" + BuildInfo::HomeServer + ";ProxyPort=8080;ScanInclude=True;Submit=False;ExcMotImax=10;"
          "ExcBatIpeak=10;ExcPropRPM=5;stator_id=1;PrinterSetup=;PrintHeadline=False;PrintDia=True;"
          "PrintBat=True;PrintESC=False;PrintMotor=True;PrintMotorSpecs=False;PrintGear=True;PrintProp=True;"
          "PrintResult=True;PrintTotal=False;PrintWOTTime=True;";
}

TEST_F(Prefs, NoFileGivesExactlyTheDefaultsInOrder)
{
    EXPECT_FALSE(Globals::GetThePrefs());
    EXPECT_EQ(::Prefs::Content(), DefaultText());
    EXPECT_EQ(::Prefs::Content().count(';'), 42);
}

TEST_F(Prefs, TheTableHoldsEveryDefaultOnceUnderItsStoredName)
{
    QByteArray written;
    QStringList names;
    for (const ::Prefs::KeyInfo& e : ::Prefs::Table()) {
        const QString name = QString::fromLatin1(e.name);
        if (e.written)
            written += (name + '=' + ::Prefs::Default(e.key) + ';').toUtf8();
        EXPECT_EQ(::Prefs::Find(name.toUpper()), e.key) << e.name;
        EXPECT_FALSE(names.contains(name, Qt::CaseInsensitive)) << "one key, one name: " << e.name;
        names << name;
        // A default reads back as its kind says.
        const QString preset = ::Prefs::Default(e.key);
        if (e.kind == ::Prefs::Kind::Bool) {
            EXPECT_TRUE(preset == "True" || preset == "False") << e.name;
        }
        if (e.kind == ::Prefs::Kind::Number && !preset.isEmpty()) {
            EXPECT_EQ(Globals::Str(Globals::Val(preset)), preset) << e.name;
        }
    }
    EXPECT_EQ(written, DefaultText());
    EXPECT_FALSE(::Prefs::Find("magic")) << "the mail password is never a preference";
    EXPECT_FALSE(::Prefs::Find("ExcBatIpeak2"));

    Globals::SetDefaultPrefs();
    EXPECT_EQ(::Prefs::Content(), DefaultText());
    EXPECT_TRUE(::Prefs::Bool(::Prefs::Key::custom));
    EXPECT_FALSE(::Prefs::Bool(::Prefs::Key::DoSave));
    EXPECT_EQ(::Prefs::Int(::Prefs::Key::MainHeight), 800);
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Temp), 15.0);
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::HomeServer), BuildInfo::HomeServer);
    EXPECT_TRUE(::Prefs::Bytes(::Prefs::Key::PrinterSetup).isEmpty());
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Headline), "") << "a key outside the defaults reads empty";
}

TEST_F(Prefs, ValuesAreHeldTypedAsTheirKeysKindSays)
{
    // Read from a file's entries: each key once, whichever letter case the file writes.
    EXPECT_EQ(::Prefs::Load("Altitude=100;PinOnDisplay=tRuE;ExcBatIPeak=20;WeightLimit=abc;"),
              QStringList({"WeightLimit"}));
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Altitude), 100.0);
    EXPECT_TRUE(::Prefs::Bool(::Prefs::Key::PinOnDisplay));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::PinOnDisplay), "True");
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::ExcBatIpeak), 20.0) << "one key in either letter case";
    EXPECT_EQ(::Prefs::NumberOrNone(::Prefs::Key::WeightLimit), std::nullopt) << "no limit, not a limit of 0";
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::WeightLimit), 0.0);
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Altitude, 250));
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Altitude), 250.0);
    ::Prefs::Load("Altitude=300;");
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Altitude), 300.0);
    EXPECT_FALSE(::Prefs::Bool(::Prefs::Key::PinOnDisplay));
    ::Prefs::Load({});
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Altitude), 0.0);
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Altitude), "") << "absent";

    // Writing: a value the entry cannot hold, or of another kind than the key's, changes
    // nothing; the next one is taken.
    ::Prefs::Load("Headline=Old;");
    const struct {
        ::Prefs::Key key;
        ::Prefs::Value value;
    } refused[] = {
        {::Prefs::Key::Headline, QStringLiteral("a;b")},   {::Prefs::Key::Headline, QStringLiteral("a=b")},
        {::Prefs::Key::Headline, true},                    {::Prefs::Key::Headline, 5},
        {::Prefs::Key::Altitude, QStringLiteral("250")},   {::Prefs::Key::Altitude, std::nan("")},
        {::Prefs::Key::Altitude, HUGE_VAL},                {::Prefs::Key::Show_Vopt, 1},
        {::Prefs::Key::PrinterSetup, QStringLiteral("x")}, {::Prefs::Key::drv_id, QByteArray("42")},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(::Prefs::Set(r.key, r.value)) << ::Prefs::Name(r.key).toStdString();
    EXPECT_EQ(::Prefs::Content(), "Headline=Old;");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Headline, QStringLiteral("New")));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Headline), "New");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Show_Vopt, true));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::drv_id, 42));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Altitude, -0.0));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::U, 7.4));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::CurrentLimit, std::nullopt));
    const QByteArray page("page setup bytes!");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::PrinterSetup, page));
    EXPECT_EQ(::Prefs::Bytes(::Prefs::Key::PrinterSetup), page);
    EXPECT_EQ(::Prefs::Int(::Prefs::Key::drv_id), 42);
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::U), 7.4);
    EXPECT_EQ(::Prefs::Content(), "Headline=New;Show_Vopt=True;drv_id=42;Altitude=0;U=7.4;CurrentLimit=;PrinterSetup="
                                      + page.toBase64().replace("=", "") + ";");
    // Read back from what was written, every value is the one set.
    const QByteArray written = ::Prefs::Content();
    EXPECT_TRUE(::Prefs::Load(written).isEmpty());
    EXPECT_EQ(::Prefs::Content(), written);
    EXPECT_EQ(::Prefs::Bytes(::Prefs::Key::PrinterSetup), page);
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::U), 7.4);
    EXPECT_EQ(::Prefs::NumberOrNone(::Prefs::Key::CurrentLimit), std::nullopt);
}

TEST_F(Prefs, AFileWithUnknownKeysReadsAndWritesBackUnchanged)
{
    const QByteArray content = QByteArray("version=") + BuildInfo::LongVersion
        + ";file=/x/y.qxd;BookmarkedMotors=True;Mystery=42;ExcBatIPeak=20;magic=secret;;Altitude=300;";
    WritePrefsFile(content);
    ASSERT_TRUE(Globals::GetThePrefs());
    EXPECT_TRUE(::Prefs::Bool(::Prefs::Key::Bookmarkedmotors));
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::ExcBatIpeak), 20.0);
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), content);

    // A key set by the program changes its own entry, in its place; the others stay.
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::ExcBatIpeak, 25));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::drv_id, 7));
    // A value set as it is held leaves its entry as it was read.
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Bookmarkedmotors, true));
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), QByteArray("version=") + BuildInfo::LongVersion
                                 + ";file=/x/y.qxd;BookmarkedMotors=True;Mystery=42;ExcBatIpeak=25;magic=secret;;"
                                   "Altitude=300;drv_id=7;");

    // A file of another version keeps them too, under the defaults.
    WritePrefsFile("version=Quarnel 0.1;Mystery=42;Temp=30;");
    EXPECT_FALSE(Globals::GetThePrefs());
    EXPECT_TRUE(::Prefs::Content().startsWith(QByteArray("version=") + BuildInfo::LongVersion + ";Mystery=42;"));
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Temp), 15.0);
}

TEST_F(Prefs, WhatTheProgramDoesNotSetIsWrittenBackByteForByte)
{
    // Entries ended by line ends, an unterminated last entry, and values that are no UTF-8.
    const QByteArray head = QByteArray("version=") + BuildInfo::LongVersion + "\r\nMystery=\xff\xfe\x80 raw\n";
    const QByteArray tail = QByteArray("\nmagic=caf\xe9\nLast=unterminated");
    WritePrefsFile(head + "Altitude=300" + tail);
    ASSERT_TRUE(Globals::GetThePrefs());
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Altitude), 300.0);
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), head + "Altitude=300" + tail);

    // A key the program sets changes its own entry only; a new one goes after the last.
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Altitude, 450));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::drv_id, 7));
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), head + "Altitude=450" + tail + ";drv_id=7;");
    // A value with a line end would end the entry: refused like ";".
    EXPECT_FALSE(::Prefs::Set(::Prefs::Key::Headline, QStringLiteral("two\nlines")));
    EXPECT_FALSE(::Prefs::Set(::Prefs::Key::Headline, QStringLiteral("two\rlines")));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Headline), "");
}

TEST_F(Prefs, EntriesThatReadAlikeKeepTheirOwnBytes)
{
    // Both read as "Junk" and the replacement character; each is written back as it was,
    // also after the program has set keys before, between and after them.
    const QByteArray version = QByteArray("version=") + BuildInfo::LongVersion + ";";
    WritePrefsFile(version + "Junk\xff;Altitude=300;Junk\xfe;J\xfe=\xff;Headline=\xff;J\xff=\xfe;headline=\xfe;");
    ASSERT_TRUE(Globals::GetThePrefs());
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), version + "Junk\xff;Altitude=300;Junk\xfe;J\xfe=\xff;Headline=\xff;J\xff=\xfe;headline=\xfe;");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Altitude, 450));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::drv_id, 7));
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(),
              version + "Junk\xff;Altitude=450;Junk\xfe;J\xfe=\xff;Headline=\xff;J\xff=\xfe;headline=\xfe;drv_id=7;");
    // A key the program sets is written as the program writes it, in every entry of it.
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Headline, QStringLiteral("new")));
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(),
              version + "Junk\xff;Altitude=450;Junk\xfe;J\xfe=\xff;Headline=new;J\xff=\xfe;Headline=new;drv_id=7;");
}

TEST_F(Prefs, FuzzedFilesAreReadAndWrittenBackByteForByte)
{
    // Any bytes after the version entry, among them every key's name, unknown names, values
    // of every kind and several entries a line: what the program does not change (no value
    // of a key it had to reset, which it says) comes back as it was read, and a second
    // reading gives the same text.
    // Thousands of saves, each brought onto the disk: in a folder of memory where there is
    // one, so that a busy disk does not stretch the test.
    QTemporaryDir memory(QStringLiteral("/dev/shm/quarnel-prefs-XXXXXX"));
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (memory.isValid())
        qputenv("XDG_CONFIG_HOME", memory.path().toLocal8Bit());
    const auto restore = qScopeGuard([&config] { qputenv("XDG_CONFIG_HOME", config); });
    QRandomGenerator random(20260301);
    const QByteArray version = QByteArray("version=") + BuildInfo::LongVersion + ";";
    const QByteArray often = QByteArray(";=\n\r", 4) + "\xff\xfe\xc3\xa9\x80" + "Uu";
    QList<QByteArray> pieces = {"Mystery", "altitude", "", "0", "-50", "1e9", "abc", "True", "False", "maybe",
                                "2,5", "nan", "inf", " 12 ", "=", ";;", "\n"};
    for (size_t k = 0; k < ::Prefs::KeyCount; ++k)
        pieces << ::Prefs::Name(static_cast<::Prefs::Key>(k)).toUtf8();
    int compared = 0;
    constexpr int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray tail;
        for (int n = random.bounded(0, 40); n > 0; --n) {
            switch (random.bounded(4)) {
            case 0: tail += char(random.bounded(256)); break;
            case 1: tail += often[random.bounded(int(often.size()))]; break;
            default: tail += pieces[random.bounded(int(pieces.size()))]; break;
            }
        }
        WritePrefsFile(version + tail);
        dialogs.Clear();
        ASSERT_TRUE(Globals::GetThePrefs()) << tail.toHex().toStdString();
        const QByteArray read = ::Prefs::Content();
        ASSERT_TRUE(Globals::SaveThePrefs());
        if (dialogs.Messages().isEmpty()) {
            EXPECT_EQ(FileContent(), version + tail) << tail.toHex().toStdString();
            ++compared;
        }
        ASSERT_TRUE(Globals::GetThePrefs());
        EXPECT_EQ(::Prefs::Content(), read) << tail.toHex().toStdString();
    }
    EXPECT_GT(compared, rounds / 2);
}

TEST_F(Prefs, ValuesReadGetTheChecksOfTypedOnes)
{
    const QByteArray content = QByteArray("version=") + BuildInfo::LongVersion
        + ";Altitude=1e308;Temp=-1e308;last_U=nan;ExcMotImax=inf;MainLeft=120;WeightLimit=;Mystery=nan;"
          "ExcBatIpeak=-50;ExcPropRPM=12.5;Include=maybe;ProxyPort=;DoSave=;";
    WritePrefsFile(content);
    ASSERT_TRUE(Globals::GetThePrefs());
    // An excess the Preferences window's slider cannot show is not used either, nor an
    // empty port; a switch neither True nor False is named as read as False.
    EXPECT_EQ(dialogs.Messages(), QStringList({"The preferences file held values that cannot be used for: Altitude, "
                                               "Temp, last_U, ProxyPort, ExcMotImax, ExcBatIpeak, ExcPropRPM. Their "
                                               "defaults are used. These switches of the preferences file are neither "
                                               "True nor False and are taken as False: DoSave (\"\"), Include "
                                               "(\"maybe\")."}));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::ProxyPort), "8080");
    EXPECT_FALSE(::Prefs::Bool(::Prefs::Key::Include));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::ExcBatIpeak), "10");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::ExcPropRPM), "5");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Altitude), "0");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Temp), "15");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::last_U), "7");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::ExcMotImax), "10");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::MainLeft), "120");
    ASSERT_TRUE(Globals::SaveThePrefs());
    EXPECT_FALSE(FileContent().contains("e308")) << FileContent().toStdString();
    EXPECT_TRUE(FileContent().contains(";Mystery=nan;")) << "not the program's to check";

    // The same rule as for a typed value: whole metres, the limits up to 9999.
    EXPECT_EQ(::Prefs::Load("Altitude=100.5;WeightLimit=20000;CurrentLimit=1e6;Temp=-273.15;"),
              QStringList({"Altitude", "Temp", "WeightLimit", "CurrentLimit"}));
    EXPECT_EQ(::Prefs::Content(), "Altitude=0;WeightLimit=;CurrentLimit=;Temp=15;");
    EXPECT_TRUE(::Prefs::Check(::Prefs::Key::Altitude, 16000));
    EXPECT_FALSE(::Prefs::Check(::Prefs::Key::Altitude, 17000));
    EXPECT_FALSE(::Prefs::Check(::Prefs::Key::Temp, -273.15));
    EXPECT_FALSE(::Prefs::Check(::Prefs::Key::Temp, QStringLiteral("warm")));
    EXPECT_TRUE(::Prefs::Check(::Prefs::Key::Headline, QStringLiteral("nan"))) << "a text is a text";
}

TEST_F(Prefs, AValueOfTheProgramsOwnThatItsRuleRefusesIsSaidAndChangesNothing)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "every default is one its rule takes";
    const QByteArray before = ::Prefs::Content();
    EXPECT_FALSE(::Prefs::SetOrSay(::Prefs::Key::OnDisplay, 7));
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"Quarnel could not keep the setting \"OnDisplay\": \"7\" is not a whole number from 0 to 6."});
    EXPECT_EQ(::Prefs::Content(), before);
    EXPECT_TRUE(::Prefs::SetOrSay(::Prefs::Key::OnDisplay, 6));
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::OnDisplay), "6");
}

TEST_F(Prefs, PreferenceUpdateFilesSetOnlyKeysOfTheAllowList)
{
    // Never the document, the server, mail and proxy, nor what the user keeps as their own:
    // the window's places, the drive shown, the air, the lists' boxes and limits, the print
    // selection, the saving.
    for (const char* name : {"file", "FILE", "version", "HomeServer", "homeserver", "ProxyPort", "Proxyport",
                             "UseProxy", "ProxyAddress", "Address", "SMTP", "Port", "User", "magic", "prf",
                             "Serial", "PrinterSetup", "DoSave", "Unknown", "", "MainHeight", "drv_id", "Altitude",
                             "Temp", "series", "WeightLimit", "OnDisplay", "PrintDia", "stator_id", "Headline"})
        EXPECT_FALSE(::Prefs::UpdateMaySet(name)) << name;
    for (const char* name : {"ExcMotImax", "ExcBatIPeak", "ExcPropRPM", "U", "scr", "msg", "Include", "ScanInclude"})
        EXPECT_TRUE(::Prefs::UpdateMaySet(name)) << name;

    Globals::SetDefaultPrefs();
    const QByteArray before = ::Prefs::Content();
    // Each line passed over says why, naming the key.
    const struct {
        const char* line;
        const char* why;
    } refused[] = {
        {"HomeServer=https://elsewhere.example/", "an update file may not set the preference \"HomeServer\""},
        {"file=/tmp/other.qxd", "an update file may not set the preference \"file\""},
        {"SMTP=mail.example", "an update file may not set the preference \"SMTP\""},
        {"ProxyAddress=10.0.0.1", "an update file may not set the preference \"ProxyAddress\""},
        {"magic=x", "an update file may not set the preference \"magic\""},
        {"Mystery=1", "an update file may not set the preference \"Mystery\""},
        {"Altitude=2500", "an update file may not set the preference \"Altitude\""},
        {"file", "an update file may not set the preference \"file\""},
        // A value only as the Preferences window could set it: a whole percent of its
        // sliders, "True" or "False" of its boxes; the fall-back voltage as the supply field.
        {"ExcMotImax=20;file=x", "the preference \"ExcMotImax\" takes a whole number from 0 to 50, not \"20;file\""},
        {"ExcMotImax=-50", "the preference \"ExcMotImax\" takes a whole number from 0 to 50, not \"-50\""},
        {"ExcBatIpeak=1e9", "the preference \"ExcBatIpeak\" takes a whole number from 0 to 50, not \"1e9\""},
        {"ExcPropRPM=abc", "the preference \"ExcPropRPM\" takes a whole number from 0 to 50, not \"abc\""},
        {"ExcPropRPM=12.5", "the preference \"ExcPropRPM\" takes a whole number from 0 to 50, not \"12.5\""},
        {"ExcPropRPM=", "the preference \"ExcPropRPM\" takes a whole number from 0 to 50, not \"\""},
        {"Include=maybe", "the preference \"Include\" takes \"True\" or \"False\", not \"maybe\""},
        {"ScanInclude=", "the preference \"ScanInclude\" takes \"True\" or \"False\", not \"\""},
        {"U=-1", "the preference \"U\" takes a number from 0 to 1000, not \"-1\""},
        {"U=nan", "the preference \"U\" takes a number from 0 to 1000, not \"nan\""},
        {"msg=a;b", "the preference \"msg\" cannot hold \";\", \"=\" or a line end"},
        {"PrinterSetup=AAAA", "an update file may not set the preference \"PrinterSetup\""},
    };
    for (const auto& r : refused) {
        QString why;
        EXPECT_FALSE(::Prefs::ApplyUpdateLine(r.line, &why)) << r.line;
        EXPECT_EQ(why, r.why);
    }
    EXPECT_EQ(::Prefs::Content(), before);

    EXPECT_TRUE(::Prefs::ApplyUpdateLine("U=7.4"));
    EXPECT_TRUE(::Prefs::ApplyUpdateLine("scr=scr0007=more"));
    EXPECT_TRUE(::Prefs::ApplyUpdateLine("excbatipeak=15"));
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::U), 7.4);
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::scr), "scr0007");
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::ExcBatIpeak), 15.0);
    EXPECT_TRUE(::Prefs::Content().contains(";ExcBatIpeak=15;"));
    // Stored as the window writes them.
    EXPECT_TRUE(::Prefs::ApplyUpdateLine("Include=true"));
    EXPECT_TRUE(::Prefs::ApplyUpdateLine("ExcPropRPM= 2e1 "));
    EXPECT_TRUE(::Prefs::ApplyUpdateLine("ExcMotImax=-0"));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Include), "True");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::ExcPropRPM), "20");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::ExcMotImax), "0");
}

TEST_F(Prefs, SameVersionFileIsTakenUnchanged)
{
    const QByteArray content = QByteArray("version=") + BuildInfo::LongVersion + ";file=/x/y.qxd;Address=a@b.c;";
    WritePrefsFile(content);
    EXPECT_TRUE(Globals::GetThePrefs());
    EXPECT_EQ(::Prefs::Content(), content);
}

TEST_F(Prefs, OtherVersionKeepsForeignKeysAndResetsDefaults)
{
    WritePrefsFile("version=Quarnel 0.1;file=/home/u/old.qxd;Address=pilot@example.org;Temp=30;");
    EXPECT_FALSE(Globals::GetThePrefs());
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::file), "QXbase.qxd");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Address), "pilot@example.org");
    EXPECT_EQ(::Prefs::Number(::Prefs::Key::Temp), 15.0);
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::version), BuildInfo::LongVersion);
}

TEST_F(Prefs, KeysIgnoreLetterCase)
{
    ::Prefs::Load("ProxyPort=8080;proxyport=9090;");
    EXPECT_EQ(::Prefs::Int(::Prefs::Key::ProxyPort), 8080);
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::ProxyPort, 1));
    EXPECT_EQ(::Prefs::Content(), "ProxyPort=1;ProxyPort=1;");
}

TEST_F(Prefs, ValueReadsBackUpToItsSecondEquals)
{
    // A file written by hand may hold such an entry; it reads back up to its second "=",
    // and stays as it was read.
    ::Prefs::Load("Headline=abc=def;");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Headline), "abc");
    EXPECT_EQ(::Prefs::Content(), "Headline=abc=def;");
    ::Prefs::Load("Headline;x=1;");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Headline), "");
}

TEST_F(Prefs, UnterminatedTailIsKeptByTheNextWrite)
{
    ::Prefs::Load("Headline=1;Address=2");
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Address), "2");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::User, QStringLiteral("3")));
    EXPECT_EQ(::Prefs::Content(), "Headline=1;Address=2;User=3;");
    ::Prefs::Load("Headline=1;Address=2");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Address, QStringLiteral("4")));
    EXPECT_EQ(::Prefs::Content(), "Headline=1;Address=4");
    ::Prefs::Load("\n\n");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::User, QStringLiteral("v")));
    EXPECT_EQ(::Prefs::Content(), "\n\nUser=v;");
    ::Prefs::Load({});
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::User, QStringLiteral("v")));
    EXPECT_EQ(::Prefs::Content(), "User=v;");
}

TEST_F(Prefs, ValueWithSemicolonOrEqualsIsRefusedAndNothingChanges)
{
    ::Prefs::Load("Address=a@b.c;");
    for (const char* value : {"x;y", "x=y", "a=b;c", "=", ";"}) {
        EXPECT_FALSE(::Prefs::Set(::Prefs::Key::Address, QString(value))) << value;
        EXPECT_EQ(::Prefs::Content(), "Address=a@b.c;") << value;
    }
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Address, QStringLiteral("p@q.r")));
    EXPECT_EQ(::Prefs::Text(::Prefs::Key::Address), "p@q.r");

    // Said of the field it was typed into.
    EXPECT_EQ(::Prefs::Set(::Prefs::Key::Headline, QStringLiteral("a=b")).Said("\"Headline\"", "a=b"),
              "\"Headline\": \"a=b\" cannot hold \";\", \"=\" or a line end.");
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::Headline, QStringLiteral("plain text")));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "the caller says it";
}

TEST_F(Prefs, Base64IsStoredWithoutPaddingAndReadBack)
{
    const QByteArray data("page setup bytes!");  // 17 bytes: Base64 ends in "="
    ASSERT_TRUE(data.toBase64().endsWith('='));
    EXPECT_TRUE(::Prefs::Set(::Prefs::Key::PrinterSetup, data));
    EXPECT_FALSE(::Prefs::Text(::Prefs::Key::PrinterSetup).contains('='));
    EXPECT_EQ(::Prefs::Bytes(::Prefs::Key::PrinterSetup), data);
    // A file's text that is no Base64 reads as no bytes, and stays as it was read.
    ::Prefs::Load("PrinterSetup=!!not base64!!;");
    EXPECT_TRUE(::Prefs::Bytes(::Prefs::Key::PrinterSetup).isEmpty());
    EXPECT_EQ(::Prefs::Content(), "PrinterSetup=!!not base64!!;");
}

TEST_F(Prefs, SaveWritesTheTextAndDeveloperBuildsUseTheirOwnFile)
{
    ::Prefs::Load("a=1;");
    EXPECT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), "a=1;");
    EXPECT_TRUE(Globals::PrefsFilePath().endsWith("/Quarnel Preferences"));
    Globals::DevVersion = true;
    EXPECT_TRUE(Globals::PrefsFilePath().endsWith("/QuarnelDev Preferences"));
    EXPECT_FALSE(Globals::GetThePrefs());  // the developer file does not exist yet
}

TEST_F(Prefs, AFailedSaveKeepsTheFileSavedBefore)
{
    ::Prefs::Load("a=1;");
    ASSERT_TRUE(Globals::SaveThePrefs());
    const QFileInfo info(Globals::PrefsFilePath());

    // A disk that takes no more than 1 KiB per file (a full disk, as this process sees
    // it): the new, longer text cannot be written.
    ::Prefs::Load("a=2;b=" + QByteArray(4000, 'x') + ";");
    bool saved = true;
    {
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = Globals::SaveThePrefs();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileContent(), "a=1;");
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{info.fileName()});

    // With room again, the next save replaces the file.
    EXPECT_TRUE(Globals::SaveThePrefs());
    EXPECT_EQ(FileContent(), ::Prefs::Content());
}

} // namespace
