#pragma once
// The converter pop-up: a small modal window that shows one value in a metric
// and an imperial unit side by side and converts in both directions while the
// user types. It is a viewing aid only: it never writes back into the field it
// was opened from and keeps nothing after it closes.
//
// Opening it from a control, which is all other windows need:
//
//   Converter::Attach(EditWeight, "g_oz");           // a number field: its text is the value
//   Converter::Attach(StaticThrust, "g_oz",          // a read-out: the quantity behind it
//                     [this] { return thrust; });
//
// After Attach a contextual click (right click, context-menu key) on the control
// opens a new converter just above it with the value in the metric unit of the
// kind; the click is consumed. Kinds: "g_oz", "Ncm_ozin", "cm_in", "mm_in",
// "mm2_in2", "m_ft", "km_miles", "C_F", "mm_AWG". Open() does the same at once,
// for callers that decide per click whether a converter opens.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

class Converter : public QDialog {
    Q_OBJECT
public:
    // left, top: the screen position of the clicked control's top-left corner.
    // The window goes 110 pixels left of and 54 above it, at least 40 pixels
    // from the screen's left and top edges. The window deletes itself when closed.
    Converter(int left, int top, double value, const QString& kind, QWidget* parent = nullptr);

    // Opens a converter for `control` with the value and kind, shows it and returns it.
    static Converter* Open(QWidget* control, double value, const QString& kind);
    // Makes a contextual click on a number field open the converter with the field's number (0 when none).
    static void Attach(QLineEdit* field, const QString& kind);
    // Makes a contextual click on any control open the converter with the value `value` gives at that time.
    static void Attach(QWidget* control, const QString& kind, std::function<double()> value);

    QLineEdit* Metric = nullptr;
    QLabel* MetricUnit = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* Imperial = nullptr;
    QLabel* ImpUnit = nullptr;
    QToolButton* BevelButton1 = nullptr;

    double unitval = 0;
    QString unitstring;

private:
    void SetUnits();
    // Converts the text of `source` (Metric or Imperial) into the other field.
    void Convert(QLineEdit* source);
};
