#pragma once
// The window "Database update": brings the component database up to date. "Online
// Update" asks the home server for newer files and applies them, "Offline Update"
// applies one file chosen in the download folder; the protocol lists everything done,
// the headline and the bar show a run, Stop ends it before its next file.
//
// The window owns the merge engine `cu` (its counters and id maps live as long as the
// window); a run over downloaded files is UpdateFromList, whose work is
// Exchange::ApplyDownloadList. When it opens it lists the entries of the latest update.
// Closing during a run stops the run before its next file and then closes.
// What a run has to tell comes in one box once it has ended (a window closed during the
// run tells there what was not applied); only a run that applied a file makes the
// document's windows read it again, after that box.

#include "exchange/ClassUpdate.h"
#include "exchange/UpdateRun.h"
#include "dialogs/NewName.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ClassDB;
class ProtocolLines;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class WindowMenuItem;

class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    // Builds and shows the window for the main window `main` and its database.
    UpdateWindow(QWidget* main, std::shared_ptr<ClassDB> db);
    ~UpdateWindow() override;

    // Applies the named files of the download folder (names separated by line ends):
    // backup, then each file by its kind, then the counts (Exchange::ApplyDownloadList).
    void UpdateFromList(const QString& list);
    // Runs an update script chosen by the user, without backup or version record; Stop
    // ends it (also within a statement) and undoes it.
    void UpdateScript(const QString& file);
    // Appends a line at the end of the protocol, wherever the user clicked or selected in it.
    void ProtoText(const QString& text);
    // Appends a line of the file in hand (a script's, a preference update's) as read: the
    // protocol keeps the last ProtocolLines::MaxFileLines of a file's lines.
    void FileLineText(const QString& text);
    // Lists the rows of the latest update in the protocol and names it in the headline.
    void ListLastUpdate();
    // "Online Update": the home server's list, the downloads, then UpdateFromList.
    void RunOnlineUpdate();
    // Whether a run is going on.
    bool Busy() const { return busy_; }

    // The merge engine of this window's runs (and of a drop window's drops).
    Exchange::ClassUpdate& Merger() { return *cu; }
    // The database the window works on.
    ClassDB* Database() const { return db.get(); }

    QLabel* Headline = nullptr;
    QProgressBar* Prog = nullptr;
    QProgressBar* WaitChasing = nullptr;
    QPlainTextEdit* Protocol = nullptr;
    QPushButton* PushClose = nullptr;
    QPushButton* PushStop = nullptr;
    QPushButton* PushFileUpdate = nullptr;
    QPushButton* PushUpdate = nullptr;
    QPointer<WindowMenuItem> mItem;

    void PushUpdate_Action();
    void PushFileUpdate_Action();
    void PushStop_Action() { cancel = true; }

signals:
    void Closed();

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The buttons of a run (true) or of the idle window.
    void SetRunning(bool running);
    // A run over files (UpdateFromList, an offline update) with the window's hooks.
    void Run(const std::function<Exchange::UpdateRunResult(const Exchange::UpdateHooks&)>& run);
    // Lets pending events run (Stop, the window's drawing); whether Stop was asked.
    bool StopAsked();

    QPointer<QWidget> main;
    std::shared_ptr<ClassDB> db;
    // The protocol's lines: a file's lines gathered and written together, its last kept.
    ProtocolLines* lines_ = nullptr;
    NameConflictDialogs conflicts_;
    std::unique_ptr<Exchange::ClassUpdate> cu;
    bool cancel = false;
    bool busy_ = false;
    bool closeAsked_ = false;
};
