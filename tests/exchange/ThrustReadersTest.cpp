// The thrust-data readers on texts, the Tolva import and the store of collected points
// on a document made by each test, and a bounded-time fuzz run of the readers.

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/RowStream.h"
#include "exchange/TextLines.h"
#include "exchange/ThrustReaders.h"
#include "exchange/TolvaImport.h"
#include "model/ThrustData.h"
#include "RecordingProgress.h"
#include "NewDocumentTest.h"
#include "TestEnvironment.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

using ThrustData::Cells;
using namespace ThrustReaders;

QStringList Texts(const Cells& row) { return QStringList(row.begin(), row.end()); }

// A file read by ReadFile, its rows collected as the window lists them (none for binary data).
Result ReadFromFile(FileKind kind, const QString& path, const QString& source, const QString& alt = "1",
                    const QString& temp = "2")
{
    Result r;
    const FileResult read = ReadFile(kind, path, source, alt, temp, [&r](const Cells& row) { r.rows.push_back(row); },
                                     NoProgress::Shared());
    if (read.binary)
        r.rows.clear();
    r.messages = read.messages;
    r.refusedLines = read.refusedLines;
    return r;
}

// `bytes` as a picked file of the kind, named `source`, read line by line.
Result ReadPicked(FileKind kind, const QByteArray& bytes, const QString& source, const QString& alt,
                  const QString& temp)
{
    static QTemporaryDir dir;
    QFile out(dir.filePath("picked"));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(out.write(bytes), bytes.size());
    out.close();
    return ReadFromFile(kind, out.fileName(), source, alt, temp);
}
Result ReadReportFile(const QByteArray& bytes, const QString& source, const QString& alt, const QString& temp)
{
    return ReadPicked(FileKind::Report, bytes, source, alt, temp);
}
Result ReadTolvaFile(const QByteArray& bytes, const QString& source, const QString& alt, const QString& temp)
{
    return ReadPicked(FileKind::TolvaCsv, bytes, source, alt, temp);
}

// A file read line by line gives the lines of its bytes split whole (TextLines::Split, as
// a web page is read): the same texts under the same numbers, the same messages.
void ExpectSameAsBytes(const QByteArray& bytes, const QString& path)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    const TextLines::Lines whole = TextLines::Split(bytes, "f");
    TextLines::FileLines lines(path, "f");
    ASSERT_TRUE(lines.IsOpen());
    std::vector<TextLines::Line> read;
    for (TextLines::Line line; lines.Next(line);)
        read.push_back(line);
    ASSERT_EQ(lines.Binary(), whole.binary);
    if (!whole.binary) {
        ASSERT_EQ(read.size(), whole.lines.size());
        for (size_t i = 0; i < read.size(); ++i) {
            ASSERT_EQ(read[i].number, whole.lines[i].number) << i;
            ASSERT_EQ(read[i].text, whole.lines[i].text) << i;
        }
    }
    ASSERT_EQ(lines.Messages(), whole.messages);
}

// A page of the thrust-table format with the given data rows (description, rpm, newtons).
QByteArray Page(const QStringList& rows, const QString& marker = "<TR bgcolor=\"#FFFFE0\">")
{
    QString page = "<html><body>\n<p>Messungen</p>\n<TABLE border=1>\n" + marker + "\n<TD>Luftschraube</TD>\n"
                   "<TD>Spannung</TD>\n<TD>Drehzahl</TD>\n<TD>Schub [N]</TD>\n</TR>\n";
    for (const QString& r : rows) {
        const QStringList c = r.split('|');
        page += marker + "\n<TD>" + c[0] + "</TD>\n<TD>11.1</TD>\n<TD>" + c[1] + "</TD>\n<TD>" + c[2] + "</TD>\n</TR>\n";
    }
    return (page + "</TABLE>\n</body></html>\n").toUtf8();
}

TEST(ThrustReaders, WebTableRowsBecomeListRows)
{
    const Result r = ReadWebTable(Page({"Prop 10x7 M=8|8450|9.81", "Leerlauf 10x7|9900|0", "APC E 4.7x4.2|12000|4.9",
                                        "Tiny 5x3|20000|0.49", "Nameless|100|abc"}),
                                  "page", "300", "15");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(Texts(r.rows[0]), QStringList({"Prop", "10", "7", "8", "8450", "1000", "300", "15"}));
    EXPECT_EQ(Texts(r.rows[1]).mid(0, 6), QStringList({"APC E", QLocale().toString(4.7), QLocale().toString(4.2), "", "12000", "500"}));
    EXPECT_EQ(r.rows[2][ThrustData::Thrust], "50");
    // A thrust cell that is no number leaves its row out, named by its line.
    EXPECT_EQ(r.messages, QStringList({"\"page\", line 35, \"Thrust\": \"abc\" is not a number. The line was left out."}));
    // No size: all but the last character as the name, and zeros.
    const Result nameless = ReadWebTable(Page({"Nameless|100|0.98"}), "page", "300", "15");
    ASSERT_EQ(nameless.rows.size(), 1u);
    EXPECT_EQ(Texts(nameless.rows[0]).mid(0, 6), QStringList({"Nameles", "0", "0", "", "100", "100"}));
}

TEST(ThrustReaders, WebTableMarkersAndTables)
{
    // Small letters match; another row colour, rows before the thrust heading and rows
    // after the table's end are not read; a later table is.
    QByteArray lower = Page({"Prop 10x7|8000|9.81"}).toLower();
    EXPECT_EQ(ReadWebTable(lower, "p", "", "").rows.size(), 1u);
    EXPECT_EQ(ReadWebTable(Page({"Prop 10x7|8000|9.81"}, "<TR bgcolor=\"#FFFFFF\">"), "p", "", "").rows.size(), 0u);
    const QByteArray two = Page({"A 10x7|8000|9.81"}) + "<TR bgcolor=\"#FFFFE0\">\n<TD>Late 9x6</TD>\n" + Page({"B 11x8|7000|9.81"});
    const Result r = ReadWebTable(two, "p", "", "");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][ThrustData::Type], "B");
    const Result none = ReadWebTable("<html>no table here</html>", "http://x/p", "", "");
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.messages, QStringList({"\"http://x/p\" holds no thrust table (a table with the headings "
                                          "\"Luftschraube\" and \"Schub [N]\")."}));
}

TEST(ThrustReaders, TagStrippingAndDescriptions)
{
    EXPECT_EQ(ExtractHTML("<TD>  Prop 10x7</TD>"), "Prop 10x7");
    EXPECT_EQ(ExtractHTML("<td>8450"), "845");  // the line's last character is never taken
    EXPECT_EQ(ExtractHTML(""), "");
    EXPECT_EQ(ExtractHTML("<<<<"), "");
    EXPECT_EQ(Texts(ExtractParts("Graupner CAM 2 Fold 12x8 M=42")).mid(0, 4), QStringList({"Graupner CAM 2 Fold", "12", "8", "42"}));
    EXPECT_EQ(Texts(ExtractParts("")).mid(0, 4), QStringList({"", "0", "0", ""}));
}

TEST(ThrustReaders, ReportLines)
{
    const QByteArray report = "Schub Drehzahl Heading line\n"
                              "1250 9800 a b c d e 10 x6 Prop E AXI 2212/20\n"
                              "1300 9000 a b c d e f 11 x7 Long Name\n"
                              "1400 9100 a b c d e f g 12x8 Sport Maxi plus\n"
                              "1500 9200 a b c d e 10 x6 Sport Maxi plus\n"
                              "\n"
                              "word 9000 a b c d e 10 x6 P\n";
    const Result r = ReadReportFile(report, "report.txt", "300", "15");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(Texts(r.rows[0]), QStringList({" Prop E", "10", "6", "", "9800", "1250", "300", "15"}));
    // Without "AXI" the name runs to field 13, which this line lacks: an empty last word.
    EXPECT_EQ(Texts(r.rows[1]).mid(0, 3), QStringList({" Long Name ", "11", "7"}));
    EXPECT_EQ(r.rows[2][ThrustData::Type], " Sport");
    // No field 8 to 10 begins with "x": field 10 gives both, and "12x8" is no diameter.
    EXPECT_EQ(r.messages, QStringList({"\"report.txt\", line 4, \"Dia\": \"12x8\" is not a number. The line was left out."}));
}

TEST(ThrustReaders, TolvaLinesEachGiveARow)
{
    const QByteArray csv = "Motor;Propeller;Dia;Pitch\r\nAXI 2212;APC 10x7 E;10;7;11.1;9.5;x;8450;a;b;1000\r\n\r\n";
    const Result r = ReadTolvaFile(csv, "t.csv", "0", "20");
    // The heading line is no measurement: its size is no number.
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.messages, QStringList({"\"t.csv\", line 1, \"Dia\": \"Dia\" is not a number. The line was left out."}));
    EXPECT_EQ(Texts(r.rows[0]), QStringList({"10x7 E", "10", "7", "", "8450", "1000", "0", "20"}));
    EXPECT_EQ(Texts(r.rows[1]), QStringList({"", "", "", "", "", "", "0", "20"}));
}

// A number of a picked file on three desktops. A Tolva CSV file is written by the
// desktop's convention: its decimal separator is always decimal, the other of "," and "."
// too but for the shape of the desktop's grouping; the import and the collection window
// read it alike. A web table writes its sizes and thrusts with "." as decimal point. A
// thrust report, and a web table's speeds, name no convention: a number whose meaning
// depends on it is never read one way silently, but leaves its line out, named. A line
// kept lists its numbers in the desktop's form.
TEST(ThrustReaders, AFilesNumbersAreReadByItsConventionOnEveryDesktop)
{
    enum Kind { Tolva, Import, Report, Web, WebSize, WebThrust };
    struct Reading {
        std::optional<double> value;   // none: the line is left out
    };
    const struct {
        Kind kind;
        const char* text;
        Reading c, enUS, deDE;
    } table[] = {
        {Tolva, "1,250", {}, {}, {1.25}},
        {Tolva, "11,100", {}, {}, {11.1}},
        {Tolva, "12.000", {12}, {12}, {}},
        {Tolva, "4,7", {4.7}, {4.7}, {4.7}},
        {Tolva, "4.7", {4.7}, {4.7}, {4.7}},
        {Tolva, "1250", {1250}, {1250}, {1250}},
        {Tolva, "1.234,5", {}, {}, {}},
        {Import, "1,250", {}, {}, {1.25}},
        {Import, "11,100", {}, {}, {11.1}},
        {Import, "12.000", {12}, {12}, {}},
        {Import, "4,7", {4.7}, {4.7}, {4.7}},
        {Import, "1,234.5", {}, {}, {}},
        {Report, "1,250", {}, {}, {}},
        {Report, "12.000", {}, {}, {}},
        {Report, "4,7", {4.7}, {4.7}, {4.7}},
        {Report, "4.7", {4.7}, {4.7}, {4.7}},
        {Report, "1250", {1250}, {1250}, {1250}},
        {Report, "1.234,5", {}, {}, {}},
        {Web, "8,450", {}, {}, {}},
        {Web, "8.450", {}, {}, {}},
        {Web, "8450", {8450}, {8450}, {8450}},
        {Web, "8450,5", {8450.5}, {8450.5}, {8450.5}},
        {WebSize, "10.125", {10.125}, {10.125}, {10.125}},
        {WebSize, "10,5", {10.5}, {10.5}, {10.5}},
        {WebSize, "1,250", {}, {}, {}},
        {WebThrust, "12.500", {1275}, {1275}, {1275}},
        {WebThrust, "9,81", {1000}, {1000}, {1000}},
        {WebThrust, "1,250", {}, {}, {}},
    };
    for (const auto& row : table) {
        for (const auto& [name, expected] : {std::pair{"C", row.c}, {"en_US", row.enUS}, {"de_DE", row.deDE}}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            const QString text = QString::fromUtf8(row.text);
            SCOPED_TRACE(std::string(name) + " " + std::to_string(row.kind) + " \"" + row.text + "\"");
            // The field read, and what names it when its line is left out.
            std::optional<double> read;
            QString listed, refusal;
            if (row.kind == Import) {
                // File > ImportTolvaData: the voltage, field 5.
                ClassTolvaData tolva;
                refusal = tolva.FromLine("AXI 2212;APC 10x7;10;7;" + text + ";9,5;x;8450;a;b;1000", "\"t.csv\", line 1");
                if (refusal.isEmpty())
                    read = tolva.Volts;
                else
                    EXPECT_TRUE(refusal.startsWith("\"t.csv\", line 1, field 5 (volts): \"" + text + "\" is not a number"))
                        << refusal.toStdString();
            } else {
                Result r;
                QString where;
                int column = ThrustData::Thrust;
                if (row.kind == Tolva) {
                    r = ReadTolvaFile(("AXI 2212;APC 10x7;10;7;11.1;9.5;x;8450;a;b;" + text).toUtf8(), "t.csv", "1", "2");
                    where = "\"t.csv\", line 1, \"Thrust\": ";
                } else if (row.kind == Report) {
                    r = ReadReportFile((text + " 9800 a b c d e 10 x6 Prop AXI").toUtf8(), "r.txt", "1", "2");
                    where = "\"r.txt\", line 1, \"Thrust\": ";
                } else if (row.kind == Web) {
                    r = ReadWebTable(Page({"Prop 10x7|" + text + "|9.81"}), "page", "1", "2");
                    where = "\"page\", line 11, \"rpm\": ";
                    column = ThrustData::Rpm;
                } else if (row.kind == WebSize) {
                    r = ReadWebTable(Page({"Prop " + text + "x7|8450|9.81"}), "page", "1", "2");
                    where = "\"page\", line 11, \"Dia\": ";
                    column = ThrustData::Dia;
                } else {
                    r = ReadWebTable(Page({"Prop 10x7|8450|" + text}), "page", "1", "2");
                    where = "\"page\", line 11, \"Thrust\": ";
                }
                if (!r.rows.empty()) {
                    ASSERT_EQ(r.rows.size(), 1u);
                    listed = r.rows[0][static_cast<size_t>(column)];
                    read = Globals::ValTyped(listed);
                    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
                } else {
                    ASSERT_EQ(r.messages.size(), 1);
                    refusal = r.messages[0];
                    EXPECT_TRUE(refusal.startsWith(where + "\"" + text + "\" is not a number")) << refusal.toStdString();
                    EXPECT_TRUE(refusal.endsWith(". The line was left out.")) << refusal.toStdString();
                }
            }
            EXPECT_EQ(read, expected.value) << refusal.toStdString();
            // A line kept lists its number in the desktop's form.
            if (read && row.kind != Import) {
                EXPECT_EQ(listed, ThrustData::NumberText(*read));
            }
        }
    }
    // The refusal says how to write the number, in the desktop's form.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ReadTolvaFile("AXI 2212;APC 10x7;10;7;11,1;9,5;x;12.000;a;b;1000", "t.csv", "", "").messages,
              QStringList({"\"t.csv\", line 1, \"rpm\": \"12.000\" is not a number: \".\" may separate thousands or "
                           "decimals; write 12000, or 12,0. The line was left out."}));
    EXPECT_EQ(ReadReportFile("1,250 9800 a b c d e 10 x6 Prop AXI", "r.txt", "", "").messages,
              QStringList({"\"r.txt\", line 1, \"Thrust\": \"1,250\" is not a number: \",\" may separate thousands or "
                           "decimals; write 1250, or 1,25. The line was left out."}));
    QLocale::setDefault(QLocale::c());
}

// A thrust report's data line whose thrust cannot be read is left out by file, line and
// field; a line whose first field is a word (a heading, a note) is passed over.
TEST(ThrustReaders, AReportLineWhoseThrustCannotBeReadIsNamed)
{
    const QByteArray report = "Schub Drehzahl\n"
                              "1,250 9800 a b c d e 10 x6 Prop AXI\n"
                              "1250 9800 a b c d e 10 x6 Prop AXI\n"
                              "-\n"
                              "12g 9800 a b c d e 10 x6 Prop AXI\n"
                              "1.2.3 9800 a b c d e 10 x6 Prop AXI\n";
    const Result r = ReadReportFile(report, "r.txt", "", "");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][ThrustData::Thrust], "1250");
    EXPECT_EQ(r.messages,
              QStringList({"\"r.txt\", line 2, \"Thrust\": \"1,250\" is not a number: \",\" may separate thousands or "
                           "decimals; write 1250, or 1.25. The line was left out.",
                           "\"r.txt\", line 6, \"Thrust\": \"1.2.3\" is not a number. The line was left out."}));
}

TEST(ThrustReaders, BadInputGivesMessagesNamingSourceAndLine)
{
    const QByteArray binary("1;2;3\nabc\0def\n", 14);
    Result r = ReadTolvaFile(binary, "bin.csv", "", "");
    EXPECT_TRUE(r.rows.empty());
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("\"bin.csv\", line 2")) << r.messages[0].toStdString();

    const QByteArray longLine = "a;b x;1\n" + QByteArray(1 << 20, 'x') + "\nc;d e;2\n";
    r = ReadTolvaFile(longLine, "long.csv", "", "");
    EXPECT_EQ(r.rows.size(), 2u);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("\"long.csv\", line 2")) << r.messages[0].toStdString();

    r = ReadReportFile("1200 8000 a b c d e 10 x6 Gr\xf6\xdf" "e AXI\n", "latin.txt", "", "");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][ThrustData::Type], QString::fromUtf8(" Größe"));
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("\"latin.txt\", line 1"));

    // Malformed HTML: unclosed tags, nested tables, 10^5 cells on one page.
    QByteArray html = "<TABLE><TABLE>\n<TR bgcolor=\"#FFFFE0\">\n<TD>Luftschraube</TD>\n<TD>Schub [N]</TD>\n<TR bgcolor=\"#FFFFE0\">\n<TD>Prop 10x7</TD>\n";
    for (int i = 0; i < 100000; ++i)
        html += "<TD>" + QByteArray::number(i) + "</TD><TABLE\n";
    r = ReadWebTable(html, "bad.html", "", "");
    EXPECT_EQ(r.rows.size(), 1u);
}

TEST(ThrustReaders, APickedFileIsReadLineByLineAsItsBytesAre)
{
    // A byte-order mark, every kind of line end, one "\r\n" across the reader's block of
    // 1 MiB, Latin-1, an overlong line; then binary data.
    QByteArray file = "\xEF\xBB\xBF" "AXI 2212;APC 10x7 E;10;7;11.1;9.5;x;8450;a;b;1000\r\n";
    const QByteArray line = "AXI 2814;APC 12x6;12;6;11.1;20;x;7000;a;b;1500\n";
    while (file.size() + line.size() < (1 << 20) - 40)
        file += line;
    file += QByteArray((1 << 20) - 1 - file.size(), 'z') + "\r\n" + "1250 9800 a b c d e 10 x6 Sport AXI\r";
    file += "Gr\xf6\xdf" "e;APC 9x5;9;5\r\r" + QByteArray(TextLines::MaxLine + 1, 'x') + "\nlast;APC 8x4;8;4";
    QTemporaryDir dir;
    const QString path = dir.filePath("picked.csv");
    ExpectSameAsBytes(file, path);
    const Result read = ReadFromFile(FileKind::TolvaCsv, path, "f");
    EXPECT_EQ(read.rows.back()[ThrustData::Type], "8x4");
    EXPECT_EQ(read.messages.size(), 2);  // Latin-1 and the overlong line
    EXPECT_TRUE(read.messages.value(1).endsWith(": the line is longer than 100000 bytes and was left out."))
        << read.messages.join('\n').toStdString();
    ExpectSameAsBytes(file + QByteArray("\nx\0y\n", 5), path);
    EXPECT_TRUE(ReadFromFile(FileKind::TolvaCsv, path, "f").rows.empty());
}

TEST(ThrustReaders, FuzzedInputNeverBreaksAReader)
{
    // Random bytes and mutations of valid sources, a bounded count of them.
    QRandomGenerator random(20261215);
    const QByteArray seeds[] = {Page({"Prop 10x7 M=8|8450|9.81", "A 4.7x4.2|9000|3"}),
                                "1250 9800 a b c d e 10 x6 Prop E AXI 2212\n1 2 3\n",
                                "AXI 2212;APC 10x7 E;10;7;11.1;9.5;x;8450;a;b;1000\n;;;\n"};
    const char alphabet[] = "<>/\\\"=xX.,;: 0123456789TABLEtrd\r\n\0M-Leerlauf";
    QTemporaryDir dir;
    const QString path = dir.filePath("fuzzed.csv");
    constexpr int Runs = 1500;
    for (int runs = 0; runs < Runs; ++runs) {
        QByteArray input = seeds[runs % 3];
        const int edits = 1 + int(random.bounded(40));
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            const int at = int(random.bounded(input.size()));
            switch (random.bounded(4)) {
            case 0: input[at] = alphabet[random.bounded(int(sizeof alphabet - 1))]; break;
            case 1: input.insert(at, input.mid(int(random.bounded(input.size())), int(random.bounded(200)))); break;
            case 2: input.remove(at, int(random.bounded(20))); break;
            default: input[at] = char(random.bounded(256)); break;
            }
        }
        if (runs % 7 == 0) {
            input.resize(int(random.bounded(4096)));
            random.fillRange(reinterpret_cast<quint32*>(input.data()), input.size() / 4);
        }
        for (const Result& r : {ReadWebTable(input, "f", "1", "2"), ReadReportFile(input, "f", "1", "2"), ReadTolvaFile(input, "f", "1", "2")})
            for (const Cells& row : r.rows) {
                ASSERT_LE(row[ThrustData::Type].size(), TextLines::MaxLine);
                // Every number cell of a row taken is a number, or empty.
                ASSERT_EQ(ThrustData::RowRefusal(row, "f"), "");
            }
        // A picked file of the same bytes read line by line gives the lines they split into.
        if (runs % 4 == 0)
            ExpectSameAsBytes(input, path);
    }
}

// ---- On a document ----

// Presses Stop at the `nth` step that names no item, counted from the part of the task
// `headline` begins (from the start without one): the looks of a commit that hears Stop.
struct AtTheCommit final : Progress {
    explicit AtTheCommit(int nth, const QString& headline = {}) : left(nth), part(headline), counting(headline.isEmpty()) {}
    int left;
    QString part;
    bool counting;
    bool pressed = false;
    void Begin(int, const QString& headline) override { counting = counting || headline == part; }
    void Step(int, const QString& item) override { pressed = pressed || (counting && item.isEmpty() && --left == 0); }
    bool Cancelled() const override { return pressed; }
};

class ThrustStore : public NewDocumentTest {
protected:
    int Prop(const char* name, double dia, double pitch, int folder = 0, QVariant hub = QVariant())
    {
        DatabaseRecord r;
        r.Column("Name", name);
        r.Column("Dia", dia);
        r.Column("Pitch", pitch);
        r.Column("Folder", folder);
        r.Column("Hub", hub);
        return db.InsertRec("Props", r);
    }
    int Rows(const char* table) { return db.Count(QString("select 1 from ") + table); }
};

TEST_F(ThrustStore, TablesAreMadeOnDemandAndRecognisedByExactName)
{
    EXPECT_FALSE(db.HasTable("PData"));
    ASSERT_TRUE(db.Execute("create table PDataOld(x)"));
    EXPECT_FALSE(db.HasTable("PData"));
    EXPECT_EQ(ThrustData::EnsureEvalTables(db), "");
    EXPECT_EQ(db.GetFields("PData").toLower(), Schema::Definition("PData").toLower());
    EXPECT_TRUE(db.HasTable("synonyms"));
    EXPECT_EQ(ThrustData::EnsureEvalTables(db), "");  // again: nothing made
    // A document with the tables and one without both open.
    db.CloseDB();
    EXPECT_EQ(db.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
    EXPECT_TRUE(ThrustData::DropEvalTables(db));
    EXPECT_FALSE(db.HasTable("PData"));
    EXPECT_TRUE(ThrustData::DropEvalTables(db));
    db.CloseDB();
    EXPECT_EQ(db.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
    EXPECT_TRUE(ThrustData::PropellersWithPoints(db).empty());
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(ThrustStore, StoringMatchesPropellersDirectlyAndThroughSynonyms)
{
    const int sport = Prop("Sport", 10, 6);
    const int fold = Prop("Fold", 12, 8, 1, 42.0);
    ASSERT_EQ(ThrustData::EnsureEvalTables(db), "");
    EXPECT_FALSE(ThrustData::AddSynonym(db, {"Nowhere", "APC", 10, 6, 0}));
    EXPECT_TRUE(ThrustData::AddSynonym(db, {"Sport", "APC", 10, 6, 0}));
    EXPECT_FALSE(ThrustData::AddSynonym(db, {"Sport", "APC", 10, 6, 0}));  // one per name and size
    const std::vector<Cells> rows = {
        {"Sport", "10", "6", "", "8123.6", "1500.9", "199.6", "21.5"},
        {"APC", "10", "6", "", "6000", "900", "0", "15"},
        {"APC", "10", "6", "5", "6000", "901", "0", "15"},   // another hub: the synonym does not apply
        {"Fold", "12", "8", "42", "7000", "1100", "0", "15"},
        {"Fold", "12", "8", "", "7000", "1100", "0", "15"},  // hub differs from the stored one
        {"Sport", "10", "6", "", "8124", "1500", "5", "30"}, // the first point again
    };
    ThrustData::StoreResult r = ThrustData::StoreRows(db, rows, "Bench A", NoProgress::Shared());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(r.notFound, std::vector<int>({2, 4}));
    EXPECT_EQ(r.sourceId, 1);
    RowStream first(db, "select prop_id, src_id, n, thr, Alt, Temp from PData where myid=1");
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(QVariantList({first.Int(0), first.Int(1), first.Int(2), first.Int(3), first.Int(4), first.Double(5)}),
              QVariantList({sport, 1, 8124, 1500, 200, 21.5}));
    // The browser: propellers by size, points by speed and thrust.
    const auto props = ThrustData::PropellersWithPoints(db);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].label, "10x6 Sport");
    EXPECT_EQ(props[1].label, "12x8 Fold 42mm");
    EXPECT_EQ(props[1].id, fold);
    const auto points = ThrustData::PointsOf(db, sport);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].n, 6000);
    EXPECT_EQ(points[1].thr, 1500);
    // Again: nothing new, the same source.
    r = ThrustData::StoreRows(db, rows, "Bench A", NoProgress::Shared());
    EXPECT_EQ(r.stored, 0);
    EXPECT_EQ(r.sourceId, 1);
    EXPECT_EQ(Rows("PropSources"), 1);
    ASSERT_EQ(ThrustData::Sources(db).size(), 1u);
}

TEST_F(ThrustStore, AStoreIsOneTransactionThatAStopOrAFailureLeavesOut)
{
    Prop("Sport", 10, 6);
    ASSERT_EQ(ThrustData::EnsureEvalTables(db), "");
    const std::vector<Cells> rows = {
        {"Sport", "10", "6", "", "6000", "900", "0", "15"},
        {"Sport", "10", "6", "", "7000", "1100", "0", "15"},
    };
    // The database refuses the second point: nothing is stored, the source neither, and
    // the engine's message says why.
    ASSERT_TRUE(db.Execute("create trigger refuse before insert on PData when new.n=7000 begin "
                           "select raise(abort, 'refused by the test'); end"));
    ThrustData::StoreResult r = ThrustData::StoreRows(db, rows, "Bench A", NoProgress::Shared());
    EXPECT_FALSE(r.ok || r.stopped);
    EXPECT_EQ(r.stored, 0);
    EXPECT_TRUE(r.error.contains("row 2") && r.error.contains("refused by the test")) << r.error.toStdString();
    EXPECT_EQ(Rows("PData"), 0);
    EXPECT_EQ(Rows("PropSources"), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    // Stopped after the first row: nothing either.
    ASSERT_TRUE(db.Execute("drop trigger refuse"));
    RecordingProgress stop;
    stop.cancelAfterSteps = 1;
    r = ThrustData::StoreRows(db, rows, "Bench A", stop);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(stop.begun, QStringList{"2:Storing points ..."});
    EXPECT_EQ(Rows("PData"), 0);
    EXPECT_EQ(Rows("PropSources"), 0);
    // Stopped as the points are written to the file: nothing either.
    AtTheCommit atCommit(1);
    r = ThrustData::StoreRows(db, rows, "Bench A", atCommit);
    EXPECT_TRUE(atCommit.pressed) << "the commit did not look at Stop";
    EXPECT_TRUE(r.stopped && !r.ok);
    EXPECT_EQ(Rows("PData"), 0);
    EXPECT_EQ(Rows("PropSources"), 0);
    // Then the whole list.
    r = ThrustData::StoreRows(db, rows, "Bench A", NoProgress::Shared());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(db.Count("select 1 from PData where myid in (1, 2)"), 2);
}

TEST_F(ThrustStore, TolvaImportIsOneTransactionPerFile)
{
    const QString three = WriteFile("t.csv", "AXI 2212;APC 10x7;10.5;7;11.1;9.5;x;8450;a;b;1000;c;d;e;pusher\n"
                                             "Title;;;\n"
                                             "\n");
    RecordingProgress progress;
    ClassTolvaData::Result r = ClassTolvaData::CSV2DB(db, three, "t.csv", progress);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.motors, QStringList({"AXI 2212", "Title"}));
    EXPECT_EQ(db.Count("select 1 from TolvaData where myid in (1,2,3)"), 3);
    RowStream row(db, "select Dia, rpm, thrust, Notes, Volts from TolvaData where myid=1");
    ASSERT_TRUE(row.Next());
    EXPECT_EQ(row.Double(0), 10.5);
    EXPECT_EQ(row.Double(1), 8450);
    EXPECT_EQ(row.Double(2), 1000);
    EXPECT_EQ(row.Text(3), "pusher");
    EXPECT_EQ(row.Double(4), 11.1);
    // Stopped half-way: none of the file's rows.
    RecordingProgress stop;
    stop.cancelAfterSteps = 1;
    r = ClassTolvaData::CSV2DB(db, three, "t.csv", stop);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(Rows("TolvaData"), 3);
    // Stopped as the rows are written to the file (the part's first step is before the
    // commit): none either.
    AtTheCommit atCommit(2, "Speichere Tolva-Daten ...");
    r = ClassTolvaData::CSV2DB(db, three, "t.csv", atCommit);
    EXPECT_TRUE(atCommit.pressed) << "the commit did not look at Stop";
    EXPECT_TRUE(r.stopped && !r.stored);
    EXPECT_EQ(Rows("TolvaData"), 3);
    // Imported again: rows 4 to 6.
    r = ClassTolvaData::CSV2DB(db, three, "t.csv", NoProgress::Shared());
    EXPECT_EQ(db.GetLastRow("TolvaData"), 6);
    // A long file lists its first motors and counts the others.
    QByteArray many;
    for (int i = 0; i < ClassTolvaData::MotorsListed + 5; ++i)
        many += "M" + QByteArray::number(i) + ";P;10;7\n";
    r = ClassTolvaData::CSV2DB(db, WriteFile("many.csv", many), "many.csv", NoProgress::Shared());
    EXPECT_EQ(r.count, ClassTolvaData::MotorsListed + 5);
    EXPECT_EQ(r.motors.size(), ClassTolvaData::MotorsListed);
    EXPECT_EQ(r.moreMotors, 5);
    // A file that is not there.
    r = ClassTolvaData::CSV2DB(db, TempPath("missing.csv"), "missing.csv", NoProgress::Shared());
    EXPECT_EQ(r.messages, QStringList{"The file \"missing.csv\" could not be read."});
}

}
