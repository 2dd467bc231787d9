#pragma once
// What the tool windows share: a fixed-size document window with its title,
// its help context, and the calculation triggers of its number fields.

#include <QWidget>

class QLineEdit;

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    // helpContext: set as the program's help context when the window is
    // activated and opened by a contextual click on the background; empty for none.
    ToolWindow(const QString& title, int width, int height, const QString& helpContext, QWidget* parent = nullptr);

protected:
    // Runs `calculate` when the field loses the focus or Return is typed into it
    // (the key still reaches the field).
    void CalculateOnLeave(QLineEdit* field);
    virtual void Calculate() = 0;

    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString helpContext_;
};
