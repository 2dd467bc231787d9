#pragma once
// What the tool windows share: a fixed-size document window with its title and
// its item in the Window menu, served by Close Window, with its help context,
// and the calculation triggers of its number fields.

#include <QPointer>
#include <QWidget>

class QEvent;
class QLineEdit;
class WindowMenuItem;

// Whether a number field's event asks for a calculation: the field loses the focus,
// or Return (or Enter) is typed into it.
bool LeavesOrReturns(const QEvent* event);

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    // helpContext: set as the program's help context when the window is
    // activated and opened by a contextual click on the background; empty for none.
    // The window deletes itself when closed.
    ToolWindow(const QString& title, int width, int height, const QString& helpContext, QWidget* parent = nullptr);

    // The window's item in the Window menu while it is open; empty without a Window menu.
    QPointer<WindowMenuItem> mItem;

    // "Close Window": closes the window.
    bool _FileCloseWindow_Action();

protected:
    // Runs Calculate when the field loses the focus or Return is typed into it
    // (the key still reaches the field).
    void CalculateOnLeave(QLineEdit* field);
    virtual void Calculate() = 0;

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString helpContext_;
    bool opened_ = false;
};
