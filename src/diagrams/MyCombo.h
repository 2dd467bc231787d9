#pragma once
// The record chooser of the component editors: a combo box with three fields of its own.
// The control never changes them; the editors' handlers do (see LIndex).

#include <QComboBox>

class MyCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    QString ctext;            // unused, stays empty
    // The row last accepted by the window (0 is the empty row that stands for a new
    // record); kept while the user types into the text and no row is selected.
    int LIndex = 0;
    bool ChangedOne = false;  // unused, stays false
};
