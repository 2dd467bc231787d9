#pragma once
// The main window: one per opened database document. It composes one drive from
// five components, shows its results and diagram, and carries the program's menu
// commands.
//
// While a script runs on the document or an update file merges into it, its rows cannot
// be read: picking a row or another view is refused with a message, and the drive shown
// stays. A change of the drive not yet stored stays what the window shows, every part
// of it, whenever the drive is read again (another window's save, an update, Recalc
// All, the reconfigurator, new preferences); one that another program's lock keeps from
// being stored is said once and stored as soon as the file lets it, and showing another
// drive or closing the window asks first. A value typed into a field and not yet
// applied is applied, as Tab would, by every command of the window and by closing it;
// leaving a field the user has not changed applies and says nothing. Closing the window
// while a long run works on its document (an import, a store of thrust points, a Tolva
// import, a merge, Recalc All, a scan) stops the run as its Stop does, keeps what that
// Stop keeps, and then closes. A developer build adds the loss view and the "Recalc"
// button, which re-evaluates the motor shown; an ordinary build shows neither.
//
// The code is split by concern:
//   MainWindow.cpp         construction, opening, activation, resizing, scrolling, closing
//   MainWindowLayout.cpp   the window's layout: every control, its place and initial state
//   MainWindowMenus.cpp    the menu commands the window serves
//   MainWindowDrive.cpp    the operations on the drive shown that the composition and
//                          read-out build on
//   MainWindowFilters.cpp  the motor and propeller filter banks and the pickers they refill
//   MainWindowViews.cpp    the view buttons, comparison arrows, search openers, scan button
//   MainWindowCommands.cpp menu commands, editors, delete with substitute, recalculation,
//                          reconfigurator, change receivers and search results
//   MainWindowCanvas.cpp   clicks and drags on the diagram, read-out labels and sliders
// Controls are reached by set name and index (EditMain[3]); a set is a vector whose
// unused indices hold nullptr. Each control's objectName is its set name and its
// "index" property its index. The read-out labels (set Staticmain) are reached by name:
// Label(ReadoutLabel::PropSpeed).

#include "core/DialogHost.h"
#include "core/Prefs.h"
#include "model/DriveHost.h"
#include "mainwindow/ReadoutLabel.h"
#include "core/Schema.h"
#include "core/SqlFilter.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class ClassDB;
class ClassDiaCanvas;
class DriveSet;
struct DiagramState;
class Gearbox;
class Graphics;
class LittleArrows;
class MotorPickerModel;
class StaticDoubleClk;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QStackedWidget;
class QTimer;
class WindowMenuItem;

class MainWindow : public QMainWindow, public DriveHost {
    Q_OBJECT

public:
    // Layout constants: the window's width, the layout's height, the smallest height
    // at opening and the scroll step of the panel MainRect.
    static constexpr int kWidth = 720;
    static constexpr int kLayoutHeight = 746;
    static constexpr int kMinHeight = 200;
    static constexpr int kScrollStep = 8;
    // The diagram picture. The canvas shows it down to the captions of the power-supply
    // row, 4 pixels short of its height: those rows are the picture's blank margin.
    static constexpr int kDiagramWidth = 704;
    static constexpr int kDiagramHeight = 332;

    // Builds the window on the document's database (may be null: "No database"),
    // hidden; the caller sets the title and shows it.
    explicit MainWindow(std::shared_ptr<ClassDB> db, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The available height of the main screen for the window's contents; tests replace it.
    static std::function<int()> AvailableHeight;

    // ---- Properties ----
    SqlFilter motorfilter;          // tail of the motor picker's query ("" or " where ...") and its values
    SqlFilter propfilter;           // the same for the propeller picker
    std::vector<QLabel*> StatT2;    // 101 slots: labels of the motor read-out's point list
    double slide1val = 0;           // motor calculation reliability, fraction of Slider1's range
    double slide2val = 0;           // propeller data reliability, fraction of Slider2's range
    bool PinOnDisplay = false;      // motor diagram's X axis shows input power
    int OnDisplay = 0;              // view: 0 motor, 1 propeller, 2 scan, 3 reconfigurator,
                                    // 4 drive comparison, 5 propeller comparison, 6 losses
    QPointer<WindowMenuItem> mItem; // this window's item in the Window menu
    bool NewMotor = false;          // waiting for a motor made through "New motor"
    bool NewProp = false;
    bool NewGear = false;
    bool NewBat = false;
    std::shared_ptr<DriveSet> drv;  // the drive shown
    std::shared_ptr<ClassDB> db;    // the document; shared with every window opened from here
    QImage pict;                    // off-screen diagram picture, the size of Canv
    double maxX = 0;                // X-scale maximum, kept from plot to plot
    double maxY1 = 0;
    double maxY2 = 0;
    bool textchanged = false;       // an input field was edited and not yet applied
    std::shared_ptr<DriveSet> drv0, drv1, drv2;   // the compared drives (views 4 and 5)
    int ComparedDrives = 0;
    std::shared_ptr<DriveSet> drvm0, drvm1;       // the reconfigurator's registered and modified motor
    int ComparedProps = 0;
    double batU = 0;                // supply voltage shown in the power-supply field
    bool NewESC = false;
    QColor Y1Color, Y2Color, Y3Color;
    std::shared_ptr<DriveSet> ScannedDrive;       // the drive of the last motor scan
    double MinEta = 0;              // efficiency threshold of the scan view
    QString searchstring;           // name searched; empty = none
    double searchKV = 0;            // kV searched; 0 = none
    int SubstituteID = 0;
    bool Show_Vopt = false;         // read-out shows Vopt rather than Vpitch
    bool ShowScantagged = false;
    double SearchWght = 0;          // weight searched; 0 = none

private:
    // Child windows this window keeps (each clears itself here when it closes).
    QPointer<QWidget> searchMotw, searchKVw, searchWghtw;
    QPointer<QWidget> ImpWindow, bmWindow, SubMitWindow, PrefsWindow, tolvaw, WebEvalWin;
public:
    // The update window opened last by Database Update... (empty once it closed).
    QPointer<QWidget> UpdWindow;
    QPointer<QWidget> BatDia, EscDia, GearDia, MotDia, propdia, StatDia;
    QPointer<QWidget> PrintSelectWindow;
    QPointer<QWidget> SimpleCalcWindow, SubstituteDia;

    // ---- Controls ----
    QWidget* MainRect = nullptr;            // the scrolled panel holding every other control
    QScrollBar* ScrollBarY = nullptr;
    QTimer* SaveTimer = nullptr;
    // Tries again, now and then, to store a change of the drive shown that could not be
    // stored (another program held the file): meanwhile the save light is on.
    QTimer* SaveRetry = nullptr;
    QStackedWidget* PagePanel1 = nullptr;   // page 0: reliability indicators, page 1: reconfigurator
    ClassDiaCanvas* Canv = nullptr;         // the diagram canvas
    QComboBox* PopupBat = nullptr;
    QComboBox* PopupESC = nullptr;
    QComboBox* PopupMotors = nullptr;
    QComboBox* PopupGear = nullptr;
    QComboBox* PopupProps = nullptr;
    std::vector<QCheckBox*> CheckHold;      // 0 battery, 1 gearbox, 2 propeller
    std::vector<QCheckBox*> CheckMFilter;   // 0..6
    std::vector<QCheckBox*> CheckPFilter;   // 0..3
    std::vector<QLabel*> FilterCount;       // 0 motors, 1 propellers
    std::vector<QRadioButton*> RadioMain;   // 0..6 view buttons
    std::vector<QLineEdit*> EditMain;       // 0..9
    std::vector<QLabel*> Staticmain;        // the read-out labels, indexed by ReadoutLabel (gaps hold nullptr)
    StaticDoubleClk* StaticRem = nullptr;
    StaticDoubleClk* Static_weight = nullptr;
private:
    StaticDoubleClk* Static_ns = nullptr;
public:
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
private:
    QLabel* StaticText4 = nullptr;
    LittleArrows* PropSelect = nullptr;
public:
    std::vector<LittleArrows*> MotorSelect; // 0 beside PopupMotors, 1 on the reconfigurator page
    QPushButton* PushScan = nullptr;
    QPushButton* RecalcButton = nullptr;
    QWidget* SaveLight = nullptr;
private:
    QFrame* Separator1 = nullptr;
public:
    QSlider* Slider1 = nullptr;
    QSlider* Slider2 = nullptr;
    std::vector<QLabel*> StaticText3;       // 0..4
    std::vector<QLabel*> StaticM;           // 0..9

    // How a static text of the layout looks.
    struct LabelStyle {
        int points = 11;
        bool bold = false;
        Qt::Alignment align = Qt::AlignLeft;
        QColor colour = Qt::black;
        bool hidden = false;
        bool disabled = false;
    };

    // A read-out label by name.
    QLabel* Label(ReadoutLabel which) const { return Staticmain[static_cast<int>(which)]; }

    // Every control in creation order (the layout's 117, then those made at run time).
    const std::vector<QWidget*>& Controls() const { return controls_; }

private:
    // ---- Layout ----
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    // Makes the number fields as wide as what they let in, and what stands beside them
    // make way (after the controls exist).
    void PlaceNumberFields();

public:
    // ---- Window events ----
    void Event_Open();
    void Event_Activate();
private:
    void Event_Resized();
public:
    bool Event_MouseDown(int x, int y, bool contextual);
private:
    // Closes the child windows and the document; false when an editor kept its changes
    // (Cancel), and while long runs on the document stop (the window closes once they have).
    bool Event_Close();
    void ScrollBarY_ValueChanged();
    // Scrolls the panel so that the place (in MainRect's coordinates) stands in view.
    void ScrollIntoView(const QRect& place);

public:
    // The help context of the current view.
    QString ViewContext() const;
    // Height of the window's contents (below the menu bar).
    int ContentHeight() const;
    void SetContentHeight(int height);

    // ---- Menu commands ----
    void AddMenuHandlers();
private:
    // A menu command that acts on the drive shown: what the input fields show typed is
    // applied first (ApplyTypedFields), and a refused value keeps `run` from running.
    std::function<bool()> Command(std::function<bool()> run);
    bool _FileCloseWindow_Action();
    bool _FileSaveConfiguration_Action();
    bool _ToolsSimplePropCalculator_Action();

public:
    // ---- The drive shown (DriveHost) ----
    // The air and the limit excesses every computation of the window takes: those of the
    // preferences, taken again at each notice of theirs (BCPrefsChanged).
    double GetRho() override;
    DriveSettings Settings() override { return settings_; }
    void Result2Display(DriveSet& drive) override;
    // After a failed computation: the read-out and the diagram say that there is no
    // result; every later display of the drive shown says so until it computes again.
    void NoResult2Display(DriveSet& drive) override;
    // The message of a failed computation, shown once for the drive shown as long as
    // the components and supply that caused it stand.
    void ComputationError(DriveSet& drive, const QString& text) override;
    std::optional<int> HeldComponent(int index) const override;
    double HeldBatteryVoltage() const override;
    bool PropFilterTicked(int index) const override;

private:
    // ---- Drive composition and read-out ----
    // MainWindowPickers.cpp: the pickers and Hold boxes.
    void DB2PopupBat();
    void DB2PopupESC();
public:
    void DB2PopupGear();
private:
    void PopupBat_Open();
    void PopupESC_Open();
    void PopupMotors_Open();
    void PopupGear_Open();
    void PopupProps_Open();
    void PopupBat_Change();
    void PopupESC_Change();
    void PopupMotors_Change();
    void PopupGear_Change();
    void PopupProps_Change();
    bool PopupBat_MouseDown(bool contextual);
    bool PopupESC_MouseDown(bool contextual);
    void CheckHold_Open(int index);
    bool CheckHold_MouseDown(int index, bool contextual);
    // Puts a picker on the row of the component with record id `tag` (a drive's id for
    // PopupMotors), raising its change handler when the row changes. A component that no
    // row lists (a filter hides it) is never replaced by another row: the picker then
    // selects no row and shows `name` (as windows show names: ShownText::Isolated), and a
    // Hold box beside it holds that component.
    void ShowInPicker(QComboBox* popup, int tag, const QString& name);
public:
    // ShowInPicker with the component of `drive` that `popup` picks (for PopupMotors the drive).
    void ShowComponentOf(const DriveSet& drive, QComboBox* popup);
    // What a pick, or another view, is refused with while a script or a merge holds the document.
    QString BusyPickText() const;
    QString BusyViewText() const;
    // While a script or a merge holds the document nothing can be read from it: an action
    // that would read it is refused with the reason and `outcome` (what stays, what to do
    // then; "%1" stands for the work, "the script").
    // True when it was refused.
    bool RefusedWhileBusy(const QString& outcome);
private:
    // MainWindowApply.cpp: applying a picked component, the supply, the input fields.
    void Change(int id);
    bool ChangeESC(int id);
    void ChangeGear(int id);
    void ChangeProp(int id);
    void ChangeBat(int id);
public:
    void ChangeBatDrag(int d);
private:
    // False when the supply typed was refused (said), the field showing the supply in use.
    bool ChangeBatEdit(double v);
    void EditMain_Open(int index);
    bool EditMain_MouseDown(int index, bool contextual);
    void EditMain_TextChange(int index);
public:
    void EditMain_LostFocus(int index);
    bool EditMain_KeyDown(int index, int key);
    // The field was left for a while (another window, a menu): applied once that is done;
    // -1 as the focus comes back to a field, for a value that waited for a box to close.
    void EditMain_LeftForAWhile(int index);
    // What the window shows typed in its input fields and has not applied yet is applied,
    // as Tab would: every command that acts on the drive calls it first, and does not run
    // when it returns false (a value refused, its message said). With `keptOnly` only the
    // fields whose values outlive the window (the supply, the air and the limits): closing
    // leaves the reconfigurator's working copy and a typed propeller speed as they are.
    bool ApplyTypedFields(bool keptOnly = false);
private:
    // Applies the text of input field `index`; false when it was refused (said).
    bool EditF_Input(int index, const QString& text);
public:
    // MainWindowReadout.cpp: the read-out parts, in the order Result2Display runs them.
    void ToMainBat(DriveSet& drive);
    void ToMainProp(DriveSet& drive);
    void ToMainMotor(DriveSet& drive);
    void ToMainESC(DriveSet& drive);
    void ToMainGear(const Gearbox& gear);
    void ToMainTotal(DriveSet& drive);
private:
    // Empties every caption and value of the propeller and drive block.
    void ClearDriveBlock();
    // The speed line of the propeller block: Vopt or Vpitch of the drive shown.
    void Show_V();

    // The canvas shows the diagram picture.
    void Canv_Paint(Graphics& g);

    // ---- The diagram (MainWindowDiagram.cpp) ----
    // The view and the drives the diagram and the data sheet show.
    DiagramState ViewState() const;
public:
    // Draws the current view (OnDisplay) of the drives shown into g, keeping the axis maxima.
    void Plot_Dia(Graphics& g);
private:
    // Draws the diagram into pict and repaints the canvas.
    void ShowDiagram();
public:
    // Switches the X axis of the motor diagrams between current and input power.
    void I_Pin_Toggle();
    // Hides or shows curve 1 (speed), 2 (power) or 3 (efficiency) of the motor diagrams.
    void Y_Toggle(int curve);
    void SaveTimer_Action();
    // Reads the drive shown again from its row (its components as stored now: another
    // window changed them, a run applied files). A change of the drive waiting to be stored
    // is stored first where the database lets it now, without a word; one it does not let
    // be stored stays what the window shows, the light on, over the components read again,
    // and waits on (the save timer says why once, after whatever the work that changed the
    // database has to say).
    void ReloadShownDrive();
    // A store of the drive the user asked for could not be made yet (unsavedCause_ says
    // why): SaveRetry tries it again, and leaving the drive asks.
    bool DriveUnsaved() const { return driveUnsaved_; }
    // The opening's recalculation of a document of an older program has yet to run (it
    // starts once the window has been drawn).
    bool RecalcPending() const { return recalcPending_; }
private:
    // The automatic update check of the first activation: the home server's newer files
    // downloaded after one question, then applied in an update window of this window.
    void AutoUpdateCheck();
    void ApplyDownloadedUpdates(const QString& downloadList, const QStringList& protocol = {});

    // ---- Change receivers (MainWindowCommands.cpp) ----
    // The window's reactions to the change notices (ChangeNotices.h), which reach them
    // through ConnectChangeNotices. The record receivers act only on the window's own
    // database; `recalculate` computes and shows the drive after reloading it.
    void BCMotor(ClassDB* db, int id, bool recalculate);
    // Many motors changed at once (Recalc All): the motor lists and the drive shown.
    void BCMotorTable(ClassDB* db);
    void RefreshMotorLists();
    void BCESC(ClassDB* db, int id, bool recalculate);
    void BCBat(ClassDB* db, int id, bool recalculate);
    void BCDBChanged(ClassDB* db);
    void BCProp(ClassDB* db, int id, bool recalculate);
    // Preferences of `changed` hold new values: the air (its fields, unless the user is
    // typing another air there; the scan's results, computed in the air before, go), the
    // limit excesses and the fall-back voltage (the drive read again), "Include" (the
    // weight limit's list), the automatic saving (the light, and a change the user made
    // stored once it is on); the drive shown is computed again.
    void BCPrefsChanged(const Prefs::Keys& changed);
    void BCGear(ClassDB* db, int id, bool recalculate);
    void BCPropBookmarksChanged();
    void BCMotBookmarksChanged();
public:
    // The window's database document.
    ClassDB* Database() const { return db.get(); }

private:
    // ---- Filter banks (MainWindowFilters.cpp) ----
    // Rebuilds the filter, refills its picker and shows the count; false when nothing passed.
    bool SetMotorFilter();
    bool SetPropFilter();
    // The motor filter the boxes and fields make now; with the "Match prop" box taken as
    // ticked or not when `matchBox` is given.
    SqlFilter CurrentMotorFilter(std::optional<bool> matchBox = std::nullopt) const;
public:
    // Refill the two filtered pickers (the stored drives; " Virtual Load" and the propellers).
    void DB2PopupMotors();
    void DB2PopupProps();
private:
    void CheckMFilter_Open(int index);
    void CheckMFilter_Action(int index);
    bool CheckMFilter_MouseDown(int index, bool contextual);
    void CheckPFilter_Open(int index);
    void CheckPFilter_Action(int index);
    bool CheckPFilter_MouseDown(int index, bool contextual);
    // Rebuild the filter after box `index` changed; when nothing passes, say so and turn it back.
    // `tell` false turns a box back without the message (one was shown for the same click).
    void ReCheckMotorFilter(int index, bool tell = true);
    void ReCheckPropfilter(int index, bool tell = true);
    // Sets a box (or re-applies it) so that its action runs once, as a click would.
    void SetMotorBox(int index, bool on);
    void SetPropBox(int index, bool on);
    bool FilterCount_MouseDown(int index, bool contextual);

    // ---- Views, arrows, search openers (MainWindowViews.cpp) ----
    void RadioMain_Open(int index);
    void RadioMain_Action(int index);
    void KeepViewTabStop();
    bool RadioMain_MouseDown(int index, bool contextual);
public:
    // Sets view button v on and switches to its view, also when it is on already.
    void SelectView(int v);
    bool IsOnPopupMotors(int id) const;
    MotorPickerModel* motorRows_ = nullptr;  // the motor picker's rows, read as shown
    void ScanRestore();
private:
    void ScannedDrive2Drv();
    void MotorSelect_Down(int index, bool contextual);
    void MotorSelect_Up(int index, bool contextual);
    void PropSelect_Down(bool contextual);
    void PropSelect_Up(bool contextual);
    bool StaticRem_DoubleClick();
    bool Static_ns_DoubleClick();
    bool Static_weight_DoubleClick();
    bool Static_weight_RightClick();
    bool PushScan_MouseDown(bool contextual);
    void PushScan_Action();
    void RecalcButton_Action();
public:
    // Where a search palette opens on the screen beside its label: right of it, 18 below
    // its top, moved to lie wholly on the screen's available area.
    QPoint SearchPalettePlace(const QWidget* label) const;
private:
    bool _EditFindName_Action();
    bool _EditFindKV_Action();
    bool _EditFindWeight_Action();

    // ---- Commands (MainWindowCommands.cpp) ----
    // Re-evaluates every stored motor with progress and Stop; true when every motor was reached.
    bool Recalc_All();
    // Runs a long action that stores its results with the document's messages held back,
    // and shows why it stored nothing when `notStored` says so of its result: one message
    // when another program holds the file, else the engine's messages and then `failure`.
    // Returns what `action` returned (its own count or outcome code), whatever was shown.
    int RunStoring(const std::function<int()>& action, const std::function<bool(int)>& notStored,
                   const QString& failure);
public:
    // Opens the editor of a table on a record (0: a new record), or brings the open one to the
    // front and points it at the record; false when the table has no editor.
    bool ItemEditWindow(Schema::TableId table, int id);
    // The window's editor of a table; nullptr for a table without one.
    QPointer<QWidget>* EditorOf(Schema::TableId table);
    // The editor of `table` closed: a record asked for through the picker's "New ..." row
    // is no longer awaited, so a later change notice is not taken for it.
    void ForgetNewRecord(Schema::TableId table);
    // Asks before a referenced record is deleted: -1 keep it, 0 (references cleared) or
    // the substitute's id. Nothing is written: the deletion (RecordOps::Delete) moves
    // the references in its own transaction.
    int CheckSubstitute(Schema::TableId DeleteTab, const QString& name, int DeleteID);
    void SearchResult(const QString& text);
    void SearchKVResult(const QString& text);
    void SearchWghtResult(const QString& text);
    // Rewinds the reconfigurator's modified motor from the four fields and shows it; false
    // when a field was refused (said).
    bool CalcReconfig();
private:
    // Writes the drive shown to its row as it shows now (AskStore), unless MaySaveShownDrive
    // says no.
    void SaveShownDrive();
    // How the save timer's action tells a change it cannot store: once, in a message
    // (`Once`); not now, trying without waiting for another program's lock, the save
    // timer telling it later (`Later`: the drive is read again after work that has its own
    // to say first); not at all, as a question says it (`Asked`).
    enum class Telling { Once, Later, Asked };
    void SaveOrCompare(Telling telling);
    // The user asks for the drive shown to be stored as it shows now (Save Configuration,
    // automatic saving, the Save of a question): a copy of it is what is stored, now or once
    // the database lets it, whatever the drive shows by then; a change made after it waits
    // for the user's next word.
    void AskStore();
    // Writes the store asked for last (AskStore) to its drive's row and announces it. A
    // write refused (another program holds the file) keeps it waiting (DriveUnsaved), told as
    // `telling` says; `retry`: tried again in the background, without waiting for the lock.
    // True when stored.
    bool StoreShownDrive(bool retry = false, Telling telling = Telling::Once);
    // No store of the drive waits any more (it was written, found so, or given up): no
    // retry, its box withdrawn; the light says whether the drive differs from its row as
    // that now holds.
    void DriveNowStored();
    // A store of the drive shown is due: it is stored, or its changes are (automatic
    // saving, or Save Configuration chosen during other work).
    bool StoreDue() const;
    // A change of the drive shown waits to be stored: one refused (DriveUnsaved), or one
    // the armed save timer is to store (it may wait for the end of other work).
    bool ChangeWaits() const;
    // Whether the row of `drive` (the drive shown, or a copy of it a store was asked for)
    // holds it as it is (DriveSet::StoredAsShown), read without the engine's word; none when
    // the row cannot be read now (another program holds the file).
    std::optional<bool> RowHoldsDrive(const DriveSet& drive) const;
    // What the window does after a change that cannot be stored has been asked about.
    enum class Leaving { Close, ShowAnother };
    // Before the window closes (`Close`), or shows another drive in place of the drive
    // shown (`ShowAnother`: the motor picker, the comparison arrows, the scan view, the
    // reconfigurator): a change waiting to be stored is stored now, and one that cannot be
    // asks whether to try again, go on without it (the user gives it up), or stay on the
    // drive with it waiting. Nothing stores the drive while the question stands (another
    // program letting go meanwhile), so that the answer is about the drive as it is: going
    // on without it leaves the row as it was. False to stay.
    bool MayLeaveUnsavedDrive(Leaving leaving);
    bool MayCloseWithUnsavedDrive() { return MayLeaveUnsavedDrive(Leaving::Close); }
    bool MayLeaveDrive() { return MayLeaveUnsavedDrive(Leaving::ShowAnother); }
    // MayLeaveDrive for drive `id` picked in the motor picker, which shows `shown` (the
    // drive the question is about) until the user has answered, and `id` once they go on.
    bool MayLeaveForPicked(int id, const DriveSet& shown);
    // The user gave the change waiting to be stored up: nothing stores it later.
    void GiveUpWaitingChange();
    // The drive shown differs from its row in what the user chooses (its supply and
    // components), as the save light tells it; the row read without the engine's word and
    // without waiting for another program's lock. While a store of the drive waits, or
    // another program keeps the row from being read: whether the user changed the drive
    // since it was read or stored.
    bool ShownDriveDiffers();
    // Before the window closes without automatic saving (off, or turned off by the
    // Reconfigurator): a change of the drive shown that is not stored, nor asked to be (a
    // store that waits holds the drive as it showed then), asks whether to store it (Save;
    // one the database refuses then waits, and is asked about as such), close without it,
    // or stay. False to stay.
    bool MayCloseWithUnstoredChange();
    // Why the drive shown is not stored as it changes, as the save light's tooltip and the
    // closing's question say it: automatic saving off, or off since the Reconfigurator.
    static QString WhyNotSaved();
    bool _EditRecalcall_Action();
    bool _FilePrinterSetup_Action();
public:
    bool _FilePrintSelection_Action();
    // Data Submission...: a new submission window on every use, kept in SubMitWindow.
    bool _FileDataSubmission_Action();
    bool _FileWebEval_Action();
    bool _FileImportTolvaData_Action();
private:
    bool _ToolsReConfigurator_Action();
    // Import Data...: a second database opened for reading, its missing components in the import window.
    bool _FileImportDatabase_Action();
    // Database Update...: a new update window, kept in UpdWindow.
    bool _FileDatabaseUpdate_Action();
    // Open Drop Window (developer build): a new drop window with its own update window.
    bool _FileOpenDropWindow_Action();
    bool _FileDatenbankvorbereiten_Action();
    bool _FileLauncherTest_Action();
    bool _FilePreferences_Action();
    bool _EditAddBookmark_Action();
    bool _EditEditBookmarks_Action();
    bool _FileEditDatabase_Action();
public:
    // Editors built by their own windows' code: `create` opens one on a record id (an empty
    // `create` withdraws the kind). Windows opened afterwards serve the kind's menu commands.
    struct EditorKind {
        std::function<QWidget*(MainWindow& main, int id)> create;
        std::function<void(QWidget* editor, int id)> SelectMsg;
        // Measured thrust pairs (speed, thrust, altitude and temperature in columns 4 to 7)
        // handed to the editor shown on record `id`, for the fit of its thrust law; empty
        // for a kind that takes none.
        std::function<void(QWidget* editor, int id, const std::vector<QStringList>& rows)> TakeThrustPairs = {};
    };
    static void RegisterEditor(Schema::TableId table, EditorKind kind);

private:
    // ---- Diagram canvas and read-out labels (MainWindowCanvas.cpp) ----
    void Canv_MouseClick(int x, int y);
public:
    void Canv_ValueDragged(int dx, int dy, int x, int y);
private:
    void n_Drag(double current);
    bool Staticmain_MouseDown(ReadoutLabel which, bool contextual);
    bool Slider_MouseDown(bool contextual);
    void Slider1_Open();
    void Slider1_ValueChanged();
    void Slider2_ValueChanged();

public:
    // ---- Motor scan and scan view (MainWindowScan.cpp) ----
    // "Match Prop": scans the stored drives with the battery and propeller of the drive shown.
    void ScanMotors();
    // Withdraws the scan view after a change of the air density.
    void ClearScanResults();
private:
    // After a scan told which of its marked drives pass `unmatched` (the motor filter
    // without the "Match prop" box): keeps them as the motor picker's list with the box.
    void KeepScanList(const SqlFilter& unmatched);
public:
    // Clicks and drags in the scan view: pick the nearest match by speed, efficiency or thrust.
    void DotClickedn(double rpm);
    void DotClickedEta(double eta);
    void DotClickedThrust(double thrust);
    void DotSetMinEta(double eta);

    // ---- Comparisons and reconfigurator (MainWindowCompare.cpp) ----
    void ChangeComparedDrives(int step);
    void ChangeComparedProps(int step);
    // The reconfigurator on drive `id`, both its drives with the user's change of
    // `changedOf` (DriveSet::Chosen), the drive shown on that row, over the row.
    void LoadReconfig(int id, const DriveSet* changedOf = nullptr);
    // A drive picked while the reconfigurator is shown: loads it unless it is loaded already.
    void ChangeReconfig(int id);
    // The registered motor's drive read again (the change receivers): its winding shown, in
    // the fields too where the user has not changed them, and the modified motor rewound
    // from it by the fields.
    void FollowRegisteredMotor();
    // Whether the drive shown may be written to its row: never a drive made for a
    // comparison, nor the reconfigurator's modified drive, nor one whose row or motor
    // was not found.
    bool MaySaveShownDrive() const;

private:
    // ---- Printing (MainWindowPrint.cpp) ----
    // Prints the data sheet of the current view.
    void Print();
public:
    bool _FilePrint_Action();

    // A search palette of `kind` ("Motor", "KV", "Weight") at left, top on the screen, handing
    // its text to the search operation of its kind.
    QWidget* NewSearchPalette(const QString& kind, int left, int top);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void StartPendingRecalc();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Registers a control under its set name and index, in creation order.
    template <class W>
    W* Register(W* control, const char* set, int index = -1);
    // Creates member `index` of a set of check boxes on MainRect.
    QCheckBox* AddCheckBox(std::vector<QCheckBox*>& set, const char* name, int index, const QRect& r,
                           const QString& caption, const QString& helpTag);
    // Creates read-out label `which` (its member of Staticmain).
    QLabel* AddStaticmain(ReadoutLabel which, QWidget* parent, const QRect& r, const QString& text,
                          const LabelStyle& style);
    QLabel* AddStaticmain(ReadoutLabel which, QWidget* parent, const QRect& r, const QString& text)
    {
        return AddStaticmain(which, parent, r, text, LabelStyle{});
    }
    // The open handlers of the controls, in creation order, once all controls exist.
    void OpenControls();
    // Binds the handlers of the filter boxes, view buttons, arrows, labels, sliders and canvas.
    void BindCommandHandlers();
    // The open handler of one of those controls.
    void OpenCommandControl(QWidget* control);
    // The menu commands of MainWindowCommands.cpp.
    void AddCommandHandlers();
    // Connects the change receivers to the change notices, until the window closes.
    void ConnectChangeNotices();
    // The pickers, Hold boxes and input fields: their events and their open handlers.
    void BindPickers();
    void BindInputFields();
    void OpenCompositionControl(QWidget* control);
    // Applies a change of a picker's row; true when a record row was applied.
    bool PickerChanged(QComboBox* popup, const std::function<void(int tag)>& apply, bool& newFlag,
                       Schema::TableId table);
    // A picker's row `picked` chosen while the document is busy: the picker shows the
    // drive's component again, and a row other than that is refused with BusyPickText.
    void KeepShownWhileBusy(QComboBox* popup, int picked);
    // Calculates and shows the drive while the window is open for it (Globals::IsOpen).
    void Recalculate();
    // The fields of the changed preferences (altitude, temperature, weight and current
    // limit) show the values in use, but for one the user is typing in (changed since it
    // was filled or applied), which keeps what is typed.
    void ShowPrefsInUse(const Prefs::Keys& changed);
    // A further label of the measured-point table, made like the designed StaticT2 member.
    QLabel* NewStaticT2();

    // What the window's computations take of the preferences (Settings).
    DriveSettings settings_ = SettingsFromPrefs(RhoFromPrefs());
    bool noResult_ = false;        // the last computation of drv failed
    QString failedInput_;          // components and supply of drv whose failure was reported
    QWidget* content_ = nullptr;   // the central widget: MainRect and the scroll bar
    std::vector<QWidget*> controls_;
    bool resizing_ = false;
    // A database of an older program waits for its recalculation until the window shows.
    bool recalcPending_ = false;
    // Recalculates the motors of a database of an older program, with progress and Stop,
    // and stamps it when every motor is done; Stop leaves the database as it was.
    void RecalcOlderDatabase();
    bool closed_ = false;
    bool closeAwaitsRuns_ = false;  // a close waits for the document's runs to stop
    // "Save Configuration" was chosen while work held the document's transaction: the
    // save timer stores the drive as it showed then (AskStore) once that work has ended.
    bool storeAfterRun_ = false;
    // A store of the drive that could not be made (DriveUnsaved), and why not; whether the
    // user has been told (once, in a message or a question).
    bool driveUnsaved_ = false;
    // The store asked for last, until it is made (AskStore): the drive it is of (the drive
    // shown, or the reconfigurator's registered motor's) and the copy of it that is stored.
    std::shared_ptr<DriveSet> storeOf_, storeAsked_;
    QString unsavedCause_;
    bool unsavedTold_ = false;
    // The box that says so while it shows, withdrawn once the drive is stored.
    DialogHost::Withdrawal* unsavedNotice_ = nullptr;
    // A question about that change stands (MayLeaveUnsavedDrive): nothing stores the drive
    // behind it; a store that came due meanwhile (`storeAfterQuestion_`) waits for the answer.
    bool changeAsked_ = false;
    bool storeAfterQuestion_ = false;
    // The input fields' event filters; removed first when the window goes, so that a field
    // losing the focus as the controls are deleted applies nothing to controls gone already.
    std::vector<QObject*> fieldFilters_;
    // An input field left for another window or a menu with a typed value not yet
    // applied (-1: none); ApplyLeftField applies it once the menu has done its work.
    int leftField_ = -1;
    QString leftText_;   // what it held as it was left
    void ApplyLeftField();
    QMetaObject::Connection viewStopWatch_;   // keeps the view buttons' Tab stop
    // The reconfigurator's fields as the window last filled them (the rest the user typed).
    std::array<QString, 4> reconfigShown_;
    // The controls' open handlers have run (the window's opening set every control).
    bool controlsOpened_ = false;
    // While they run: whether any motor is of the kind of each of the motor boxes 0..3.
    std::optional<std::array<bool, 4>> motorKinds_;
};
