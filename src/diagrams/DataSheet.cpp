/*
 * Prints the data sheet: a header line, an optional headline and diagram picture, then a block of
 * rows for each drive. PrintDataSheet restores the page setup, runs the print dialog and opens the
 * pages, after which Draw works down the sheet and hands the drives to PrintDrive. They share y,
 * the baseline of the current row: text is written at y without moving it, the block that wrote it
 * adds the step, and Room may start a new page and set y back to the top. The selection decides
 * which blocks appear, and lengths are in points.
 */
#include "diagrams/DataSheet.h"

#include "core/BuildInfo.h"
#include "core/ShownText.h"
#include "diagrams/DiagramViews.h"
#include "core/DialogHost.h"
#include "model/DriveLaws.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "diagrams/PageSetup.h"
#include "diagrams/QPainterGraphics.h"

#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace {

// Room below a baseline for the descenders of a line of the sheet's text.
constexpr int Descent = 4;

QString Fmt(double value, const char* pattern) { return Globals::Format(value, QString::fromLatin1(pattern)); }

}

// ---------------------------------------------------------------------------
// Selection and pages
// ---------------------------------------------------------------------------

PrintSelection PrintSelection::FromPrefs()
{
    PrintSelection s;
    s.headline = Prefs::Bool(Prefs::Key::PrintHeadline);
    s.headlineText = Prefs::Text(Prefs::Key::Headline);
    s.diagram = Prefs::Bool(Prefs::Key::PrintDia);
    s.battery = Prefs::Bool(Prefs::Key::PrintBat);
    s.esc = Prefs::Bool(Prefs::Key::PrintESC);
    s.motor = Prefs::Bool(Prefs::Key::PrintMotor);
    s.motorSpecs = Prefs::Bool(Prefs::Key::PrintMotorSpecs);
    s.gear = Prefs::Bool(Prefs::Key::PrintGear);
    s.prop = Prefs::Bool(Prefs::Key::PrintProp);
    s.result = Prefs::Bool(Prefs::Key::PrintResult);
    s.total = Prefs::Bool(Prefs::Key::PrintTotal);
    s.wotTime = Prefs::Bool(Prefs::Key::PrintWOTTime);
    return s;
}

// Members are initialised in the order declared: the painter begins on the printer, and g then
// wraps that painter. Keep painter ahead of g.
struct PrinterPages::Impl {
    explicit Impl(QPrinter& p) : printer(p), painter(&p), g(&painter) { Scale(); }
    // Page units are points whatever the printer's resolution.
    void Scale()
    {
        const double f = printer.resolution() / 72.0;
        // Without the reset a second call would multiply the factors. At 600 dpi one point becomes
        // 600 / 72 = 8.33 device pixels.
        painter.resetTransform();
        painter.scale(f, f);
    }
    QPrinter& printer;
    QPainter painter;
    QPainterGraphics g;
};

PrinterPages::PrinterPages(QPrinter& printer) : impl_(new Impl(printer)) {}

// Ending the painter completes the print job, so the printer, held only by reference, must still
// exist here.
PrinterPages::~PrinterPages()
{
    impl_->painter.end();
    delete impl_;
}

Graphics& PrinterPages::G() { return impl_->g; }

int PrinterPages::Width() const
{
    // Taken in points, the unit the painter is scaled to, so that Room can compare it with y
    // directly.
    return Globals::ToInt(impl_->printer.pageLayout().paintRectPoints().width());
}

int PrinterPages::Height() const
{
    return Globals::ToInt(impl_->printer.pageLayout().paintRectPoints().height());
}

void PrinterPages::NewPage()
{
    impl_->printer.newPage();
    impl_->Scale();
}

bool PrinterPages::IsActive() const { return impl_->painter.isActive(); }

// ---------------------------------------------------------------------------
// The sheet
// ---------------------------------------------------------------------------

DataSheet::DataSheet(SheetPages& pages, PrintSelection selection)
    : pages_(pages), g_(pages.G()), sel_(std::move(selection))
{
}

// Call this before drawing, with the space needed below y. The test against TopY stops an item
// taller than the page from causing a break when it already stands at the top.
void DataSheet::Room(int height)
{
    if (y + height > pages_.Height() && y > TopY) {
        pages_.NewPage();
        y = TopY;
    }
}

void DataSheet::Text(const QString& text, int x) { g_.DrawString(text, x, y); }

void DataSheet::Line(const QString& label, const QString& value)
{
    // Only the descenders need room, because the text stands on the baseline y. A page break moves
    // y before either half is drawn, so label and value stay on one row.
    Room(Descent);
    Text(label, LabelX);
    Text(value, ValueX);
}

void DataSheet::Draw(const QString& version, const QDateTime& when, const QImage& picture, int canvasWidth,
                     int canvasHeight, const std::vector<const DriveSet*>& drives)
{
    g_.SetForeColor(0x000000);
    g_.SetTextSize(TextSize);
    g_.SetBold(false);
    g_.SetItalic(false);
    g_.SetUnderline(false);
    y = TopY;
    // The product's name, then the long version text, which names the product itself
    // ("Quarnel 1.0.0"): the name is printed once.
    const QString product = QStringLiteral("Quarnel");
    // The first word is dropped only when it equals the product name, whatever its case. A version
    // consisting of the name alone leaves nothing, and the header then goes straight to the date.
    QString release = version.trimmed();
    if (release.section(QLatin1Char(' '), 0, 0).compare(product, Qt::CaseInsensitive) == 0)
        release = release.section(QLatin1Char(' '), 1).trimmed();
    const QLocale locale;
    QStringList header{product};
    if (!release.isEmpty())
        header << release;
    header << locale.toString(when.date(), QLocale::ShortFormat) << locale.toString(when.time(), QLocale::ShortFormat);
    Text(header.join(QStringLiteral("  ")), LabelX);
    y += 20;

    if (sel_.headline) {
        g_.SetBold(true);
        g_.SetTextSize(HeadlineSize);
        Room(Descent);
        Text(sel_.headlineText, LabelX);
        y += 2;
    }
    if (sel_.diagram && canvasWidth > 0 && canvasHeight > 0) {
        // The picture is shrunk to fit the page but never enlarged, then reduced by PictureFactor.
        // A canvas of 1000 x 400 on a page of 500 x 800 gives min(1, 0.5, 2) = 0.5 before that
        // factor.
        const double f = std::min(1.0, std::min(double(pages_.Width()) / canvasWidth,
                                                double(pages_.Height()) / canvasHeight))
            * PictureFactor;
        const int w = Globals::ToInt(canvasWidth * f);
        const int h = Globals::ToInt(canvasHeight * f);
        // Here y serves as the top edge of the picture, so its whole height must fit below.
        Room(h);
        g_.DrawPicture(picture, PictureX, y, w, h, 0, 0, canvasWidth, canvasHeight);
        y += h + 16;
    }
    g_.SetBold(false);

    // The extra step separates drives only, so null entries leave no gap and none precedes the
    // first drive.
    bool first = true;
    for (const DriveSet* d : drives) {
        if (!d)
            continue;
        if (!first)
            y += SectionStep;
        first = false;
        PrintDrive(*d);
    }
}

void DataSheet::PrintDrive(const DriveSet& d)
{
    // The headline leaves its larger text size set, so each drive starts by restoring the body
    // style.
    g_.SetForeColor(0x000000);
    g_.SetTextSize(TextSize);
    g_.SetBold(false);
    const QString volt = Fmt(d.U, "###.00");

    if (sel_.battery) {
        // Id 1 stands for a constant voltage source without cells; higher ids are batteries, shown
        // with cell count and name. Both show the drive's voltage U.
        if (d.bat.id == 1)
            Line(QStringLiteral("Power supply"), QStringLiteral("Constant voltage ") + volt + QStringLiteral(" Volt"));
        else if (d.bat.id > 1)
            Line(QStringLiteral("Power supply"), QString::number(d.bat.cells) + QStringLiteral("s ") + ShownText::Isolated(d.bat.Name)
                                                     + QStringLiteral(" (") + volt + QStringLiteral(" Volt)"));
        y += SectionStep;
    }
    if (sel_.esc) {
        if (d.esc.id == 0)
            Line(QStringLiteral("ESC"), QStringLiteral("not registered"));
        else if (d.esc.id > 0)
            Line(QStringLiteral("ESC"), ShownText::Isolated(d.esc.Name));
        y += SectionStep;
    }
    if (sel_.gear) {
        Line(QStringLiteral("Gearbox"), d.gear_id == 1 ? QStringLiteral("Direct drive") : ShownText::Isolated(d.gear.Name));
        y += SectionStep;
    }
    if (sel_.motor) {
        // Room for both lines is claimed at once, so the motor's name and its specs cannot be
        // split by a page break.
        Room(sel_.motorSpecs ? LineStep + Descent : Descent);
        Text(QStringLiteral("Motor"), LabelX);
        g_.SetBold(true);
        Text(ShownText::Isolated(d.m.Name), ValueX);
        g_.SetBold(false);
        if (sel_.motorSpecs) {
            y += LineStep;
            // A weight of 0 or less is printed as n.a., while a missing current limit is left out
            // altogether.
            const QString weight = d.m.Weight > 0
                ? QStringLiteral("Weight ") + Fmt(d.m.Weight, "####") + QStringLiteral(" g")
                : QStringLiteral("Weight n.a.");
            const QString max = d.m.Imax > 0 ? QStringLiteral("Max ") + Fmt(d.m.Imax, "###.0") + QStringLiteral(" A")
                                             : QString();
            Text(QStringLiteral("KV ") + Fmt(d.m.Kv, "######.0") + QStringLiteral(" rpm/V  ") + weight
                     + QStringLiteral("  ") + max + QStringLiteral("  Max Eta ") + Fmt(d.Etamax, "##.0")
                     + QStringLiteral("%"),
                 ValueX);
        }
        y += SectionStep;
    }
    if (sel_.prop) {
        Line(QStringLiteral("Propeller"), d.p.FullName());
        y += SectionStep;
    }
    if (sel_.result) {
        // Input power is current times voltage: 10 A at 12 V make 120 W, and 1200 g of thrust then
        // give 10.0 g/W. At zero power the ratio becomes n.a. instead of a division by zero.
        const double powerIn = d.Prop_I * d.U;
        const QString thrustPerWatt = powerIn > 0 ? Fmt(d.Thrust / powerIn, "###.0") + QStringLiteral(" g/W")
                                                  : QStringLiteral("n.a.");
        const QString rows[4][2] = {
            {QStringLiteral("Prop speed ") + Fmt(d.Prop_n, "#####") + QStringLiteral(" rpm"),
             QStringLiteral("Current ") + Fmt(d.Prop_I, "#####.00") + QStringLiteral(" A")},
            {QStringLiteral("Static thrust ") + Fmt(d.Thrust, "######") + QStringLiteral(" g"),
             QStringLiteral("Power in ") + Fmt(powerIn, "####.0") + QStringLiteral(" W")},
            {QStringLiteral("Vopt ") + Fmt(d.Vopt * 3.6, "#####") + QStringLiteral(" km/h"),
             QStringLiteral("Power out ") + Fmt(d.Prop_Pout, "####.0") + QStringLiteral(" W")},
            {QStringLiteral("Thrust efficiency ") + thrustPerWatt,
             QStringLiteral("Drive efficiency ") + Fmt(d.Prop_Eta, "##.0") + QStringLiteral("%")},
        };
        // Four rows need three steps, since the first stands on the current baseline. Reserving
        // them together keeps the table on one page.
        Room(3 * LineStep + Descent);
        Text(QStringLiteral("Performance Data"), LabelX);
        for (int r = 0; r < 4; ++r) {
            if (r > 0)
                y += LineStep;
            Text(rows[r][0], ValueX);
            Text(rows[r][1], SecondValueX);
        }
        y += SectionStep;
    }
    if (sel_.total && d.bat.id > 1) {
        Line(QStringLiteral("Total weight"), Globals::FormatSignificant(d.Weight, 7) + QStringLiteral(" g"));
        y += SectionStep;
    }
    // Flying time needs a battery with a known capacity; a constant voltage source (id 1) has no
    // such row.
    if (sel_.wotTime && d.bat.id > 1 && d.bat.Capacity > 0) {
        Line(QStringLiteral("WOT flying time"), DriveLaws::FlyingTime(d.bat.Capacity, d.Prop_I));
        y += SectionStep;
    }
}

// Display 3 prints the pair drvm0 and drvm1, display 4 the compared drives. Any other display, or
// one whose drives are all null, falls back to the current drive, and the list stays empty if that
// is null too.
std::vector<const DriveSet*> DataSheet::PrintedDrives(const DiagramState& state)
{
    std::vector<const DriveSet*> drives;
    if (state.OnDisplay == 3)
        drives = {state.drvm0, state.drvm1};
    else if (state.OnDisplay == 4)
        // A third drive kept from an earlier comparison is not part of a comparison of two.
        drives = {state.drv0, state.drv1, state.ComparedDrives == 3 ? state.drv2 : nullptr};
    std::erase(drives, nullptr);
    if (drives.empty() && state.drv)
        drives.push_back(state.drv);
    return drives;
}

bool PrintDataSheet(const DiagramState& state, const QImage& picture, int canvasWidth, int canvasHeight)
{
    QPrinter printer(QPrinter::HighResolution);
    PageSetup::Restore(printer);
    // Taken before the dialog opens, so the sheet carries the time printing was requested, however
    // long the dialog stays open.
    const QDateTime when = Globals::Now();
    QPrintDialog dialog(&printer, nullptr);
    if (Dialogs().RunModal(&dialog) != QDialog::Accepted)
        return false;
    // Created only after the dialog is accepted, because the painter begins on the printer with
    // the settings chosen there. Being declared after the printer, it is destroyed first, which
    // finishes the job on return.
    PrinterPages pages(printer);
    if (!pages.IsActive()) {
        Dialogs().Message(QStringLiteral("The data sheet could not be printed: the printer is not available."));
        // False covers both a cancelled dialog and a printer that could not be opened; only the
        // latter shows a message.
        return false;
    }
    DataSheet sheet(pages, PrintSelection::FromPrefs());
    sheet.Draw(QString::fromUtf8(BuildInfo::LongVersion), when, picture, canvasWidth, canvasHeight,
               DataSheet::PrintedDrives(state));
    return true;
}
