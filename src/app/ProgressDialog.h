#pragma once
// The shared progress window of long loops: a headline, a bar, the item in hand
// and a Stop button that sets Globals::cancel. A caller creates one per task:
//
//     ProgressDialog progress;                       // clears Globals::cancel
//     progress.Begin("Re-calculating all motors...", rows, ownerWindow);
//     for (int i = 0; i < rows && !Globals::cancel; ++i) {
//         ... one row ...
//         progress.Step(i, name);                    // shows it, lets pending events run
//     }
//     progress.close();

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    QLabel* Headline;
    QProgressBar* Bar;
    QPushButton* PushStop;
    QLabel* Running;

    void PushStop_Open();
    void PushStop_Action();
    void AddMenuHandlers() {}

    // Bar maximum := rows, the headline, bar at 0; placed over the owner and shown.
    void Begin(const QString& headline, int rows, QWidget* owner);
    // Left at the owner's centre less half this window's width, top a quarter down the owner.
    void PlaceOver(const QWidget* owner);
    // Shows the item in hand and the rows reached, redrawn at once; lets pending events run.
    void Step(int reached, const QString& item);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}   // only the caller closes the window
};
