#pragma once
// The program's modal windows, as every desktop program has them: a box (a message, a
// question, a file chooser, a window the program waits for) and a task's progress window are
// modal to Qt, and a run in a window of its own makes that window modal for the run's length.
// Qt blocks the input of the windows behind them: a key typed or a click made into such a
// window goes nowhere, and its close does nothing. Qt hands the window manager the modal and
// transient hints, which keep a modal window above the window it stands over and give it the
// keyboard when a window behind is clicked. The program holds, takes back or sends again no
// input.
//
// What the program adds to Qt's rule:
//   - A window behind a modal one that comes to the front all the same (raised by another
//     program, or by the window manager without being activated) brings the modal window and
//     the window it stands over back above it (Install).
//   - A modal window the program shows on its own, not as the answer to the user's last key or
//     click (the update question of a window's first activation, the lock box of the save
//     timer, a progress window a timer starts), takes no key for its first half second
//     (EarlyKeysMs): a Return or Space typed for a field as it came up never answers it.
//     A window answers the user when it is shown by the handler of a key, a click, a
//     shortcut, a drop or a close, and within a moment of it (AnswerMs): a box that comes up
//     after a wait (a store that waited on another program's lock) is shown on its own.
//   - A modal window that closes with the keyboard gives it back to the window it stood
//     over, which comes to the front again.

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QApplication;
class QDialog;
class QEvent;
class QObject;

namespace Modal {

// Applies the rule from now on (App calls it once, as the program starts).
void Install(QApplication* application);

// Which events are being handled, one inside the other: App's notify makes one for every
// event of the window's thread, so that a window shown tells whether it answers the user.
class Handling {
public:
    explicit Handling(const QEvent* event);
    ~Handling();
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    bool counted_;
};

// Whether a window shown now answers the user's last key or click (see above).
bool AnswersTheUser();

// How long a window shown on its own takes no key, in ms (tests that answer such a box at
// once set it to 0; a box says when it takes keys: TakesKeys).
inline int EarlyKeysMs = 500;
// How long after the user's key or click a window still answers it, in ms.
constexpr int AnswerMs = 1000;

// Readies a modal window about to be shown: on its own, it takes no early keys. Run and
// ProgressDialog call it; a window shown another way that is modal calls it too.
void Showing(QWidget* window);
// Whether the window takes keys now (false during its first half second when shown on its own).
bool TakesKeys(const QWidget* window);

// Runs the dialog as a box: application-modal, shown over its parent, waited for until it has
// finished (QDialog::exec); its result, or Rejected when it was destroyed meanwhile.
int Run(QDialog* box);

// For as long as it lives the window (shown) is modal to Qt: a run in a window of its own
// (an update, a script, the import). `stop` is what Escape typed into the window does (the
// run's Stop). Made and ended inside the handler that runs the work.
class RunWindow {
public:
    RunWindow(QWidget* window, std::function<void()> stop);
    ~RunWindow();
    RunWindow(const RunWindow&) = delete;
    RunWindow& operator=(const RunWindow&) = delete;

private:
    class EscapeStops;
    QPointer<QWidget> window_;
    bool wasModal_;
    EscapeStops* escape_;
    std::vector<QPointer<QAction>> shortcuts_;
};

}
