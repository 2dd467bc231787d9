#pragma once
// The print-selection window: eleven check boxes choose the sections of the drive
// data sheet and a field holds the sheet's headline. Every box writes its
// preference key the moment it is clicked; the headline is stored when the field
// is confirmed or left. "Print" closes the window and then asks for the sheet.
//
// The window is an ordinary document window beside the main window; several may be
// open at once, each showing what another stores (but a headline being typed). The main window connects PrintRequested to its printing and Closed
// to forgetting the window.

#include "core/Prefs.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowMenuItem;

class PrintSelect : public QWidget {
    Q_OBJECT
public:
    // Builds the window and shows it. `main`, when given, owns the window.
    explicit PrintSelect(QWidget* main = nullptr);

    // The boxes and their preference keys, in the order the window creates them.
    struct Box {
        QCheckBox* box;
        Prefs::Key key;
    };
    const std::vector<Box>& Boxes() const { return boxes_; }
    QCheckBox* BoxOf(Prefs::Key key) const;

    QCheckBox* PrintDia = nullptr;
    QLabel* StaticText1 = nullptr;
    QCheckBox* PrintBat = nullptr;
    QCheckBox* PrintESC = nullptr;
    QCheckBox* PrintMotorSpecs = nullptr;
    QCheckBox* PrintGear = nullptr;
    QCheckBox* PrintProp = nullptr;
    QCheckBox* PrintResult = nullptr;
    QCheckBox* PrintTotal = nullptr;
    QPushButton* PushPrint = nullptr;
    QPushButton* PushCancel = nullptr;
    QCheckBox* PrintMotor = nullptr;
    QCheckBox* PrintHeadline = nullptr;
    QLineEdit* HeadlineField = nullptr;
    QCheckBox* PrintWOTTime = nullptr;

    // The window's item in the Window menu; none without a Window menu.
    QPointer<WindowMenuItem> mItem;

    // The headline field's text changed since the headline was last stored.
    bool textchanged = false;

signals:
    // "Print" was pressed; the window has closed already.
    void PrintRequested();
    // The window closed, whatever closed it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press the default button "Print"; Escape presses "Cancel".
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* AddBox(Prefs::Key key, const QString& caption, int left, int top, int width);
    void Box_Action(const Box& box);
    // The headline key press handler: runs before the key takes effect. True when the key
    // goes no further: a line end whose headline was refused does not go on to "Print".
    bool HeadlineField_KeyDown(const QString& key);
    void HeadlineField_LostFocus();
    // Whether the headline is stored (or nothing changed); false when it was refused.
    bool StoreHeadlineIfChanged();
    bool StoreHeadline();
    void PushPrint_Action();

    std::vector<Box> boxes_;
};
