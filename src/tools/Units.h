#pragma once
// The "Unit Conversion" window: seven rows of a metric and an imperial field.
// The user types into either field of a row; when the field is left, or Convert
// is pressed, the other field of the row receives the converted value.

#include "tools/ToolWindow.h"

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

class Units : public ToolWindow {
    Q_OBJECT
public:
    explicit Units(QWidget* parent = nullptr);

    QLineEdit *Editg, *Editoz, *EditNcm, *Editozinch, *Editcm, *Editinch, *Editm, *Editft,
        *Editkm, *Editmiles, *EditC, *EditF, *Editmm, *EditAWG;
    QPushButton* PushClear = nullptr;
    QPushButton* PushConvert = nullptr;

    // The field that gained the focus last and has not lost it since; the source of Calculate.
    QLineEdit* focussed = nullptr;

    // Converts the focussed field into the other field of its row.
    void Calculate() override;
    void PushClear_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QLineEdit* metric;
        QLineEdit* imperial;
        const char* kind;
    };
    std::vector<Row> rows_;
};
