#pragma once
// "Generate thrust constants" / "Generate power constants": the window in which the
// user fits the thrust or the power law of the propeller shown in the propeller editor
// to measured pairs of speed and value (static thrust in g, shaft power in W), each
// with the altitude and temperature of its measurement.
//
// The pairs live in the list `ListPairs` only (speed, value, altitude, temperature and a
// hidden sort key; rows from motor measurements carry the motor's id and the voltage as
// tags of columns 0 and 1). Every change of the list sorts it, fits the law at the
// density of the air of the propeller's constants of this kind (PropellerFit), and redraws
// the diagram (ConstantsDiagram). Set hands factor, exponent and the number of pairs to
// the editor's ReplaceConstants, for the propeller the window was opened for only, and
// closes; nothing is stored until the editor's Save.
//
// The window follows its propeller (FollowPropeller): while the editor shows it, as the
// editor holds it, what the user typed there (an altitude, a temperature) and what is
// stored of the rest; otherwise as stored. The headline, the stored curve and the density
// of the fit are those of the propeller now, so that Set hands over a fit for the air the
// editor saves with it; the read-out "Currently in the database" shows its row as stored
// now. (A departure: the design took the density and the read-out once, as the window
// opened.)
//
// Every way out of the window (its close button, Escape, Cancel, Close Window, the
// editor's closing, Quit) with pairs typed or gained since it opened (or a pair typed
// into the entry row) asks, as the editors ask (Globals::AskLeaving): "Set Constants?"
// where Set can hand them over, else why it cannot, to go back to them or give them up.
//
// Sources of pairs: typed into the entry row, the stored measurements under load made
// with the propeller (power), the measuring-motor window ("Use current motor": pairs read
// off the motor of the drive the main window shows), rows handed over by another
// window (GetThrData), and in developer builds pairs generated from the stored
// constants (Mix) and the Tolva collection (thrust).

#include "model/Propeller.h"
#include "tools/ToolWindow.h"

#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ClassDB;
class ClassDiaCanvas;
class Graphics;
class MessmotorWindow;
class PropDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

class ConstantsWindow : public ToolWindow {
    Q_OBJECT
public:
    // mode "power" or "thrust" (letter case ignored; any other mode counts as thrust
    // for the density and the title). The window is shown when this returns.
    ConstantsWindow(QWidget* main, PropDialog* editor, const QString& mode);

    QString tg;                           // the mode
    std::shared_ptr<ClassDB> db;
    double Xmax = 0, YMax = 0;            // largest speed and value shown
    double factor = 0, exponent = 0;      // the last fit
    int ClickedRow = -1, ClickedColumn = -1;
    double Rho = 1.225;                   // the density of the air of the propeller's constants of this kind
    QPointer<PropDialog> PropDia;
    QPointer<QWidget> main;
    QPointer<MessmotorWindow> MessMotW;

    ClassDiaCanvas* Canvas1 = nullptr;
    QLabel* Headline = nullptr;
    std::array<QLabel*, 2> ScaleTitle{};   // 0 value title, 1 speed title
    std::array<QLabel*, 31> StaticT{};     // the value scale's labels, 0-6 (the speed scale is drawn)
    QLabel *StaticText1 = nullptr, *StaticText2 = nullptr, *StaticText3 = nullptr, *StaticText4 = nullptr,
           *StaticText5 = nullptr, *StaticText6 = nullptr, *StaticText7 = nullptr, *StaticText8 = nullptr;
    QTableWidget* ListPairs = nullptr;
    QPushButton *ButtonRemove = nullptr, *PushClear = nullptr, *ButtonMix = nullptr, *ButtonAdd = nullptr,
                *ButtonCancel = nullptr, *ButtonSet = nullptr;
    QToolButton* BevelButtonMM = nullptr;
    QLineEdit* Editmix = nullptr;
    std::vector<QLineEdit*> EditF;   // 0 speed, 1 value, 2 altitude, 3 temperature
    QListWidget* ListTolva = nullptr;
    QCheckBox* CheckPushers = nullptr;

    bool Power() const;
    // The propeller the window was opened for: the editor's while the editor shows it,
    // otherwise as last read from its row (as it was at the opening for a new one).
    const Propeller& prop() const;
    // Reads the propeller again (as the editor holds it, or as stored) and shows and fits
    // for it: headline, stored constants, density, fit and diagram.
    void FollowPropeller();

    // Appends the entry row as a pair (altitude "0" and temperature "15" when empty),
    // refreshes, empties speed and value and puts the focus on the speed. A field that
    // holds no number is refused with a message naming it: false, nothing added.
    bool Add2List();
    // Sorts, fits, scales, labels and repaints.
    void ListUpdate();
    // Sizes the list's columns for the figures they hold and those the fields let in.
    void FitColumns();
    // Appends rows of another window's list (speed, thrust, altitude, temperature in
    // columns 4 to 7), refreshes and readies the entry row.
    void GetThrData(const std::vector<QStringList>& rows);

    // ---- Handlers ----
    void ButtonAdd_Action();
    void ButtonRemove_Action();
    void ButtonSet_Action();
    void ButtonMix_Action();
    void PushClear_Action();
    void BevelButtonMM_Action();
    void ListTolva_DoubleClick();
    void CheckPushers_Action();
    // Draws the diagram as the canvas paints.
    void Canvas1_Paint(Graphics& g);

protected:
    void Calculate() override {}
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The steps of BuildControls, in its order: the Build steps make the controls in their
    // tab order.
    void BuildDiagram();
    void BuildPairList();
    void BuildListButtons();
    void BuildEntryRow();
    void BuildSetRow();
    void BuildTolvaStrip();
    void ConnectButtons();
    // A cell's edit: a number is shown as read and kept, anything else gives the cell its text back.
    void TakeEditedCell(QTableWidgetItem* item);
    void ShowStoredConstants();
    void GetPwrData(int propId);
    void GetConstants();
    void DiaDrawScale();
    void AppendRow(const QString& speed, const QString& value, const QString& altitude, const QString& temperature);
    void EditF_TextChange();
    void RemoveSelected();
    void OpenMotorOf(int row);
    void DB2ListTolva();
    void GetTolvaData(const QString& name);
    double Cell(int row, int column) const;
    // Hands the fit to the editor; false, with a message, where it cannot.
    bool HandOver();
    // What leaving would give up: pairs the list gained, lost or changed since the opening,
    // or a pair typed into the entry row.
    bool HasChanges() const;
    // Why Set cannot hand the changes over yet; empty where it can.
    QString NotSettableBecause() const;
    // The question on the way out: true to go.
    bool MayLeave();
    void MarkChanged();

    // Whether the editor shows the propeller the window was opened for.
    bool EditorShowsIt() const;
    // The largest speed and value of a diagram without pairs: the stored curve's.
    void PresetScale();

    Propeller own_;           // the propeller as last known, for when the editor shows another
    std::optional<Propeller> stored_;   // its row as last read: "Currently in the database"
    int propId_ = 0;          // the record the window was opened for
    int serial_ = 0;          // the editor's record serial at the opening
    bool fitUsable_ = false;
    bool filling_ = false;    // rows are written by the window
    bool tolva_ = false;      // the Tolva strip is shown
    bool opened_ = false;     // the opening's own rows are in
    bool changed_ = false;    // the list changed since the opening
    bool handedOver_ = false; // Set has handed the fit over: the window goes
    bool asking_ = false;     // the question on the way out waits for its answer
};
