// The main window's frame: layout, opening, activation, resizing, closing.

#include "AppFixture.h"
#include "OneDriveDocument.h"
#include "core/ClassDB.h"
#include "app/ContextHelp.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "mainwindow/MainWindow.h"
#include "app/WindowMenuItem.h"
#include "core/Prefs.h"
#include "app/Keyboard.h"
#include "app/ProgressDialog.h"
#include "dialogs/UpdateWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>
#include <set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Runs the events of a window just shown: it is drawn, and what waits for its first
// drawing (the recalculation of an older document) runs after it.
void LetTheWindowDraw()
{
    // Drawn now, not when the platform's update request comes round: on a busy machine
    // that can be later than a few turns of the event loop.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

class MainWindowTest : public AppTest {
protected:
    MainWindowTest() { MainWindow::AvailableHeight = [this] { return screenHeight; }; }
    ~MainWindowTest() override { MainWindow::AvailableHeight = {}; }

    // An open database document in the test's folder.
    std::shared_ptr<ClassDB> Document(const QString& name = "QXbase.qxd")
    {
        const QString path = TempPath(name);
        {
            ClassDB fresh;
            EXPECT_TRUE(fresh.NewDB(path));
        }
        auto db = std::make_shared<ClassDB>();
        EXPECT_EQ(db->OpenDB(path), ClassDB::Opened);
        return db;
    }

    // Windows delete themselves when closed.
    MainWindow* Build(std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); }

    int screenHeight = 1000;
};

TEST_F(MainWindowTest, LayoutHasEveryControlSet)
{
    MainWindow* w = Build(Document());
    std::map<QString, std::set<int>> sets;
    for (QWidget* c : w->Controls())
        sets[c->objectName()].insert(c->property("index").isValid() ? c->property("index").toInt() : -1);
    auto range = [](int from, int to) {
        std::set<int> s;
        for (int i = from; i <= to; ++i)
            s.insert(i);
        return s;
    };
    std::set<int> staticmain = {2, 3, 42, 43, 44, 48, 49, 50};
    for (const auto& r : {range(5, 15), range(30, 37), range(70, 85)})
        staticmain.insert(r.begin(), r.end());
    const std::map<QString, std::set<int>> expected = {
        {"MainRect", {-1}}, {"Canv", {-1}}, {"PagePanel1", {-1}}, {"EditMain", range(0, 9)},
        {"PopupBat", {-1}}, {"PopupESC", {-1}}, {"PopupMotors", {-1}}, {"PopupGear", {-1}}, {"PopupProps", {-1}},
        {"CheckHold", range(0, 2)}, {"CheckMFilter", range(0, 6)}, {"CheckPFilter", range(0, 3)},
        {"FilterCount", range(0, 1)}, {"RadioMain", range(0, 6)}, {"Staticmain", staticmain},
        {"StaticRem", {-1}}, {"Static_weight", {-1}}, {"Static_ns", {-1}}, {"StaticText1", {-1}},
        {"StaticText2", {-1}}, {"PropSelect", {-1}}, {"MotorSelect", range(0, 1)}, {"PushScan", {-1}},
        {"RecalcButton", {-1}}, {"SaveLight", {-1}}, {"Separator1", {-1}}, {"StaticT2", {0}},
        {"Slider1", {-1}}, {"Slider2", {-1}}, {"StaticText3", range(0, 4)}, {"StaticM", range(0, 9)},
        {"StaticText4", {-1}}, {"ScrollBarY", {-1}},
    };
    EXPECT_EQ(sets, expected);
    EXPECT_EQ(w->Controls().size(), 116u);   // and the save timer
    EXPECT_EQ(w->Staticmain.size(), 86u);
    for (int i = 0; i < 86; ++i)
        EXPECT_EQ(w->Staticmain[i] != nullptr, staticmain.count(i) == 1) << i;
    ASSERT_EQ(w->StatT2.size(), 101u);
    EXPECT_TRUE(w->StatT2[0]->isHidden());
    for (int i = 1; i < 101; ++i)
        EXPECT_EQ(w->StatT2[i], nullptr);

    // Initial states of the controls the handlers enable later.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(w->CheckMFilter[i]->isEnabled(), i == 5) << i;
        EXPECT_FALSE(w->CheckMFilter[i]->isChecked());
    }
    for (QCheckBox* c : w->CheckPFilter)
        EXPECT_FALSE(c->isEnabled());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(w->RadioMain[i]->isEnabled(), i < 2 || i == 6) << i;
        EXPECT_EQ(w->RadioMain[i]->isHidden(), i >= 3) << i;
        EXPECT_EQ(w->RadioMain[i]->isChecked(), i == 0) << "the opening selects the motor view";
    }
    EXPECT_EQ(w->EditMain[0]->text(), "10");
    EXPECT_EQ(w->EditMain[8]->text(), "Y");
    EXPECT_TRUE(w->EditMain[9]->isHidden());
    EXPECT_EQ(w->Label(ReadoutLabel::SpeedCaption)->text(), "Vopt");
    EXPECT_TRUE(w->Label(ReadoutLabel::BatteryWarning)->isHidden());
    EXPECT_TRUE(w->SaveTimer->isSingleShot());
    EXPECT_EQ(w->SaveTimer->interval(), 100);
    EXPECT_EQ(w->windowTitle(), "Quarnel");
    EXPECT_FALSE(w->isVisible());
    w->close();
}

// Number fields keep every key typed (what is no number is refused by name when it
// is applied); the termination field takes one letter.
TEST_F(MainWindowTest, NumberFieldsKeepEveryKeyTypedAndTheTerminationOneLetter)
{
    MainWindow* w = Build(Document());
    struct Case {
        int field;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {3, "12345", "12345"}, {3, "10,8", "10,8"}, {4, "1.234,5", "1.234,5"}, {5, "123.456", "123.456"},
        {6, "12.34", "12.34"}, {7, "0.5555", "0.5555"}, {8, "Y", "Y"}, {8, "YD", "Y"},
    };
    for (const Case& c : cases) {
        QLineEdit* e = w->EditMain[c.field];
        e->clear();
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->text(), c.kept) << c.field << " " << c.typed;
    }
    w->close();
}

TEST_F(MainWindowTest, OpeningHeightComesFromThePreferenceAndTheScreen)
{
    struct Case {
        const char* pref;
        int screen;
        int height;
        int scrollMax;
    };
    const Case cases[] = {
        {"800", 600, 600, 19}, {"800", 1000, 800, 0}, {"150", 1000, 200, 69}, {"", 1000, 200, 69},
        {"700", 1000, 700, 6},
    };
    for (const Case& c : cases) {
        ReadPrefsWith(QByteArray("MainHeight=") + c.pref + ";");
        screenHeight = c.screen;
        MainWindow* w = Build(Document(QString("%1-%2.qxd").arg(c.pref).arg(c.screen)));
        EXPECT_EQ(w->ContentHeight(), c.height) << c.pref << " " << c.screen;
        EXPECT_EQ(w->ScrollBarY->maximum(), c.scrollMax) << c.pref << " " << c.screen;
        EXPECT_EQ(w->width(), 720);
        w->close();
    }
}

TEST_F(MainWindowTest, ResizingKeepsTheWidthAndCapsTheHeight)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::MainHeight, 600));
    MainWindow* w = Build(Document());
    w->show();
    for (const auto& [asked, height, scrollMax] : {std::tuple{900, 746, 0}, {500, 500, 31}, {746, 746, 0}}) {
        w->SetContentHeight(asked);
        QApplication::processEvents();
        EXPECT_EQ(w->ContentHeight(), height) << asked;
        EXPECT_EQ(w->width(), 720);
        EXPECT_EQ(w->ScrollBarY->maximum(), scrollMax) << asked;
        EXPECT_EQ(Prefs::Text(Prefs::Key::MainHeight), QString::number(height));
    }
    // The scroll bar moves the panel in steps of 8 pixels.
    w->SetContentHeight(500);
    QApplication::processEvents();
    w->ScrollBarY->setValue(10);
    EXPECT_EQ(w->MainRect->y(), -80);
    w->close();
}

TEST_F(MainWindowTest, OpeningSetsStartValuesFlagsAndTheWindowMenu)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::OnDisplay, 1));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::PinOnDisplay, true));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Show_Vopt, true));
    MainWindow* w = Build(Document());
    EXPECT_EQ(w->maxX, 20);
    EXPECT_EQ(w->maxY1, 10000);
    EXPECT_EQ(w->maxY2, 100);
    EXPECT_EQ(w->Y1Color, QColor(0, 0, 255));
    EXPECT_EQ(w->Y2Color, QColor(180, 0, 0));
    EXPECT_EQ(w->Y3Color, QColor(0, 128, 0));
    EXPECT_EQ(w->OnDisplay, 1);
    EXPECT_TRUE(w->PinOnDisplay);
    EXPECT_TRUE(w->Show_Vopt);
    EXPECT_FALSE(w->textchanged || w->NewMotor || w->NewProp || w->NewGear || w->NewBat);
    EXPECT_EQ(w->pict.size(), QSize(704, 332));
    EXPECT_EQ(w->pict.format(), QImage::Format_ARGB32);
    EXPECT_TRUE(w->RecalcButton->isHidden());
    ASSERT_NE(w->mItem, nullptr);
    EXPECT_EQ(MenuText(w->mItem->text()), "Quarnel");
    w->close();

    // The two read-out switches are booleans like every other: letter case is ignored.
    const QString names[] = {"a.qxd", "b.qxd", "c.qxd", "d.qxd"};
    int n = 0;
    for (const char* stored : {"true", "TRUE", "False", ""}) {
        ReadPrefsWith(QByteArray("PinOnDisplay=") + stored + ";Show_Vopt=" + stored + ";");
        w = Build(Document(names[n++]));
        const bool on = QString(stored).compare("true", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(w->PinOnDisplay, on) << stored;
        EXPECT_EQ(w->Show_Vopt, on) << stored;
        w->close();
    }

    // A developer build shows its controls; a window without a database says so.
    Globals::DevVersion = true;
    w = Build(nullptr);
    EXPECT_FALSE(w->RecalcButton->isHidden());
    EXPECT_FALSE(w->RadioMain[6]->isHidden());
    EXPECT_EQ(w->windowTitle(), "No database");
    w->close();
}

TEST_F(MainWindowTest, OpeningStampsTheDatabaseOnceItsMotorsAreCurrent)
{
    struct Case {
        const char* stored;
        QString after;
    };
    // A database of an older program is stamped once its motors are recalculated.
    const Case cases[] = {{"99", app->ShortVersion()}, {"", app->ShortVersion()}};
    for (const Case& c : cases) {
        auto db = Document(QString("v%1.qxd").arg(c.stored));
        DatabaseRecord rec;
        rec.Column("dbversion", QString(c.stored));
        db->SetRecord("Versioninfo", rec, 1);
        db->dbversion = c.stored;
        MainWindow* w = Build(db);
        w->show();
        LetTheWindowDraw();   // the recalculation runs once the window shows
        DatabaseRecord stored;
        db->GetRecord("Versioninfo", stored, 1);
        EXPECT_EQ(stored.Text("dbversion"), c.after) << c.stored;
        w->close();
    }
}

TEST_F(MainWindowTest, HelpFollowsTheView)
{
    QDir().mkpath(Help::HelpFolder());
    QFile help(Help::HelpFile());
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    for (const char* context : {"mainwindow", "graph", "scan", "Reconfigurator", "comparing"})
        help.write(QByteArray("<a name=\"") + context + "\"></a>\n");
    help.close();

    MainWindow* w = Build(Document());
    const std::pair<int, QString> views[] = {{0, "mainwindow"}, {1, "graph"}, {2, "scan"}, {3, "Reconfigurator"},
                                             {4, "comparing"}, {5, "comparing"}, {6, "mainwindow"}};
    for (const auto& [view, context] : views) {
        w->OnDisplay = view;
        w->Event_Activate();
        EXPECT_EQ(Globals::context, context) << view;
        dialogs.Clear();
        // A contextual click on the background asks for the help of the view.
        QTest::mouseClick(w->MainRect, Qt::RightButton, {}, QPoint(690, 720));
        EXPECT_EQ(dialogs.Texts("document"), QStringList({QDir(Help::HelpFolder()).filePath(context + ".html")}))
            << view;
    }
    // Not on a control, and not with an ordinary click.
    dialogs.Clear();
    QTest::mouseClick(w->MainRect, Qt::LeftButton, {}, QPoint(690, 720));
    QTest::mouseClick(w->Label(ReadoutLabel::SupplyCaption), Qt::RightButton);
    EXPECT_TRUE(dialogs.log.empty());
    w->close();
}

TEST_F(MainWindowTest, ClosingStoresTheDriveClosesChildWindowsAndTheDatabase)
{
    auto db = Document();
    QPointer<MainWindow> w = Build(db);
    w->drv->id = 42;
    QPointer<QWidget> editor = new QWidget;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    w->BatDia = editor;
    QMenu* windowMenu = app->InstalledMenuBar()->Menu("WindowMenu");
    ASSERT_EQ(windowMenu->actions().size(), 1);
    w->show();
    Activate(w.data());

    EXPECT_TRUE(app->Dispatch("FileCloseWindow"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(editor.isNull());
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(windowMenu->actions().isEmpty());
    EXPECT_EQ(Prefs::Text(Prefs::Key::drv_id), "42");
    QFile prefs(Globals::PrefsFilePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("drv_id=42;"));
}

TEST_F(MainWindowTest, TheDriveAsksTheWindowForHoldBoxesFiltersAndAirDensity)
{
    auto db = Document();
    MainWindow* w = Build(db);
    EXPECT_EQ(w->drv->db, db.get());
    EXPECT_EQ(w->drv->main, w);
    w->PopupGear->clear();
    w->PopupGear->addItem(" Direct drive", 1);
    w->PopupGear->addItem("Planetary 4:1", 7);
    w->PopupGear->insertSeparator(2);
    w->PopupGear->addItem("New Gearbox", 0);
    w->PopupGear->setCurrentIndex(1);
    EXPECT_EQ(w->HeldComponent(1), std::nullopt);   // not ticked
    w->CheckHold[1]->setChecked(true);
    EXPECT_EQ(w->HeldComponent(1), 7);
    w->CheckHold[2]->setChecked(true);
    EXPECT_EQ(w->HeldComponent(2), std::nullopt);   // no row selected
    w->batU = 11.1;
    EXPECT_EQ(w->HeldBatteryVoltage(), 11.1);
    w->CheckPFilter[1]->setChecked(true);
    EXPECT_FALSE(w->PropFilterTicked(0));
    EXPECT_TRUE(w->PropFilterTicked(1));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Altitude, 1000));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Temp, 15));
    EXPECT_NEAR(w->GetRho(), 1.152725, 1e-9);
    w->close();
}

TEST_F(MainWindowTest, SaveConfigurationWritesThePreferences)
{
    MainWindow* w = Build(Document());
    Activate(w);
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Altitude, 1200));
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    QFile prefs(Globals::PrefsFilePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("Altitude=1200;"));
    EXPECT_TRUE(w->SaveTimer->isActive());
    w->close();
}

TEST_F(MainWindowTest, DocumentOpensInAMainWindow)
{
    {
        ClassDB fresh;
        ASSERT_TRUE(fresh.NewDB(TempPath("Field.qxd")));
    }
    app->SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    auto* w = dynamic_cast<MainWindow*>(app->Event_OpenDocument(TempPath("Field.qxd")));
    app->SetMainWindowFactory({});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Quarnel: Field.qxd");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(Globals::IsOpen);
    // The Window menu names the window by its document, although its item was made while
    // the window still had its layout title.
    EXPECT_EQ(MenuText(w->mItem->text()), "Quarnel: Field.qxd");
    EXPECT_EQ(w->Database()->File(), QFileInfo(TempPath("Field.qxd")).absoluteFilePath());
}

TEST_F(MainWindowTest, ANewDocumentGainsNoRowsFromTypingOrPicking)
{
    const QString path = TempPath("Empty.qxd");
    {
        ClassDB fresh;
        ASSERT_TRUE(fresh.NewDB(path));
    }
    Globals::DoSave = true;
    app->SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    // Two sessions: each opens the document, types and picks, and closes it.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        auto* w = dynamic_cast<MainWindow*>(app->Event_OpenDocument(path));
        ASSERT_NE(w, nullptr);
        Activate(w);
        const auto type = [w](int index, const char* text) {
            w->EditMain[index]->selectAll();
            QTest::keyClicks(w->EditMain[index], text);
            QTest::keyClick(w->EditMain[index], Qt::Key_Return);
        };
        type(1, "500");   // altitude
        type(2, "25");    // temperature
        type(0, "12");    // supply voltage
        if (w->PopupGear->count() > 1)
            w->PopupGear->setCurrentIndex(w->PopupGear->currentIndex() == 0 ? 1 : 0);
        if (w->SaveTimer->isActive())
            w->SaveTimer_Action();  // as when the timer runs out
        ClassDB* db = w->Database();
        for (const char* table : {"Motors", "DriveSets", "MData"})
            EXPECT_EQ(db->Count(QStringLiteral("select * from ") + table), 0) << table;
        w->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app->SetMainWindowFactory({});
    ClassDB after;
    ASSERT_EQ(after.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(after.Count("select * from Motors"), 0);
    EXPECT_EQ(after.Count("select * from DriveSets"), 0);
}

TEST_F(MainWindowTest, AutomaticSavingStoresNoDriveForADatabaseWithoutDrives)
{
    {
        ClassDB fresh;
        ASSERT_TRUE(fresh.NewDB(TempPath("Empty.qxd")));
    }
    Globals::DoSave = true;
    app->SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    QPointer<MainWindow> w = dynamic_cast<MainWindow*>(app->Event_OpenDocument(TempPath("Empty.qxd")));
    app->SetMainWindowFactory({});
    ASSERT_NE(w, nullptr);
    ClassDB& db = *w->Database();
    EXPECT_FALSE(w->SaveTimer->isActive()) << "nothing shown yet, nothing to save";
    EXPECT_EQ(w->drv->id, 0);

    // "Save Configuration" arms the timer; the drive shown has no row and none is made.
    Activate(w);
    QSignalSpy fired(w->SaveTimer, &QTimer::timeout);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
        ASSERT_TRUE(w->SaveTimer->isActive());
        ASSERT_TRUE(fired.wait(2000));
        EXPECT_EQ(db.Count("select myid from DriveSets"), 0) << attempt;
    }
    EXPECT_FALSE(w->SaveTimer->isActive());
    w->close();
}

// A document as a user has it: a measured motor whose stored speed constant is not
// what its points give (a recalculation changes it), its drive, and a stamp of the
// program version that wrote it last. Opened as the user opens it, File > Open Database...
class DocumentFiles : public MainWindowTest {
protected:
    QString Document(const QString& name, const QString& stamped)
    {
        const QString path = TempPath(name);
        EXPECT_TRUE(WriteOneDriveDocument(path, true));
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("update Motors set ts='2024-01-02 03:04:05';"
                 "update DriveSets set ts='2024-05-06 07:08:09';"
                 "drop table Versioninfo;"
                 "create table Versioninfo(myid integer, dbversion, updversion, scrversion, msgversion)");
        SQLite::Statement stamp(raw, "insert into Versioninfo values(1, ?, 'up1.csv', 'scr1', 'msg1')");
        stamp.bind(1, stamped.toStdString());
        stamp.exec();
        return path;
    }
    // Drives of the document's motor, "Drive 0002" to "Drive <last>" by their ids.
    static void AddDrives(const QString& path, int last)
    {
        SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE)
            .exec("with recursive n(i) as (select 2 union all select i+1 from n where i<" + std::to_string(last)
                  + ") insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, "
                    "match, weight, last_I) select i, printf('Drive %04d', i), 1, 2, 2, 1, 2, 11.1, 0, 0, 310, 12.5 "
                    "from n");
    }
    // `beforeWindow` sees the opened database before the window is built on it.
    MainWindow* Open(const QString& path, std::function<void(ClassDB&)> beforeWindow = {})
    {
        app->SetMainWindowFactory([beforeWindow](std::shared_ptr<ClassDB> db) {
            if (beforeWindow)
                beforeWindow(*db);
            return new MainWindow(std::move(db));
        });
        dialogs.files = {path};
        app->Dispatch("FileOpenDatabase");
        app->SetMainWindowFactory({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = dynamic_cast<MainWindow*>(w); main && main->isVisible())
                return main;
        return nullptr;
    }
    static double StoredKv(const QString& path)
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet("select kV from Motors where myid=1").getDouble();
    }
    static QString StoredStamp(const QString& path)
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(raw.execAndGet("select dbversion from Versioninfo").getString());
    }
    // Watches for the progress window while the event loop runs: notes whether a main
    // window was visible when it showed and, with `stopAfterFirstMotor`, clicks Stop once
    // the first motor is reported done.
    struct ProgressWatch {
        QTimer timer;
        QStringList headlines;
        bool mainVisible = false;
        explicit ProgressWatch(bool stopAfterFirstMotor)
        {
            QObject::connect(&timer, &QTimer::timeout, [this, stopAfterFirstMotor] {
                for (QWidget* x : QApplication::topLevelWidgets()) {
                    auto* p = dynamic_cast<ProgressDialog*>(x);
                    if (!p || !p->isVisible() || p->Cancelled())
                        continue;
                    if (headlines.isEmpty()) {
                        headlines << p->Headline->text();
                        for (QWidget* y : QApplication::topLevelWidgets())
                            if (dynamic_cast<MainWindow*>(y) && y->isVisible())
                                mainVisible = true;
                    }
                    if (stopAfterFirstMotor && !p->Running->text().isEmpty())
                        p->PushStop->click();
                }
            });
            timer.start(0);
        }
    };
};

// Counts the statements the engine runs on a connection, by their text.
class StatementCount {
public:
    explicit StatementCount(ClassDB& db) : handle_(db.base()->getHandle())
    {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCount::Trace, this);
    }
    ~StatementCount() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    // Statements that begin with `text` (and do not hold `lacking`, when given).
    int Starting(const QString& text, const QString& lacking = QString()) const
    {
        return static_cast<int>(std::count_if(run_.begin(), run_.end(), [&](const QString& s) {
            return s.startsWith(text, Qt::CaseInsensitive) && (lacking.isEmpty() || !s.contains(lacking));
        }));
    }
    // Statements that hold `text`.
    int Holding(const QString& text) const
    {
        return static_cast<int>(
            std::count_if(run_.begin(), run_.end(), [&](const QString& s) { return s.contains(text); }));
    }
private:
    static int Trace(unsigned, void* self, void* statement, void*)
    {
        if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement)))
            static_cast<StatementCount*>(self)->run_ << QString::fromUtf8(sql).trimmed();
        return 0;
    }
    sqlite3* handle_;
    QStringList run_;
};

TEST_F(DocumentFiles, ADocumentOfAnOlderVersionByNumberIsRecalculatedOnce)
{
    const struct { const char* stored; const char* program; bool recalculated; } cases[] = {
        {"1.9", "1.10", true}, {"1.10", "1.9", false}, {"1.0", "1.0.0", false}, {"", "1.0.0", true},
        {"2.0.1", "2.0.1", false},
    };
    for (const auto& c : cases) {
        app->SetShortVersion(c.program);
        const QString path = Document(QString("v%1-%2.qxd").arg(c.stored, c.program), c.stored);
        MainWindow* w = Open(path);
        ASSERT_NE(w, nullptr) << c.stored;
        LetTheWindowDraw();   // the recalculation runs once the window shows
        EXPECT_EQ(StoredKv(path) != 1234, c.recalculated) << c.stored << " opened by " << c.program;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DocumentFiles, AnOlderDocumentIsRecalculatedWithProgressAfterItsWindowShows)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    const QString path = Document("older.qxd", "0.1");
    MainWindow* w = Open(path);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(StoredKv(path), 1234) << "nothing is recalculated before the window shows";
    EXPECT_EQ(StoredStamp(path), "0.1");

    ProgressWatch watch(false);
    LetTheWindowDraw();
    watch.timer.stop();
    EXPECT_EQ(watch.headlines, QStringList{"Re-calculating all motors..."});
    EXPECT_TRUE(watch.mainVisible) << "the window shows before the progress window";
    EXPECT_NE(StoredKv(path), 1234);
    EXPECT_EQ(StoredStamp(path), app->ShortVersion());
    EXPECT_EQ(w->drv->m.Kv, StoredKv(path)) << "the drive on show has the recalculated motor";
    w->close();
}

// A document the benchmarks' make-drives-db made, of a few drives and of many, opened by
// File > Open Database... on a drive whose motor has its constants: the opening writes
// nothing to it, whatever its size (its first opening recalculated every motor once,
// rewriting each one's constants).
TEST_F(DocumentFiles, ABenchmarkDocumentOpensWithoutAWriteWhateverItsSize)
{
    for (const int drives : {40, 4000}) {
        SCOPED_TRACE(drives);
        const QString path = TempPath(QString("drives%1.qxd").arg(drives));
        QProcess make;
        make.start(QStringLiteral(QUARNEL_MAKE_DB_PROGRAM), {path, QString::number(drives)});
        ASSERT_TRUE(make.waitForFinished(120000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        {
            SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
            const int shown = raw.execAndGet("select DriveSets.myid from DriveSets join Motors on Motors.myid=mot_id "
                                             "where kL<>0 order by DriveSets.myid desc limit 1")
                                  .getInt();
            Globals::SetDefaultPrefs();
            EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, shown));
        }
        const QByteArray before = Bytes(path);
        MainWindow* w = Open(path);
        ASSERT_NE(w, nullptr);
        AwaitDocumentChecks();
        LetTheWindowDraw();
        ASSERT_TRUE(WaitFor([w] { return !w->RecalcPending(); }, 60000));
        EXPECT_EQ(w->drv->id, Prefs::Int(Prefs::Key::drv_id));
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(Bytes(path) == before);
    }
}

TEST_F(DocumentFiles, StopLeavesAnOlderDocumentAsItWasAndTheNextOpeningRecalculates)
{
    const QString path = Document("stopped.qxd", "0.1");
    MainWindow* w = Open(path);
    ASSERT_NE(w, nullptr);
    {
        ProgressWatch watch(true);
        LetTheWindowDraw();
    }
    EXPECT_EQ(StoredKv(path), 1234) << "the motor evaluated before Stop is not kept";
    EXPECT_EQ(StoredStamp(path), "0.1") << "the stamp waits for a finished recalculation";
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    w = Open(path);
    ASSERT_NE(w, nullptr);
    LetTheWindowDraw();
    EXPECT_NE(StoredKv(path), 1234);
    EXPECT_EQ(StoredStamp(path), app->ShortVersion());
    w->close();
}

TEST_F(DocumentFiles, OpeningClearsScanMarksOnlyWhenOneIsSetAndFillsEachPickerOnce)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    for (const int mark : {0, 5}) {
        const QString path = Document(QString("marks%1.qxd").arg(mark), app->ShortVersion());
        SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE)
            .exec("update DriveSets set Imatch=" + std::to_string(mark));
        std::unique_ptr<StatementCount> count;
        MainWindow* w = Open(path, [&](ClassDB& db) { count = std::make_unique<StatementCount>(db); });
        ASSERT_NE(w, nullptr) << mark;
        QApplication::processEvents();
        EXPECT_EQ(count->Starting("update DriveSets"), mark ? 1 : 0) << mark;
        // The motor picker counts its drives once (a count that finds a drive's place
        // compares names and rows) and reads pages only, never the whole list.
        EXPECT_EQ(count->Starting("SELECT count(*) FROM DriveSets", "DriveSets.rowid"), 1) << mark;
        EXPECT_EQ(count->Starting("SELECT DriveSets.myid, DriveSets.name, DriveSets.rowid FROM DriveSets", "LIMIT"), 0)
            << mark;
        EXPECT_EQ(count->Starting("Select myid, Name, Dia, Pitch, Folder,Hub from Props"), 1) << mark;
        EXPECT_EQ(w->PopupMotors->currentText(), "Outrunner A") << mark;
        count.reset();
        {
            SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
            EXPECT_EQ(raw.execAndGet("select Imatch from DriveSets").getInt(), 0) << mark;
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DocumentFiles, TheMotorPickerOfManyDrivesReadsPagesAndFindsATypedName)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    const QString path = Document("many.qxd", app->ShortVersion());
    // 2000 more drives of the motor, "Drive 0002" to "Drive 2001" by their ids; they
    // come before "Outrunner A" by name.
    AddDrives(path, 2001);
    std::unique_ptr<StatementCount> count;
    MainWindow* w = Open(path, [&](ClassDB& db) { count = std::make_unique<StatementCount>(db); });
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    QComboBox* picker = w->PopupMotors;
    EXPECT_EQ(picker->count(), 2003);
    EXPECT_EQ(w->FilterCount[0]->text(), "2001");
    EXPECT_EQ(picker->currentText(), "Outrunner A");
    EXPECT_EQ(w->drv->id, 1);

    // Typed names, letter case ignored, pick their drive wherever it is in the list: in
    // the open list (where a blank is part of the name) picked with Return, or typed on
    // the closed picker.
    const struct { const char* text; int id; const char* shown; } typed[] = {
        {"Drive 1234", 1234, "Drive 1234"}, {"drive 0007", 7, "Drive 0007"}, {"Drive 2001", 2001, "Drive 2001"},
    };
    for (const auto& t : typed) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);   // a new search, not the last one's end
        picker->showPopup();
        QTest::keyClicks(picker->view(), t.text);
        QTest::keyClick(picker->view(), Qt::Key_Return);
        EXPECT_EQ(w->drv->id, t.id) << t.text;
        EXPECT_EQ(picker->currentText(), t.shown) << t.text;
    }
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(picker, "OUTR");
    EXPECT_EQ(w->drv->id, 1);
    EXPECT_EQ(picker->currentText(), "Outrunner A");

    // The list scrolled to its end shows the New row; the last drive is before the separator.
    picker->showPopup();
    QAbstractItemView* list = picker->view();
    list->scrollToBottom();
    QApplication::processEvents();
    const QModelIndex newRow = picker->model()->index(picker->count() - 1, 0);
    EXPECT_EQ(newRow.data().toString(), "New motor");
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(newRow)));
    EXPECT_EQ(picker->itemText(picker->count() - 3), "Outrunner A");
    picker->hidePopup();

    // No statement read the whole list, nor were the rows read one by one: pages only.
    EXPECT_EQ(count->Starting("SELECT DriveSets.myid, DriveSets.name, DriveSets.rowid FROM DriveSets", "LIMIT"), 0);
    EXPECT_LE(count->Starting("SELECT DriveSets.myid, DriveSets.name, DriveSets.rowid FROM DriveSets"), 100);
    count.reset();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A drive picked in the motor list while nothing waits to be stored is shown without the
// list looked through for the drive shown before: the drive first shown at the opening is
// looked for once (on a large document each look reads the drives of the list before it,
// so that a look for the empty drive shown before, then for the one picked, made the
// opening's pick take twice as long), and each drive picked in the open list by the keys
// once at most.
TEST_F(DocumentFiles, ADrivePickedWhileNothingWaitsIsLookedForInTheListOnce)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    const QString path = Document("picked.qxd", app->ShortVersion());
    AddDrives(path, 201);
    std::unique_ptr<StatementCount> count;
    MainWindow* w = Open(path, [&](ClassDB& db) { count = std::make_unique<StatementCount>(db); });
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    // A look for a drive in the list: its row read by its id.
    const QString lookup = "DriveSets.myid=?";
    QComboBox* picker = w->PopupMotors;
    EXPECT_EQ(picker->currentText(), "Outrunner A");
    const int opening = count->Holding(lookup);
    EXPECT_EQ(opening, 1) << "the drive first shown";

    // Up through the open list, a drive picked with Return each time.
    Activate(w);
    for (const char* shown : {"Drive 0201", "Drive 0200", "Drive 0199"}) {
        picker->showPopup();
        QTest::keyClick(picker->view(), Qt::Key_Up);
        QTest::keyClick(picker->view(), Qt::Key_Return);
        EXPECT_EQ(picker->currentText(), shown);
        EXPECT_EQ(w->drv->Name, shown);
    }
    EXPECT_LE(count->Holding(lookup) - opening, 3);
    EXPECT_FALSE(w->SaveLight->isVisible());
    count.reset();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DocumentFiles, AWriteProtectedDocumentIsShownWithOneMessageAndStaysByteForByte)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::DoSave, true));
    Globals::DoSave = true;
    const QString path = Document("protected.qxd", "0.1");  // would be recalculated and stamped
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE)
        .exec("insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
              "values(7, 'Orphan', 99, 0, 1, 1, 0)");
    const auto permissions = QFile::permissions(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = Bytes(path);

    MainWindow* w = Open(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dialogs.Messages(), QStringList({"The database \"protected.qxd\" is write-protected. It opens "
                                               "read-only: changes will not be saved."}));
    EXPECT_EQ(w->drv->id, 1);
    EXPECT_EQ(w->PopupMotors->currentText(), "Outrunner A");
    Activate(w);
    EXPECT_TRUE(app->Dispatch("FileCloseWindow"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(Bytes(path), before);
    QFile::setPermissions(path, permissions);
}

// A motor measured under load only (no point marked no-load), its first point without
// current, has no loss constants: every computation of its drive evaluates it again, and
// its rows already hold that evaluation.
// Showing the drive writes nothing: the file stays byte for byte with its time, and no
// other connection sees a change. With another program reading the database, each change
// of the cells or the throttle computes without a word.
TEST_F(DocumentFiles, ShowingADriveWhoseMotorHasNoLossConstantsWritesNothing)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    Globals::DoSave = false;
    const QString path = Document("loaded.qxd", app->ShortVersion());
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE).exec("update MData set IsNoLoad=0; update MData set I=0 where myid=1; update Motors set kL=0");
    // The first showing stores the evaluation, which differs from the row.
    MainWindow* w = Open(path);
    ASSERT_NE(w, nullptr);
    LetTheWindowDraw();
    EXPECT_EQ(w->drv->m.kL, 0) << "no loss constants without a point at no load";
    EXPECT_NE(StoredKv(path), 1234);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QByteArray before = Bytes(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READONLY);
    const auto dataVersion = [&other] { return other.execAndGet("pragma data_version").getInt(); };
    const int version = dataVersion();
    dialogs.Clear();
    w = Open(path);
    ASSERT_NE(w, nullptr);
    LetTheWindowDraw();
    ASSERT_EQ(w->drv->id, 1);
    EXPECT_EQ(w->drv->m.kL, 0);
    const QString speed = w->Label(ReadoutLabel::PropSpeed)->text();
    EXPECT_EQ(dataVersion(), version);
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);

    // Another program reads: the computations need no write, so none is refused.
    other.exec("begin");
    other.execAndGet("select count(*) from Motors");
    Activate(w);
    QLineEdit* cells = w->EditMain[0];
    cells->selectAll();
    QTest::keyClicks(cells, "4");
    QTest::keyClick(cells, Qt::Key_Return);
    EXPECT_EQ(w->drv->bat.cells, 4);
    EXPECT_NE(w->Label(ReadoutLabel::PropSpeed)->text(), speed) << "computed";
    w->Slider1->setFocus();
    QTest::keyClick(w->Slider1, Qt::Key_PageDown);
    QTest::keyClick(w->Slider1, Qt::Key_PageDown);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    other.exec("commit");
    EXPECT_EQ(dataVersion(), version);
    EXPECT_EQ(Bytes(path), before);
    w->close();
}

// Offline Update on a write-protected document: a script and an update file are each
// refused with the cause as a sentence of its own, nothing is recorded and the file stays
// byte for byte.
TEST_F(DocumentFiles, AWriteProtectedDocumentTakesNoUpdateAndSaysWhy)
{
    Globals::SetDefaultPrefs();
    const QString path = TempPath("protected.qxd");
    ASSERT_TRUE(QFile::copy(Document("writable.qxd", app->ShortVersion()), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = Bytes(path);
    MainWindow* w = Open(path);
    ASSERT_NE(w, nullptr);
    Activate(w);
    ASSERT_TRUE(app->Dispatch("FileDatabaseUpdate"));
    auto* window = qobject_cast<UpdateWindow*>(w->UpdWindow.data());
    ASSERT_NE(window, nullptr);
    const std::pair<QString, QString> files[] = {
        {WriteFile("scr0009.txt", "update Batteries set Rem='x' where myid=2\n"),
         "scr0009.txt, line 1 (update Batteries set Rem='x' where myid=2): The database is open read-only. The script "
         "was not applied; the database is as it was."},
        {WriteFile("up20010.csv", "v32;Batteries;1;4;Probe Pack;;10;20;2200;100;5;3.7;4;0\n"),
         "up20010.csv: The database is open read-only. The file was not merged; the database is as it was."},
    };
    for (const auto& [file, message] : files) {
        dialogs.Clear();
        dialogs.files.push_back(file);
        window->PushFileUpdate->click();
        EXPECT_EQ(dialogs.Messages(), QStringList{message});
    }
    EXPECT_EQ(w->drv->db->GetUpdVersion(), "up1.csv");
    EXPECT_EQ(w->drv->db->GetScrVersion(), "scr1");
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(DocumentFiles, AWriteProtectedDocumentComputesAndScansAsAWritableCopy)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    // Two motors whose constants are still to be evaluated, the first with two drives.
    const QString writable = Document("writable.qxd", app->ShortVersion());
    SQLite::Database(writable.toStdString(), SQLite::OPEN_READWRITE)
        .exec("update Motors set kL=0;"
              "insert into Motors(myid, Name, custom, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia) "
              "values(2, 'Outrunner B', 0, 6, 40, 1, 2, 1100, 0.04, 1e-6, 0.01, 0, 0);"
              "insert into MData(myid, motor_id, prop_id, U, I, n, IsNoLoad) select myid+10, 2, prop_id, U*1.1, "
              "I*1.2, n, IsNoLoad from MData where motor_id=1;"
              "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, match, "
              "weight, last_I) values(2, 'Outrunner A too', 1, 2, 2, 1, 2, 11.1, 0, 0, 310, 12.5),"
              "(3, 'Outrunner B', 2, 2, 2, 1, 2, 11.1, 0, 0, 330, 14)");
    const QString protectedCopy = TempPath("protected.qxd");
    ASSERT_TRUE(QFile::copy(writable, protectedCopy));
    QFile::setPermissions(protectedCopy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = Bytes(protectedCopy);

    // What the window shows of a drive, and of "Match Prop" on the first one.
    const auto figures = [](const DriveSet& d) {
        return std::vector<double>{d.U, d.Motor_n, d.Prop_n, d.Prop_I, d.Prop_Pout, d.Thrust, d.Reliability(),
                                   d.m.Kv, d.m.Rm, d.m.kL};
    };
    struct Seen {
        std::vector<std::vector<double>> drives;
        QString scanText;
        std::vector<int> matches;
        std::vector<double> speeds, efficiencies;
        int listed = 0;
    };
    const auto look = [&](const QString& path) {
        Seen seen;
        dialogs.Clear();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 1));  // the window before showed another one last
        MainWindow* w = Open(path);
        EXPECT_NE(w, nullptr);
        if (!w)
            return seen;
        LetTheWindowDraw();
        seen.drives.push_back(figures(*w->drv));
        w->PushScan->click();
        seen.scanText = w->StaticText1->text();
        if (w->ScannedDrive) {
            seen.matches = w->ScannedDrive->ScanID;
            seen.speeds = w->ScannedDrive->Scann;
            seen.efficiencies = w->ScannedDrive->ScanEta;
        }
        seen.listed = w->PopupMotors->count();  // the matches, with "Match prop" ticked
        for (const int id : {2, 3}) {
            w->CheckMFilter[4]->setChecked(false);
            Globals::SetToTag(w->PopupMotors, id);
            EXPECT_EQ(w->drv->id, id);
            seen.drives.push_back(figures(*w->drv));
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return seen;
    };
    const Seen expected = look(writable);
    ASSERT_EQ(dialogs.Messages(), QStringList());
    ASSERT_EQ(expected.scanText, "2 motors matching");
    ASSERT_GT(expected.drives[0][6], 0.2) << "reliability of an evaluated motor";

    const Seen seen = look(protectedCopy);
    EXPECT_EQ(dialogs.Messages(), QStringList({"The database \"protected.qxd\" is write-protected. It opens "
                                               "read-only: changes will not be saved."}));
    EXPECT_EQ(seen.drives, expected.drives);
    EXPECT_EQ(seen.scanText, expected.scanText);
    EXPECT_EQ(seen.matches, expected.matches);
    EXPECT_EQ(seen.speeds, expected.speeds);
    EXPECT_EQ(seen.efficiencies, expected.efficiencies);
    EXPECT_EQ(seen.listed, expected.listed);
    EXPECT_EQ(Bytes(protectedCopy), before);
}

TEST_F(MainWindowTest, RendersANonBlankWindow)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::MainHeight, 746));
    MainWindow* w = Build(Document());
    w->show();
    QApplication::processEvents();
    const QImage image = w->grab().toImage();
    const QString png = qEnvironmentVariableIsSet("QUARNEL_PNG_DIR")
        ? QDir(qEnvironmentVariable("QUARNEL_PNG_DIR")).filePath("mainwindow.png")
        : TempPath("mainwindow.png");
    ASSERT_TRUE(image.save(png));
    EXPECT_TRUE(QImage(png).size() == image.size());
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            colours.insert(c);
            if (qGray(c) < 100)
                ++dark;
        }
    EXPECT_GT(colours.size(), 20);   // captions, fields, check boxes, the scroll bar
    EXPECT_GT(dark, 500);            // text is drawn
    w->close();
}


// Two documents opened by File > Open Database..., one named with "&": the Window menu
// lists each main window by its document, as its title names it, each item with an
// access key of its own; choosing one brings its window to the front.
TEST_F(DocumentFiles, TheWindowMenuNamesEachMainWindowByItsDocument)
{
    const auto opened = [this](const QString& path) -> MainWindow* {
        Open(path);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* main = dynamic_cast<MainWindow*>(top); main && main->isVisible() && main->Database()
                && main->Database()->File() == QFileInfo(path).absoluteFilePath())
                return main;
        return nullptr;
    };
    MainWindow* first = opened(Document("Glider.qxd", BuildInfo::ShortVersion));
    MainWindow* second = opened(Document("R&D.qxd", BuildInfo::ShortVersion));
    ASSERT_TRUE(first && second);
    QMenu* windowMenu = app->InstalledMenuBar()->Menu("WindowMenu");
    QStringList shown;
    QList<QChar> keys;
    for (const QAction* item : windowMenu->actions()) {
        shown << MenuText(item->text());
        keys << Keyboard::AccessKey(item->text());
    }
    EXPECT_EQ(shown, QStringList({"Quarnel: Glider.qxd", "Quarnel: R&D.qxd"}));
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys[0].isNull() || keys[1].isNull());
    EXPECT_NE(keys[0].toLower(), keys[1].toLower());

    Activate(second);
    windowMenu->actions().at(0)->trigger();
    EXPECT_TRUE(WaitFor([first] { return QApplication::activeWindow() == first; }));
    first->close();
    second->close();
}

// A main window destroyed from outside while work under it shows a window of its own (a
// box standing alone), which then goes as a box answered goes: once no window shows, the
// program ends as after its last window closed, not running on without a window.
TEST_F(DocumentFiles, AMainWindowDestroyedDuringWorkEndsTheProgramOnceNoWindowShows)
{
    const QString path = Document("Gone.qxd", BuildInfo::ShortVersion);
    app->SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    // Once everything the work's end set going has run: the program was asked to end.
    struct AfterEverything final : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            if (!App::Instance()->QuitRequested())
                QCoreApplication::exit(1);
            return true;
        }
    } afterEverything;
    QTimer::singleShot(0, app, [&] {
        QPointer<QWidget> main = app->Event_OpenDocument(path);
        ASSERT_TRUE(main);
        QDialog box;
        box.show();
        delete main.data();
        QCoreApplication::processEvents();
        EXPECT_FALSE(app->QuitRequested()) << "the work's window still shows";
        box.accept();
        QCoreApplication::postEvent(&afterEverything, new QEvent(QEvent::User), Qt::LowEventPriority);
    });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(app->QuitRequested());
    app->SetMainWindowFactory({});
}

}
