/*
 * Gives the tool windows a common life cycle and their calculation trigger. The first showing adds
 * the Window menu item; closing deletes that item and then the window itself. A derived window
 * registers its fields with CalculateOnLeave, after which their events pass through eventFilter
 * and end in its own Calculate.
 */
#include "tools/ToolWindow.h"

#include "app/App.h"
#include "core/Globals.h"
#include "app/LayoutFont.h"
#include "app/WindowMenuItem.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>

ToolWindow::ToolWindow(const QString& title, int width, int height, const QString& helpContext, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , helpContext_(helpContext)
{
    // Qt deletes the window after an accepted close, so it must be created with new, and pointers
    // to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(width, height);
    ApplyLayoutFont(this, {});
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] { return _FileCloseWindow_Action(); });
}

bool ToolWindow::_FileCloseWindow_Action()
{
    close();
    return false;
}

void ToolWindow::CalculateOnLeave(QLineEdit* field)
{
    field->installEventFilter(this);
}

bool LeavesOrReturns(const QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Calculate runs before the field handles the event itself. A derived class that overrides
    // this filter has to pass events on to it, as SimpleCalc does, or its fields stop calculating.
    if (qobject_cast<QLineEdit*>(watched) && LeavesOrReturns(event))
        Calculate();
    return QWidget::eventFilter(watched, event);
}

void ToolWindow::showEvent(QShowEvent* event)
{
    // A window can be shown more than once, for example after being hidden; the flag keeps it to a
    // single menu item.
    if (!opened_) {
        opened_ = true;
        if (App* app = App::Instance())
            mItem = app->AddWindowItem(this);
    }
    QWidget::showEvent(event);
}

void ToolWindow::closeEvent(QCloseEvent* event)
{
    // If the item is already gone, or never existed, the QPointer is null and the delete does
    // nothing.
    delete mItem.data();
    QWidget::closeEvent(event);
}

void ToolWindow::changeEvent(QEvent* event)
{
    // This event also arrives when the window loses activation, hence the check that it is now the
    // active one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !helpContext_.isEmpty())
        Globals::context = helpContext_;
    QWidget::changeEvent(event);
}

void ToolWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Only a click that no control took reaches the window itself.
    if (helpContext_.isEmpty()) {
        event->ignore();
        return;
    }
    if (App* app = App::Instance())
        app->ContextHelp(helpContext_);
    event->accept();
}
