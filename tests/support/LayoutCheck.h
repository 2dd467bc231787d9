#pragma once
// Checks a window's fixed layout as the user sees it at the platform's default font:
// every visible label is wide and tall enough for its text, every visible check box
// and radio button for its caption, every visible push button for its caption, every
// visible field holding a number for that number (free text scrolls in its field, as
// text fields do), and no two visible controls overlap. The controls inside a group
// box count as the window's own. Controls
// stacked in one place that are never visible together pass, since only visible
// ones count.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace LayoutCheck {

inline QString NameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QVariant index = w->property("index");
    if (index.isValid())
        name += QStringLiteral("(%1)").arg(index.toInt());
    if (const auto* label = qobject_cast<const QLabel*>(w))
        name += QStringLiteral(" \"%1\"").arg(label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(button->text());
    return name;
}

// Plain widgets, page panels and group boxes only hold other controls.
inline bool IsContainer(const QWidget* w)
{
    return w->metaObject() == &QWidget::staticMetaObject || qobject_cast<const QStackedWidget*>(w)
           || qobject_cast<const QGroupBox*>(w);
}

// The size a label's text needs inside its contents rectangle.
inline QSize Needed(const QLabel* label)
{
    QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    const QFontMetrics fm(label->font());
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    if (label->wordWrap()) {
        const QRect r = fm.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap | label->alignment(), text);
        return {r.width(), r.height()};
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    return {width, fm.height() * int(lines.size())};
}

// The width a text field has for its text: the style's contents rectangle less the
// text margins and the field's own two pixels each side.
inline int TextRoom(const QLineEdit* field)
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

// The width a push button has for its caption, and the width the caption needs.
inline std::pair<int, int> CaptionRoom(const QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    option.text = button->text();
    option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QString caption = button->text();
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return {contents.width() - iconRoom, button->fontMetrics().horizontalAdvance(caption)};
}

// What is wrong with the window's layout, one line per fault; empty when nothing is.
inline QStringList Faults(QWidget* window)
{
    QStringList faults;
    std::vector<QWidget*> controls;
    std::vector<QWidget*> pending{window};
    while (!pending.empty()) {
        QWidget* parent = pending.back();
        pending.pop_back();
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || !w->isVisibleTo(window))
                continue;
            if (IsContainer(w))
                pending.push_back(w);
            else
                controls.push_back(w);
        }
    }
    for (QWidget* w : controls) {
        const QString where = QStringLiteral("%1 at %2,%3 %4x%5")
                                  .arg(NameOf(w))
                                  .arg(w->mapTo(window, QPoint(0, 0)).x())
                                  .arg(w->mapTo(window, QPoint(0, 0)).y())
                                  .arg(w->width())
                                  .arg(w->height());
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
            const QSize needed = Needed(label);
            const QSize room = label->contentsRect().size() - QSize(2 * label->margin(), 2 * label->margin());
            if (needed.width() > room.width() || needed.height() > room.height())
                faults << QStringLiteral("%1 needs %2x%3").arg(where).arg(needed.width()).arg(needed.height());
        } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            const auto* button = static_cast<const QAbstractButton*>(w);
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width())
                faults << QStringLiteral("%1 needs width %2").arg(where).arg(button->sizeHint().width());
        } else if (const auto* push = qobject_cast<const QPushButton*>(w); push && !push->text().isEmpty()) {
            const auto [room, needed] = CaptionRoom(push);
            if (needed > room)
                faults << QStringLiteral("%1 needs caption width %2, has %3").arg(where).arg(needed).arg(room);
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w);
                   field && field->echoMode() == QLineEdit::Normal
                   && QRegularExpression(QStringLiteral("^[-+]?[0-9][0-9.,]*$")).match(field->text()).hasMatch()) {
            const int needed = field->fontMetrics().horizontalAdvance(field->text());
            if (needed > TextRoom(field))
                faults << QStringLiteral("%1 \"%2\" needs text width %3, has %4")
                              .arg(where, field->text())
                              .arg(needed)
                              .arg(TextRoom(field));
        }
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a(controls[i]->mapTo(window, QPoint(0, 0)), controls[i]->size());
            const QRect b(controls[j]->mapTo(window, QPoint(0, 0)), controls[j]->size());
            if (a.intersects(b))
                faults << QStringLiteral("%1 overlaps %2 (%3,%4 %5x%6 and %7,%8 %9x%10)")
                              .arg(NameOf(controls[i]), NameOf(controls[j]))
                              .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                              .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        }
    return faults;
}

// The faults, each line prefixed with what the window showed.
inline QStringList Faults(QWidget* window, const QString& state)
{
    QStringList out;
    for (const QString& fault : Faults(window))
        out << state + QStringLiteral(": ") + fault;
    return out;
}

}
