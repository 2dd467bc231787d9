#pragma once
// The drawing operations the program uses, behind one small interface, so that
// diagrams, data sheets and editor pictures draw the same way on screen, into an
// off-screen picture, on a printer, or into a recorder in tests.
//
// Geometry, as every caller relies on it:
// - coordinates are integer pixels, x to the right, y downward;
// - the pen covers PenWidth x PenHeight pixels to the right of and below every point
//   a line passes through, so a line from a point to itself paints one pen-sized dot;
// - a text is placed by the start of its baseline and never wrapped;
// - the text style (size, bold, italic, underline) and the colour stay as last set.
//
// The state lives here; an implementation reads it when it draws. No operation
// restores the state it found.

#include <QImage>
#include <QString>

#include <cstdint>

class Graphics {
public:
    // 24-bit colour 0xRRGGBB.
    using Color = std::uint32_t;

    virtual ~Graphics() = default;

    // ---- State ----------------------------------------------------------------
    void SetPenSize(int width, int height) { penWidth_ = width; penHeight_ = height; }
    void SetPenWidth(int width) { penWidth_ = width; }
    void SetForeColor(Color color) { color_ = color & 0xFFFFFFu; }
    void SetTextSize(int size) { textSize_ = size; }
    void SetBold(bool on) { bold_ = on; }
    void SetItalic(bool on) { italic_ = on; }
    void SetUnderline(bool on) { underline_ = on; }

    int PenWidth() const { return penWidth_; }
    int PenHeight() const { return penHeight_; }
    Color ForeColor() const { return color_; }
    int TextSize() const { return textSize_; }
    bool Bold() const { return bold_; }
    bool Italic() const { return italic_; }
    bool Underline() const { return underline_; }

    // ---- Drawing ----------------------------------------------------------------
    // Fills the rectangle with the background (white on pictures and paper).
    virtual void ClearRect(int x, int y, int width, int height) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void FillRect(int x, int y, int width, int height) = 0;
    // A filled oval inscribed in the rectangle.
    virtual void FillOval(int x, int y, int width, int height) = 0;
    // A text starting at column x on baseline row y.
    virtual void DrawString(const QString& text, int x, int y) = 0;
    // Draws the source rectangle of a picture into the destination rectangle.
    virtual void DrawPicture(const QImage& picture, int x, int y, int width, int height,
                             int sourceX, int sourceY, int sourceWidth, int sourceHeight) = 0;
    // The whole picture at its own size.
    void DrawPicture(const QImage& picture, int x, int y)
    {
        DrawPicture(picture, x, y, picture.width(), picture.height(), 0, 0, picture.width(), picture.height());
    }

    // ---- Text metrics in the current text style -------------------------------
    virtual double StringWidth(const QString& text) = 0;
    // Height of the text wrapped at wrapWidth pixels (one line when it fits).
    virtual int StringHeight(const QString& text, int wrapWidth) = 0;

private:
    int penWidth_ = 1;
    int penHeight_ = 1;
    Color color_ = 0x000000;
    int textSize_ = 12;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
};
