/*
 * Hands a typed text to the result_ callback and takes it back with an empty string on closing.
 * Editing enables Search, and a search disables it until the text changes again. The free function
 * at the end computes an on-screen position from plain rectangles, without needing a window.
 */
#include "dialogs/SearchPalette.h"

#include "app/App.h"
#include "app/LayoutFont.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

QString SearchPalette::Suffix(Kind kind)
{
    switch (kind) {
    case Kind::KV: return QStringLiteral("KV");
    case Kind::Weight: return QStringLiteral("Weight");
    case Kind::Name: break;
    }
    return QStringLiteral("Motor");
}

SearchPalette::SearchPalette(Kind kind, QPoint at, std::function<void(const QString&)> result, QWidget* main)
    : QWidget(main, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                        | Qt::MSWindowsFixedSizeDialogHint),
      result_(std::move(result))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Size);
    ApplyLayoutFont(this, {});
    EditField1 = new QLineEdit(this);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    PushSearch = new QPushButton(QStringLiteral("Search"), this);
    PushSearch->setObjectName(QStringLiteral("PushSearch"));
    PushSearch->setGeometry(140, 10, 60, 18);
    PushSearch->setDefault(true);
    PushSearch->setEnabled(false);
    if (kind == Kind::Name) {
        EditField1->setGeometry(10, 10, 120, 20);
    } else {
        // The field as wide as a Kv or a weight needs, its unit and Search after it.
        EditField1->setGeometry(24, 10, 60, 20);
        const int right = FitNumberField(EditField1, kind == Kind::KV ? Plausible::Kv : Plausible::Weight);
        StaticText1 = new QLabel(QStringLiteral("\u2248"), this);
        StaticText1->setGeometry(10, 10, 10, 20);
        StaticText2 = new QLabel(kind == Kind::KV ? QStringLiteral("rpm/V") : QStringLiteral("g"), this);
        const int unit = StaticText2->fontMetrics().horizontalAdvance(StaticText2->text()) + 2;
        StaticText2->setGeometry(right + 4, 10, unit, 20);
        // The button moves only if the unit would reach it: with right = 84 and unit = 30 the sum
        // is 122 and it stays at 140, while right = 110 gives 148.
        PushSearch->move(std::max(PushSearch->x(), right + 4 + unit + 4), PushSearch->y());
    }
    connect(EditField1, &QLineEdit::textChanged, this, [this] { EditField1_TextChange(); });
    connect(PushSearch, &QPushButton::clicked, this, [this] { PushSearch_Action(); });
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return true;
        });
    move(at);
    setWindowTitle(QStringLiteral("Search ") + Suffix(kind));
    show();
    EditField1->setFocus();
}

void SearchPalette::EditField1_TextChange()
{
    PushSearch->setEnabled(!EditField1->text().isEmpty());
}

void SearchPalette::PushSearch_Action()
{
    const QString text = EditField1->text();
    if (text.isEmpty())
        return;
    // Disabled before the callback runs, so the same text is not handed over twice; the next edit
    // enables it again.
    PushSearch->setEnabled(false);
    if (result_)
        result_(text);
}

// Qt lets Enter press a default button only inside a QDialog, and this is a plain QWidget, so both
// Enter keys are handled here.
void SearchPalette::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && PushSearch->isEnabled()) {
        PushSearch->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchPalette::closeEvent(QCloseEvent* event)
{
    // The criterion goes with the palette.
    if (result_) {
        // The callback is moved out and the member emptied before the call, so a second close
        // event, even one caused by the callback, hands over nothing more. The explicit reset is
        // needed because a moved-from std::function has an unspecified state.
        const auto result = std::move(result_);
        result_ = {};
        result(QString());
    }
    emit Closed();
    QWidget::closeEvent(event);
}

QPoint SearchPalettePlace(const QRect& label, const QRect& screen, QSize size)
{
    // Uses left plus width because QRect::right() is one pixel less. On a 1000 by 800 screen at
    // 0,0 the default size gives right = 790 and bottom = 750, so a label at left 900, width 60,
    // top 760 moves the palette from 968,778 to 790,750.
    const int right = screen.left() + screen.width() - size.width();
    const int bottom = screen.top() + screen.height() - size.height() - 10;
    // std::clamp requires its lower bound not to exceed the upper. The inner max ensures that on a
    // screen narrower than the palette, which then starts at the left edge.
    const int x = std::clamp(label.left() + label.width() + 8, screen.left(), std::max(screen.left(), right));
    const int y = std::clamp(label.top() + 18, screen.top(), std::max(screen.top(), bottom));
    return {x, y};
}
