#pragma once
// Graphics for tests: draws nothing, records every drawing call with the state it was
// made in, and measures texts with fixed metrics so that coordinates can be checked exactly.
//
// Fixed metrics, in the current text size s:
// - the width of a text is s / 2 pixels per character (a real number: 5.5 per character at 11);
// - the height of a text is s pixels per line; a text wider than the wrap width takes
//   ceil(width / wrap width) lines;
// unless texts are measured as drawn (MeasureAsDrawn).

#include "diagrams/Graphics.h"

#include <vector>

class RecordingGraphics final : public Graphics {
public:
    enum class Kind { Clear, Line, FillRect, Oval, Text, Picture };

    struct Op {
        Kind kind = Kind::Line;
        int x = 0, y = 0;    // start point, or top-left corner, or baseline start of a text
        int x2 = 0, y2 = 0;  // end point of a line
        int width = 0, height = 0;  // rectangle, oval and picture size
        QString text;
        // State when the call was made.
        Color color = 0;
        int penWidth = 1, penHeight = 1;
        int textSize = 0;
        bool bold = false, italic = false, underline = false;
    };

    std::vector<Op> ops;

    void ClearRect(int x, int y, int width, int height) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void FillRect(int x, int y, int width, int height) override;
    void FillOval(int x, int y, int width, int height) override;
    void DrawString(const QString& text, int x, int y) override;
    void DrawPicture(const QImage& picture, int x, int y, int width, int height,
                     int sourceX, int sourceY, int sourceWidth, int sourceHeight) override;
    using Graphics::DrawPicture;
    double StringWidth(const QString& text) override;
    int StringHeight(const QString& text, int wrapWidth) override;

    // The recorded calls of one kind, in order.
    std::vector<Op> Of(Kind kind) const;
    // The recorded calls of one kind in one colour.
    std::vector<Op> Of(Kind kind, Color color) const;
    // The texts drawn, in order.
    QStringList Texts() const;
    // The first text call with exactly this text; nullptr when none.
    const Op* FindText(const QString& text) const;
    void Clear() { ops.clear(); }

    // Texts measured as the program draws them (the application's font, as QPainterGraphics
    // draws on a picture) in place of the fixed metrics: where texts stand beside each other
    // as a desktop shows them.
    void MeasureAsDrawn(bool on) { asDrawn_ = on; }

    // The fixed metrics, usable without a recorder.
    static double WidthOf(const QString& text, int textSize);
    static int HeightOf(const QString& text, int textSize, int wrapWidth);

private:
    Op& Record(Kind kind);
    bool asDrawn_ = false;
    Op& RecordBox(Kind kind, int x, int y, int width, int height);
};
