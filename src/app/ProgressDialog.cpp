#include "app/ProgressDialog.h"

#include "core/Globals.h"
#include "core/ShownText.h"
#include "app/LayoutFont.h"
#include "app/Modal.h"

#include <QCloseEvent>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <cmath>

ProgressDialog::ProgressDialog(QWidget* parent, const ClassDB* document)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      window_(parent ? parent->window() : nullptr)
{
    setWindowTitle(QStringLiteral("Quarnel"));
    setFixedSize(340, 110);
    setWindowModality(Qt::ApplicationModal);
    // It stands over the window it belongs to as that window's dialog (the window manager
    // keeps it above it), but is none of its children: the task's handler holds it, and a
    // window destroyed while the task runs does not take it along.
    if (window_) {
        winId();
        if (QWindow* handle = windowHandle(); handle && window_->winId())
            handle->setTransientParent(window_->windowHandle());
    }

    auto font = [](QWidget* w, bool bold) { ApplyLayoutFont(w, {.bold = bold}); };
    // The headline and the item in hand name records and files: shown as plain text.
    Headline = new QLabel(this);
    Headline->setTextFormat(Qt::PlainText);
    Headline->setGeometry(20, 20, 300, 20);
    font(Headline, true);
    Bar = new QProgressBar(this);
    Bar->setGeometry(20, 46, 240, 18);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    PushStop = new QPushButton(QStringLiteral("Stop"), this);
    PushStop->setGeometry(272, 44, 49, 20);
    PushStop->setAutoDefault(false);
    font(PushStop, false);
    Running = new QLabel(this);
    Running->setTextFormat(Qt::PlainText);
    Running->setGeometry(20, 70, 300, 20);
    font(Running, false);
    connect(PushStop, &QPushButton::clicked, this, [this] { PushStop_Action(); });

    PushStop_Open();
    if (document) {
        run_ = std::make_unique<DocumentRun>(document, [this] { PushStop_Action(); });
        if (window_) {
            owner_ = window_;
            owner_->installEventFilter(this);
        }
    }
}

ProgressDialog::~ProgressDialog()
{
    if (owner_)
        owner_->removeEventFilter(this);
    // The handler that held this window has returned or is about to: a close of the
    // window it belongs to, asked meanwhile, goes on from the event loop.
    if (ownerCloseAsked_ && owner_)
        QMetaObject::invokeMethod(
            owner_.data(),
            [owner = owner_] {
                if (owner)
                    owner->close();
            },
            Qt::QueuedConnection);
}

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == owner_ && event->type() == QEvent::Close) {
        PushStop_Action();
        ownerCloseAsked_ = true;
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ProgressDialog::PushStop_Open()
{
    stopped_ = false;
}

void ProgressDialog::PushStop_Action()
{
    if (stopped_)
        return;
    stopped_ = true;
    // The press is answered at once, whatever the task still has to do before it ends (a
    // store that keeps what it did waits for the disk): Stop goes grey and the window says
    // that the task is stopping.
    PushStop->setEnabled(false);
    Running->setText(StoppingText);
    if (isVisible()) {
        PushStop->repaint();
        Running->repaint();
    }
}

void ProgressDialog::Begin(int total, const QString& headline)
{
    Bar->setMaximum(std::max(0, total));
    Headline->setText(headline);
    Bar->setValue(0);
    reached_ = 0;
    if (!isVisible())
        ShowNow();
    sinceRedraw_.start();
}

void ProgressDialog::ShowNow()
{
    PlaceOver(window_);
    Modal::Showing(this);
    show();
    raise();
    activateWindow();
    QCoreApplication::processEvents();
}

void ProgressDialog::PlaceOver(const QWidget* owner)
{
    if (!owner)
        return;
    const QRect o = owner->frameGeometry();
    const int left = Globals::ToInt(o.left() + o.width() / 2.0 - width() / 2.0);
    const int top = Globals::ToInt(o.top() + o.height() / 4.0);
    move(left, top);
}

void ProgressDialog::Step(int reached, const QString& item)
{
    item_ = item;
    reached_ = std::clamp(reached, Bar->minimum(), Bar->maximum());
    // The recalculation's last step names the rows before it, the scan's all rows.
    const bool last = reached_ >= Bar->maximum() - 1;
    if (last || !sinceRedraw_.isValid() || sinceRedraw_.elapsed() >= RedrawIntervalMs)
        Redraw();
}

void ProgressDialog::Look()
{
    if (!sinceRedraw_.isValid() || sinceRedraw_.elapsed() >= RedrawIntervalMs)
        Redraw();
}

void ProgressDialog::Redraw()
{
    // The item often stays for many steps (the scan names the last match): it is
    // redrawn only when it changes. A record's name is shown as windows show names.
    if (const QString shown = stopped_ ? StoppingText : ShownText::Isolated(item_); Running->text() != shown) {
        Running->setText(shown);
        Running->repaint();
    }
    if (Bar->value() != reached_) {
        Bar->setValue(reached_);
        Bar->repaint();
    }
    QCoreApplication::processEvents();
    sinceRedraw_.start();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    // The window has no close box; a close from the window manager asks the task to stop.
    if (event->spontaneous()) {
        PushStop_Action();
        event->ignore();
        return;
    }
    // The caller's close hides it (QDialog's would only reject, which does nothing here):
    // the window it belongs to says what the task did without the progress over it.
    QWidget::closeEvent(event);
}
