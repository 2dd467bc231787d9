#include "app/LayoutFont.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

QStringList NumberRoomTexts(const NumberRoom& room)
{
    QStringList texts;
    for (const double end : {room.least, room.most}) {
        const QString point = QString::number(end, 'f', std::max(0, room.decimals));
        texts << point;
        if (point.contains(QLatin1Char('.')))
            texts << QString(point).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return texts;
}

int NumberRoomLength(const NumberRoom& room)
{
    qsizetype length = 0;
    for (const QString& text : NumberRoomTexts(room))
        length = std::max(length, text.size());
    return static_cast<int>(length);
}

// The width the field gives its text: the style's contents rectangle less the text
// margins and the two pixels the field keeps clear on each side.
int FieldTextRoom(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

int NumberFieldWidth(const QLineEdit* field, const NumberRoom& room)
{
    const QFontMetricsF metrics(field->font());
    // Any digit may stand in any place: each counts as the widest of them.
    qreal digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    qreal widest = 0;
    for (const QString& text : NumberRoomTexts(room)) {
        qreal width = 0;
        for (const QChar c : text)
            width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
        widest = std::max({widest, width, metrics.horizontalAdvance(text)});
    }
    // The field shows its text unscrolled while the text and the cursor fit its room.
    const int text = static_cast<int>(std::ceil(widest)) + 1;
    return text + field->width() - FieldTextRoom(field);
}

int FitNumberField(QLineEdit* field, const NumberRoom& room)
{
    const int width = std::max(field->width(), NumberFieldWidth(field, room));
    field->resize(width, field->height());
    return field->x() + width;
}
