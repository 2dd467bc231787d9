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
// It is modal (Modal.h): shown from the task's Begin, over the window it belongs to, it takes
// the keyboard, and the program's other windows take no input until the task has ended and
// the handler has closed it. Escape typed into it stops the task, as Stop does. A box the task
// asks stands over it.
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
    // shown. A Stop already clicked stays: a task of several parts ends at once.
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
    // Draws what Step took last and lets pending events run, when a redraw is due.
    void Look() override;
    // Stop was clicked (or the window manager asked the window to close) since the
    // window was made. From then on Stop is grey and the item line says StoppingText.
    bool Cancelled() const override { return stopped_; }
    static inline const QString StoppingText = QStringLiteral("Stopping...");

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape stops the task as Stop does; only the caller closes the window.
    void reject() override { PushStop_Action(); }

private:
    // Shows the window over the window it belongs to, with the keyboard.
    void ShowNow();
    // Draws the item and bar value taken last and lets pending events run.
    void Redraw();

    bool stopped_ = false;
    QElapsedTimer sinceRedraw_;
    QString item_;        // the item and rows reached that Step took last
    int reached_ = 0;
    QPointer<QWidget> window_;     // the window it belongs to
    std::unique_ptr<DocumentRun> run_;
    QPointer<QWidget> owner_;      // that window, while the task is a document's run
    bool ownerCloseAsked_ = false;  // that window closes once this one is gone
};
