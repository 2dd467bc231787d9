// Drawing with QPainter: the pen and oval geometry every diagram relies on.

#include "diagrams/QPainterGraphics.h"

#include <gtest/gtest.h>

namespace {

// Paints into small in-memory images through QPainterGraphics and checks the result by reading
// pixels back. Each test draws inside an inner scope, so the painter is gone before the image is
// examined. At drops the alpha byte so colours compare as plain 0xRRGGBB, and Covered reduces one
// colour to its bounding box, which checks position and extent together.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// The pixels of a colour inside a window, as a bounding box (left, top, right, bottom).
QRect Covered(const QImage& image, QRgb colour)
{
    // A null rectangle adds nothing in united(), so a colour that is absent gives a null box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) == colour)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

TEST(QPainterGraphicsTest, PenCoversPixelsRightOfAndBelowThePath)
{
    QImage image = NewPicture(40, 40);
    {
        QPainterGraphics g(&image);
        g.SetForeColor(0xFF0000);
        g.SetPenSize(1, 1);
        g.DrawLine(5, 5, 15, 5);
        g.SetForeColor(0x0000FF);
        g.SetPenSize(3, 2);
        g.DrawLine(20, 20, 20, 20);  // a dot of pen size
        g.SetForeColor(0x00FF00);
        g.SetPenSize(2, 2);
        // Path rows 30 to 35 with a pen two pixels high reach row 36, and the pen width fills
        // columns 5 and 6.
        g.DrawLine(5, 30, 5, 35);
    }
    EXPECT_EQ(Covered(image, 0xFF0000), QRect(QPoint(5, 5), QPoint(15, 5)));
    EXPECT_EQ(Covered(image, 0x0000FF), QRect(20, 20, 3, 2));
    EXPECT_EQ(Covered(image, 0x00FF00), QRect(QPoint(5, 30), QPoint(6, 36)));
}

TEST(QPainterGraphicsTest, OvalsRectanglesTextAndClearing)
{
    QImage image = NewPicture(100, 60);
    {
        QPainterGraphics g(&image);
        g.SetForeColor(0x00EE00);
        g.FillOval(10, 10, 7, 7);
        g.SetForeColor(0x454545);
        g.SetTextSize(12);
        g.DrawString("Quarnel", 30, 40);
        g.SetForeColor(0x123456);
        g.FillRect(80, 0, 20, 20);
        g.ClearRect(90, 0, 10, 20);
        // Far outside any picture: clipped, neither hangs nor draws garbage.
        g.SetForeColor(0xFF00FF);
        g.DrawLine(-2000000000, 50, 2000000000, 50);
        g.FillOval(2000000000, 0, 5, 5);

        EXPECT_GT(g.StringWidth("Quarnel"), 20.0);
        g.SetTextSize(24);
        EXPECT_GT(g.StringWidth("Quarnel"), 40.0);
        EXPECT_GE(g.StringHeight("Quarnel", 9999), 24);
        EXPECT_GT(g.StringHeight("Quarnel Quarnel Quarnel", 60), g.StringHeight("Quarnel", 60));
    }
    EXPECT_EQ(At(image, 13, 13), 0x00EE00u);
    // Only exact matches count, so blended edge pixels would make this width smaller than 7.
    EXPECT_EQ(Covered(image, 0x00EE00).width(), 7);
    EXPECT_EQ(Covered(image, 0x123456), QRect(80, 0, 10, 20));
    EXPECT_EQ(At(image, 95, 5), 0xFFFFFFu);
    // The oval shares this colour, so any stray pixel from it would enlarge the box beyond row 50.
    EXPECT_EQ(Covered(image, 0xFF00FF), QRect(0, 50, 100, 1));
    // Some text pixels between its start and the baseline.
    bool text = false;
    for (int y = 28; y < 41 && !text; ++y)
        for (int x = 30; x < 70 && !text; ++x)
            text = At(image, x, y) != 0xFFFFFF;
    EXPECT_TRUE(text);
}

TEST(QPainterGraphicsTest, DrawsPictures)
{
    QImage source = NewPicture(10, 10);
    source.fill(QColor(0xB4, 0, 0));
    QImage image = NewPicture(30, 30);
    {
        QPainterGraphics g(&image);
        g.DrawPicture(source, 5, 5);
    }
    EXPECT_EQ(Covered(image, 0xB40000), QRect(5, 5, 10, 10));
}

}
