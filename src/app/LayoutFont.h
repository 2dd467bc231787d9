#pragma once
// Text sizes of the window layouts. The layouts give sizes in points of a
// 72-dpi screen, where a point is a pixel; they are applied as pixel sizes so that
// texts fit the fixed places the layouts give them on any screen.

class QWidget;

struct LayoutFont {
    int points = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Sets the widget's font: the system font at the layout size and style.
void ApplyLayoutFont(QWidget* widget, const LayoutFont& font);
