#pragma once
// A main window on a small database of components, opened as the program opens a
// document: a 1000 rpm/V motor measured with six points on speed controller 2 and a
// second motor without measurements, two packs and the constant-voltage supply,
// three speed controllers, four gearboxes and four propellers, and three stored drives.

#include "AppFixture.h"
#include "core/ClassDB.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ReadoutText.h"
#include "diagrams/StaticDoubleClk.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVariantList>

#include <memory>

// Sets the default locale for one test, as a system with another language has it.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

class CompositionTest : public AppTest {
protected:
    // Record ids of the fixture.
    static constexpr int Pack2200 = 2, Pack5000 = 3;
    static constexpr int Hawk = 2, Other = 3;
    static constexpr int Planetary = 2, Spur = 3;
    static constexpr int Sport = 2, Folder = 3, Huge = 4;
    static constexpr int DriveA = 1, DriveB = 2;

    CompositionTest()
    {
        MainWindow::AvailableHeight = [] { return 1000; };
        Globals::SetDefaultPrefs();
        Globals::DoSave = false;
        const QString path = TempPath(QStringLiteral("QXbase.qxd"));
        {
            ClassDB maker;
            EXPECT_TRUE(maker.NewDB(path));
        }
        db = std::make_shared<ClassDB>();
        EXPECT_EQ(db->OpenDB(path), ClassDB::Opened);

        Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
               {Pack2200, "LiPo 2200", 2200.0, 40.0, 60.0, 5.0, 3.7, 45.0});
        Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
               {Pack5000, "LiPo 5000", 5000.0, 100.0, 150.0, 3.0, 3.7, 95.0});
        Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R", "Weight", "NiMHmax", "LiPomax"},
               {Hawk, "Hawk 40", 40.0, 55.0, 8.0, 30.0, 12, 4});
        Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R", "Weight"}, {Other, "Other 60", 60.0, 80.0, 5.0, 0.0});
        Insert("ESC", {"myid", "Name"}, {4, " not registered"});
        Insert("Gear", {"myid", "Name", "ratG", "EtaG", "weight"}, {Planetary, "Planetary", 2.0, 0.953, 25.0});
        Insert("Gear", {"myid", "Name", "ratG", "EtaG", "weight"}, {Spur, "", 4.0, 0.9, 0.0});
        Insert("Gear", {"myid", "Name", "ratG", "EtaG", "weight"}, {4, "Belt 1:1", 1.0, 0.98, 10.0});
        AddProp(Sport, "Sport", 10, 6, 12.6, 2.0, 0.129, 3.2, 8000, false, 0);
        AddProp(Folder, "Folder", 12, 8, 20.0, 2.0, 0.3, 3.2, 6000, true, 40);
        AddProp(Huge, "Huge", 20, 12, 200, 2.0, 8.0, 3.2, 2000, false, 0);
        AddProp(5, "X not registered", 0, 0, 0, 0, 0, 0, 0, false, 0);
        Insert("Motors", {"myid", "Name", "Rem", "custom", "meas", "Imax", "Weight", "mgear_id", "mesc_id", "kV", "Rm", "K",
                          "MvK", "kL", "WireDia", "ts"},
               {1, "Outrunner A", "Strong and light", 0, 6, 30.0, 150.0, 1, Hawk, 1000.0, 0.05, 1e-6, 0.01, 1e-6, 0.0,
                "2024-01-02 03:04:05"});
        const struct { double U, I, n; bool noLoad; } points[] = {
            {11.0, 1.2, 10920, true}, {8.0, 0.9, 7940, true}, {11.0, 10, 10333, false},
            {11.0, 15, 10000, false}, {10.0, 20, 8666, false}, {10.5, 25, 8833, false}};
        int id = 1;
        for (const auto& p : points)
            Insert("MData", {"myid", "motor_id", "prop_id", "U", "I", "n", "IsNoLoad"},
                   {id++, 1, 0, p.U, p.I, p.n, p.noLoad ? 1 : 0});
        Insert("Motors", {"myid", "Name", "custom", "meas", "Imax", "Weight", "mgear_id", "mesc_id", "kV", "Rm", "K", "MvK",
                          "kL", "WireDia", "ts"},
               {2, "Inrunner B", 0, 0, 60.0, 0.0, 1, 0, 2500.0, 0.02, 1e-6, 0.005, 1e-6, 0.0, "2024-01-02 03:04:05"});
        AddDrive(DriveA, "Outrunner A", 1, Hawk, Pack2200, 1, Sport, 11.1);
        AddDrive(DriveB, "Inrunner B", 2, Other, 1, Planetary, Folder, 12.0);
        AddDrive(3, "Orphan", 99, Hawk, Pack2200, 1, Sport, 11.1);   // its motor is gone
        db->Commit();
        dialogs.Clear();
    }
    ~CompositionTest() override { MainWindow::AvailableHeight = {}; }

    void Insert(const QString& table, const QStringList& columns, const QVariantList& values)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        EXPECT_TRUE(db->Execute(QStringLiteral("insert into ") + table + QLatin1Char('(') + columns.join(',')
                                    + QStringLiteral(") values(") + marks.join(',') + QLatin1Char(')'),
                                values));
    }
    void AddProp(int id, const QString& name, double dia, double pitch, double a, double b, double c, double d,
                 double n100W, bool folder, double hub)
    {
        Insert("Props", {"myid", "Name", "Dia", "Pitch", "a", "b", "c", "d", "n100W", "AltThr", "TmpThr", "AltPwr",
                         "TmpPwr", "Folder", "Hub", "MaxRPM", "Rely"},
               {id, name, dia, pitch, a, b, c, d, n100W, 0, 15.0, 0, 15.0, folder ? 1 : 0, hub, 0, 25});
    }
    void AddDrive(int id, const QString& name, int mot, int esc, int bat, int gear, int prop, double lastU)
    {
        Insert("DriveSets", {"myid", "Name", "mot_id", "esc_id", "bat_id", "gear_id", "prop_id", "last_U", "Imatch",
                             "match", "weight", "last_I", "ts"},
               {id, name, mot, esc, bat, gear, prop, lastU, 0.0, 0, 0.0, 0.0, "2024-05-06 07:08:09"});
    }

    // Measured points of the second motor ("Inrunner B"), no-load points among them, so
    // that its evaluation finds its loss constants: without them each computation of it
    // evaluates and stores it again, which a lock of another program or a run holding
    // the document refuses with a word of its own. Before the window opens.
    void MeasureSecondMotor()
    {
        const struct { double U, I, n; bool noLoad; } points[] = {
            {11.0, 1.2, 27300, true}, {8.0, 0.9, 19850, true}, {11.0, 10, 25833, false}, {11.0, 15, 25000, false}};
        int id = 100;
        for (const auto& p : points)
            Insert("MData", {"myid", "motor_id", "prop_id", "U", "I", "n", "IsNoLoad"},
                   {id++, 2, 0, p.U, p.I, p.n, p.noLoad ? 1 : 0});
        db->Commit();
    }

    // The window as the document opening leaves it: built, shown, open for calculation,
    // and the stored drive `drive` picked in the motor picker.
    MainWindow* Open(int drive = DriveA)
    {
        w = new MainWindow(db);
        w->show();
        // The window is drawn (now, not when a busy machine gets round to it), and then
        // the opening recalculates a database of an older program (this one is unstamped).
        // On a desktop the window is drawn once the X server has shown it: the
        // recalculation (and its progress window, which takes the keyboard a while) has
        // then run.
        w->repaint();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(WaitFor([this] { return !w->RecalcPending(); }, 20000)) << "the opening's recalculation runs";
        Globals::IsOpen = true;
        Globals::SetToTag(w->PopupMotors, drive);
        return w;
    }

    // A main window on `document`, as the program opens a document.
    MainWindow* OpenOn(std::shared_ptr<ClassDB> document)
    {
        std::swap(db, document);
        MainWindow* window = Open();
        std::swap(db, document);
        return window;
    }
    // A second document, a copy of the fixture's.
    std::shared_ptr<ClassDB> SecondDocument()
    {
        db->CloseDB();
        EXPECT_TRUE(QFile::copy(TempPath("QXbase.qxd"), TempPath("Second.qxd")));
        DocumentOpenAgain();
        auto second = std::make_shared<ClassDB>();
        EXPECT_EQ(second->OpenDB(TempPath("Second.qxd")), ClassDB::Opened);
        return second;
    }
    // Clicks into a field of the window in front, types `text` over what it holds (nothing:
    // only the key) and the key.
    static void TypeInto(MainWindow* window, int field, const QString& text, Qt::Key key)
    {
        Activate(window);
        QLineEdit* edit = window->EditMain[field];
        edit->setFocus();
        if (!text.isEmpty()) {
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        if (key != Qt::Key_unknown)
            QTest::keyClick(edit, key);
    }
    // After a main window was closed, which closes its document: the document open again.
    void DocumentOpenAgain()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (db->IsOpen())
            return;
        db = std::make_shared<ClassDB>();
        ASSERT_EQ(db->OpenDB(TempPath(QStringLiteral("QXbase.qxd"))), ClassDB::Opened);
    }

    // Picks the row with `text`, as the user does.
    static void Pick(QComboBox* popup, const QString& text)
    {
        const int row = popup->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        popup->setCurrentIndex(row);
    }
    static std::vector<std::pair<QString, int>> Rows(const QComboBox* popup)
    {
        std::vector<std::pair<QString, int>> rows;
        for (int i = 0; i < popup->count(); ++i)
            rows.emplace_back(popup->itemText(i), Globals::TagOf(popup, i));
        return rows;
    }
    static QColor Colour(const QWidget* w, QPalette::ColorRole role = QPalette::WindowText)
    {
        return w->palette().color(role);
    }
    QString Text(ReadoutLabel which) const { return w->Label(which)->text(); }
    bool Shown(ReadoutLabel which) const { return w->Label(which)->isVisibleTo(w); }
    QVariant Stored(const QString& column, int drive = DriveA)
    {
        auto rs = db->GetRecordSet(QStringLiteral("select ") + column + QStringLiteral(" from DriveSets where myid=?"),
                                   {drive});
        return rs && !rs->AtEnd() ? rs->ColumnValue(1) : QVariant();
    }

    std::shared_ptr<ClassDB> db;
    MainWindow* w = nullptr;
};
