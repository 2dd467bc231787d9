/*
 * Stacks two arrow buttons and passes their clicks on as the control's own signals, leaving
 * keyboard focus where it was.
 */
#include "app/LittleArrows.h"

#include <QToolButton>

LittleArrows::LittleArrows(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        b->setIconSize(QSize(7, 7));
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, &LittleArrows::Up);
    connect(down_, &QToolButton::clicked, this, &LittleArrows::Down);
    resize(13, 23);
}

void LittleArrows::resizeEvent(QResizeEvent*)
{
    // The lower button takes the odd pixel: at height 23 the upper gets 11, the lower 12.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}
