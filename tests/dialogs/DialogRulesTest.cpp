// The rules beside the dialog windows: typed preference values, the excess sliders,
// the browser's cell texts and table file, and the place of a search palette.

#include "core/Globals.h"
#include "core/Threads.h"
#include "dialogs/BrowseModel.h"
#include "dialogs/PrefsRules.h"
#include "dialogs/SearchPalette.h"
#include "RecordingProgress.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// Takes the shared test environment as it stands; the named type only groups these tests under
// their own suite name.
class DialogRules : public QuarnelTest {};

TEST_F(DialogRules, TypedPreferenceValuesAreRefusedWithTheFieldNamed)
{
    // A plain value may be empty but is refused with a semicolon or an equals sign in it. A port
    // must be a number from 1 to 65535, so 0 and 65536 sit just outside the two ends. The empty
    // text appears twice because it passes as a plain value and fails as a port.
    const struct {
        const char* text;
        bool port;
        bool refused;
    } cases[] = {
        {"me@example.com", false, false}, {"", false, false},          {"a;b", false, true},
        {"key=value", false, true},       {"25", true, false},          {"1", true, false},
        {"65535", true, false},           {"0", true, true},            {"65536", true, true},
        {"99999", true, true},            {"", true, true},             {"8o", true, true},
    };
    for (const auto& c : cases) {
        // The third member picks the rule: Prefs::Key::Port brings in the number range, while
        // nullopt leaves the check on the characters.
        const QString refusal =
            PrefsRules::Refusal({{"SMTP port", c.text, c.port ? std::optional(Prefs::Key::Port) : std::nullopt}});
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.text;
        if (c.refused) {
            EXPECT_TRUE(refusal.contains("\"SMTP port\"")) << refusal.toStdString();
        }
    }
    // The first value refused is named.
    EXPECT_TRUE(PrefsRules::Refusal({{"Username", "ok"}, {"Proxy address", "x=y"}})
                    .startsWith("\"Proxy address\""));
}

TEST_F(DialogRules, AStoredExcessShowsAsAWholeNumberFrom0To50)
{
    // The stored number is rounded and held in the range: 12.6 shows as 13, 80 as 50 and -4 as 0.
    // NaN has no place on a slider and shows as 0.
    const struct {
        double stored;
        int shown;
    } cases[] = {{10, 10}, {5, 5}, {0, 0}, {std::nan(""), 0}, {80, 50}, {-4, 0}, {12.6, 13}, {50, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(PrefsRules::SliderValue(Prefs::Key::ExcMotImax, c.stored), c.shown) << c.stored;
}

TEST_F(DialogRules, CellsShowTheirValueByTheColumnsType)
{
    // A time stamp shows a space where the stored text may have a T. Text that doesn't fit its
    // column's type, such as "abc" in an Integer column, is shown unchanged, and a null value
    // gives an empty cell.
    const struct {
        QVariant value;
        const char* type;
        const char* shown;
    } cases[] = {
        {qlonglong(42), "Integer", "42"},
        {qlonglong(-3), "SmallInt", "-3"},
        {0.1, "Double", "0.1"},
        {1234.5, "double", "1234.5"},
        {QString("2024-03-05T07:08:09"), "TimeStamp", "2024-03-05 07:08:09"},
        {QString("2024-03-05 07:08:09"), "TimeStamp", "2024-03-05 07:08:09"},
        {QString("not a date"), "TimeStamp", "not a date"},
        {QString("abc"), "Integer", "abc"},
        {QString("O'Neil"), "VarChar", "O'Neil"},
        {2.5, "", "2.5"},
        {QVariant(), "Integer", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseCellText(c.value, c.type), c.shown) << c.type << " " << c.shown;
}

TEST_F(DialogRules, TheTableFileLeavesOutTheFirstColumn)
{
    EXPECT_EQ(TableCsvLine({"1", "Motor", "12.5"}), "Motor;12.5");
    // A row with nothing but the first column gives an empty line. An empty last cell keeps its
    // separator, so the next row ends in a semicolon.
    EXPECT_EQ(TableCsvLine({"7"}), "");
    EXPECT_EQ(TableCsvLine({"1", "a;b", ""}), "a;b;");

    const QString path = TempPath("Motors.csv");
    const std::vector<QStringList> rows = {{"1", "Größe", "2"}, {"2", "x", "y"}};
    RecordingProgress progress;
    // The callback is asked for rows counted from 0, and an empty return value means the file was
    // written.
    EXPECT_EQ(WriteTableCsv(path, 2, [&](int r, QString&) { return rows[static_cast<size_t>(r)]; }, progress), "");
    // The file holds Mac Roman bytes, so the expected text with its umlaut goes through the same
    // conversion before the comparison.
    EXPECT_EQ(Bytes(path), Globals::ToMacRoman("Größe;2") + "\nx;y\n");
    EXPECT_EQ(progress.begun, QStringList({"2:Saving \"Motors.csv\"..."}));
    // Progress counts from 1 although the callback counts from 0: row 0 is reported as step 1.
    EXPECT_EQ(progress.steps, QStringList({"1:", "2:"}));
}

// The handles this process has open.
int OpenHandles()
{
    // The descriptor that reads the directory may be counted too, so only the difference between
    // two calls means anything. QDir::System is needed to list links to pipes and sockets, which
    // are not plain files.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

TEST_F(DialogRules, TheOlderTableFileStaysWholeUntilTheNewOneIsComplete)
{
    const int handles = OpenHandles();
    const QString old = WriteFile("Props.csv", "old contents\n");
    QByteArray seenWhileWriting;
    // Reads the target file each time a row is fetched, so the last value kept is what stood on
    // disk while the export was still running.
    const auto rows = [&](int r, QString&) {
        seenWhileWriting = Bytes(old);
        return QStringList{QString::number(r), "new"};
    };
    EXPECT_EQ(WriteTableCsv(old, 2, rows, NoProgress::Shared()), "");
    EXPECT_EQ(seenWhileWriting, "old contents\n");
    EXPECT_EQ(Bytes(old), "new\nnew\n");
    // A place that cannot be written reports why and writes nothing.
    EXPECT_FALSE(WriteTableCsv(TempPath("missing/folder/x.csv"), 1, rows, NoProgress::Shared()).isEmpty());

    // A row that cannot be read, or a Stop, ends the export: the older file stays.
    const auto unreadFrom3 = [](int r, QString& unread) {
        // The callback reports a failed read by filling its second argument; the export then
        // returns that text as its result. Rows 0 to 2 succeed here and row 3 ends it.
        if (r >= 3)
            unread = "Rows 4 to 9 could not be read (database is locked).";
        return r >= 3 ? QStringList() : QStringList{"1", "row"};
    };
    EXPECT_EQ(WriteTableCsv(old, 9, unreadFrom3, NoProgress::Shared()),
              "Rows 4 to 9 could not be read (database is locked).");
    RecordingProgress stop;
    stop.cancelAfterSteps = 2;
    EXPECT_FALSE(WriteTableCsv(old, 9, rows, stop).isEmpty());
    EXPECT_EQ(stop.steps.size(), 2);
    RecordingProgress stopAtTheEnd;
    // With two rows and a Stop after step 2, the last row has already been fetched, yet the export
    // must still report the Stop.
    stopAtTheEnd.cancelAfterSteps = 2;
    EXPECT_FALSE(WriteTableCsv(old, 2, rows, stopAtTheEnd).isEmpty()) << "a Stop on the last row still stops";
    EXPECT_EQ(Bytes(old), "new\nnew\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Props.csv"})) << "nothing left beside it";
    // The files given up are closed, on a thread of their own.
    ASSERT_TRUE(Threads::AwaitDetached(std::chrono::seconds(30)));
    // Compared only after the wait above, since a file given up may still be open until its thread
    // has closed it.
    EXPECT_EQ(OpenHandles(), handles) << "a handle of a file given up is left open";
}

TEST_F(DialogRules, APaletteOpensBesideItsLabelAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const struct {
        QRect label;
        QPoint at;
    } cases[] = {
        {{100, 300, 296, 20}, {404, 318}},     // right of the label, 18 below its top
        {{100, 780, 296, 20}, {404, 750}},     // held 10 above the lower edge
        {{1200, 300, 296, 20}, {1070, 318}},   // held inside the right edge
        {{-500, -100, 296, 20}, {0, 0}},       // never above or left of the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPalettePlace(c.label, screen), c.at) << c.label.x() << "," << c.label.y();
    // A screen that does not start at 0 (a second monitor).
    EXPECT_EQ(SearchPalettePlace({1300, 100, 100, 20}, {1280, 0, 1024, 768}), QPoint(1408, 118));
}

}
