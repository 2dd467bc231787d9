#pragma once
// The import window: components of a second database that the open one lacks.
//
// It opens on the open document (`db`) and a second document opened for reading
// (`import32`, which it owns and closes with itself), and lists at once, with its
// progress bar and Stop button, the batteries, speed controllers, gearboxes,
// propellers, stators and motors that `db` lacks (Exchange::Classimport). The user
// ticks rows (by hand, "Tag all", "Tag highlighted", "Clear all"); Import copies the
// ticked ones, one transaction each, and says how many were imported. A listing that
// Stop ended says that its list holds the entries listed before Stop. Closing the
// window while it lists or imports stops that work after the row in hand and then
// closes; a stopped import says how many entries it imported and how many ticked
// ones it did not. After an import the document's windows read it again (DatabaseReplaced).
// The list's row in hand stands in its tick column: the keys go through the rows with
// the tick boxes in view, and Space ticks the row.

#include "core/Progress.h"
#include "exchange/DatabaseImport.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ClassDB;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class WindowMenuItem;

class ImportBase : public QWidget, private Progress {
    Q_OBJECT
public:
    // Shows the window and starts the listing. `source` has been opened by
    // Exchange::OpenImportSource.
    ImportBase(std::shared_ptr<ClassDB> db, std::unique_ptr<ClassDB> source, QWidget* parent = nullptr);
    ~ImportBase() override;

    // Whether the listing or an import runs.
    bool Busy() const { return busy_; }
    // The rows listed (`itemcount`).
    int ItemCount() const { return itemcount; }
    // The number of ticked rows.
    int Count_tbi() const;

    QLabel* Headline = nullptr;
    QProgressBar* Prog = nullptr;
    QLabel* RunningText = nullptr;
    QTreeWidget* box = nullptr;
    std::vector<QPushButton*> BevelButton1;  // "Tag all", "Clear all", "Tag highlighted"
    QPushButton* PushClose = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* ImportButton = nullptr;
    QPointer<WindowMenuItem> mItem;

    void Event_Open();
    void ImportButton_Action();
    void StopButton_Action() { cancel_ = true; }
    void BevelButton1_Action(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Progress of the listing and the import.
    void Begin(int total, const QString& headline) override;
    void Step(int reached, const QString& item) override;
    bool Cancelled() const override { return cancel_; }
    void Look() override;

    void ApplyEnablingRule();
    void SetRunning(bool running);
    // The list takes the rows listed since it took rows last.
    void TakeListed();
    // Ends a loop: a close asked for meanwhile happens now.
    void EndLoop();
    static QString Entries(int count);
    // What a stopped import tells: the entries imported, and the ticked ones left.
    static QString StoppedText(int imported, int left);
    // What an import whose transaction could not be committed tells, with the cause.
    static QString StoreFailedText(const QString& why);

    std::shared_ptr<ClassDB> db;
    std::unique_ptr<ClassDB> import32;
    std::unique_ptr<Exchange::Classimport> imp;
    QList<QTreeWidgetItem*> listed_;  // listed, not yet in the list
    int itemcount = 0;
    bool busy_ = false;
    bool cancel_ = false;
    bool closeAsked_ = false;
    qint64 lastPaint_ = 0;
};
