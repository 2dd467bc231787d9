// The main window's diagram: each display of a computed drive draws the current view
// into the picture the canvas shows; the axis-title toggles redraw it.

#include "diagrams/ClassDiaCanvas.h"
#include "DriveFixture.h"
#include "mainwindow/MainWindow.h"
#include "diagrams/QPainterGraphics.h"

#include <QPointer>

namespace {

// Puts a real main window on the fixture's database, loads drive 1 and redraws its diagram for a
// chosen view. Curves are recognised by counting pixels of their exact colours, and the drawn X
// range is read back from the window's maxX. Globals::IsOpen is shared by the whole program and
// decides here whether a toggle redraws at once, so the constructor sets it once the drive is
// loaded.
class MainWindowDiagram : public DriveTest {
protected:
    MainWindowDiagram()
    {
        db.Commit();
        doc = std::make_shared<ClassDB>();
        EXPECT_EQ(doc->OpenDB(TempPath("model.qxd")), ClassDB::Opened);
        w = new MainWindow(doc);
        w->drv->LoadDrv(w, 1);
        Globals::IsOpen = true;
    }
    ~MainWindowDiagram() override
    {
        // The QPointer turns null if closing already destroyed the window; the delete then does
        // nothing instead of freeing it twice.
        if (w)
            w->close();
        delete w.data();
    }
    void Show(int view)
    {
        w->OnDisplay = view;
        w->drv->CalculateAndDisplay();
    }

    std::shared_ptr<ClassDB> doc;
    QPointer<MainWindow> w;
};

TEST_F(MainWindowDiagram, EachViewOfAComputedDriveIsDrawnAndShownOnTheCanvas)
{
    const struct {
        int view;
        std::vector<QRgb> colours;
    } cases[] = {
        {0, {0x0000FF, 0xB40000, 0x008000, 0x00EE00, 0xFF0000}},
        {1, {0x0000FF, 0xB40000, 0x008000, 0x00EE00}},
        {6, {0x0000FF, 0xFF0000, 0xB40000, 0x008000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // Wipes the previous view's curves, which share colours with this one and would be counted
        // again.
        w->pict.fill(Qt::white);
        Show(c.view);
        // Without a computed propeller speed there are no curves to look for, so the test stops
        // here.
        ASSERT_GT(w->drv->Prop_n, 0);
        ASSERT_TRUE(w->pict.save(TempPath(QStringLiteral("main%1.png").arg(c.view)), "PNG"));
        const QImage png(TempPath(QStringLiteral("main%1.png").arg(c.view)));
        const QImage shown = w->Canv->grab().toImage();
        for (QRgb colour : c.colours) {
            EXPECT_GT(CountColour(png, colour), 20) << std::hex << colour;
            EXPECT_GT(CountColour(shown, colour), 20) << std::hex << colour;
        }
    }
    // The maxima of the last drawing stay with the window.
    EXPECT_DOUBLE_EQ(w->maxX, w->drv->Prop_n);
}

TEST_F(MainWindowDiagram, TitleTogglesSwitchTheXQuantityAndHideCurves)
{
    Show(0);
    const double current = w->maxX;
    const int speedPixels = CountColour(w->pict, 0x0000FF);

    Globals::IsOpen = false;
    w->I_Pin_Toggle();  // flipped, shown at the next display
    EXPECT_TRUE(w->PinOnDisplay);
    EXPECT_DOUBLE_EQ(w->maxX, current);
    Globals::IsOpen = true;
    // PinOnDisplay is already true, so two more toggles bring it back to true, this time with a
    // redraw. The X maximum is then current times voltage: 10 A at 11 V would give 110.
    w->I_Pin_Toggle();
    w->I_Pin_Toggle();
    EXPECT_NEAR(w->maxX, current * w->drv->U, 1e-9);

    w->Y_Toggle(1);
    EXPECT_EQ(w->Y1Color, QColor(0x7E, 0x7E, 0x7E));
    // Comparing with half the earlier count, not zero, allows for the blue pixels of the axis.
    EXPECT_LT(CountColour(w->pict, 0x0000FF), speedPixels / 2);  // the axis stays, the curve goes
    w->Y_Toggle(1);
    EXPECT_EQ(w->Y1Color, QColor(0, 0, 0xFF));
    w->Y_Toggle(4);
    EXPECT_EQ(w->Y2Color, QColor(0xB4, 0, 0));
    EXPECT_EQ(w->Y3Color, QColor(0, 0x80, 0));
}

}
