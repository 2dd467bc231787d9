#include "app/LayoutFont.h"

#include <QWidget>

void ApplyLayoutFont(QWidget* widget, const LayoutFont& font)
{
    QFont f = widget->font();
    // One pixel above the point size reads like the layout's size on a 72-dpi screen.
    f.setPixelSize(font.points + 1);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    widget->setFont(f);
}
