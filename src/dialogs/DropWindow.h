#pragma once
// The drop window "Drop files here" (developer build): update files (".csv" in the
// name) dropped onto its field are shown there, read line by line with the merge's
// limits and at most a megabyte of text, and merged one after the other by the merge
// engine of an update window opened with it; other files are named, not read. The
// progress window shows the reading and the merge of each file, and its Stop ends the
// drop: the file in hand is not merged, the files after it are not read, and the field
// says so, as does the end of the update window's protocol (what was merged, what not).
// A drop makes no backup and records no version; afterwards the rows the
// merges left in state 5 become the user's own rows (state 0). Opening the window
// turns the rows of the latest update (state 5) into state 4; where the database does
// not let it then (another program's lock), the first merge of a drop waits for it. A
// drop that merged nothing changed nothing: no turn, and the document's windows do not
// read it again (a change waiting to be stored stays as it is).

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ClassDB;
class UpdateWindow;
class WindowMenuItem;

// A text field that takes dropped files and hands over their paths, in drag order.
class DropField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DropField(QWidget* parent = nullptr);
    std::function<void(const QStringList& files)> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class DropWindow : public QWidget {
    Q_OBJECT
public:
    DropWindow(QWidget* main, std::shared_ptr<ClassDB> db);
    ~DropWindow() override;

    // One drop of files onto the field.
    void DropHere_DropObject(const QStringList& files);
    // The update window whose merge engine takes the drops.
    UpdateWindow* upw() const { return upw_; }

    DropField* DropHere = nullptr;
    QPointer<WindowMenuItem> mItem;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Append(const QString& text);
    // Turns the rows of the latest update into an earlier update's, once; a failure is
    // said with `outcome`, what became of it. Whether they are turned.
    bool TurnLatest(const QString& outcome);

    QPointer<QWidget> main_;
    std::shared_ptr<ClassDB> db;
    QPointer<UpdateWindow> upw_;
    bool latestTurned_ = false;
};
