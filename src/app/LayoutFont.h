#pragma once
// Text sizes of the window layouts. The layouts give sizes in points of a
// 72-dpi screen, where a point is a pixel; they are applied as pixel sizes so that
// texts fit the fixed places the layouts give them on any screen.
//
// Number fields are as wide as the numbers they take: the layouts give a field the
// values it lets in (NumberRoom) and take its width from the font and style it is
// shown in (FitNumberField), so that every value in that room shows whole.

#include <QStringList>

class QLineEdit;
class QWidget;

struct LayoutFont {
    int points = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Sets the widget's font: the system font at the layout size and style.
void ApplyLayoutFont(QWidget* widget, const LayoutFont& font);

// The values a number field lets in: from `least` to `most`, each with `decimals`
// decimals. The limits are those its refusal sets (the largest value below an open
// limit: 16948.999 below 16949), and where none is set, those its values plausibly
// reach (Plausible).
struct NumberRoom {
    double least = 0;
    double most = 0;
    int decimals = 3;
};

// The values of the quantities a field holds where no refusal limits them, as large as
// they plausibly come, with the three decimals a field keeps of what is typed.
namespace Plausible {
inline constexpr NumberRoom Weight{0, 9999.999};       // g
inline constexpr NumberRoom Current{0, 9999.999};      // A
inline constexpr NumberRoom Resistance{0, 9999.999};   // mOhm
inline constexpr NumberRoom Voltage{0, 999.999};       // V
inline constexpr NumberRoom Capacity{0, 99999.999};    // mAh
inline constexpr NumberRoom Kv{0, 99999.999};          // rpm/V
inline constexpr NumberRoom Speed{0, 99999.999};       // rpm
inline constexpr NumberRoom Thrust{0, 99999.999};      // g
inline constexpr NumberRoom Length{0, 999.999};        // mm
inline constexpr NumberRoom Inches{0, 99.999};         // a propeller's diameter and pitch
inline constexpr NumberRoom WireDiameter{0, 9.999};    // mm
inline constexpr NumberRoom Turns{0, 999.999};
inline constexpr NumberRoom Ratio{0, 999.999};         // a gearbox's, to 1
inline constexpr NumberRoom Altitude{-1000, 16948.999};   // m, below the air's end
inline constexpr NumberRoom Temperature{-273.149, 999.999};   // degrees Celsius
inline constexpr NumberRoom Converted{-99999.999, 99999.999};   // any value a unit converter takes
}

// The room of a field of whole numbers from `least` to `most`.
inline constexpr NumberRoom WholeRoom(double least, double most)
{
    return {least, most, 0};
}

// The texts of the room's two ends as a person types them, with each decimal separator
// a desktop reads ("-273.149", "-273,149", "999.999", "999,999").
QStringList NumberRoomTexts(const NumberRoom& room);
// The characters of the longest of them: what a field of the room holds whole
// (Globals::FormatTypedWithin's length).
int NumberRoomLength(const NumberRoom& room);
// The width a text field gives its text: the style's contents rectangle less the text
// margins and the two pixels it keeps clear on each side.
int FieldTextRoom(const QLineEdit* field);

// The width the field needs to show every number of the room whole, in its font and
// style: the widest of the room's texts, each digit taken as wide as the font's widest,
// with the room the field's frame and margins take and its text cursor.
int NumberFieldWidth(const QLineEdit* field, const NumberRoom& room);
// Makes the field that wide where the layout gave it less (its left edge stays) and
// gives back the x just right of it: where the layout may place what follows it in
// its row.
int FitNumberField(QLineEdit* field, const NumberRoom& room);
