#pragma once
// The printed drive data sheet: a header line with the program's version and the
// date and time, the optional headline, the optional diagram picture and, for each
// drive of the current view, the sections the print selection asks for.
//
// Page units are points (1/72 inch) from the top left corner of the printable area;
// the y of a text is its baseline. A sheet that does not fit on one page continues
// at the top of the next page, a section or the picture never being split.

#include "diagrams/Graphics.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <vector>

class DriveSet;
class QPrinter;
struct DiagramState;

// The sections of the sheet as the print selection stored them in the preferences.
struct PrintSelection {
    bool headline = false;
    QString headlineText;
    bool diagram = false;
    bool battery = false;
    bool esc = false;
    bool motor = false;
    bool motorSpecs = false;
    bool gear = false;
    bool prop = false;
    bool result = false;
    bool total = false;
    bool wotTime = false;

    // Read at every print: a section is on when its key equals "true", letter case ignored.
    static PrintSelection FromPrefs();
};

// The pages a sheet is drawn on.
class SheetPages {
public:
    virtual ~SheetPages() = default;
    virtual Graphics& G() = 0;
    // The printable area in page units.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Ends the page and begins the next one; the graphics state is kept.
    virtual void NewPage() = 0;
};

// The pages of a printer, in points, while the object lives.
class PrinterPages final : public SheetPages {
public:
    explicit PrinterPages(QPrinter& printer);
    ~PrinterPages() override;
    Graphics& G() override;
    int Width() const override;
    int Height() const override;
    void NewPage() override;
    bool IsActive() const;

private:
    struct Impl;
    Impl* impl_;
};

class DataSheet {
public:
    // Layout constants of the sheet.
    static constexpr int LabelX = 36;
    static constexpr int ValueX = 126;
    static constexpr int SecondValueX = 256;
    static constexpr int PictureX = 20;
    static constexpr int TopY = 20;
    static constexpr int SectionStep = 14;
    static constexpr int LineStep = 10;
    static constexpr int TextSize = 9;
    static constexpr int HeadlineSize = 12;
    static constexpr double PictureFactor = 0.92;

    DataSheet(SheetPages& pages, PrintSelection selection);

    // The baseline of the next line.
    int y = TopY;

    // The whole sheet: header, headline, picture (`canvasWidth` x `canvasHeight` of
    // `picture`) and the blocks of the drives, 14 apart.
    void Draw(const QString& version, const QDateTime& when, const QImage& picture, int canvasWidth,
              int canvasHeight, const std::vector<const DriveSet*>& drives);
    // The block of one drive, starting at y; y ends past the last section printed.
    void PrintDrive(const DriveSet& drive);

    // The drives the sheet prints in the view of `state`: the reconfigurator's two, the
    // compared drives, or the drive shown.
    static std::vector<const DriveSet*> PrintedDrives(const DiagramState& state);

private:
    // Starts a new page when `height` below y does not fit on this one.
    void Room(int height);
    void Text(const QString& text, int x);
    void Line(const QString& label, const QString& value);

    SheetPages& pages_;
    Graphics& g_;
    PrintSelection sel_;
};

// Prints the data sheet of the view: restores the stored page setup, takes the date and
// time, shows the print dialog and prints. False when the user cancels (nothing printed).
bool PrintDataSheet(const DiagramState& state, const QImage& picture, int canvasWidth, int canvasHeight);
