#include "tools/Converter.h"

#include "app/App.h"
#include "core/Globals.h"
#include "app/LayoutFont.h"
#include "tools/UnitConversion.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect place, Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QLineEdit* MakeField(QWidget* parent, const QString& name, QRect place)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(place);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FitNumberField(field, Plausible::Converted);
    return field;
}

} // namespace

Converter::Converter(int left, int top, double value, const QString& kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , unitval(value)
    , unitstring(kind)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Converter"));
    setFixedSize(320, 50);
    ApplyLayoutFont(this, {});
    move(std::max(40, left - 110), std::max(40, top - 54));

    Metric = MakeField(this, QStringLiteral("Metric"), {20, 14, 94, 22});
    MetricUnit = MakeLabel(this, QStringLiteral("MetricUnit"), QStringLiteral("Unit"), {116, 14, 42, 20}, Qt::AlignLeft);
    StaticText1 = MakeLabel(this, QStringLiteral("StaticText1"), QStringLiteral("="), {158, 14, 12, 20}, Qt::AlignRight);
    ApplyLayoutFont(StaticText1, {.points = 12, .bold = true});
    Imperial = MakeField(this, QStringLiteral("Imperial"), {170, 14, 100, 22});
    ImpUnit = MakeLabel(this, QStringLiteral("ImpUnit"), QStringLiteral("Unit"), {274, 14, 36, 20}, Qt::AlignLeft);
    BevelButton1 = new QToolButton(this);
    BevelButton1->setObjectName(QStringLiteral("BevelButton1"));
    BevelButton1->setText(QStringLiteral("Untitled"));
    BevelButton1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    BevelButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    BevelButton1->setAutoRaise(true);
    BevelButton1->setToolTip(QStringLiteral("Close"));
    BevelButton1->setFocusPolicy(Qt::NoFocus);
    BevelButton1->setGeometry(306, 4, 10, 10);
    setTabOrder(Metric, Imperial);

    connect(BevelButton1, &QToolButton::clicked, this, &QWidget::close);
    // "Close Window" closes the converter, not the window behind it. While the
    // converter is open the menu bar of the window behind is blocked, so the
    // converter carries the shortcut itself.
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] { close(); return false; });
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    // Only what the user types converts: text written by a conversion raises no
    // textEdited, so nothing ever converts back.
    connect(Metric, &QLineEdit::textEdited, this, [this] { Convert(Metric); });
    connect(Imperial, &QLineEdit::textEdited, this, [this] { Convert(Imperial); });

    SetUnits();
    // A 0 stands for an empty field, except for a temperature, where 0 °C is a real value.
    if (unitval != 0 || unitstring == QLatin1String("C_F")) {
        Metric->setText(UnitConversion::NumberText(unitval));
        Convert(Metric);
    }
}

void Converter::SetUnits()
{
    if (const UnitConversion::UnitKind* kind = UnitConversion::FindKind(unitstring)) {
        MetricUnit->setText(QString::fromUtf8(kind->metricUnit));
        ImpUnit->setText(QString::fromUtf8(kind->imperialUnit));
    }
}

void Converter::Convert(QLineEdit* source)
{
    // Empty or non-numeric text converts nothing: the other field keeps its last value.
    const std::optional<double> x = Globals::ValTyped(source->text());
    if (!x)
        return;
    const bool fromMetric = source == Metric;
    const std::optional<double> y = fromMetric ? UnitConversion::ImperialFromMetric(unitstring, *x)
                                               : UnitConversion::MetricFromImperial(unitstring, *x);
    // A value without counterpart (no gauge for a diameter of 0) shows nothing rather than a stale value.
    (fromMetric ? Imperial : Metric)->setText(y ? UnitConversion::NumberText(*y) : QString());
}

Converter* Converter::Open(QWidget* control, double value, const QString& kind)
{
    const QPoint corner = control->mapToGlobal(QPoint(0, 0));
    auto* converter = new Converter(corner.x(), corner.y(), value, kind, control->window());
    converter->show();
    return converter;
}

void Converter::Attach(QLineEdit* field, const QString& kind)
{
    Attach(field, kind, [field] { return UnitConversion::FieldValue(field->text()); });
}

void Converter::Attach(QWidget* control, const QString& kind, std::function<double()> value)
{
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, control,
                     [control, kind, value = std::move(value)] { Open(control, value(), kind); });
}
