#pragma once
// The shared progress window of long loops: a headline, a bar, the item in hand
// and a Stop button that makes Cancelled() true. A caller creates one per task over
// the window it belongs to and hands it to the loop as its Progress:
//
//     ProgressDialog progress(ownerWindow);
//     const RecalcResult result = RecalcAllMotors(*db, progress);   // Begin, Step, Cancelled
//     progress.close();
//
// Given the document the task works on, the progress window is that task's DocumentRun
// while it lives: closing the document's window stops the task as Stop does, and the
// window closes once the task has ended. Closing the window it belongs to does the same:
// the task stops, and that window closes once the progress window is gone.
//
// It takes neither the keyboard nor the focus, and blocks no window at Qt's level: it comes
// up without being activated, and only once the task has lasted a moment (ShowAfterMs),
// standing over the window it belongs to. From its Begin until the handler that runs the task
// is done with it (it is destroyed), the task is work under it for the keys typed meanwhile
// (Keyboard::KeysWhileBusy): they reach the control they were typed in, in their order, once
// the task has ended; Escape typed once it is shown asks the task to stop, as Stop does; a
// click into another window does nothing while it is shown (one made before waits with the
// keys). A box the task asks stands alone: the progress window steps aside until it has closed.
//
// The handler keeps it (hidden by close()) until it has told what the task did: a
// message box runs events, and a window closed meanwhile (by a desktop logout, another
// program, the closing of the main window) would be gone when the handler goes on. So
// the windows wait for the end of the handler, not of the task:
//
//     ProgressDialog progress(this, db.get());
//     const Result result = Store(*db, progress);
//     progress.close();
//     Dialogs().Message(...);     // this window and the document's window are still there
//     ...                         // they close when the handler has returned

#include "app/KeysHeld.h"
#include "core/DocumentRun.h"
#include "core/Progress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog, public Progress {
    Q_OBJECT

public:
    // `parent` is the window the progress belongs to: Begin places it over that window.
    explicit ProgressDialog(QWidget* parent = nullptr, const ClassDB* document = nullptr);
    ~ProgressDialog() override;

    QLabel* Headline;
    QProgressBar* Bar;
    QPushButton* PushStop;
    QLabel* Running;

    void PushStop_Open();
    void PushStop_Action();
    void AddMenuHandlers() {}

    // Bar maximum := total, the headline, bar at 0; placed over the parent window and
    // shown once the task has lasted ShowAfterMs. A Stop already clicked stays: a task of
    // several parts ends at once.
    void Begin(int total, const QString& headline) override;
    // Left at the owner's centre less half this window's width, top a quarter down the owner.
    void PlaceOver(const QWidget* owner);
    // Takes the item in hand and the rows reached. They are drawn, and pending events
    // run (so that a click on Stop arrives), only when a redraw is due: RedrawIntervalMs
    // after the last one, and always on the final step (the last row or beyond). Loops
    // of many short rows thus spend their time on the rows, not on the window.
    void Step(int reached, const QString& item) override;
    // The least time in ms between two redraws of Step, for every progress window
    // (0: every step is drawn; tests set it to know which steps draw).
    static inline int RedrawIntervalMs = 50;
    // How long a task runs before its progress window comes up, for every progress window
    // (0: at its Begin; tests that look at the window set it so).
    static constexpr int kShowAfterMs = 400;
    static inline int ShowAfterMs = kShowAfterMs;
    // Stop was clicked (or the window manager asked the window to close) since the
    // window was made.
    bool Cancelled() const override { return stopped_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape stops the task as Stop does; only the caller closes the window.
    void reject() override { PushStop_Action(); }

private:
    // Shows the window, over the window it belongs to, without activating it.
    void ShowNow();
    // Draws the item and bar value taken last and lets pending events run.
    void Redraw();

    bool stopped_ = false;
    QElapsedTimer sinceRedraw_;
    QString item_;        // the item and rows reached that Step took last
    int reached_ = 0;
    std::unique_ptr<DocumentRun> run_;
    QPointer<QWidget> owner_;      // the window it belongs to, while the task is a document's run
    bool ownerCloseAsked_ = false;  // that window closes once this one is gone
    // The task is work for the keys typed meanwhile, from its Begin until the handler that
    // runs it has told what it did.
    std::unique_ptr<Keyboard::KeysWhileBusy> keys_;
    QElapsedTimer sinceBegin_;
    bool shownOnce_ = false;
};
