/*
 * Lays out rows of paired number fields and turns the value typed on one side into the unit of the
 * other. Focus events record the source field in focussed; the base class converts when a field is
 * left, and the Convert button calls Calculate directly. Calculate finds the row of that field,
 * looks up the conversion by the row's kind and writes the partner field. The modified flag of the
 * line edits decides whether there is anything to convert, so text set by the window does not
 * travel back.
 */
#include "tools/Units.h"

#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "tools/UnitConversion.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Units::Units(QWidget* parent)
    : ToolWindow(QStringLiteral("Unit Conversion"), 305, 242, QString(), parent)
{

    struct RowText {
        const char* metricName;
        const char* metricUnit;
        const char* sign;
        const char* imperialName;
        const char* imperialUnit;
        const char* kind;
    };
    static const RowText texts[] = {
        {"Editg", "g", "=", "Editoz", "oz", "g_oz"},
        {"EditNcm", "Ncm", "=", "Editozinch", "oz inch", "Ncm_ozin"},
        {"Editcm", "cm", "=", "Editinch", "inch", "cm_in"},
        {"Editm", "m", "=", "Editft", "ft.", "m_ft"},
        {"Editkm", "km", "=", "Editmiles", "miles", "km_miles"},
        {"EditC", "°C", "=", "EditF", "°F", "C_F"},
        {"Editmm", "mm", "≈", "EditAWG", "AWG", "mm_AWG"},
    };
    // Same order as texts, metric before imperial, because the loop below fills two pointers per
    // row through i++: row 0 sets Editg and Editoz, row 1 EditNcm and Editozinch. A new row needs
    // its entries in both tables.
    QLineEdit** fields[] = {&Editg, &Editoz, &EditNcm, &Editozinch, &Editcm, &Editinch, &Editm,
                            &Editft, &Editkm, &Editmiles, &EditC, &EditF, &Editmm, &EditAWG};
    auto makeField = [this](const char* name, int left, int top) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setGeometry(left, top, 80, 22);
        FitNumberField(field, Plausible::Converted);
        CalculateOnLeave(field);
        return field;
    };
    auto makeLabel = [this](const char* text, int left, int top, int width) {
        // Units such as "°C" and the sign "≈" are not ASCII; read as Latin-1 they would show one
        // wrong character per byte.
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setGeometry(left, top, width, 20);
    };
    int top = 22;
    int i = 0;
    for (const RowText& t : texts) {
        QLineEdit* metric = *fields[i++] = makeField(t.metricName, 20, top);
        QLineEdit* imperial = *fields[i++] = makeField(t.imperialName, 167, top);
        makeLabel(t.metricUnit, 106, top, 30);
        makeLabel(t.sign, 151, top, 10);
        makeLabel(t.imperialUnit, 253, top, 50);
        rows_.push_back({metric, imperial, t.kind});
        // The seventh row starts at 22 + 6 * 24 = 166 and its fields end at 188, above the buttons
        // at 202.
        top += 24;
    }
    for (size_t k = 1; k < std::size(fields); ++k)
        setTabOrder(*fields[k - 1], *fields[k]);

    // The buttons take no focus, so that Convert converts from the field being edited.
    PushClear = new QPushButton(QStringLiteral("Clear"), this);
    PushClear->setGeometry(21, 202, 69, 20);
    PushClear->setFocusPolicy(Qt::NoFocus);
    PushConvert = new QPushButton(QStringLiteral("Convert"), this);
    PushConvert->setGeometry(216, 202, 69, 20);
    PushConvert->setFocusPolicy(Qt::NoFocus);
    PushConvert->setDefault(true);
    connect(PushClear, &QPushButton::clicked, this, &Units::PushClear_Action);
    connect(PushConvert, &QPushButton::clicked, this, &Units::Calculate);
}

bool Units::eventFilter(QObject* watched, QEvent* event)
{
    // Entering a field makes it the source; leaving it converts from it (in
    // ToolWindow) and then forgets it.
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::FocusIn)
        focussed = field;
    // Has to run between the two assignments: on FocusOut the conversion still reads focussed, and
    // with nullptr Calculate would match no row.
    const bool handled = ToolWindow::eventFilter(watched, event);
    if (field && event->type() == QEvent::FocusOut)
        focussed = nullptr;
    return handled;
}

void Units::keyPressEvent(QKeyEvent* event)
{
    // Return in a field converts (ToolWindow), as Convert does; Escape presses Clear.
    if (event->key() == Qt::Key_Escape)
        PushClear->click();
    else
        ToolWindow::keyPressEvent(event);
}

void Units::Calculate()
{
    for (const Row& row : rows_) {
        const bool fromMetric = focussed == row.metric;
        if (!fromMetric && focussed != row.imperial)
            continue;
        // Only a field typed in is converted from: a value the window wrote, passed
        // through, stays as it was and is not written back.
        const QString text = focussed->text();
        // Typing sets the modified flag and setText resets it. An emptied field also ends here and
        // leaves its partner as it was.
        if (text.isEmpty() || !focussed->isModified())
            return;
        const auto kind = QString::fromLatin1(row.kind);
        const UnitConversion::UnitKind* units = UnitConversion::FindKind(kind);
        const std::optional<double> typed = Globals::TypedNumber(
            focussed, QString::fromUtf8(fromMetric ? units->metricUnit : units->imperialUnit), std::nullopt);
        if (!typed)
            return;
        Globals::ShowAsRead(focussed);
        // Without this, pressing Return and then leaving the field would convert the same input
        // twice. A text that yields no number has returned before this line.
        focussed->setModified(false);
        const double x = *typed;
        const std::optional<double> y = fromMetric ? UnitConversion::ImperialFromMetric(kind, x)
                                                   : UnitConversion::MetricFromImperial(kind, x);
        // A diameter of 0 or below has no gauge: the partner shows nothing.
        (fromMetric ? row.imperial : row.metric)->setText(y ? UnitConversion::NumberText(*y) : QString());
        return;
    }
}

// Empties all rows, whichever has the focus. The source field stays recorded, but Calculate stops
// at its test for empty text until something is typed again.
void Units::PushClear_Action()
{
    for (const Row& row : rows_) {
        row.metric->clear();
        row.imperial->clear();
    }
}
