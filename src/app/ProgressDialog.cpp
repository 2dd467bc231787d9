#include "app/ProgressDialog.h"

#include "core/Globals.h"
#include "core/ShownText.h"
#include "app/LayoutFont.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <utility>
#include <cmath>

ProgressDialog::ProgressDialog(QWidget* parent, const ClassDB* document)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Quarnel"));
    setFixedSize(340, 110);
    setWindowModality(Qt::ApplicationModal);
    // It shows the program's own work: the keyboard stays where the user types, and the keys
    // typed there reach their window once the task has ended. Where keys cannot be held so,
    // Qt drops those typed into a window this one blocks: it takes the keyboard then, so that
    // Escape reaches it.
    if (Keyboard::KeysReadBeforeQt()) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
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
        if (parent) {
            owner_ = parent->window();
            owner_->installEventFilter(this);
        }
    }
}

// While the task runs: clicks in the program's other windows before this one shows (once
// shown, it blocks them as a modal window), and a box that comes up over the program.
class ProgressDialog::AppFilter final : public QObject {
public:
    explicit AppFilter(ProgressDialog* progress) : progress_(progress) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override { return progress_->AppEvent(watched, event); }

private:
    ProgressDialog* progress_;
};

ProgressDialog::~ProgressDialog()
{
    appFilter_.reset();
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
    stopped_ = true;
}

void ProgressDialog::Begin(int total, const QString& headline)
{
    Bar->setMaximum(std::max(0, total));
    Headline->setText(headline);
    Bar->setValue(0);
    reached_ = 0;
    if (!keys_) {
        // Held from the task's Begin until the handler that runs it has told what it did
        // (this window is gone): keys typed meanwhile reach their control once it has ended.
        keys_ = std::make_unique<Keyboard::KeysWhileBusy>(this, [this] { PushStop_Action(); });
        appFilter_ = std::make_unique<AppFilter>(this);
        sinceBegin_.start();
        // The window that has the keyboard, or the one the task belongs to when none has it
        // (a box, the file chooser say, closed just before and the window system has yet
        // to give the keyboard back).
        activeBefore_ = QApplication::activeWindow();
        if (!activeBefore_ && parentWidget())
            activeBefore_ = parentWidget()->window();
    }
    if (!isVisible() && !box_ && (shownOnce_ || ShowAfterMs <= 0 || sinceBegin_.elapsed() >= ShowAfterMs))
        ShowNow();
    sinceRedraw_.start();
}

void ProgressDialog::ShowNow()
{
    PlaceOver(parentWidget());
    shownOnce_ = true;
    show();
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
    if (!isVisible() && !box_ && appFilter_ && !shownOnce_ && sinceBegin_.elapsed() >= ShowAfterMs)
        ShowNow();
    if (last || !sinceRedraw_.isValid() || sinceRedraw_.elapsed() >= RedrawIntervalMs)
        Redraw();
}

void ProgressDialog::Redraw()
{
    // The item often stays for many steps (the scan names the last match): it is
    // redrawn only when it changes. A record's name is shown as windows show names.
    if (const QString shown = ShownText::Isolated(item_); Running->text() != shown) {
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

bool ProgressDialog::AppEvent(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // As a modal window drops them, before it shows too: the task holds the program.
        return !isVisible() && widget->window() != this && !widget->window()->isModal()
               && widget->window()->windowType() != Qt::Popup;
    case QEvent::Show:
        if (widget->isWindow() && widget != this && widget->isModal() && !box_ && isVisible()) {
            box_ = widget;
            hide();
        }
        return false;
    case QEvent::Hide:
        if (widget == box_ && !event->spontaneous()) {
            box_ = nullptr;
            ShowNow();
        }
        return false;
    default:
        return false;
    }
}

void ProgressDialog::hideEvent(QHideEvent* event)
{
    // The task has ended: the windows take the keys typed into them meanwhile (not when the
    // window manager only hides it with its owner, nor while it stands aside for a box).
    const bool ended = !event->spontaneous() && !box_;
    QDialog::hideEvent(event);
    if (ended)
        EndTask();
}

void ProgressDialog::EndTask()
{
    if (!appFilter_)
        return;
    box_ = nullptr;
    appFilter_.reset();
    HandBackKeyboard();
}

void ProgressDialog::HandBackKeyboard()
{
    QPointer<QWidget> back = std::exchange(activeBefore_, nullptr);
    const QWidget* active = QApplication::activeWindow();
    // Only while no other window of the program is active and no other program has the
    // keyboard (the user may have gone on to one meanwhile).
    if (!back || (active && active != this) || Keyboard::HeldByAnotherProgram())
        return;
    // Another box still over the program has the keyboard in its turn.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this)
        back = modal;
    if (back == this || !back->isVisible())
        return;
    back->activateWindow();
    QApplication::setActiveWindow(back);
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
    // the window it belongs to says what the task did without the progress over it. A
    // window that never came up ends the task here.
    QWidget::closeEvent(event);
    if (!isVisible())
        EndTask();
}
