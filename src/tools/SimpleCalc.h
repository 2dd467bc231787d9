#pragma once
// The "Simple Prop Calculator" window: power and static thrust of one stored
// propeller at a typed speed, and from a typed voltage and current the input
// power and the efficiency. It reads the propeller table and writes nothing, and follows
// the propellers as they are stored (ChangeNotices::Follow).

#include "core/DatabaseRecord.h"
#include "tools/StaticProp.h"
#include "tools/ToolWindow.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class ClassDB;
class QComboBox;
class QLabel;
class QLineEdit;

class SimpleCalc : public ToolWindow {
    Q_OBJECT
public:
    // main: the main window that opens the calculator, with its database.
    // shownPropellerId gives the id of the propeller of the drive it shows.
    // The calculator closes when its main window closes, before the database does.
    SimpleCalc(std::shared_ptr<ClassDB> db, QWidget* main, std::function<int()> shownPropellerId);

    QComboBox* PopupProps = nullptr;
    std::vector<QLabel*> StaticT;    // 0 to 7
    std::vector<QLineEdit*> EditS;   // 0 speed, 1 voltage, 2 current

    StaticProp prop;       // constants and measurement densities of the picked propeller
    double Pout = 0;       // W, of the latest calculation with a speed above 0
    double Thrust = 0;     // g, of the latest calculation that computed one
    double Pin = 0;        // W, of the latest calculation with voltage and current above 0
    DatabaseRecord rec;    // the picked propeller's row

    void Calculate() override;
    void DB2PopupProps();
    // Air density of the operating conditions (preferences "Altitude" and "Temp").
    static double GetRho();
    void PopupProps_Change();
    // The propellers read again (a change notice): the list, the one picked and its figures;
    // one deleted leaves none picked.
    void FollowPropellers();

private:
    // What StaticT(index) shows when the window opens: a field's caption, or the name of
    // a read-out not computed yet.
    static QString Caption(int index);
    void PopupProps_Open();
    bool MainIsOpen() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<ClassDB> db;
    QPointer<QWidget> main;
    std::function<int()> shownPropellerId;
};
