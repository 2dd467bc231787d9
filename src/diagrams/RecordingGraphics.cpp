/*
 * Stands in for a real drawing surface by noting every drawing call as an Op in ops, in call
 * order, with the colour, pen and text style in force at that moment. Text is measured either by a
 * simple formula or, when asDrawn_ is set, by a QPainterGraphics in the same style. The queries at
 * the end pick ops by kind, colour or text, so a diagram can be examined without looking at
 * pixels.
 */
#include "diagrams/RecordingGraphics.h"

#include "diagrams/QPainterGraphics.h"

#include <QStringList>

#include <cmath>

// The style is copied into the op, so later style changes leave recorded ops untouched. The
// reference returned is to the stored op, not the local one; callers fill in the geometry at once,
// before another op is recorded.
RecordingGraphics::Op& RecordingGraphics::Record(Kind kind)
{
    Op op;
    op.kind = kind;
    op.color = ForeColor();
    op.penWidth = PenWidth();
    op.penHeight = PenHeight();
    op.textSize = TextSize();
    op.bold = Bold();
    op.italic = Italic();
    op.underline = Underline();
    ops.push_back(op);
    return ops.back();
}

RecordingGraphics::Op& RecordingGraphics::RecordBox(Kind kind, int x, int y, int width, int height)
{
    Op& op = Record(kind);
    op.x = x, op.y = y, op.width = width, op.height = height;
    return op;
}

void RecordingGraphics::ClearRect(int x, int y, int width, int height) { RecordBox(Kind::Clear, x, y, width, height); }

// A line keeps its two end points as passed, without clipping or pen width; width and height are
// not set for it.
void RecordingGraphics::DrawLine(int x1, int y1, int x2, int y2)
{
    Op& op = Record(Kind::Line);
    op.x = x1, op.y = y1, op.x2 = x2, op.y2 = y2;
}

void RecordingGraphics::FillRect(int x, int y, int width, int height) { RecordBox(Kind::FillRect, x, y, width, height); }

void RecordingGraphics::FillOval(int x, int y, int width, int height) { RecordBox(Kind::Oval, x, y, width, height); }

void RecordingGraphics::DrawString(const QString& text, int x, int y)
{
    Op& op = Record(Kind::Text);
    op.x = x, op.y = y, op.text = text;
}

// The source rectangle is not recorded. The text holds the size of the whole picture instead, such
// as "640x480".
void RecordingGraphics::DrawPicture(const QImage& picture, int x, int y, int width, int height, int, int, int, int)
{
    Op& op = RecordBox(Kind::Picture, x, y, width, height);
    op.text = QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height());
}

// Every character counts as half the text size, which makes the result independent of installed
// fonts: 10 characters at size 12 are 60 wide.
double RecordingGraphics::WidthOf(const QString& text, int textSize)
{
    return textSize / 2.0 * static_cast<double>(text.size());
}

int RecordingGraphics::HeightOf(const QString& text, int textSize, int wrapWidth)
{
    const double width = WidthOf(text, textSize);
    int lines = 1;
    // Lines are counted by width alone, not by words: a width of 60 wrapped at 40 gives ceil(1.5)
    // = 2 lines, so 24 high at size 12. A wrapWidth of 0 or less means no wrapping.
    if (wrapWidth > 0 && width > wrapWidth)
        lines = static_cast<int>(std::ceil(width / wrapWidth));
    return textSize * lines;
}

namespace {

// A painter on a picture in the text style of `state`, to measure with.
template <typename Measure>
auto AsDrawn(const Graphics& state, const Measure& measure)
{
    // One pixel is enough because nothing is drawn on it. The picture is declared before the
    // painter's owner so that it is destroyed after it.
    QImage picture(1, 1, QImage::Format_ARGB32);
    QPainterGraphics drawn(&picture);
    drawn.SetTextSize(state.TextSize());
    drawn.SetBold(state.Bold());
    drawn.SetItalic(state.Italic());
    drawn.SetUnderline(state.Underline());
    // The style must be set before measuring, since the font is built from it. The result is
    // returned by value, as picture and painter end here.
    return measure(drawn);
}

}

double RecordingGraphics::StringWidth(const QString& text)
{
    // Inside the lambda g is the QPainterGraphics, so this call does not come back to this method.
    if (asDrawn_)
        return AsDrawn(*this, [&](Graphics& g) { return g.StringWidth(text); });
    return WidthOf(text, TextSize());
}

int RecordingGraphics::StringHeight(const QString& text, int wrapWidth)
{
    if (asDrawn_)
        return AsDrawn(*this, [&](Graphics& g) { return g.StringHeight(text, wrapWidth); });
    return HeightOf(text, TextSize(), wrapWidth);
}

// Returns copies in drawing order, which stay valid however ops changes later.
std::vector<RecordingGraphics::Op> RecordingGraphics::Of(Kind kind) const
{
    std::vector<Op> out;
    for (const Op& op : ops)
        if (op.kind == kind)
            out.push_back(op);
    return out;
}

std::vector<RecordingGraphics::Op> RecordingGraphics::Of(Kind kind, Color color) const
{
    std::vector<Op> out;
    for (const Op& op : ops)
        if (op.kind == kind && op.color == color)
            out.push_back(op);
    return out;
}

// The drawn strings in call order, repeated ones included.
QStringList RecordingGraphics::Texts() const
{
    QStringList out;
    for (const Op& op : ops)
        if (op.kind == Kind::Text)
            out << op.text;
    return out;
}

// The first op with exactly this text, or null when there is none. The pointer leads into ops
// itself, so it should not be kept while recording goes on.
const RecordingGraphics::Op* RecordingGraphics::FindText(const QString& text) const
{
    for (const Op& op : ops)
        if (op.kind == Kind::Text && op.text == text)
            return &op;
    return nullptr;
}
