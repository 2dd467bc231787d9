#pragma once
// Graphics drawn with a QPainter: on an off-screen QImage (Format_ARGB32), a widget or a printer.
//
// Text sizes are taken as pixel sizes of the application's default font (one point per
// pixel, as on a 72-dpi picture), so a diagram has the same geometry on every screen;
// a printer painter is scaled by its caller. Lines and ovals are drawn without
// antialiasing so that every pixel has the exact colour asked for.

#include "diagrams/Graphics.h"

#include <QFont>
#include <QPainter>

#include <memory>

class QPaintDevice;

class QPainterGraphics final : public Graphics {
public:
    // Draws with a painter of its own on the device (for instance a QImage) while it lives.
    explicit QPainterGraphics(QPaintDevice* device);
    // Draws with a painter that is already active; the painter is not owned.
    explicit QPainterGraphics(QPainter* painter);
    ~QPainterGraphics() override;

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

    // The font of the current text style.
    QFont CurrentFont() const;

private:
    void Prepare();

    std::unique_ptr<QPainter> own_;
    QPainter* painter_ = nullptr;
};

// A 32-bit off-screen picture of the given size, cleared to white.
QImage NewPicture(int width, int height);
// The number of pixels of exactly this colour in a picture.
int CountColour(const QImage& picture, Graphics::Color color);
