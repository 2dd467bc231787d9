#pragma once
// "Website Evaluation": the window in which static-thrust points of propellers are
// collected in one list (from a web page, a thrust report, a Tolva CSV file, the entry
// row, or the stored points of one propeller), reviewed, stored per propeller under a
// data source, and handed to the thrust-constant fit. The reading, storing and
// browsing are ThrustReaders and ThrustData; this window drives them. A web page is
// fetched through the proxy of the preferences within fetchTimeoutSeconds. Store is one
// transaction with progress and Stop: a Stop, or a point the database refuses, stores
// nothing (the source's name neither), keeps every row of the list and says why.
//
// The opener gives the document, the altitude and temperature texts of the main
// window (copied once) and the way to open the propeller editor. When the tables
// cannot be made the window is not built (Built() is false) and must not be shown.

#include "model/ThrustData.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ClassDB;
class ProgressDialog;
class PropSynWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TextRowsModel;
class WindowMenuItem;

class PropEvalWindow : public QWidget {
    Q_OBJECT
public:
    PropEvalWindow(QWidget* main, std::shared_ptr<ClassDB> db, const QString& altitude, const QString& temperature);
    ~PropEvalWindow() override;

    bool Built() const { return built_; }
    ClassDB& Db() const { return *db; }

    QWidget* Body = nullptr;     // the page the controls stand on, under the menu bar
    QLineEdit* EditField1 = nullptr;
    QPushButton* PushCollect = nullptr;
    QComboBox* PopupProps = nullptr;
    QComboBox* Combo = nullptr;
    QTableView* ListBox1 = nullptr;
    TextRowsModel* ListModel = nullptr;   // the rows of ListBox1
    std::vector<QLineEdit*> EditF;
    QPushButton* PushAdd = nullptr;
    QPushButton* BevelDelete = nullptr;
    QPushButton* BevelClear = nullptr;
    QPushButton* BevelDrop = nullptr;
    QPushButton* PushSave = nullptr;
    QPushButton* PushEval = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;

    QString srcname;             // the data source "Store" writes under
    int ComboIndex = 0;          // the source row chosen last
    QPointer<PropSynWindow> synwin;
    QPointer<WindowMenuItem> mItem;
    // The time-out of "Collect", in seconds.
    int fetchTimeoutSeconds = 5;

    // The list's rows as text: one, or all.
    ThrustData::Cells Row(int row) const;
    std::vector<ThrustData::Cells> Rows() const;
    // The tag of cell 0 (the propeller of a stored point) or 4 (its source); 0 for the others.
    int TagOf(int row, int column) const;

signals:
    void Closed();
    // "Evaluate": the propeller and the listed points for its thrust-constant fit.
    void EvaluateRequested(int propId, const std::vector<ThrustData::Cells>& points);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void AddMenuHandlers();
    void AppendRow(const ThrustData::Cells& cells, int tag0 = 0, int tag4 = 0);
    void AppendRows(const std::vector<ThrustData::Cells>& rows);
    void ShowCount();
    void ShowMessages(const QStringList& messages);

    void PushCollect_Action();
    void PopupProps_Change();
    void Combo_Change(int index);
    void Combo_TextChanged(const QString& text);
    void ListBox1_MouseDown(int row);
    void ListBox1_DoubleClick();
    void EditF_TextChange(int index);
    bool CheckAdd() const;
    // Adds the entry row; false (with a message) when a number field holds no number.
    bool Add2List();
    void PushAdd_Action();
    void BevelDelete_Action();
    void BevelClear_Action();
    void BevelDrop_Action();
    bool DeleteConfirm();
    // Stores the list; true when nothing of it is left unstored (rows whose propeller is not
    // known stay listed).
    bool PushSave_Action(bool leaving = false);
    // The collected list may be dropped (closing, a propeller's stored points shown over it):
    // a list read, typed or edited since it was last stored, cleared or read from the stored
    // points asks first, offering Store; values typed in the entry row and not added ask
    // too where they would go (`withEntry`: the window closes), offering to go back to
    // them. False to keep them.
    bool MayDropCollected(bool withEntry);
    // Why Store would refuse the list (a cell that is no number); empty when it can run.
    QString StoreRefusal() const;
    // A value typed in the entry row and not added (its altitude and temperature aside).
    bool EntryTyped() const;
    int AskNoSource();
    void PushEval_Action();
    bool _FileFileEval_Action();
    bool _FileTolvaEval_Action();
    void ReadFile(const QString& title, const QString& filter, bool report);
    void DB2PopupProps();
    // The propellers read again (a change notice): the chooser on the one shown, and its
    // stored points where the list shows them and nothing collected over them.
    void FollowPropellers();
    void Src2Combo();

    std::shared_ptr<ClassDB> db;
    bool built_ = false;
    QPointer<ProgressDialog> running_;  // the progress of the Store or file reading that runs
    bool collected_ = false;    // rows read, typed or edited that no Store, Clear or browse has taken
    bool browsing_ = false;     // the list is being filled from the stored points: nothing collected
    int propIndex_ = 0;         // the propeller whose stored points the list shows, 0 for none
};
