#pragma once
// The shared progress window of long loops: a headline, a bar, the item in hand
// and a Stop button that makes Cancelled() true. A caller creates one per task over
// the window it belongs to and hands it to the loop as its Progress:
//
//     ProgressDialog progress(ownerWindow);
//     const int done = RecalcAllMotors(*db, progress);   // Begin, Step, Cancelled
//     progress.close();

#include "app/Progress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog, public Progress {
    Q_OBJECT

public:
    // `parent` is the window the progress belongs to: Begin places it over that window.
    explicit ProgressDialog(QWidget* parent = nullptr);

    QLabel* Headline;
    QProgressBar* Bar;
    QPushButton* PushStop;
    QLabel* Running;

    void PushStop_Open();
    void PushStop_Action();
    void AddMenuHandlers() {}

    // Bar maximum := total, the headline, bar at 0; placed over the parent window and
    // shown. A Stop already clicked stays: a task of several parts ends at once.
    void Begin(int total, const QString& headline) override;
    // Left at the owner's centre less half this window's width, top a quarter down the owner.
    void PlaceOver(const QWidget* owner);
    // Shows the item in hand and the rows reached, redrawn at once; lets pending events
    // run, so that a click on Stop arrives.
    void Step(int reached, const QString& item) override;
    // Stop was clicked (or the window manager asked the window to close) since the
    // window was made.
    bool Cancelled() const override { return stopped_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}   // only the caller closes the window

private:
    bool stopped_ = false;
};
