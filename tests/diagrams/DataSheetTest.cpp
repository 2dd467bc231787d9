// The data sheet drawn into the recorder (exact positions) and printed to PDF through
// the real print path, read back with pdftotext.

#include "core/BuildInfo.h"
#include "diagrams/DataSheet.h"
#include "diagrams/DiagramViews.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "diagrams/PageSetup.h"
#include "diagrams/QPainterGraphics.h"
#include "diagrams/RecordingGraphics.h"
#include "TestEnvironment.h"
#include "core/Prefs.h"

#include <QFile>
#include <QLocale>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

namespace {

using Kind = RecordingGraphics::Kind;

// Stands in for paper. All pages go into one list of operations, and a new page only notes where
// in that list it begins, so y starts again at the top after a break while the indices keep
// rising.
class RecordedPages : public SheetPages {
public:
    RecordingGraphics g;
    // The width sets the scale of the picture and the height decides where pages break, so a test
    // that changes them must do so before drawing.
    int width = 540;
    int height = 780;
    // Index into g.ops where each further page begins.
    std::vector<size_t> breaks;

    Graphics& G() override { return g; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void NewPage() override { breaks.push_back(g.ops.size()); }
};

// A drive on a 3-cell pack of 5000 mAh at 4 A, as it stands after a computation.
std::unique_ptr<DriveSet> SheetDrive(const QString& name = "Scorpion 3026")
{
    auto d = std::make_unique<DriveSet>(nullptr, nullptr);
    d->Name = name;
    d->U = 11.1;
    d->Weight = 512.5;
    // The sheet prints the gearbox by name for this id; with 1 it prints a direct drive and
    // ignores the name.
    d->gear_id = 2;
    d->gear.Name = "Planetary 4:1";
    d->Etamax = 84.26;
    d->Prop_n = 7890.4;
    // With U = 11.1 this gives 11.1 * 4 = 44.4 W of input power, and so 512.4 / 44.4 = 11.5 g/W of
    // thrust efficiency.
    d->Prop_I = 4;
    d->Prop_Pout = 35.55;
    d->Prop_Eta = 80.06;
    d->Thrust = 512.4;
    // In metres per second; the sheet shows 20 * 3.6 = 72 km/h.
    d->Vopt = 20;
    // Selects the wording of the supply line: 0 leaves it blank, 1 is a constant voltage, and this
    // value gives cells and battery name.
    d->bat.id = 2;
    d->bat.cells = 3;
    d->bat.Name = "LiPo 5000";
    d->bat.Capacity = 5000;
    d->esc.id = 4;
    d->esc.Name = "Hawk 40";
    d->m.Name = name;
    d->m.Kv = 1100;
    d->m.Weight = 182.4;
    d->m.Imax = 45;
    d->p.Dia = 10;
    d->p.Pitch = 6;
    d->p.Name = "Sport";
    return d;
}

// The part of a text operation that the layout tests compare. The defaulted equality lets whole
// vectors be compared, so a missing, extra or misplaced text fails the test.
struct Placed {
    QString text;
    int x, y;
    bool bold;
    bool operator==(const Placed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Placed;
// failures then show text and position instead of raw bytes.
void PrintTo(const Placed& p, std::ostream* os)
{
    *os << '"' << p.text.toStdString() << "\" @" << p.x << ',' << p.y << (p.bold ? " bold" : "");
}

class DataSheetTest : public QuarnelTest {
protected:
    // Tests switch preferences on and off, so each one starts again from the defaults.
    DataSheetTest() { Globals::SetDefaultPrefs(); }

    // `from` is an index into the operations, not into the texts, so an entry of pages.breaks can
    // be passed directly. The result runs to the end of the last page.
    std::vector<Placed> Texts(size_t from = 0) const
    {
        std::vector<Placed> out;
        for (size_t i = from; i < pages.g.ops.size(); ++i) {
            const auto& op = pages.g.ops[i];
            if (op.kind == Kind::Text)
                out.push_back({op.text, op.x, op.y, op.bold});
        }
        return out;
    }
    // The texts of one drive block printed from y = 100 with the selection of the preferences.
    QStringList Block(const DriveSet& d, int* endY = nullptr)
    {
        // Lets one test print many blocks in a row, each seen without the texts of the block
        // before.
        pages.g.Clear();
        // The selection is read here, so preferences must be set before the call.
        DataSheet sheet(pages, PrintSelection::FromPrefs());
        sheet.y = 100;
        sheet.PrintDrive(d);
        if (endY)
            *endY = sheet.y;
        return pages.g.Texts();
    }

    RecordedPages pages;
    QImage picture = NewPicture(704, 332);
};

TEST_F(DataSheetTest, DefaultSheetLayout)
{
    auto d = SheetDrive();
    DataSheet sheet(pages, PrintSelection::FromPrefs());
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5));
    sheet.Draw("Quarnel 9.9", when, picture, 704, 332, {d.get()});

    // The expected date and time are formatted with the default locale, so the test does not
    // depend on the machine's regional settings.
    const QLocale locale;
    // The version text names the product, which the header names once.
    const QString header = "Quarnel  9.9  " + locale.toString(when.date(), QLocale::ShortFormat) + "  "
        + locale.toString(when.time(), QLocale::ShortFormat);
    // The picture: 540/704 of the canvas times 0.92, below the header.
    const auto pictures = pages.g.Of(Kind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].x, 20);
    EXPECT_EQ(pictures[0].y, 40);
    // 704 * 540 / 704 * 0.92 = 496.8 and 332 * 540 / 704 * 0.92 = 234.3: the fraction is cut off,
    // not rounded.
    EXPECT_EQ(pictures[0].width, 496);
    EXPECT_EQ(pictures[0].height, 234);
    const int y = 40 + 234 + 16;
    // Sections are 14 apart. The performance data has four rows 10 apart, so it takes 14 + 30 =
    // 44, from y + 56 to the flying time at y + 100. Labels stand at 36, values at 126, and the
    // second performance column at 256.
    const std::vector<Placed> expected = {
        {header, 36, 20, false},
        {"Power supply", 36, y, false},
        {"3s LiPo 5000 (11.10 Volt)", 126, y, false},
        {"Gearbox", 36, y + 14, false},
        {"Planetary 4:1", 126, y + 14, false},
        {"Motor", 36, y + 28, false},
        {"Scorpion 3026", 126, y + 28, true},
        {"Propeller", 36, y + 42, false},
        {"10x6 Sport", 126, y + 42, false},
        {"Performance Data", 36, y + 56, false},
        {"Prop speed 7890 rpm", 126, y + 56, false},
        {"Current 4.00 A", 256, y + 56, false},
        {"Static thrust 512 g", 126, y + 66, false},
        {"Power in 44.4 W", 256, y + 66, false},
        {"Vopt 72 km/h", 126, y + 76, false},
        {"Power out 35.6 W", 256, y + 76, false},
        {"Thrust efficiency 11.5 g/W", 126, y + 86, false},
        {"Drive efficiency 80.1%", 256, y + 86, false},
        {"WOT flying time", 36, y + 100, false},
        {"1:08:45", 126, y + 100, false},
    };
    EXPECT_EQ(Texts(), expected);
    // The position is left where a further section would go, 14 below the last row.
    EXPECT_EQ(sheet.y, y + 114);
    for (const auto& op : pages.g.Of(Kind::Text))
        EXPECT_EQ(op.textSize, 9) << op.text.toStdString();
    EXPECT_TRUE(pages.breaks.empty());
}

TEST_F(DataSheetTest, HeadlineInBoldTwelveAndNoPicture)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::PrintHeadline, true));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Headline, QStringLiteral("Sailplane 2 m")));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::PrintDia, false));
    auto d = SheetDrive();
    DataSheet sheet(pages, PrintSelection::FromPrefs());
    sheet.Draw("v", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), picture, 704, 332, {d.get()});
    const auto texts = Texts();
    ASSERT_GE(texts.size(), 3u);
    // The first text is the page header, so the headline comes second. It pushes the first section
    // only from 40 to 42.
    EXPECT_EQ(texts[1], (Placed{"Sailplane 2 m", 36, 40, true}));
    EXPECT_EQ(pages.g.FindText("Sailplane 2 m")->textSize, 12);
    EXPECT_EQ(texts[2], (Placed{"Power supply", 36, 42, false}));
    EXPECT_TRUE(pages.g.Of(Kind::Picture).empty());
}

// Each case prints one drive block with just the listed switches on, then checks its texts and how
// far the position moved. The advance matters by itself, because a section may take up a row
// without printing anything.
TEST_F(DataSheetTest, SectionsFollowTheSelectionAndTheComponents)
{
    const QStringList keys = {"PrintBat", "PrintESC", "PrintMotor", "PrintMotorSpecs", "PrintGear",
                              "PrintProp", "PrintResult", "PrintTotal", "PrintWOTTime"};
    // `change` edits a fresh drive before printing, and `advance` is the distance moved down from
    // y = 100.
    struct Case {
        const char* name;
        QStringList on;
        std::function<void(DriveSet&)> change;
        QStringList texts;
        int advance;
    };
    // A plain section advances 14 and the motor data line adds 10, which makes 24. Performance
    // data with flying time takes 44 + 14 = 58. A section that is left out altogether advances 0,
    // which is why the constant voltage case moves by 14 with three switches on.
    const std::vector<Case> cases = {
        {"constant voltage: no weight or flying time", {"PrintBat", "PrintTotal", "PrintWOTTime"},
         [](DriveSet& d) { d.bat.id = 1; },
         {"Power supply", "Constant voltage 11.10 Volt"}, 14},
        {"no battery record: blank line that still advances", {"PrintBat"},
         [](DriveSet& d) { d.bat.id = 0; }, {}, 14},
        {"battery without capacity: total weight, no flying time", {"PrintTotal", "PrintWOTTime"},
         [](DriveSet& d) { d.bat.Capacity = 0; }, {"Total weight", "512.5 g"}, 14},
        {"speed controller not registered", {"PrintESC"}, [](DriveSet& d) { d.esc.id = 0; },
         {"ESC", "not registered"}, 14},
        {"speed controller by name", {"PrintESC"}, [](DriveSet&) {}, {"ESC", "Hawk 40"}, 14},
        {"direct drive whatever the gearbox's name", {"PrintGear"}, [](DriveSet& d) { d.gear_id = 1; },
         {"Gearbox", "Direct drive"}, 14},
        {"motor data line", {"PrintMotor", "PrintMotorSpecs"}, [](DriveSet&) {},
         {"Motor", "Scorpion 3026", "KV 1100.0 rpm/V  Weight 182 g  Max 45.0 A  Max Eta 84.3%"}, 24},
        {"motor data without weight and maximum current", {"PrintMotor", "PrintMotorSpecs"},
         [](DriveSet& d) { d.m.Weight = 0; d.m.Imax = 0; },
         {"Motor", "Scorpion 3026", "KV 1100.0 rpm/V  Weight n.a.    Max Eta 84.3%"}, 24},
        {"motor data alone prints nothing", {"PrintMotorSpecs"}, [](DriveSet&) {}, {}, 0},
        {"folding propeller", {"PrintProp"}, [](DriveSet& d) { d.p.Folder = true; d.p.Hub = 42; },
         {"Propeller", "10x6 Sport 42mm"}, 14},
        {"no current: the quotients are n.a.", {"PrintResult", "PrintWOTTime"},
         [](DriveSet& d) { d.Prop_I = 0; },
         {"Performance Data", "Prop speed 7890 rpm", "Current 0.00 A", "Static thrust 512 g", "Power in 0.0 W",
          "Vopt 72 km/h", "Power out 35.6 W", "Thrust efficiency n.a.", "Drive efficiency 80.1%",
          "WOT flying time", "n.a."},
         58},
        {"every section off", {}, [](DriveSet&) {}, {}, 0},
    };
    for (const Case& c : cases) {
        // Sets the switches that are off as well, so neither the defaults nor the previous case
        // can add a section.
        for (const QString& key : keys)
            EXPECT_TRUE(Prefs::Set(*Prefs::Find(key), c.on.contains(key)));
        auto d = SheetDrive();
        c.change(*d);
        int endY = 0;
        EXPECT_EQ(Block(*d, &endY), c.texts) << c.name;
        EXPECT_EQ(endY, 100 + c.advance) << c.name;
        // The name of the motor is the one bold text in a block; labels and other values are
        // plain.
        for (const auto& op : pages.g.Of(Kind::Text))
            EXPECT_EQ(op.bold, op.text == "Scorpion 3026") << c.name << ": " << op.text.toStdString();
    }
}

TEST_F(DataSheetTest, FlyingTimeAtFullThrottle)
{
    // The time is capacity in Ah divided by current, times 3300 s. 5 / 4 * 3300 = 4125 s is
    // 1:08:45, and 2.2 / 10 * 3300 = 726 s is 0:12:06. A current of zero or below gives no time.
    struct Case {
        int capacity;
        double current;
        const char* time;
    } cases[] = {
        {5000, 4, "1:08:45"},
        {2200, 10, "0:12:06"},
        {2200, 0, "n.a."},
        {2200, -1, "n.a."},
        // Beyond a 32-bit count of seconds there is no time to print, as in the read-out.
        {5000, 1e-6, "n.a."},
    };
    // With the other sections off, the label and the time are the only texts left to compare.
    for (const char* key : {"PrintBat", "PrintESC", "PrintMotor", "PrintMotorSpecs", "PrintGear", "PrintProp",
                            "PrintResult", "PrintTotal"})
        EXPECT_TRUE(Prefs::Set(*Prefs::Find(key), false));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::PrintWOTTime, true));
    for (const Case& c : cases) {
        auto d = SheetDrive();
        d->bat.Capacity = c.capacity;
        d->Prop_I = c.current;
        EXPECT_EQ(Block(*d), QStringList({"WOT flying time", c.time})) << c.capacity << " mAh at " << c.current << " A";
    }
}

// The view on display decides which drives are printed: 4 takes the compared drives, 3 the pair
// drvm0 and drvm1, and the other views tested take the current drive. The state holds plain
// pointers, so the drives are owned here.
TEST_F(DataSheetTest, DrivesOfTheView)
{
    auto a = SheetDrive("A"), b = SheetDrive("B"), c = SheetDrive("C");
    DiagramState s;
    s.drv = b.get();
    s.drv0 = a.get();
    s.drv1 = b.get();
    s.drv2 = c.get();
    s.drvm0 = c.get();
    s.drvm1 = a.get();
    using List = std::vector<const DriveSet*>;
    s.OnDisplay = 4;
    s.ComparedDrives = 3;
    EXPECT_EQ(DataSheet::PrintedDrives(s), (List{a.get(), b.get(), c.get()}));
    // drv2 is still set, so the count and not the pointer must limit the list.
    s.ComparedDrives = 2;
    EXPECT_EQ(DataSheet::PrintedDrives(s), (List{a.get(), b.get()})) << "a third drive of an earlier comparison";
    s.OnDisplay = 3;
    EXPECT_EQ(DataSheet::PrintedDrives(s), (List{c.get(), a.get()}));
    for (int view : {0, 1, 2, 5, 6}) {
        s.OnDisplay = view;
        EXPECT_EQ(DataSheet::PrintedDrives(s), List{b.get()}) << view;
    }
    // When its own pair is missing, view 3 falls back to the current drive instead of returning
    // null pointers or an empty list.
    s.OnDisplay = 3;
    s.drvm0 = s.drvm1 = nullptr;
    EXPECT_EQ(DataSheet::PrintedDrives(s), List{b.get()}) << "without the reconfigurator's drives";
}

TEST_F(DataSheetTest, BlocksFourteenApart)
{
    auto a = SheetDrive("First"), b = SheetDrive("Second");
    EXPECT_TRUE(Prefs::Set(Prefs::Key::PrintDia, false));
    DataSheet sheet(pages, PrintSelection::FromPrefs());
    sheet.Draw("v", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), picture, 704, 332, {a.get(), b.get()});
    const auto* first = pages.g.FindText("First");
    const auto* second = pages.g.FindText("Second");
    // Both pointers are dereferenced below, so a missing name has to end the test here.
    ASSERT_TRUE(first && second);
    // One block: 7 sections, the performance data taking 30 more.
    EXPECT_EQ(first->y, 40 + 28);
    // The second block starts 114 + 14 = 128 below the first, which puts its motor row at 196
    // against 68.
    EXPECT_EQ(second->y, 40 + 114 + 14 + 28);
}

TEST_F(DataSheetTest, LongSheetContinuesOnTheNextPageWithoutSplittingASection)
{
    // These add 14 for the speed controller, 10 for the motor data and 14 for the total weight, so
    // a block grows from 114 to 152.
    for (const char* key : {"PrintESC", "PrintMotorSpecs", "PrintTotal"})
        EXPECT_TRUE(Prefs::Set(*Prefs::Find(key), true));
    auto a = SheetDrive("First"), b = SheetDrive("Second"), c = SheetDrive("Third");
    // Below the picture the first block starts at 290 and would end at 442, so a page 400 high has
    // to break within the first drive.
    pages.height = 400;
    DataSheet sheet(pages, PrintSelection::FromPrefs());
    sheet.Draw("v", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), picture, 704, 332, {a.get(), b.get(), c.get()});

    ASSERT_FALSE(pages.breaks.empty());
    // Keeps 4 units free below each baseline, so the lower parts of letters stay on the page as
    // well.
    for (const auto& op : pages.g.Of(Kind::Text))
        EXPECT_LE(op.y + 4, pages.height) << op.text.toStdString();
    // Every page after the first starts at the top, and no section lost a line.
    for (size_t br : pages.breaks) {
        const auto texts = Texts(br);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].y, DataSheet::TopY);
        // A value or a later performance row would stand further right, so this x shows that the
        // break fell between two sections.
        EXPECT_EQ(texts[0].x, DataSheet::LabelX) << "a page begins with a section's label: " << texts[0].text.toStdString();
    }
    // Counts the last performance row of each drive; three means that no block lost it at a break
    // and none printed it twice.
    int performanceRows = 0;
    for (const auto& t : Texts())
        performanceRows += t.text.startsWith("Thrust efficiency");
    EXPECT_EQ(performanceRows, 3);
    EXPECT_NE(pages.g.FindText("Third"), nullptr);
}

// ---- Printing through the print dialog into a PDF file ----

class PrintedSheet : public DataSheetTest {
protected:
    // The dialog handler reads this when the dialog opens, so a test can still point it elsewhere
    // before printing.
    QString pdf = TempPath("sheet.pdf");

    // The print dialog accepts and prints into the PDF file; `during` runs while it is open.
    void AcceptDialog(std::function<void()> during = {})
    {
        // Queued before the print command runs; the handler is given the dialog in place of a user
        // and its return value becomes the dialog's result.
        dialogs.modals.push_back([this, during](QDialog* d) {
            auto* dialog = qobject_cast<QPrintDialog*>(d);
            EXPECT_NE(dialog, nullptr);
            // Any other dialog is rejected, so that the null pointer is not used and nothing is
            // sent to a printer.
            if (!dialog)
                return int(QDialog::Rejected);
            // Changes the dialog's own printer, the one the command goes on to print with, so the
            // real print path ends in a file.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            if (during)
                during();
            return int(QDialog::Accepted);
        });
    }
    QString PdfText(const QStringList& options = {}) const
    {
        QProcess p;
        // The options must come before the file name, and "-" sends the text to standard output.
        // The tool has to be installed; without it the result is empty and the text checks fail.
        p.start("pdftotext", options + QStringList{pdf, "-"});
        p.waitForFinished(10000);
        // The page font joins "ffi" and "fl" into ligatures; compatibility form undoes them.
        return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    }
};

TEST_F(PrintedSheet, PrintsHeaderTimeOfTheCommandAndSectionsToPaper)
{
    const QDateTime start(QDate(2024, 6, 1), QTime(9, 30));
    // Refers to the local `start`; the dialog handler later replaces this clock with one that
    // captures nothing.
    Globals::SetClock([&] { return start; });
    EXPECT_TRUE(Prefs::Set(Prefs::Key::PrintHeadline, true));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Headline, QStringLiteral("Trainer")));
    auto d = SheetDrive();
    // Differs from the name of the drive, so the check below shows that the motor row uses the
    // motor's own name.
    d->m.Name = "Motor of the trainer";
    DiagramState state;
    state.drv = d.get();
    // The user takes a while in the dialog: the header keeps the time the command started.
    AcceptDialog([] { Globals::SetClock([] { return QDateTime(QDate(2024, 6, 1), QTime(11, 45)); }); });
    ASSERT_TRUE(PrintDataSheet(state, picture, 704, 332));

    const QString text = PdfText({"-layout"});
    const QLocale locale;
    // (pdftotext narrows the header's double blanks; the recorder checks them exactly)
    const QRegularExpression header("Quarnel\\s+" + QRegularExpression::escape(BuildInfo::ShortVersion) + "\\s");
    EXPECT_TRUE(text.contains(header)) << text.toStdString();
    EXPECT_EQ(text.count("Quarnel"), 1) << "the product named once";
    EXPECT_TRUE(text.contains(locale.toString(start.time(), QLocale::ShortFormat))) << text.toStdString();
    EXPECT_TRUE(text.contains(locale.toString(start.date(), QLocale::ShortFormat)));
    for (const char* expected : {"Trainer", "Power supply", "3s LiPo 5000 (11.10 Volt)", "Motor of the trainer",
                                 "Static thrust 512 g", "Drive efficiency 80.1%", "1:08:45"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("11:45"));
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(text.count('\f'), 1) << "one page";
}

TEST_F(PrintedSheet, CancelPrintsNothing)
{
    auto d = SheetDrive();
    DiagramState state;
    state.drv = d.get();
    dialogs.modals.push_back([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_FALSE(PrintDataSheet(state, picture, 704, 332));
    EXPECT_FALSE(QFile::exists(pdf));
    // Cancelling returns false like a failure, but without a message, since the user chose it.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(PrintedSheet, StoredPageSetupIsUsedAndALongSheetTakesTwoPages)
{
    for (const char* key : {"PrintESC", "PrintMotorSpecs", "PrintTotal"})
        EXPECT_TRUE(Prefs::Set(*Prefs::Find(key), true));
    // Stored before the command starts, so the dialog's printer can take it over. The margins are
    // in points, the default unit, which leaves roughly 258 x 380 points of an A6 page.
    PageSetup::Store(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20)));
    auto a = SheetDrive("First"), b = SheetDrive("Second"), c = SheetDrive("Third");
    DiagramState state;
    state.OnDisplay = 4;
    state.ComparedDrives = 3;
    // The current drive is also one of the compared ones; it must still be printed only once, as
    // the count of three below confirms.
    state.drv = state.drv1 = b.get();
    state.drv0 = a.get();
    state.drv2 = c.get();
    AcceptDialog();
    ASSERT_TRUE(PrintDataSheet(state, picture, 704, 332));
    const QString text = PdfText();
    EXPECT_GE(text.count('\f'), 2) << text.toStdString();
    EXPECT_EQ(text.count("Thrust efficiency"), 3);
    // Reads from page 2 to the end, so the third drive may stand on any page after the first.
    const QString lastPage = PdfText({"-f", "2"});
    EXPECT_TRUE(lastPage.contains("Third"));
}

TEST_F(PrintedSheet, AnUnwritableOutputIsReportedNotPrinted)
{
    auto d = SheetDrive();
    DiagramState state;
    state.drv = d.get();
    // The folder does not exist, so the PDF file cannot be created even though the dialog is
    // accepted.
    pdf = TempPath("missing/folder/sheet.pdf");
    AcceptDialog();
    EXPECT_FALSE(PrintDataSheet(state, picture, 704, 332));
    // The single message is what tells this failure from a cancelled dialog, as both return false.
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("could not be printed"));
}

}
