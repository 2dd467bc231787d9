#pragma once
// The database browser (a developers' window): any table of a database document in a
// grid that reads its rows as they are scrolled to; a typed select shown in the grid;
// a typed statement and a script file run, each as one transaction; each of them with
// progress and Stop (a statement that never ends is stopped, and nothing of it lasts); the grid saved as
// a ";"-separated text file without its first column, with progress and Stop (a row
// that cannot be read stops it; stopped, it leaves an earlier file as it was).
//
// Opened on the main window's own document it shares that document's connection;
// another file it opens for reading only, and for writing once the user runs a
// statement or script there, so that looking at a file never changes it. Closing it
// tells the windows of its document to read everything again.

#include "dialogs/BrowseModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Progress;
class ClassDB;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class WindowMenuItem;

class EditBase : public QWidget {
    Q_OBJECT
public:
    // Opens a browser on `file`: nothing for a missing file or a folder; "Database
    // structure not compatible" for a document that does not open. `mainDb` is the
    // opener's document, shared when `file` is that document.
    static EditBase* Open(const QString& file, const std::shared_ptr<ClassDB>& mainDb, QWidget* parent = nullptr);

    QTableView* ListBoxTab = nullptr;
    QComboBox* PopupTabs = nullptr;
    std::vector<QPushButton*> PushTab;   // 0 "Save .CSV", 1 "SQL Select", 2 "SQL Execute", 3 "Database script"
    std::vector<QLineEdit*> EditTab;     // 0 the select, 1 the statement to execute
    QLabel* StaticTab = nullptr;
    QPointer<WindowMenuItem> mItem;

    BrowseModel& Model() const { return *model_; }
    ClassDB& Database() const { return *db_; }
    // The summed width of the grid's columns after the last fill (0 after a failed one).
    int Listboxwidth = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EditBase(std::shared_ptr<ClassDB> db, const QString& title, QWidget* parent);
    void Place();
    void ApplyWidths();
    int Tabs2Popup();
    void PopupTabs_Change();
    // Fills the grid and Listboxwidth (0 when nothing was filled); how the fill went.
    BrowseModel::Fill DB2Listbox(const QString& select, const QString& table, bool editable);
    // Shows how a fill went: "Too many fields", the widths of a grid filled, else none.
    BrowseModel::Fill Filled(BrowseModel::Fill fill);
    void PushTab_Action(int index);
    void SaveCsv();
    // Refills the table popup and selects the table at `index` again (the first when gone).
    void RefillPopup(int index);
    // Runs a script, typed statements or a typed select with the progress window and its
    // Stop (the label showing the statements as they run when `statementsShown`); true
    // when the run was done (kept). Stopped, the label says `stoppedText`; failed
    // otherwise, `failedText` (when given) is told before the run lets go of the document.
    bool RunWithStop(const QString& stoppedText, bool statementsShown, const std::function<bool(Progress&)>& run,
                     const QString& failedText = {});
    // The longest select or statement the fields run, in characters.
    static constexpr int MaxTypedChars = 32767;
    // Whether a typed `what` ("select", "statement") is no longer than MaxTypedChars; a
    // longer one is refused whole with its length said, and nothing runs.
    bool TypedFits(const QString& text, const QString& what);
    // A file looked at so far is opened for writing (as the file allows); false, with
    // the refusal said, when it does not open so.
    bool OpenForWriting();

    std::shared_ptr<ClassDB> db_;
    BrowseModel* model_ = nullptr;
    bool lookingOnly_ = false;   // another file, opened for reading only so far
    bool refilling_ = false;
    QString shownTable_;   // the table the chooser last filled the grid with
    bool widthsPending_ = false;
    bool stopped_ = false;   // the last script or statement was stopped
};
