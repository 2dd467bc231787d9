#pragma once
// The "Rotor Calculator" window: rotor diameters, magnet coverage and gaps and
// the weights of an outrunner rotor from eight inputs.

#include "tools/RotorDesign.h"
#include "tools/ToolWindow.h"

#include <vector>

class QLabel;
class QLineEdit;

class RotorCalc : public ToolWindow {
    Q_OBJECT
public:
    explicit RotorCalc(QWidget* parent = nullptr);

    QLabel* StaticText1 = nullptr;
    std::vector<QLineEdit*> EditF;  // 0 to 7: the inputs in the order of RotorDesign
    std::vector<QLabel*> StaticT;   // 0 to 23: labels and read-outs

    RotorDesign rotor;

    // Reads all eight fields and updates the read-outs the calculation reaches.
    void Calculate() override;

private:
    void Show(int index, double value, const QString& pattern, const QString& suffix = {});
};
