// The main window's filter banks, view buttons, change notices, search results, menu
// commands, editors, canvas and read-out labels, driven through the real window.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "NoticeLog.h"
#include "RedrawInterval.h"
#include "core/BuildInfo.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "diagrams/ClassDiaCanvas.h"
#include "app/ContextHelp.h"
#include "tools/Converter.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "mainwindow/MainWindow.h"
#include "diagrams/PageSetup.h"
#include "app/ProgressDialog.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "tools/SimpleCalc.h"
#include "diagrams/StaticDoubleClk.h"
#include "mainwindow/SubstituteDialog.h"
#include "model/RecordOps.h"
#include "app/LittleArrows.h"
#include "app/MailPassword.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/EditBase.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/SearchPalette.h"

#include <QCheckBox>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace {

// Fixture with a new document, three motors and two propellers. Tests open one or more real
// windows on it with Open(), change rows through db or widgets through the window, and then
// compare lists, stored rows and the messages the dialog recorder caught.
class CommandsWindow : public AppTest {
protected:
    CommandsWindow()
    {
        // The height hook is replaced by a fixed 1000 px so that positions do not depend on the
        // screen the tests run on. One test lowers it to provoke the limit.
        MainWindow::AvailableHeight = [] { return 1000; };
        db = NewCurrentDocument();
        // Products 1 and 2, custom-made 3 (bookmarked, measured); one propeller of each kind.
        AddMotor(1, "Joe's 50% motor", 0, 0, 1, 1000, 120);
        AddMotor(2, "Plain product", 0, 0, 0, 1200, 300);
        AddMotor(3, "Custom wind", 1, 1, 6, 900, 200);
        Insert("Props", {"myid", "Name", "Dia", "Pitch", "Folder", "Hub", "n100W"}, {1, "Sport", 10.0, 6.0, 0, 0.0, 9000.0});
        Insert("Props", {"myid", "Name", "Dia", "Pitch", "Folder", "Hub", "n100W"}, {2, "Fold", 12.0, 8.0, 1, 42.0, 7000.0});
        db->Commit();
    }
    ~CommandsWindow() override
    {
        // The hook and Globals::IsOpen are static and outlive the fixture, so they are reset here;
        // otherwise the next test would start with this one's screen height or with a document
        // that counts as open.
        MainWindow::AvailableHeight = {};
        Globals::IsOpen = false;
    }

    // Every motor unevaluated (kL 0); motor 3 with six measured points, as Recalc All finds them.
    void MotorsToRecalculate()
    {
        // A kL of 0 is what marks a motor as still to be evaluated, and the Recalc All tests count
        // rows with kL<>0 to see whether a run stored anything.
        db->Execute("update Motors set kL=0");
        // The first two points are no-load measurements, at 11 and 8 V with about 1 A; the other
        // four are load points from 10 to 25 A. They are entered for motor 3 only.
        for (int k = 0; k < 6; ++k)
            Insert("MData", {"myid", "motor_id", "prop_id", "U", "I", "n", "IsNoLoad"},
                   {k + 1, 3, 0, QVariantList{11.0, 8.0, 11.0, 11.0, 10.0, 10.5}[k],
                    QVariantList{1.2, 0.9, 10, 15, 20, 25}[k], QVariantList{10300, 7480, 9600, 9200, 8000, 8200}[k],
                    k < 2 ? 1 : 0});
        db->Commit();
    }
    void Insert(const QString& table, const QStringList& columns, const QVariantList& values)
    {
        // The values are bound to placeholders, not written into the SQL text, so a name with an
        // apostrophe such as "Joe's 50% motor" or "O'Neil 2808" needs no escaping. A failed insert
        // marks the test as failed but lets it go on.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << "?";
        EXPECT_TRUE(db->Execute("insert into " + table + "(" + columns.join(',') + ") values(" + marks.join(',') + ")",
                                values));
    }
    void AddMotor(int id, const QString& name, int custom, int match, int meas, double kv, double weight)
    {
        // Each motor gets a drive of the same id and name. The motor picker can therefore be
        // checked by motor name, and drive 3 can be taken as the drive of motor 3.
        Insert("Motors", {"myid", "Name", "custom", "match", "meas", "kV", "Weight", "Rm", "kL", "mgear_id", "mesc_id"},
               {id, name, custom, match, meas, kv, weight, 0.05, 1e-6, 1, 0});
        // Imatch starts at 5, not 0, so that the opening of a window has something to clear when
        // it drops the results of an earlier scan.
        Insert("DriveSets", {"myid", "Name", "mot_id", "esc_id", "bat_id", "gear_id", "prop_id", "last_U", "Imatch"},
               {id, name, id, 0, 1, 1, 1, 11.1, 5.0});
    }

    // A window as the document opening leaves it.
    MainWindow* Open()
    {
        // The window shares ownership of the database with the fixture, so the rows can still be
        // queried after a window has closed. IsOpen is set afterwards because the constructor runs
        // before a document counts as open.
        auto* w = new MainWindow(db);
        Globals::IsOpen = true;
        return w;
    }
    QStringList Listed(const QComboBox* popup)
    {
        // Every row is returned, the empty separator and the "New motor" entry included. A motor
        // list with nothing found therefore still has 2 rows, and the full list of this fixture
        // has 3 + 2 = 5.
        QStringList rows;
        for (int i = 0; i < popup->count(); ++i)
            rows << popup->itemText(i);
        return rows;
    }
    void WriteHelp()
    {
        // Writes a help file that holds nothing but the anchors the tests ask for. Tests that
        // expect a help page call this before the click.
        QDir().mkpath(Help::HelpFolder());
        QFile help(Help::HelpFile());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
        for (const char* context : {"filters", "scan", "graph", "comparing", "Reliability"})
            help.write(QByteArray("<a name=\"") + context + "\"></a>\n");
    }
    // Every stored reference to a propeller.
    QString References()
    {
        // One "row:propeller" pair for each drive and each measured point, in a fixed order, so
        // that two calls can be compared as plain text to see whether any reference moved.
        QStringList refs;
        for (const char* sql : {"select myid, prop_id from DriveSets order by myid", "select myid, prop_id from MData order by myid"})
            for (auto rs = db->GetRecordSet(sql); rs && !rs->AtEnd(); rs->MoveNext())
                refs << rs->Text("myid") + ":" + rs->Text("prop_id");
        return refs.join(' ');
    }
    QStringList HelpOpened()
    {
        // The base name of each document the recorder was asked to open, in the order of the
        // clicks. It tells which help context a click reached without opening a viewer.
        QStringList contexts;
        for (const QString& page : dialogs.Texts("document"))
            contexts << QFileInfo(page).completeBaseName();
        return contexts;
    }

    // Shared with every window that Open() creates. Notices carry the plain pointer from db.get(),
    // and windows compare it with their own database.
    std::shared_ptr<ClassDB> db;
};

// ---------------------------------------------------------------------------
// Filter banks
// ---------------------------------------------------------------------------

TEST_F(CommandsWindow, OpeningSetsTheBoxesFromTheDatabaseAndThePreferences)
{
    // Preferences and rows have to be in place before Open(), because the window sets its boxes
    // while it is built. The bookmark preference is True, yet the next update leaves no bookmarked
    // motor, so its box must end up off and disabled.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Bookmarkedmotors, true));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::measured, true));
    db->Execute("update Motors set match=0");
    MainWindow* w = Open();
    EXPECT_TRUE(w->CheckMFilter[0]->isChecked());
    EXPECT_TRUE(w->CheckMFilter[1]->isChecked());
    EXPECT_FALSE(w->CheckMFilter[2]->isEnabled()) << "no bookmarked motor";
    EXPECT_FALSE(w->CheckMFilter[2]->isChecked());
    EXPECT_TRUE(w->CheckMFilter[3]->isChecked());
    EXPECT_FALSE(w->CheckMFilter[4]->isEnabled());
    // With products and custom-made motors both ticked neither kind adds a condition, so only the
    // measured box shows in the clause. Of the three motors just number 3, with 6 points, has more
    // than one.
    EXPECT_EQ(w->motorfilter.where, " where Motors.meas>1");
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Custom wind", "", "New motor"}));
    EXPECT_EQ(w->FilterCount[0]->text(), "1");
    EXPECT_EQ(db->Count("select myid from DriveSets where Imatch<>0"), 0) << "scan results never carry over";

    EXPECT_EQ(w->FilterCount[1]->text(), "2");
    EXPECT_EQ(Listed(w->PopupProps), QStringList({" Virtual Load", "10x6 Sport", "12x8 Fold 42mm", "", "New Propeller"}));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(w->CheckPFilter[i]->isEnabled() && w->CheckPFilter[i]->isChecked());
    EXPECT_FALSE(w->CheckPFilter[2]->isEnabled());

    // The kinds few motors are of are each found, whichever of them there are.
    const struct { const char* update; bool custom, bookmarked; } kinds[] = {
        {"update Motors set match=1 where custom=1", true, true},
        {"update Motors set custom=0", false, true},
        {"update Motors set match=0", false, false},
    };
    // The updates build on each other: first a bookmarked custom motor, then the same motor as a
    // product with its bookmark, then no bookmark at all. A new window is needed for each, since
    // the boxes are set at opening.
    for (const auto& k : kinds) {
        delete w;
        ASSERT_TRUE(db->Execute(k.update));
        w = Open();
        EXPECT_EQ(w->CheckMFilter[1]->isEnabled(), k.custom) << k.update;
        EXPECT_EQ(w->CheckMFilter[2]->isEnabled(), k.bookmarked) << k.update;
        EXPECT_TRUE(w->CheckMFilter[0]->isEnabled()) << k.update;
    }
    delete w;
}

TEST_F(CommandsWindow, WithoutPropellersAllPropellerBoxesAreOff)
{
    // With no rows at all there is no kind to offer, so every box of the bank has to be disabled
    // and also unticked; a ticked box that cannot be clicked would go on claiming a filter.
    db->Execute("delete from Props");
    MainWindow* w = Open();
    for (QCheckBox* box : w->CheckPFilter)
        EXPECT_FALSE(box->isEnabled() || box->isChecked());
}

TEST_F(CommandsWindow, ClickingBoxesFiltersAndKeepsOneKindOfMotor)
{
    MainWindow* w = Open();
    // Products are motors 1 and 2, so switching them off leaves only the custom-made one. The
    // preference follows the click at once.
    QTest::mouseClick(w->CheckMFilter[0], Qt::LeftButton);   // products off
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Custom wind", "", "New motor"}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::series), "False");
    // Switching the second kind off as well would leave a list that can hold nothing. The window
    // ticks the other kind again, so the products return, both preferences swap, and no message is
    // shown.
    QTest::mouseClick(w->CheckMFilter[1], Qt::LeftButton);   // custom off too: products come back
    EXPECT_TRUE(w->CheckMFilter[0]->isChecked());
    EXPECT_FALSE(w->CheckMFilter[1]->isChecked());
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Joe's 50% motor", "Plain product", "", "New motor"}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::series), "True");
    EXPECT_EQ(Prefs::Text(Prefs::Key::custom), "False");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(CommandsWindow, UntickingTheOnlyKindThereIsShowsOneMessage)
{
    // No folding propeller and no custom-made motor: each bank has one kind only.
    db->Execute("delete from Props where Folder=1");
    db->Execute("delete from Motors where custom=1");
    MainWindow* w = Open();
    // Both banks follow the same rule, so one table drives them: the boxes, the list they filter,
    // the message, and the preference keys of the kind that exists and the kind that does not.
    const struct {
        std::vector<QCheckBox*> boxes;
        QComboBox* picker;
        const char* message;
        const char* key;
        const char* otherKey;
    } cases[] = {
        {w->CheckPFilter, w->PopupProps, "No result. Prop filter disabled", "fixed", "folder"},
        {w->CheckMFilter, w->PopupMotors, "No result. Motor filter disabled", "series", "custom"},
    };
    for (const auto& c : cases) {
        // The starting state is asserted, not expected, because the click below proves nothing
        // unless the first kind is on and the second has no row to fall back on.
        ASSERT_TRUE(c.boxes[0]->isChecked()) << c.key;
        ASSERT_FALSE(c.boxes[1]->isEnabled()) << "no row of the other kind";
        const QStringList before = Listed(c.picker);
        dialogs.Clear();
        // The usual fallback to the other kind is not possible here. The box has to tick itself
        // again, with one message and with the list and the preferences as they were before the
        // click.
        QTest::mouseClick(c.boxes[0], Qt::LeftButton);
        EXPECT_EQ(dialogs.Messages(), QStringList({c.message})) << c.key;
        EXPECT_TRUE(c.boxes[0]->isChecked()) << c.key;
        EXPECT_FALSE(c.boxes[1]->isChecked()) << c.key;
        EXPECT_EQ(Listed(c.picker), before) << c.key;
        EXPECT_EQ(Prefs::Text(*Prefs::Find(c.key)), "True");
        EXPECT_EQ(Prefs::Text(*Prefs::Find(c.otherKey)), "False");
    }
}

TEST_F(CommandsWindow, ABoxThatLetsNothingThroughIsTurnedBackOnce)
{
    MainWindow* w = Open();
    // The search and the boxes apply together. "Plain" leaves only motor 2, while the only
    // bookmarked motor is number 3, so ticking the bookmark box lets nothing through and the click
    // is taken back.
    w->SearchResult("Plain");
    QTest::mouseClick(w->CheckMFilter[2], Qt::LeftButton);   // bookmarked: none of them is "Plain"
    EXPECT_EQ(dialogs.Messages(), QStringList({"No result. Motor filter disabled"}));
    EXPECT_FALSE(w->CheckMFilter[2]->isChecked());
    EXPECT_EQ(Prefs::Text(Prefs::Key::Bookmarkedmotors), "False");

    // Neither state lets a drive through: one message, the box reversed, the list empty.
    dialogs.Clear();
    // Now the search text alone empties the list, so turning the box back cannot help. The window
    // must not go on trying or show a second message; the separator and "New motor" are the 2 rows
    // that remain.
    w->SearchResult("no such motor");
    QTest::mouseClick(w->CheckMFilter[3], Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), QStringList({"No result. Motor filter disabled"}));
    EXPECT_FALSE(w->CheckMFilter[3]->isChecked());
    EXPECT_EQ(w->PopupMotors->count(), 2);
}

TEST_F(CommandsWindow, ContextualClicksOnBoxesOpenHelpAndChangeNothing)
{
    // The help file has to exist with its anchors before the clicks, because the check reads which
    // pages were opened.
    WriteHelp();
    MainWindow* w = Open();
    QTest::mouseClick(w->CheckMFilter[0], Qt::RightButton);
    // A left click with Control counts as a contextual click too. Box 4 belongs to the "scan"
    // page, unlike the other boxes of this test, which lead to "filters".
    QTest::mouseClick(w->CheckMFilter[4], Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(w->CheckPFilter[1], Qt::RightButton);
    QTest::mouseClick(w->FilterCount[0], Qt::RightButton);
    // The count beside each bank is only text, so here even a plain left click opens the help.
    QTest::mouseClick(w->FilterCount[1], Qt::LeftButton);
    EXPECT_EQ(HelpOpened(), QStringList({"filters", "scan", "filters", "filters"}));
    EXPECT_TRUE(w->CheckMFilter[0]->isChecked());
    EXPECT_TRUE(w->CheckPFilter[1]->isChecked());
}

TEST_F(CommandsWindow, SearchResultsNarrowTheMotorList)
{
    MainWindow* w = Open();
    w->SearchResult("Joe's");
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Joe's 50% motor", "", "New motor"}));
    // The percent sign must be matched as a character. As an SQL wildcard it would let every name
    // containing "50" through, and a lone one would match all motors.
    w->SearchResult("50%");
    EXPECT_EQ(w->PopupMotors->count(), 3);
    // An empty search text removes the criterion, and all 3 motors with the 2 fixed rows are back.
    w->SearchResult("");
    EXPECT_EQ(w->PopupMotors->count(), 5);

    // The name search is empty by now, so kV is the only criterion: 1000 finds motor 1, while 1200
    // and 900 are too far away.
    w->SearchKVResult("1000");
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Joe's 50% motor", "", "New motor"}));
    // Empty and "0" both switch the kV criterion off. It has to be off before the weight search,
    // since the criteria add up and the motor of 200 g has a kV of 900, which a search for 1000
    // would shut out.
    for (const char* none : {"", "0"}) {
        w->SearchKVResult(none);
        EXPECT_EQ(w->searchKV, 0) << none;
    }
    w->SearchWghtResult("200");
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Custom wind", "", "New motor"}));
    EXPECT_EQ(w->FilterCount[0]->text(), "1");
}

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------

TEST_F(CommandsWindow, StoredViewOpensTheMotorOrPropellerView)
{
    // Only buttons 0 and 1 can result: stored views 1 and 5 open the second, while 6, an empty
    // text and a text that is no number open the first. OnDisplay must agree with the button, not
    // keep the stored number.
    for (auto [stored, button] : {std::pair{"5", 1}, {"6", 0}, {"", 0}, {"abc", 0}, {"1", 1}}) {
        // The preference text is read again before each window, and the window is closed at the
        // end of the round, so that every case starts from its own stored view.
        ReadPrefsWith(QByteArray("OnDisplay=") + stored + ";");
        MainWindow* w = Open();
        EXPECT_TRUE(w->RadioMain[button]->isChecked()) << stored;
        EXPECT_EQ(w->OnDisplay, button) << stored;
        w->close();
    }
}

TEST_F(CommandsWindow, ReconfiguratorViewShowsItsPageAndLeavingReloadsTheDrive)
{
    // Only motor 3 gets values for all five winding columns. That makes it the one motor the
    // reconfigurator view may list.
    db->Execute("update Motors set StatDia=28, StatH=14, Turns=12, WireDia=0.5, Delta=1 where myid=3");
    MainWindow* w = Open();
    w->drv->LoadDrv(w, 1);
    // A change made only in memory. If leaving the view did not load the drive again from its row,
    // this name would still be there at the end.
    w->drv->Name = "changed in memory";
    w->SelectView(3);
    EXPECT_EQ(w->OnDisplay, 3);
    // A child widget reports itself visible only while its window is shown, and this window is not
    // shown by the test. The second half of the condition allows for that.
    EXPECT_TRUE(w->RadioMain[3]->isVisible() || !w->isVisible());
    EXPECT_TRUE(w->RadioMain[3]->isEnabled());
    EXPECT_EQ(w->PagePanel1->currentIndex(), 1);
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Custom wind", "", "New motor"}))
        << "only motors with a complete winding";
    EXPECT_EQ(Globals::context, "Reconfigurator");

    // The button of the reconfigurator exists only while that view is on: leaving disables and
    // hides it, brings back the first page, and the picker lists all motors again.
    w->SelectView(1);
    EXPECT_FALSE(w->RadioMain[3]->isEnabled());
    EXPECT_TRUE(w->RadioMain[3]->isHidden());
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    EXPECT_EQ(w->drv->Name, "Joe's 50% motor") << "reloaded from its stored row";
    EXPECT_EQ(w->PopupMotors->count(), 5);
}

TEST_F(CommandsWindow, ScanViewStateMatrix)
{
    MainWindow* w = Open();
    w->drv->LoadDrv(w, 1);
    // A scan found drive 3; a thrust click had set it aside.
    db->Execute("update DriveSets set Imatch=10012 where myid=3");
    w->drv->ScanID = {3};
    // The window keeps the scanned drive apart from the one on display. Its count and id list have
    // to be filled by hand here, since no scan has run.
    w->ScannedDrive = std::make_shared<DriveSet>(w, db.get());
    w->ScannedDrive->LoadDrv(w, 3);
    w->ScannedDrive->ScanCount = 1;
    w->ScannedDrive->ScanID = {3};
    w->CheckPFilter[3]->setChecked(true);
    // Cleared on purpose. The view has to end with a display by itself, and that shows as IsOpen
    // being True again further down.
    Globals::IsOpen = false;
    w->RadioMain[2]->setEnabled(true);
    w->SelectView(2);

    EXPECT_EQ(db->GetEntry("DriveSets", "Imatch", 3).toDouble(), 12) << "listed again";
    EXPECT_EQ(Listed(w->PopupMotors), QStringList({"Custom wind", "", "New motor"}));
    // Drive 1 was on display but is not among the results, so the window has to move to a drive
    // that is listed, and the list of found ids has to go with it.
    EXPECT_EQ(w->drv->id, 3) << "the drive shown did not match: the scanned drive's row";
    EXPECT_EQ(w->drv->ScanID, std::vector<int>({3}));
    // In the scan view the parts of the drive are given by the scan results, so the pickers, the
    // hold boxes, the propeller filters and the voltage field are locked. Changing one of them
    // would no longer match the results listed.
    for (QWidget* off : std::initializer_list<QWidget*>{w->PopupBat, w->PopupESC, w->PopupGear, w->PopupProps,
                                                        w->CheckHold[0], w->CheckHold[1], w->CheckHold[2],
                                                        w->CheckMFilter[4], w->CheckPFilter[0], w->CheckPFilter[1],
                                                        w->CheckPFilter[2], w->CheckPFilter[3], w->EditMain[0]})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(w->CheckHold[0]->isChecked() && w->CheckHold[2]->isChecked());
    EXPECT_TRUE(w->CheckMFilter[4]->isChecked());
    EXPECT_TRUE(w->CheckMFilter[6]->isEnabled());
    EXPECT_FALSE(w->CheckPFilter[3]->isChecked());
    EXPECT_FALSE(w->StaticText1->isHidden() || w->StaticText2->isHidden());
    EXPECT_TRUE(Globals::IsOpen) << "the scan view always ends with a display";

    // Leaving for an ordinary view must unlock what the scan view locked, but not blindly: the
    // bookmark box of the propellers stays disabled because no propeller is bookmarked. The hold
    // boxes keep the ticks they got.
    w->SelectView(0);
    for (QWidget* on : std::initializer_list<QWidget*>{w->PopupBat, w->PopupESC, w->PopupGear, w->PopupProps,
                                                       w->CheckHold[0], w->CheckHold[2], w->CheckMFilter[4],
                                                       w->CheckPFilter[0], w->CheckPFilter[1], w->CheckPFilter[3],
                                                       w->EditMain[0]})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    EXPECT_FALSE(w->CheckMFilter[6]->isEnabled());
    EXPECT_FALSE(w->CheckPFilter[2]->isEnabled()) << "no bookmarked propeller";
    EXPECT_TRUE(w->CheckHold[0]->isChecked() && w->CheckHold[2]->isChecked());
}

TEST_F(CommandsWindow, ContextualClickOnAViewButtonNeverSwitches)
{
    WriteHelp();
    MainWindow* w = Open();
    // A radio button would normally switch on a click. The contextual click has to be caught
    // first, so the help opens while the view stays as it was.
    QTest::mouseClick(w->RadioMain[1], Qt::RightButton);
    EXPECT_TRUE(w->RadioMain[0]->isChecked());
    EXPECT_EQ(HelpOpened(), QStringList({"graph"}));
    dialogs.Clear();
    // The scan button is enabled by hand, as no scan has run. It opens no help page here, but it
    // must not switch the view either.
    w->RadioMain[2]->setEnabled(true);
    QTest::mouseClick(w->RadioMain[2], Qt::RightButton);
    EXPECT_TRUE(w->RadioMain[0]->isChecked());
    EXPECT_TRUE(HelpOpened().isEmpty());
}

TEST_F(CommandsWindow, SearchPalettesOpenBesideTheirLabelsOnTheScreen)
{
    MainWindow* w = Open();
    // The window is moved away from the corner of the screen so that window coordinates and screen
    // coordinates differ. With the window at 0,0 a mix-up of the two could pass unnoticed.
    w->move(30, 40);
    Activate(w);
    w->StaticRem->setGeometry(50, 428, 296, 20);
    const QPoint label = w->StaticRem->mapToGlobal(QPoint(0, 0));
    // The palette goes to the right of the label, 8 px beyond its width of 296, and 18 px below
    // its top edge.
    EXPECT_EQ(w->SearchPalettePlace(w->StaticRem), QPoint(label.x() + 304, label.y() + 18))
        << "placed from the label's place on the screen, the main window's own place included";
    // On a screen of 480 px the wanted place, 18 px below the label, would be too low, so y is
    // held at 480 - 40 - 10 = 430.
    MainWindow::AvailableHeight = [] { return 480; };
    EXPECT_EQ(w->SearchPalettePlace(w->StaticRem).y(), 480 - 40 - 10);
}

// ---------------------------------------------------------------------------
// Change notices
// ---------------------------------------------------------------------------

TEST_F(CommandsWindow, NoticesOfAnotherDocumentChangeNothing)
{
    MainWindow* w = Open();
    // This database is never opened. It serves only as a different address in the notices, which
    // is what the window compares before it reacts.
    ClassDB other;
    // Two flags serve as traps: a motor notice that is acted on sets IsOpen and clears NewMotor,
    // as the test of the motor notice shows. Both must keep these values through all four kinds of
    // notice.
    Globals::IsOpen = false;
    w->NewMotor = true;
    ChangeNotices& notices = ChangeNotices::Instance();
    emit notices.RecordSaved(&other, Schema::TableId::Motors, 2);
    emit notices.RecordDeleted(&other, Schema::TableId::Props, 1, 2);
    emit notices.TableChanged(&other, Schema::TableId::Motors);
    emit notices.DatabaseReplaced(&other);
    EXPECT_FALSE(Globals::IsOpen);
    EXPECT_TRUE(w->NewMotor);
}

TEST_F(CommandsWindow, ChangedPreferencesReachTheDriveShown)
{
    MainWindow* w = Open();
    w->drv->LoadDrv(w, 1);
    // The default excess of 10 % is held in the drive as the factor 1 + 10 / 100 = 1.1.
    EXPECT_DOUBLE_EQ(w->drv->m.ExcImax, 1.1);
    EXPECT_DOUBLE_EQ(w->drv->bat.ExcIpeak, 1.1);
    EXPECT_EQ(w->drv->p.maxn, 15120);   // 144000 / 10 inches and 5 %

    // Setting the preference is enough: the change is announced and the window updates the drive
    // it already shows, without loading it again. 20 % becomes 1.2, and 0 % leaves the plain speed
    // limit of 144000 / 10 = 14400.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ExcMotImax, 20));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ExcBatIpeak, 30));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ExcPropRPM, 0));
    EXPECT_DOUBLE_EQ(w->drv->m.ExcImax, 1.2);
    EXPECT_DOUBLE_EQ(w->drv->bat.ExcIpeak, 1.3);
    EXPECT_EQ(w->drv->p.maxn, 14400);
}

TEST_F(CommandsWindow, MotorNoticeRefreshesTheBoxesAndSelectsTheNewMotor)
{
    MainWindow* w = Open();
    w->drv->LoadDrv(w, 1);
    // Deleting behind the window's back leaves only the custom-made motor. The notice that follows
    // makes the window count the kinds again, and the product box must go off and become disabled.
    db->Execute("delete from Motors where custom=0");
    emit ChangeNotices::Instance().RecordSaved(db.get(), Schema::TableId::Motors, 3);
    EXPECT_FALSE(w->CheckMFilter[0]->isEnabled() || w->CheckMFilter[0]->isChecked());
    EXPECT_TRUE(Globals::IsOpen);

    AddMotor(7, "Brand new", 0, 0, 0, 800, 100);
    // NewMotor says that the window is waiting for a motor its user is creating. Only then does a
    // saved motor become the selected one, and the flag is cleared so that later saves leave the
    // selection alone.
    w->NewMotor = true;
    emit ChangeNotices::Instance().RecordSaved(db.get(), Schema::TableId::Motors, 7);
    EXPECT_FALSE(w->NewMotor);
    EXPECT_TRUE(w->CheckMFilter[0]->isChecked()) << "products exist again and \"series\" is True";
    EXPECT_EQ(w->PopupMotors->currentText(), "Brand new");
}

TEST_F(CommandsWindow, ClearingTheLastBookmarkTurnsTheTickedBoxOff)
{
    // The preference is set before opening so that the box starts ticked. A ticked box is the
    // harder case: when its last bookmark goes, the filter it stands for would let no motor
    // through.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Bookmarkedmotors, true));
    MainWindow* w = Open();
    ASSERT_TRUE(w->CheckMFilter[2]->isChecked());
    db->Execute("update Motors set match=0");
    emit ChangeNotices::Instance().BookmarksChanged(Schema::TableId::Props);
    EXPECT_TRUE(w->CheckMFilter[2]->isChecked()) << "a propeller bookmark leaves the motor box alone";
    // The notice names the table, and only the bank of that table is looked at again. Here the
    // ticked box has to be turned off and disabled, and since it had been filtering, the user is
    // told once.
    emit ChangeNotices::Instance().BookmarksChanged(Schema::TableId::Motors);
    EXPECT_FALSE(w->CheckMFilter[2]->isEnabled());
    EXPECT_FALSE(w->CheckMFilter[2]->isChecked());
    EXPECT_EQ(dialogs.Messages(), QStringList({"No result. Motor filter disabled"}));
}

// A battery editor as the component editors work: opened from the Edit menu on the
// drive's battery, its Delete button deletes that battery after the main window's
// substitute dialog, through the record operation, which announces the deletion
// with the battery it moves to.
struct DeletingBatteryEditor {
    // The button is found by its object name, which is why Register sets that name when it builds
    // the editor.
    static QPushButton* Delete(QWidget* editor) { return editor->findChild<QPushButton*>("Delete"); }
    static void Register()
    {
        // An editor is registered as two functions: one opens it on a record, the other points an
        // open editor at another record. The second is left empty here because this test opens
        // each editor only once.
        MainWindow::RegisterEditor(Schema::TableId::Batteries, {[](MainWindow& main, int id) {
                                                     auto* editor = new QWidget;
                                                     // Closing the editor destroys it, and with it the
                                                     // connection below, because the editor is the
                                                     // context object of that connection. The captured
                                                     // main window has to live as long as the editor
                                                     // does.
                                                     editor->setAttribute(Qt::WA_DeleteOnClose);
                                                     auto* button = new QPushButton("Delete", editor);
                                                     button->setObjectName("Delete");
                                                     QObject::connect(button, &QPushButton::clicked, editor,
                                                                      [&main, id] { DeleteBattery(main, id); });
                                                     editor->show();
                                                     return editor;
                                                 },
                                                 {}});
    }
    static void DeleteBattery(MainWindow& main, int id)
    {
        ClassDB* db = main.Database();
        // The question comes first and writes nothing. A negative answer means the user backed
        // out, so the battery stays; otherwise the result is the id of the substitute.
        const int r = main.CheckSubstitute(Schema::TableId::Batteries,
                                           db->GetEntry("Batteries", "Name", id).toString(), id);
        if (r < 0)
            return;
        // The last value is the record to move to after the deletion, at least 1: with a
        // substitute of 3 it is 3, and with 0 it becomes 1. The references and the row change
        // together inside the record operation.
        EXPECT_TRUE(RecordOps::Delete(*db, {Schema::TableId::Batteries, id, r, std::max(1, r)}));
    }
};

TEST_F(CommandsWindow, ADeletionFromAnEditorReachesEveryWindowOfItsDatabaseOnly)
{
    Insert("Batteries", {"myid", "Name", "Capacity", "Volt", "Ri", "Imax"}, {2, "Pack 3S", 2200.0, 11.1, 0.01, 40.0});
    Insert("Batteries", {"myid", "Name", "Capacity", "Volt", "Ri", "Imax"}, {3, "Pack 4S", 2200.0, 14.8, 0.01, 40.0});
    // Drives 1 and 3 share the battery that is about to go, and each will be shown in a window of
    // its own. Both windows then have to notice that their drive changed in the table.
    db->Execute("update DriveSets set bat_id=2 where myid in (1, 3)");
    db->Commit();
    // A second document with a battery of the same id, shown in its own window.
    auto otherDb = std::make_shared<ClassDB>();
    ASSERT_TRUE(otherDb->NewDB(TempPath("Other.qxd")));
    ASSERT_EQ(otherDb->OpenDB(TempPath("Other.qxd")), ClassDB::Opened);
    ASSERT_TRUE(otherDb->Execute("insert into Batteries(myid, Name, Capacity, Volt) values(2, 'Pack 3S', 2200, 11.1)"));
    otherDb->Commit();
    auto* other = new MainWindow(otherDb);
    other->NewBat = true;   // waiting for a new battery of its own database
    const QStringList otherBatteries = Listed(other->PopupBat);

    DeletingBatteryEditor::Register();
    MainWindow* first = Open();
    MainWindow* second = Open();
    first->drv->LoadDrv(first, 1);
    second->drv->LoadDrv(second, 3);
    // Both windows must really hold the old battery, or the later check for the substitute would
    // prove nothing.
    ASSERT_EQ(first->drv->bat_id, 2);
    ASSERT_EQ(second->drv->bat_id, 2);

    // Menu commands go to the window in front. Without this the command could reach the second
    // window and open the editor there.
    Activate(first);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    ASSERT_TRUE(first->BatDia);
    // The queued function answers the next modal dialog. It selects the substitute by its id, not
    // by its row, and clicks Delete, so the dialog closes through its own button.
    dialogs.modals.push_back([](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        dlg->Combo->setCurrentIndex(dlg->Combo->findData(3));
        dlg->PushDelete->click();
        return 0;
    });
    QTest::mouseClick(DeletingBatteryEditor::Delete(first->BatDia), Qt::LeftButton);

    EXPECT_EQ(db->Count("select myid from Batteries where myid=2"), 0);
    // The window that started the deletion and the one that only heard of it must end up the same:
    // the old battery is gone from the list, and the drive is loaded again with battery 3.
    for (MainWindow* w : {first, second}) {
        EXPECT_FALSE(Listed(w->PopupBat).contains("Pack 3S"));
        EXPECT_EQ(w->drv->bat_id, 3) << "the drive shown is read again with the substitute";
        EXPECT_EQ(w->drv->bat.Name, "Pack 4S");
    }
    // The other document still has its own battery 2, its list is unchanged, and it is still
    // waiting for a new battery.
    EXPECT_TRUE(other->NewBat);
    EXPECT_EQ(Listed(other->PopupBat), otherBatteries);

    // A window closed is no longer reached: its database is closed.
    other->close();
    dialogs.Clear();
    // Announces every preference key at once. A closed window that was still connected would try
    // to work with its closed database, which would show as a message.
    Prefs::Announce(Prefs::Keys::All());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    // The registry is static, so the entry is emptied again. Otherwise EditBattery would still
    // have a handler in the following test, which expects none.
    MainWindow::RegisterEditor(Schema::TableId::Batteries, {});
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

TEST_F(CommandsWindow, CommandsOfWindowsNotBuiltStayHidden)
{
    MainWindow* w = Open();
    // Each of these commands must have a handler, because a menu entry without one stays hidden.
    // The two spellings of the reconfigurator command are different names and are looked up
    // separately.
    for (const char* served : {"EditRecalcall", "FilePrint", "FilePrinterSetup", "FilePrintSelection",
                               "ToolsSimplePropCalculator", "ToolsReConfigurator", "ToolsReconfigurator",
                               "FileDatenbankvorbereiten", "FileLauncherTest", "BearbeitenTest",
                               "FileSaveConfiguration", "FileDataSubmission",
                               "FileDatabaseUpdate", "FileOpenDropWindow"})
        EXPECT_TRUE(app->HasMenuHandler(w, served)) << served;
    // Component editors get their command through RegisterEditor. As none is registered here, the
    // battery command has no handler.
    for (const char* later : {"EditBattery"})
        EXPECT_FALSE(app->HasMenuHandler(w, later)) << later;
}

TEST_F(CommandsWindow, RecalcAllEvaluatesEveryMotorWithProgress)
{
    MotorsToRecalculate();
    MainWindow* w = Open();
    Activate(w);
    // The log starts before the command so that it hears everything the run announces. The
    // expected list has one entry: a single notice for the table, not one for each motor.
    NoticeLog notices(db.get());
    app->Dispatch("EditRecalcall");
    EXPECT_GT(db->GetEntry("Motors", "kL", 3).toDouble(), 0);
    EXPECT_EQ(notices.heard, QStringList({"table Motors"})) << "every window hears of the changed motors";
}

// Stop clicked, or Escape typed as soon as the progress window shows: the run ends, nothing
// stored. Escape is typed where the keyboard is: here, where keys are not read before Qt, the
// progress window took it (the main window, which it blocks, would lose every key).
TEST_F(CommandsWindow, StopOnTheProgressWindowEndsRecalcAll)
{
    MotorsToRecalculate();
    MainWindow* w = Open();
    // Both ways of stopping run on the same window and data. The second round depends on the first
    // having stored nothing, since it needs motors whose kL is still 0.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Stop");
        Activate(w);
        QStringList headlines;
        QTimer stopper;
        // The run blocks Dispatch until it ends, so the click has to come from a timer. With an
        // interval of 0 it fires whenever the run lets events through, looks for the progress
        // window and acts on it once, as Cancelled() is True afterwards.
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            for (QWidget* x : QApplication::topLevelWidgets())
                if (auto* p = dynamic_cast<ProgressDialog*>(x); p && p->isVisible() && !p->Cancelled()) {
                    // Typed once the window has the keyboard.
                    if (escape && QGuiApplication::focusWindow() != p->windowHandle())
                        return;
                    // The headline is recorded for each click. The check for exactly one entry
                    // below therefore proves two things: the window showed the right text, and it
                    // was stopped once.
                    headlines << p->Headline->text();
                    if (escape)
                        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
                    else
                        p->PushStop->click();
                }
        });
        stopper.start(0);
        NoticeLog notices(db.get());
        app->Dispatch("EditRecalcall");
        stopper.stop();
        EXPECT_EQ(headlines, QStringList{"Re-calculating all motors..."});
        EXPECT_TRUE(notices.heard.isEmpty()) << "nothing stored, nothing announced";
        EXPECT_EQ(db->Count("select myid from Motors where kL<>0"), 0) << "a stopped run stores no motor";
        // The list is copied first because begin and end must belong to the same container; each
        // call of topLevelWidgets returns a new one.
        const auto widgets = QApplication::topLevelWidgets();
        EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                                [](QWidget* x) { return dynamic_cast<ProgressDialog*>(x) && x->isVisible(); }),
                  0)
            << "the progress window is closed";
    }
}

// Stop in Recalc All at its last motor leaves every motor as it was; pressed once the
// motors are stored (heard as the run ends), the window says that every motor was.
TEST_F(CommandsWindow, AStopAsRecalcAllEndsSaysWhatTheDocumentHolds)
{
    MotorsToRecalculate();
    MainWindow* w = Open();
    // With an interval of 0 the progress window is brought up to date at every step, so the
    // moments below cannot be skipped by a run that is faster than the usual redraw interval.
    const RedrawInterval everyStep(0);
    // Read on a connection of its own: what the file holds, the run's writes once committed
    // (none while the commit holds the file).
    const auto storedInFile = [this] {
        try {
            SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
            return file.execAndGet("select count(*) from Motors where kL<>0").getInt();
        } catch (const SQLite::Exception&) {
            // While the commit holds the file this read fails with an exception. That counts as
            // nothing stored yet, and the question is asked again later.
            return 0;
        }
    };
    // The order matters: the first case stores nothing, so the motors are still unevaluated for
    // the second. The second case leaves every motor stored.
    const struct {
        const char* moment;
        std::function<bool(const ProgressDialog&)> when;
        bool stored;
        QStringList told;
    } moments[] = {
        {"at the last motor", [](const ProgressDialog& p) { return p.Bar->value() == p.Bar->maximum() - 1; }, false, {}},
        {"once the motors are stored", [&](const ProgressDialog&) { return storedInFile() > 0; }, true,
         {"Stop came after the last motor: every motor was recalculated and stored."}},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        Activate(w);
        dialogs.Clear();
        // The stop is armed before the command and presses the button as soon as the condition
        // holds. If it never did, the assertion on clicked ends the test, so an undisturbed run is
        // not taken for a stopped one.
        const StopWhen stop(m.when);
        app->Dispatch("EditRecalcall");
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(dialogs.Messages(), m.told);
        EXPECT_EQ(db->Count("select myid from Motors where kL<>0") > 0, m.stored);
    }
}

// A voltage typed just before Recalc All, whose save timer runs out while the run lets
// events run: it is not stored inside the run, which Stop undoes, but after it.
TEST_F(CommandsWindow, AVoltageTypedBeforeAStoppedRecalcAllIsStoredAfterIt)
{
    MotorsToRecalculate();
    // A typed voltage is stored by the save timer only while saving is switched on in the
    // preferences.
    Globals::DoSave = true;
    MainWindow* w = Open();
    Activate(w);
    // The drive of "Custom wind" shown, as the document's opening shows the drive of its picker.
    Globals::SetToTag(w->PopupMotors, 3);
    // Selecting the entry by its id does not load the drive by itself in this test, so the signal
    // is sent by hand, as a choice by the user would send it.
    emit w->PopupMotors->currentIndexChanged(w->PopupMotors->currentIndex());
    const int drive = w->drv->id;
    ASSERT_EQ(drive, 3);
    ASSERT_EQ(w->drv->bat_id, 1) << "the constant-voltage supply";
    // Reads the row anew at every call. It is used before the run, inside it and after it, while
    // the window already shows the typed 14 V.
    const auto stored = [&] { return db->GetEntry("DriveSets", "last_U", drive).toDouble(); };
    const double before = stored();
    const auto motors = [&] {
        QStringList rows;
        for (auto rs = db->GetRecordSet("select myid, kL, Rm from Motors order by myid"); rs && !rs->AtEnd(); rs->MoveNext())
            rows << rs->Text("myid") + ":" + rs->Text("kL") + ":" + rs->Text("Rm");
        return rows;
    };
    const auto motorsBefore = motors();
    // Typing over the whole field and pressing Return goes through the same path as a user's
    // entry, which starts the save timer instead of writing at once.
    QLineEdit* supply = w->EditMain[0];
    supply->selectAll();
    QTest::keyClicks(supply, "14");
    QTest::keyClick(supply, Qt::Key_Return);
    ASSERT_TRUE(w->SaveTimer->isActive());
    // At the run's second motor the timer runs out (not before, however slowly the run
    // starts); then Stop.
    w->SaveTimer->start(24 * 3600 * 1000);
    const RedrawInterval everyStep(0);
    QSignalSpy saveTimer(w->SaveTimer, &QTimer::timeout);
    double storedInside = -1;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<ProgressDialog*>(x); p && p->isVisible() && !p->Cancelled() && p->Bar->value() >= 1) {
                // Waits until the save timer has really fired during the run and reads the stored
                // voltage only then. Stop comes last, so whatever the timer had written inside the
                // run would be undone with it.
                w->SaveTimer->start(0);
                EXPECT_TRUE(saveTimer.wait(5000));
                storedInside = stored();
                p->PushStop->click();
            }
    });
    stopper.start(0);
    app->Dispatch("EditRecalcall");
    stopper.stop();
    EXPECT_DOUBLE_EQ(storedInside, before) << "not in the run's transaction";
    EXPECT_EQ(motors(), motorsBefore) << "the run was stopped";
    // The save must have been put off, not dropped: the timer fires again after the run, and only
    // now does the row take the 14 V.
    ASSERT_TRUE(saveTimer.wait(5000));
    EXPECT_DOUBLE_EQ(stored(), 14.0);
}

TEST_F(CommandsWindow, RecalcAllStartedWhileAnotherProgramHoldsTheFileSaysSoOnce)
{
    MotorsToRecalculate();
    // Any open write of this connection has to be finished first, or the other connection could
    // not take the lock below.
    db->Commit();
    MainWindow* w = Open();
    Activate(w);
    dialogs.Clear();
    {
        SQLite::Database other(db->File().toStdString(), SQLite::OPEN_READWRITE);
        // This takes the write lock at once, without changing anything. The other connection lives
        // only to the end of this block; its destructor closes it, which ends the transaction and
        // frees the file.
        other.exec("begin immediate");
        app->Dispatch("EditRecalcall");
    }
    EXPECT_EQ(dialogs.Messages(),
              QStringList({QString("The database \"%1\" is in use by another program, so nothing was changed. "
                                   "Please close it there and try again.")
                               .arg(QFileInfo(db->File()).fileName())}));
    EXPECT_EQ(db->Count("select myid from Motors where kL<>0"), 0);
    dialogs.Clear();
    Activate(w);
    // The same command works once the file is free, without a message. The refused run must have
    // left no open transaction and no flag behind that would block a second attempt.
    app->Dispatch("EditRecalcall");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
    EXPECT_GT(db->Count("select myid from Motors where kL<>0"), 0);
}

TEST_F(CommandsWindow, RecalcAllThatCannotStoreAMotorChangesNothingAndSaysSo)
{
    MotorsToRecalculate();
    // Motor 3, the last one, cannot be written: the motors before it are evaluated first.
    db->Execute("create trigger refuse before update on Motors when new.myid=3 "
                "begin select raise(abort, 'motor 3 is locked'); end");
    db->Commit();
    // Holds the columns an evaluation may change, kL, Rm and meas, for every motor, so that
    // comparing the text before and after covers motors 1 and 2 as well as the refused one.
    const auto motors = [&] {
        QStringList rows;
        auto rs = db->GetRecordSet("select myid, kL, Rm, meas from Motors order by myid");
        for (; rs && !rs->AtEnd(); rs->MoveNext())
            rows << rs->Text("myid") + ":" + rs->Text("kL") + ":" +
                        rs->Text("Rm") + ":" + rs->Text("meas");
        return rows;
    };
    const QStringList before = motors();
    MainWindow* w = Open();
    Activate(w);
    dialogs.Clear();
    app->Dispatch("EditRecalcall");
    EXPECT_EQ(motors(), before) << "the motors evaluated before the failure are not stored either";
    EXPECT_TRUE(dialogs.Messages().contains("The motors could not be recalculated: the changes could not be "
                                            "saved, so no motor was changed."))
        << dialogs.Messages().join("|").toStdString();

    // Once the motor can be written, the next run stores every motor.
    EXPECT_TRUE(db->Execute("drop trigger refuse")) << db->LastError().toStdString();
    // The dropped trigger is committed before the second run, so that run starts with no open
    // change of the test's own.
    db->Commit();
    dialogs.Clear();
    Activate(w);
    app->Dispatch("EditRecalcall");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
    EXPECT_GT(db->GetEntry("Motors", "kL", 3).toDouble(), 0) << motors().join(" ").toStdString();
}

TEST_F(CommandsWindow, RecalcAllLeavesAMotorRowWithoutIdAlone)
{
    // A drive whose motor 4 is gone, with its points, and a motor row with an empty id.
    db->Execute("update Motors set kL=0");
    // Drive 9 points to motor 4, which does not exist, and the three points below belong to that
    // motor as well. The run must not create a motor 4 for them.
    Insert("DriveSets", {"myid", "Name", "mot_id"}, {9, "Lost motor", 4});
    for (int k = 0; k < 3; ++k)
        Insert("MData", {"myid", "motor_id", "U", "I", "n"}, {k + 1, 4, 11.0, 10.0 + k, 9000.0});
    // An empty text as id is neither a number nor NULL. If the run turned it into a number or gave
    // it a new id, the row would be lost under its old key or take over the id of another motor.
    Insert("Motors", {"myid", "Name", "kV", "kL"}, {QString(""), "No id", 800.0, 0.0});
    db->Commit();
    MainWindow* w = Open();
    Activate(w);
    dialogs.Clear();
    app->Dispatch("EditRecalcall");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
    // Three motors of the fixture and the one without an id: four rows, so none was added and none
    // removed.
    EXPECT_EQ(db->Count("select * from Motors"), 4);
    EXPECT_EQ(db->Count("select * from Motors where myid=4"), 0) << "no motor takes over the drive's motor id";
    EXPECT_EQ(db->Count("select * from MData where motor_id=4"), 3) << "the drive's points stay";
    EXPECT_EQ(db->Count("select * from Motors where myid=''"), 1);
}

TEST_F(CommandsWindow, DatabasePreparation)
{
    // Two points of the same motor at different states. The preparation raises the state 0 to 4
    // and leaves the later state 5 alone. Their voltages also give the average checked at the end,
    // (10 + 12) / 2 = 11 V.
    Insert("MData", {"myid", "motor_id", "U", "I", "n", "tbs"}, {1, 1, 10.0, 5.0, 8000.0, 0});
    Insert("MData", {"myid", "motor_id", "U", "I", "n", "tbs"}, {2, 1, 12.0, 6.0, 9000.0, 5});
    // last_U is set to 0 and all bookmarks are set, so that each effect of the command can be told
    // from the starting state: motors and drives lose their bookmarks, propellers keep both of
    // theirs.
    db->Execute("update DriveSets set last_U=0, match=1");
    db->Execute("update Motors set tbs=0");
    db->Execute("update Props set match=1");
    MainWindow* w = Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("FileDatenbankvorbereiten"));
    EXPECT_EQ(db->Count("select myid from MData where tbs=4"), 1);
    EXPECT_EQ(db->Count("select myid from MData where tbs=5"), 1) << "later states stay";
    EXPECT_EQ(db->Count("select myid from Motors where tbs=4 and match=0"), 3);
    EXPECT_EQ(db->Count("select myid from DriveSets where match=1"), 0);
    EXPECT_EQ(db->Count("select myid from Props where match=1"), 2) << "propeller bookmarks stay";
    EXPECT_EQ(db->GetEntry("DriveSets", "last_U", 1).toDouble(), 11.0);
    // Motor 2 has no measured point, so there is nothing to average. The column becomes NULL,
    // which tells "unknown" apart from a voltage of 0.
    EXPECT_TRUE(db->GetEntry("DriveSets", "last_U", 2).isNull()) << "a motor without points has no average";
}

TEST_F(CommandsWindow, LauncherTestOpensTheUpdaterArchive)
{
    // Points the application folder at the temporary folder of the test, so the archive can be
    // missing first and present later without touching the real one. The setting is global and is
    // cleared at the end.
    Places::SetAppDir(dir.path());
    MainWindow* w = Open();
    Activate(w);
    app->Dispatch("FileLauncherTest");
    EXPECT_EQ(dialogs.Messages(), QStringList({"Updater not found"}));
    // The content does not matter, because the command only looks for the file and passes its path
    // on to be opened.
    WriteFile("QX_en_Mac.zip", "PK");
    app->Dispatch("FileLauncherTest");
    EXPECT_EQ(dialogs.Texts("document"), QStringList({Places::InAppDir("QX_en_Mac.zip")}));
    Places::SetAppDir({});
}

TEST_F(CommandsWindow, PrinterSetupIsStoredOnlyWhenConfirmed)
{
    MainWindow* w = Open();
    Activate(w);
    // The queued function plays the user: it changes the layout of the dialog's own printer and
    // returns Accepted. A5 landscape with four different margins makes a swapped side or a lost
    // value visible.
    dialogs.modals.push_back([](QDialog* d) {
        auto* setup = static_cast<QPageSetupDialog*>(d);
        setup->printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                                    QMarginsF(11, 12, 13, 14), QPageLayout::Millimeter));
        return int(QDialog::Accepted);
    });
    app->Dispatch("FilePrinterSetup");
    // The stored text is read back through the same conversion the program uses, so writing and
    // reading are checked together.
    const auto stored = PageSetup::FromSettingsText(Prefs::Bytes(Prefs::Key::PrinterSetup));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pageSize().id(), QPageSize::A5);
    EXPECT_EQ(stored->orientation(), QPageLayout::Landscape);
    EXPECT_EQ(stored->margins(QPageLayout::Millimeter), QMarginsF(11, 12, 13, 14));

    // The next dialog starts from the stored setup; cancelling stores nothing.
    const QString before = Prefs::Text(Prefs::Key::PrinterSetup);
    // The dialog opens with the A5 layout from the preferences. The change to portrait is made on
    // its printer but the dialog is rejected, so the stored text must stay the same to the letter.
    dialogs.modals.push_back([](QDialog* d) {
        EXPECT_EQ(static_cast<QPageSetupDialog*>(d)->printer()->pageLayout().pageSize().id(), QPageSize::A5);
        static_cast<QPageSetupDialog*>(d)->printer()->setPageOrientation(QPageLayout::Portrait);
        return int(QDialog::Rejected);
    });
    app->Dispatch("FilePrinterSetup");
    EXPECT_EQ(Prefs::Text(Prefs::Key::PrinterSetup), before);
    // A text that cannot be understood gives no layout at all, which lets the caller tell a
    // missing setup from a stored one.
    EXPECT_FALSE(PageSetup::FromSettingsText("garbage"));
}

TEST_F(CommandsWindow, SaveConfigurationNeverStoresTheReconfiguredMotor)
{
    MainWindow* w = Open();
    Activate(w);
    w->drv->LoadDrv(w, 1);
    w->drv->Name = "renamed";
    app->Dispatch("FileSaveConfiguration");
    // In an ordinary view the drive on display is stored with the changes made in memory, and the
    // save timer is left running.
    EXPECT_EQ(db->GetEntry("DriveSets", "Name", 1).toString(), "renamed");
    EXPECT_TRUE(w->SaveTimer->isActive());

    // Builds the state of the reconfigurator by hand: two drives, of which drvm1 is the working
    // copy and also the drive on display. OnDisplay 3 is what tells the command that this drive
    // must not be written.
    w->drvm0 = std::make_shared<DriveSet>(w, db.get());
    w->drvm1 = std::make_shared<DriveSet>(w, db.get());
    w->drvm1->LoadDrv(w, 2);
    w->drv = w->drvm1;
    w->drv->Name = "rewound";
    w->OnDisplay = 3;
    app->Dispatch("FileSaveConfiguration");
    // The row still has the name it was created with, although the same command stored the renamed
    // drive 1 just before.
    EXPECT_EQ(db->GetEntry("DriveSets", "Name", 2).toString(), "Plain product");
}

TEST_F(CommandsWindow, ToolWindowsOpenAnewEachTime)
{
    MainWindow* w = Open();
    Activate(w);
    app->Dispatch("ToolsSimplePropCalculator");
    // A QPointer turns null when its window is destroyed. The check that both pointers are set
    // comes before the comparison, so a difference really means two windows and not a deleted one.
    QPointer<QWidget> first = w->SimpleCalcWindow;
    app->Dispatch("ToolsSimplePropCalculator");
    ASSERT_TRUE(first && w->SimpleCalcWindow);
    EXPECT_NE(first, w->SimpleCalcWindow);
    EXPECT_TRUE(w->SimpleCalcWindow->isVisible());
    app->Dispatch("FilePrintSelection");
    EXPECT_TRUE(w->PrintSelectWindow);
}

// ---------------------------------------------------------------------------
// Editors and delete with substitute
// ---------------------------------------------------------------------------

struct FakeEditors {
    // The table and id of each editor that was built, in order; selected holds the ids passed to
    // an editor that was already open.
    std::vector<std::pair<Schema::TableId, int>> created;
    std::vector<int> selected;
};

TEST_F(CommandsWindow, EditorsAreOpenedOnceAndThenPointedAtTheRecord)
{
    // Static because the registered functions use it without capturing it, and they stay in a
    // static registry. It is emptied at the start so that a repeated run begins with no entries.
    static FakeEditors log;
    log = {};
    using T = Schema::TableId;
    // Both tables get the same pair of functions: one records the creation and returns a window,
    // the other only records the id it was asked to show.
    for (const T table : {T::Batteries, T::Stators})
        MainWindow::RegisterEditor(table, {[table](MainWindow&, int id) {
                                               log.created.push_back({table, id});
                                               auto* editor = new QWidget;
                                               editor->setAttribute(Qt::WA_DeleteOnClose);
                                               editor->show();
                                               return editor;
                                           },
                                           [](QWidget*, int id) { log.selected.push_back(id); }});
    MainWindow* w = Open();
    w->ItemEditWindow(T::Batteries, 0);
    // The window of the first call is still open, so nothing is created and the open editor is
    // asked to show record 2.
    w->ItemEditWindow(T::Batteries, 2);
    EXPECT_EQ(log.created, (std::vector<std::pair<T, int>>{{T::Batteries, 0}}));
    EXPECT_EQ(log.selected, std::vector<int>({2}));
    w->BatDia->close();
    // Closing only schedules the deletion. It is carried out here so that the main window's
    // pointer is cleared; otherwise the next call would still find an editor and not create a new
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->ItemEditWindow(T::Batteries, 3);
    EXPECT_EQ(log.created.back(), std::make_pair(T::Batteries, 3));
    // The given id 5 is not passed on: the calculator is opened with 0.
    w->ItemEditWindow(T::Stators, 5);
    EXPECT_EQ(log.created.back(), std::make_pair(T::Stators, 0)) << "the calculator chooses its stator";
    const size_t made = log.created.size();
    // These tables have no registered editor. The calls must do nothing, with no window made and
    // no pointer set.
    for (const T other : {T::Motors, T::DriveSets, T::MData})
        w->ItemEditWindow(other, 1);
    EXPECT_EQ(log.created.size(), made);
    EXPECT_FALSE(w->MotDia);

    // The menu commands of registered editors serve the drive's record.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = Open();
    Activate(w);
    // The command takes the id from the drive on display, which is changed only in memory here, so
    // record 2 need not exist for this check.
    w->drv->bat_id = 2;
    EXPECT_TRUE(app->Dispatch("EditBattery"));
    EXPECT_EQ(log.created.back(), std::make_pair(T::Batteries, 2));
    // Empties both entries again, since the registry is shared by all tests of the program.
    for (const T table : {T::Batteries, T::Stators})
        MainWindow::RegisterEditor(table, {});
}

TEST_F(CommandsWindow, CheckSubstituteHoldsTheDialogWhileItIsOpen)
{
    MainWindow* w = Open();
    const QString before = References();
    // The function runs while the dialog is open. That is the only time SubstituteDia can be
    // checked: it has to point to this dialog, with the main window as its parent.
    dialogs.modals.push_back([w](QDialog* d) {
        EXPECT_EQ(w->SubstituteDia, d);
        EXPECT_EQ(d->parentWidget(), w);
        auto* dlg = static_cast<SubstituteDialog*>(d);
        dlg->Combo->setCurrentIndex(dlg->Combo->findData(2));
        dlg->PushDelete->click();
        return 0;
    });
    // The id of the chosen propeller is returned and also kept in SubstituteID, while the pointer
    // to the dialog is empty again.
    EXPECT_EQ(w->CheckSubstitute(Schema::TableId::Props, "10x6 Sport", 1), 2);
    EXPECT_EQ(w->SubstituteID, 2);
    EXPECT_FALSE(w->SubstituteDia);
    EXPECT_EQ(References(), before) << "the question writes nothing: the deletion moves the references with the row";
}

// ---------------------------------------------------------------------------
// Canvas, labels and sliders
// ---------------------------------------------------------------------------

TEST_F(CommandsWindow, SignatureClickOpensTheWebSite)
{
    MainWindow* w = Open();
    ClassDiagram& d = *w->Canv->dia;
    // Only these two values are set, because the box of the signature is placed from the right
    // axis and the base line: x between 496 and 596, y between 284 and 294.
    d.Y2Pos = 600;
    d.baseY1 = 300;
    for (int view : {0, 2, 5}) {
        w->OnDisplay = view;
        QTest::mouseClick(w->Canv, Qt::LeftButton, {}, QPoint(550, 290));
    }
    // Exactly on the left edge, which does not belong to the box. The three clicks above must
    // therefore remain the only ones that opened the site.
    QTest::mouseClick(w->Canv, Qt::LeftButton, {}, QPoint(496, 290));
    EXPECT_EQ(dialogs.Texts("url"), QStringList(3, QString::fromLatin1(BuildInfo::Website)));
}

TEST_F(CommandsWindow, DraggingWithoutPropellerSetsTheSpeed)
{
    MainWindow* w = Open();
    w->drv->LoadDrv(w, 1);
    // Propeller 0 stands for none. Only then does a drag set the speed from the current; with a
    // propeller it would change the voltage alone.
    w->drv->LoadProp(0);
    w->drv->CalculateOp();
    Globals::IsOpen = false;
    ClassDiagram& d = *w->Canv->dia;
    // The scale is set by hand so that the pixel positions below have known currents: x 160 is
    // (160 - 60) / 10 = 10 A, and x 260 is 20 A.
    d.baseX = 60, d.factorX = 10, d.Y1Pos = 60, d.Y2Pos = 600;
    w->Canv_ValueDragged(0, 0, 160, 100);   // 10 A
    const double atTen = w->drv->Prop_n;
    EXPECT_GT(atTen, 0);
    w->Canv_ValueDragged(0, 0, 260, 100);   // 20 A: slower
    // More current means more voltage lost in the battery and the resistances, so the same motor
    // turns slower. The test compares the two speeds and does not rely on a fixed number.
    EXPECT_LT(w->drv->Prop_n, atTen);
    // x 650 lies right of the axis at 600. The drag must not be taken as 59 A, so the speed of the
    // last valid position stays.
    w->Canv_ValueDragged(0, 0, 650, 100);   // outside the plot area
    EXPECT_LT(w->drv->Prop_n, atTen);
}

TEST_F(CommandsWindow, ReadoutLabelClicks)
{
    MainWindow* w = Open();
    w->show();
    w->drv->LoadDrv(w, 1);
    w->drv->LoadProp(0);
    // The caption is a switch, so the test compares with the state found and does not assume which
    // of the two is on at the start.
    const bool vopt = w->Show_Vopt;
    QTest::mouseClick(w->Label(ReadoutLabel::SpeedCaption), Qt::LeftButton);
    EXPECT_NE(w->Show_Vopt, vopt);

    w->Label(ReadoutLabel::PropSpeed)->setText("9000 rpm");
    // A plain click on the propeller speed swaps the label for an input field that takes over its
    // text, ready to be changed.
    QTest::mouseClick(w->Label(ReadoutLabel::PropSpeed), Qt::LeftButton);
    EXPECT_TRUE(w->Label(ReadoutLabel::PropSpeed)->isHidden());
    EXPECT_FALSE(w->EditMain[9]->isHidden());
    EXPECT_EQ(w->EditMain[9]->text(), "9000 rpm");

    // A contextual click opens the converter with the label's value, or nothing on a caption.
    w->Label(ReadoutLabel::Speed)->setText("85 km/h");
    QTest::mouseClick(w->Label(ReadoutLabel::Speed), Qt::RightButton);
    QTest::mouseClick(w->Label(ReadoutLabel::ThrustEfficiencyCaption), Qt::RightButton);
    // Converters are windows of their own, so they are searched among the top-level widgets.
    // Exactly one may exist: from the speed label with 85, and none from the caption.
    std::vector<Converter*> converters;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<Converter*>(top))
            converters.push_back(c);
    ASSERT_EQ(converters.size(), 1u);
    EXPECT_EQ(converters[0]->unitstring, "km_miles");
    EXPECT_EQ(converters[0]->unitval, 85);
}

TEST_F(CommandsWindow, SlidersAreIndicators)
{
    WriteHelp();
    MainWindow* w = Open();
    w->slide1val = 0.42;
    // The slider only shows slide1val, a share from 0 to 1. A value set from outside is put back
    // to 0.42 * 100 = 42, so dragging the handle has no effect.
    w->Slider1->setValue(90);
    EXPECT_EQ(w->Slider1->value(), 42);
    w->slide2val = 0.7;
    w->Slider2->setValue(10);
    EXPECT_EQ(w->Slider2->value(), 70);
    // The contextual click opens the help and must not move the handle either, which a click on a
    // slider would otherwise do.
    QTest::mouseClick(w->Slider1, Qt::RightButton);
    EXPECT_EQ(HelpOpened(), QStringList({"Reliability"}));
    EXPECT_EQ(w->Slider1->value(), 42);
}

TEST_F(CommandsWindow, ReconfiguratorArrowsAndRefusedFields)
{
    db->Execute("update Motors set StatDia=28, StatH=14, Turns=12, WireDia=0.5, Delta=1");
    MainWindow* w = Open();
    w->drvm0 = std::make_shared<DriveSet>(w, db.get());
    w->drvm1 = std::make_shared<DriveSet>(w, db.get());
    // Both drives come from the same row and are evaluated, as on entering the reconfigurator:
    // drvm0 stays as the registered motor, drvm1 is the copy that is rewound.
    for (auto* d : {w->drvm0.get(), w->drvm1.get()}) {
        d->LoadDrv(w, 3);
        d->CalculateOp();
    }
    w->drv = w->drvm1;
    w->OnDisplay = 3;
    // Up shows the registered motor and Down the rewound copy. The window only changes which of
    // the two drv points to; neither is loaded again.
    QTest::mouseClick(w->MotorSelect[1]->UpButton(), Qt::LeftButton);
    EXPECT_EQ(w->drv, w->drvm0);
    QTest::mouseClick(w->MotorSelect[1]->DownButton(), Qt::RightButton);
    EXPECT_EQ(w->drv, w->drvm1) << "a contextual click acts as any click";

    const double ke = w->drvm1->m.ke;
    // Fields 5, 6 and 7 are the stator height, the turns and the wire diameter. Zero turns must be
    // refused with one message before the copy is changed.
    w->EditMain[5]->setText("14");
    w->EditMain[6]->setText("0");
    w->EditMain[7]->setText("0.5");
    w->CalcReconfig();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(w->drvm1->m.ke, ke);
    w->EditMain[6]->setText("24");
    w->CalcReconfig();
    // 24 turns against the stored 12 double ke. The result is measured against drvm0, which shows
    // that the refused attempt left nothing behind that the scaling would start from.
    EXPECT_NEAR(w->drvm1->m.ke, 2 * w->drvm0->m.ke, 1e-12);
}

}

// ---------------------------------------------------------------------------
// Preferences, bookmarks, search palettes, database browser
// ---------------------------------------------------------------------------

namespace {

// Adds helpers for the windows opened from the menu to the window fixture. A test calls Command or
// OpenPrefs, gets the window with Opened, works its widgets, and reads the result from the
// preferences, the database or the main window.
class DialogCommands : public CommandsWindow {
protected:
    // The tests must not touch the keyring of the computer, so passwords stay in memory. The
    // destructor switches it on again, since this setting is global.
    DialogCommands() { MailPassword::UseKeyring(false); }
    ~DialogCommands() override { MailPassword::UseKeyring(true); }

    MainWindow* OpenActive()
    {
        MainWindow* w = Open();
        Activate(w);
        return w;
    }
    template <class W>
    W* Opened(MainWindow* w)
    {
        QApplication::processEvents();
        // The windows are children of the main window, so they are found by type. The last one is
        // taken, as a window closed before may still be in the list; without any, the result is
        // null.
        const auto all = w->findChildren<W*>();
        return all.isEmpty() ? nullptr : all.back();
    }
    PrefsDia* OpenPrefs(MainWindow* w)
    {
        Command(w, "FilePreferences");
        return Opened<PrefsDia>(w);
    }
    // A menu command chosen with the main window in front.
    void Command(MainWindow* w, const char* name)
    {
        // A window opened before may have taken the front, and commands go to the active window.
        // Bringing the main window forward each time makes the order of the calls in a test
        // unimportant.
        Activate(w);
        EXPECT_TRUE(app->Dispatch(name)) << name;
    }
    static void DoubleClick(QWidget* label)
    {
        // Two separate clicks on the same spot, each with press and release, as the label has to
        // recognise the double click from them.
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    }
    QStringList MotorsListed(MainWindow* w)
    {
        QStringList names;
        // Leaves out the separators and the "New motor" entry, and sorts the rest, so a comparison
        // depends on which motors are found and not on their order in the list.
        for (const QString& row : Listed(w->PopupMotors))
            if (!row.isEmpty() && !row.startsWith("New") && !row.startsWith("-"))
                names << row;
        names.sort();
        return names;
    }
};

TEST_F(DialogCommands, PreferencesShowTheDefaultsAndStoreNothingUntilSaved)
{
    MainWindow* w = OpenActive();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), "Quarnel Preferences");
    // These are the values shown while no key has been stored: mail port 25, proxy port 8080 and
    // the three excess sliders at 10, 10 and 5 %.
    EXPECT_EQ(p->EditF[2]->text(), "25");
    EXPECT_EQ(p->EditF[6]->text(), "8080");
    EXPECT_EQ(p->Slide[0]->value(), 10);
    EXPECT_EQ(p->Slide[1]->value(), 10);
    EXPECT_EQ(p->Slide[2]->value(), 5);
    EXPECT_EQ(p->StaticT[13]->text(), "5%");
    EXPECT_TRUE(p->CheckPref[7]->isChecked());
    EXPECT_FALSE(p->CheckPref[4]->isChecked());
    EXPECT_FALSE(p->EditF[5]->isEnabled()) << "the proxy fields follow \"Use HTTP proxy\"";
    EXPECT_TRUE(p->EditF[8]->isReadOnly());
    // The whole text of the preferences is compared, so even a default value written on opening or
    // on Cancel would be noticed.
    const QByteArray before = Prefs::Content();
    p->Slide[0]->setValue(30);
    p->EditF[0]->setText("me@example.com");
    p->PushCancel->click();
    EXPECT_EQ(Prefs::Content(), before);
}

TEST_F(DialogCommands, SavingStoresTheKeysAndEveryWindowAppliesThem)
{
    MainWindow* w = OpenActive();
    // Set so that the reset can be seen: saving from the window arms the search for updates again.
    Globals::HasLookedForUpdate = true;
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    p->Slide[0]->setValue(20);
    p->EditF[0]->setText("me@example.com");
    p->EditF[4]->setText("s3cret pass");
    p->CheckPref[0]->setChecked(true);
    p->PushSave->click();
    // Lets the closing of the window finish before the test looks for it among the children of the
    // main window.
    QApplication::processEvents();
    EXPECT_FALSE(Opened<PrefsDia>(w)) << "Save closes the window";
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcMotImax), "20");
    EXPECT_DOUBLE_EQ(w->drv->m.ExcImax, 1.2) << "the drive shown takes the new excess";
    EXPECT_EQ(Prefs::Text(Prefs::Key::Address), "me@example.com");
    EXPECT_EQ(Prefs::Text(Prefs::Key::Port), "25") << "stored although the key was absent";
    EXPECT_TRUE(Globals::DoSave);
    EXPECT_FALSE(Globals::HasLookedForUpdate);
    // Without a keyring the password lives in memory only: never in the preferences.
    EXPECT_EQ(MailPassword::Get(), "s3cret pass");
    EXPECT_FALSE(Prefs::Content().contains("s3cret"));
    // Writes the file as well, because the password must be missing both from the text in memory
    // and from what reaches the disk.
    EXPECT_TRUE(Globals::SaveThePrefs());
    EXPECT_FALSE(Bytes(Globals::PrefsFilePath()).contains("s3cret"));
    // A new window reads the password back from memory, which shows that it was kept for this run
    // and not lost on saving.
    PrefsDia* again = OpenPrefs(w);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->EditF[4]->text(), "s3cret pass");
    EXPECT_EQ(again->Slide[0]->value(), 20);
}

TEST_F(DialogCommands, SaveWritesThePreferencesFileAtOnce)
{
    // What Save stored is on disk when it returns: a program stopped then keeps it.
    MainWindow* w = OpenActive();
    const QString file = Globals::PrefsFilePath();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    p->Slide[0]->setValue(20);
    p->EditF[0]->setText("me@example.com");
    p->PushSave->click();
    QByteArray onDisk = Bytes(file);
    // Looks for the key with its separators on both sides, so that a longer number beginning with
    // 20 or a longer key name would not match.
    EXPECT_TRUE(onDisk.contains(";ExcMotImax=20;")) << onDisk.toStdString();
    EXPECT_TRUE(onDisk.contains("Address=me@example.com;"));
    EXPECT_EQ(onDisk, Prefs::Content());
    // The file must be the only one in its folder: the temporary file used for writing has to be
    // gone after the rename.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()})
        << "written beside the file and renamed over it";
    // Save Configuration with the window in front does the same.
    p = OpenPrefs(w);
    ASSERT_TRUE(p);
    p->Slide[2]->setValue(7);
    // The command goes to the window in front. With the preferences active it stores their fields,
    // not the drive of the main window.
    Activate(p);
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_TRUE(Bytes(file).contains(";ExcPropRPM=7;"));
    // "Don't save" writes nothing.
    p = OpenPrefs(w);
    ASSERT_TRUE(p);
    p->Slide[2]->setValue(9);
    onDisk = Bytes(file);
    p->PushCancel->click();
    EXPECT_EQ(Bytes(file), onDisk);
}

TEST_F(DialogCommands, APreferencesFileThatCannotBeWrittenIsSaidOnSave)
{
    // A folder where the file should be: refused at the start, and Save says the file
    // was not written; the settings hold for the run.
    MainWindow* w = OpenActive();
    // A folder with the name of the file cannot be opened for writing on any system, so the
    // failure does not depend on the rights of the user running the test.
    QDir().mkpath(Globals::PrefsFilePath());
    Globals::GetThePrefs();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    p->Slide[0]->setValue(30);
    dialogs.Clear();
    p->PushSave->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"The preferences could not be saved:\n" + Globals::PrefsFilePath()}));
    // The failed write concerns the disk only: the new value is in memory and applies until the
    // program ends. The folder in the way must not be removed or replaced.
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcMotImax), "30");
    EXPECT_TRUE(QFileInfo(Globals::PrefsFilePath()).isDir());
}

// A keyring holding a password that answers a read after `readDelayMs`.
class FakeKeyring final : public MailPassword::Keyring {
public:
    QString stored = "old secret";
    int readDelayMs = 0;
    int writes = 0;
    void Read(std::function<void(Result, const QString&)> done) override
    {
        QTimer::singleShot(readDelayMs, [this, done] { done(stored.isEmpty() ? Result::NotFound : Result::Ok, stored); });
    }
    void Write(const QString& password, std::function<void(Result)> done) override
    {
        stored = password;
        ++writes;
        done(Result::Ok);
    }
    void Remove(std::function<void(Result)> done) override
    {
        stored.clear();
        // A removal counts as a write as well, so a check for 0 writes also covers a password that
        // was taken out.
        ++writes;
        done(Result::Ok);
    }
};

TEST_F(DialogCommands, AKeyringSlowerThanTheWaitKeepsItsPassword)
{
    FakeKeyring keyring;
    keyring.readDelayMs = 300;
    MailPassword::UseKeyring(true);
    // The program waits 50 ms for an answer that takes 300 ms, so every read in the first part
    // runs into the time-out.
    MailPassword::SetKeyring(&keyring, 50);
    MainWindow* w = OpenActive();
    // Twice: the empty field the time-out left is never taken for the password.
    for (int round = 0; round < 2; ++round) {
        PrefsDia* p = OpenPrefs(w);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->EditF[4]->text(), "") << "the keyring did not answer in time";
        p->Slide[0]->setValue(20 + round);
        p->PushSave->click();
        EXPECT_EQ(keyring.stored, "old secret");
        EXPECT_EQ(keyring.writes, 0);
    }
    // A keyring that answers shows its password; only a changed one is written, and an
    // emptied field takes it out.
    keyring.readDelayMs = 0;
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->EditF[4]->text(), "old secret");
    // The field shows the stored password and nobody changed it, so saving must not write it
    // again.
    p->PushSave->click();
    EXPECT_EQ(keyring.writes, 0);
    p = OpenPrefs(w);
    p->EditF[4]->setText("new secret");
    p->PushSave->click();
    EXPECT_EQ(keyring.stored, "new secret");
    p = OpenPrefs(w);
    p->EditF[4]->clear();
    p->PushSave->click();
    EXPECT_EQ(keyring.stored, "");
    EXPECT_FALSE(Bytes(Globals::PrefsFilePath()).contains("secret"));
    QTest::qWait(350);   // the late answers of the slow reads find nobody waiting
    // The keyring is a local object, so it has to be taken out before the test returns. The wait
    // above lets all timers that still refer to it run out first.
    MailPassword::SetKeyring(nullptr, 0);
}

TEST_F(DialogCommands, AContextualClickInThePreferencesOpensTheirHelp)
{
    QDir().mkpath(Help::HelpFolder());
    {
        QFile help(Help::HelpFile());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
        // The file has a second anchor with another name, so opening the "prefs" page shows that
        // the right one was chosen and not simply the only one.
        help.write("<a name=\"prefs\"></a>\nPreferences\n<a name=\"other\"></a>\n");
    }
    MainWindow* w = OpenActive();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    // The window itself, two labels and a group box. The event is sent to each child directly, so
    // the check covers clicks that land on a widget and have to be handled for the window.
    for (QWidget* target : {static_cast<QWidget*>(p), static_cast<QWidget*>(p->StaticT[0]),
                            static_cast<QWidget*>(p->StaticT[10]), static_cast<QWidget*>(p->Group[0])}) {
        dialogs.Clear();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &click);
        EXPECT_EQ(HelpOpened(), QStringList({"prefs"})) << target->metaObject()->className();
    }
    EXPECT_TRUE(p->isVisible()) << "the click changes nothing else";
}

TEST_F(DialogCommands, UnstorableValuesAreRefusedAndTheNextSaveWorks)
{
    MainWindow* w = OpenActive();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    const QByteArray before = Prefs::Content();
    // A port above 65535 and one of 0, then a semicolon and an equals sign in text fields. The
    // preferences are kept as "Key=value;", so those two characters would break the text apart
    // when it is read.
    for (const auto& [field, text] : std::vector<std::pair<int, QString>>{{2, "70000"}, {2, "0"}, {0, "a;b@x"}, {3, "x=y"}}) {
        // The old text is put back at the end of each round, so that every save contains just one
        // value to refuse and one message is the right count.
        const QString kept = p->EditF[static_cast<size_t>(field)]->text();
        dialogs.Clear();
        p->EditF[static_cast<size_t>(field)]->setText(text);
        p->PushSave->click();
        EXPECT_EQ(dialogs.Messages().size(), 1) << text.toStdString();
        EXPECT_TRUE(p->isVisible()) << "the window stays open for a correction";
        EXPECT_EQ(Prefs::Content(), before);
        p->EditF[static_cast<size_t>(field)]->setText(kept);
    }
    // A port typed with a separator keeps every key and is refused, not read as 805.
    for (int field : {2}) {   // the proxy port takes keys only with "Use HTTP proxy" ticked
        const QString kept = p->EditF[static_cast<size_t>(field)]->text();
        p->EditF[static_cast<size_t>(field)]->clear();
        // The keys are typed one by one instead of setting the text, because an input filter on
        // the field would act only on typing. It must not drop the comma, which would turn 80,5
        // into 805.
        QTest::keyClicks(p->EditF[static_cast<size_t>(field)], "80,5");
        EXPECT_EQ(p->EditF[static_cast<size_t>(field)]->text(), "80,5");
        dialogs.Clear();
        p->PushSave->click();
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].endsWith("is not a whole number from 1 to 65535. Nothing was saved."))
            << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(Prefs::Content(), before);
        p->EditF[static_cast<size_t>(field)]->setText(kept);
    }
    // After all the refusals the same window accepts a valid port, so no error state is left
    // behind.
    p->EditF[2]->setText("587");
    p->PushSave->click();
    EXPECT_EQ(Prefs::Text(Prefs::Key::Port), "587");
}

TEST_F(DialogCommands, BookmarksAreAddedEditedAndClearedPerTable)
{
    // Starts with no bookmarked motor and one bookmarked propeller, so that adding and clearing in
    // one table can be told from the other.
    db->Execute("update Motors set match=0");
    db->Execute("update Props set match=1 where myid=2");
    MainWindow* w = OpenActive();
    w->drv->LoadDrv(w, 1);
    EXPECT_FALSE(w->CheckMFilter[2]->isEnabled());
    w->SelectView(0);
    Command(w, "EditAddBookmark");
    auto* add = Opened<BookmarkAdd>(w);
    ASSERT_TRUE(add);
    // In the view of the motor the window offers the motor ticked and the propeller unticked.
    // Confirming it writes the bookmark of the drive on display.
    EXPECT_TRUE(add->CheckBook[0]->isChecked());
    EXPECT_FALSE(add->CheckBook[1]->isChecked());
    add->PushOk->click();
    EXPECT_EQ(db->GetEntry("Motors", "match", 1).toInt(), 1);
    EXPECT_TRUE(w->CheckMFilter[2]->isEnabled()) << "\"Bookmarked\" becomes available";

    Command(w, "EditEditBookmarks");
    auto* edit = Opened<BookmarkEdit>(w);
    ASSERT_TRUE(edit);
    QTableWidget* motors = edit->ListBookmarks[0];
    ASSERT_EQ(motors->rowCount(), 3);
    int row = -1;
    // The row is found by the motor's id, which is stored with the first cell, because the order
    // of the table is not part of this check.
    for (int r = 0; r < motors->rowCount(); ++r)
        if (motors->item(r, 0)->data(Qt::UserRole).toInt() == 1)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(motors->item(row, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(edit->ListBookmarks[1]->item(1, 1)->text(), "12x8 Fold 42mm");
    EXPECT_EQ(edit->ListBookmarks[1]->item(0, 1)->text(), "10x6 Sport");
    // Each tick is written at once, without an OK button. The change is announced, so the filter
    // box of the main window goes off while the editor is still open.
    motors->item(row, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(db->GetEntry("Motors", "match", 1).toInt(), 0);
    EXPECT_FALSE(w->CheckMFilter[2]->isEnabled()) << "unticking the last bookmark disables the box";

    // The motor gets its bookmark back first. Otherwise the clearing of the propellers below could
    // not show that it leaves the motors alone.
    motors->item(row, 0)->setCheckState(Qt::Checked);
    edit->BevelButton1[1]->click();
    EXPECT_EQ(db->Count("select myid from Props where match=1"), 0);
    EXPECT_EQ(db->GetEntry("Motors", "match", 1).toInt(), 1) << "\"Clear all\" touches only its own table";
    EXPECT_FALSE(w->CheckPFilter[2]->isEnabled());
}

TEST_F(DialogCommands, SearchPalettesNarrowTheMotorsByWhatWasTyped)
{
    // Names and values chosen for the edges of the search: an apostrophe, a name that starts with
    // "50" but has no percent sign, and a kV of 1029.9 just inside the limit for 1000.
    AddMotor(4, "O'Neil 2808", 0, 0, 0, 970, 150);
    AddMotor(5, "5000 turns", 0, 0, 0, 1029.9, 100);
    MainWindow* w = OpenActive();
    const QStringList all = MotorsListed(w);
    ASSERT_EQ(all.size(), 5);

    DoubleClick(w->StaticRem);
    auto* name = Opened<SearchPalette>(w);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->windowTitle(), "Search Motor");
    EXPECT_FALSE(name->PushSearch->isEnabled());
    // The palette opens beside its label, which may be near the edge, so its whole rectangle is
    // checked against the usable part of the screen.
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(name->pos(), name->size()))) << "the palette lies on the screen";
    // An apostrophe, a percent sign and an underscore must be taken as they are. As SQL wildcards
    // the last two would match far more: "50%" would also find "5000 turns" and "_" would find
    // every name.
    for (const auto& [typed, found] : std::vector<std::pair<QString, QStringList>>{
             {"O'Neil", {"O'Neil 2808"}}, {"50%", {"Joe's 50% motor"}}, {"_", {}}}) {
        name->EditField1->setText(typed);
        name->PushSearch->click();
        EXPECT_EQ(MotorsListed(w), found) << typed.toStdString();
        EXPECT_FALSE(name->PushSearch->isEnabled());
    }
    name->close();
    QApplication::processEvents();
    EXPECT_EQ(MotorsListed(w), all) << "closing the palette restores the list";

    DoubleClick(w->findChild<StaticDoubleClk*>("Static_ns"));
    auto* kv = Opened<SearchPalette>(w);
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->windowTitle(), "Search KV");
    kv->EditField1->setText("1000");
    kv->PushSearch->click();
    // The limits are 3 % to either side: 1000 * 0.97 = 970 and 1000 * 1.03 = 1030. The motor with
    // 970 lies exactly on the limit and is out, 1029.9 is in.
    EXPECT_EQ(MotorsListed(w), QStringList({"5000 turns", "Joe's 50% motor"})) << "kV strictly inside (970, 1030)";
    // A text that is no number is refused by name and changes nothing; a decimal comma
    // reads in any locale.
    dialogs.Clear();
    kv->EditField1->setText("1000 rpm/V");
    kv->PushSearch->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"\"Kv [rpm/V]\": \"1000 rpm/V\" is not a number."}));
    EXPECT_EQ(MotorsListed(w), QStringList({"5000 turns", "Joe's 50% motor"}));
    kv->EditField1->setText("1061,8");
    kv->PushSearch->click();
    // 1061.8 * 0.97 = 1029.946 leaves the motor with 1029.9 out. Had the decimals been dropped,
    // 1061 * 0.97 = 1029.17 would let it in, so the empty list proves that the comma was read.
    EXPECT_EQ(MotorsListed(w), QStringList()) << "kV inside (1029.946, 1093.654): 1029.9 is out, as it is not for 1061";
    kv->EditField1->setText("1000");
    kv->PushSearch->click();
    Command(w, "EditFindKV");
    EXPECT_EQ(Opened<SearchPalette>(w), kv) << "a second opening brings the same palette forward";
    EXPECT_EQ(kv->EditField1->text(), "1000");

    Command(w, "EditFindWeight");
    auto* weight = Opened<SearchPalette>(w);
    ASSERT_NE(weight, kv);
    EXPECT_EQ(weight->windowTitle(), "Search Weight");
    // Two motors remain from the kV search, of 120 g and 100 g. The weight takes out the first, so
    // the palettes narrow the same list together and do not replace each other.
    weight->EditField1->setText("100");
    weight->PushSearch->click();
    EXPECT_EQ(MotorsListed(w), QStringList({"5000 turns"})) << "both criteria apply";
    w->close();
    QApplication::processEvents();
}

TEST_F(DialogCommands, TheDatabaseBrowserOpensOnTheDocumentFromTheMenu)
{
    MainWindow* w = OpenActive();
    NoticeLog notices(db.get());
    // The queued path answers the file dialog of the command. As it is the document already open,
    // the browser must use the same database object and not open the file a second time.
    dialogs.files.push_back(db->File());
    Command(w, "FileEditDatabase");
    auto* browser = Opened<EditBase>(w);
    ASSERT_TRUE(browser);
    EXPECT_EQ(&browser->Database(), db.get());
    browser->PopupTabs->setCurrentText("Motors");
    // A change made by plain SQL passes no record operation. The main window must still show the
    // new name, so the list is read again when the browser closes.
    browser->EditTab[1]->setText("update DriveSets set Name='Renamed' where myid=2");
    browser->PushTab[2]->click();
    browser->close();
    EXPECT_TRUE(Listed(w->PopupMotors).contains("Renamed")) << "closing the browser refreshes the main window";
}

// Props in the browser: a name typed over in the grid goes to the file with its row,
// whatever rows another program deleted or added before it; with its row gone the export
// stops, says why and leaves the earlier file.
TEST_F(DialogCommands, TheBrowsersTableFileKeepsATypedCellWithItsRow)
{
    // Adds propellers 3 to 12, which makes 12 rows whose position equals their id. Row 10
    // therefore holds myid 10 until the table changes.
    for (int id = 3; id <= 12; ++id)
        Insert("Props", {"myid", "Name", "Dia", "Pitch"}, {id, QString("P%1").arg(id), 10.0, 5.0});
    MainWindow* w = OpenActive();
    dialogs.files.push_back(db->File());
    Command(w, "FileEditDatabase");
    auto* browser = Opened<EditBase>(w);
    ASSERT_TRUE(browser);
    browser->PopupTabs->setCurrentText("Props");
    QTableView* grid = browser->ListBoxTab;
    // The column is looked up by its heading, as the order of the columns belongs to the table. It
    // has to be above 0, because the export below counts from the column after the id.
    int name = -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Name")
            name = c;
    ASSERT_GT(name, 0);
    // Row 10 (myid 10), typed over as the user does: the cell chosen, F2, the text, Return.
    const QModelIndex cell = grid->model()->index(9, name);
    ASSERT_EQ(cell.data().toString(), "P10");
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_F2);
    // The input field of a cell is a child of the view's viewport and exists only while the cell
    // is being edited, so it is looked up after F2.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Typed name");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->model()->index(9, name).data().toString(), "Typed name");

    // Another program deletes row 5 and adds one: as many rows as before.
    {
        SQLite::Database other(db->File().toStdString(), SQLite::OPEN_READWRITE);
        // One row before the typed one goes and one is added at the end, so the number of rows
        // stays 12. A text kept by its position would now land on P11; only the id leads to the
        // right row.
        other.exec("delete from Props where myid=5");
        other.exec("insert into Props(myid, Name, Dia, Pitch) values(13, 'P13', 10, 5)");
    }
    const QString target = TempPath("Props.csv");
    // The file holds no myid: the names tell the rows.
    const auto names = [&] {
        QStringList list;
        for (const QByteArray& line : Bytes(target).split('\n'))
            if (!line.isEmpty())
                list << QString::fromLatin1(line.split(';').value(name - 1));
        return list;
    };
    dialogs.Clear();
    dialogs.files.push_back(target);
    QTest::mouseClick(browser->PushTab[0], Qt::LeftButton);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(names(), QStringList({"Sport", "Fold", "P3", "P4", "P6", "P7", "P8", "P9", "Typed name", "P11", "P12",
                                    "P13"}));
    EXPECT_EQ(db->GetEntry("Props", "Name", 10).toString(), "P10") << "typing changes the grid only";

    // Its row deleted too: nothing is written, and the file before stays.
    const QByteArray before = Bytes(target);
    {
        SQLite::Database other(db->File().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("delete from Props where myid=10");
    }
    dialogs.Clear();
    dialogs.files.push_back(target);
    QTest::mouseClick(browser->PushTab[0], Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"Row 10 of the grid (myid 10), whose cells were typed over, is no longer in the table: "
                          "another program deleted it or changed its myid. The export stopped: \"Props.csv\" was not "
                          "written, and a file there before is unchanged."});
    EXPECT_EQ(Bytes(target), before);
    browser->close();
    w->close();
}

TEST_F(DialogCommands, SaveConfigurationStoresWithoutRearmingTheUpdateCheckAndShiftControlUnlocks)
{
    MainWindow* w = OpenActive();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    QLineEdit* last = p->EditF[7];
    // The field is locked against typing by accident and opens only with Shift and Control
    // together; one of them alone must not be enough.
    QTest::mouseClick(last, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(last->isReadOnly()) << "Shift alone leaves the field locked";
    QTest::mouseClick(last, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(last->isReadOnly());
    last->setText("up20042.csv");
    // Unlike the Save button, which arms the search for updates again, this command must leave the
    // flag as it is.
    Globals::HasLookedForUpdate = true;
    Activate(p);
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_EQ(db->GetUpdVersion(), "up20042.csv");
    // The version is read twice: from the database object and from the table itself, so a value
    // kept only in memory would be noticed.
    EXPECT_EQ(db->GetEntry("Versioninfo", "updversion", 1).toString(), "up20042.csv");
    EXPECT_TRUE(Globals::HasLookedForUpdate);
    QApplication::processEvents();
    EXPECT_FALSE(Opened<PrefsDia>(w));
}

// Another program reads the database. Save writes the database's version only when the
// user changed it: unchanged, nothing is written and nothing said. Changed, the lock
// refuses it: the box says what could not be stored, why and what became of it, the
// other settings are saved and the window stays open with the version typed; once the
// program has let go, Save stores it and closes.
TEST_F(DialogCommands, SaveWritesTheVersionOnlyWhenChangedAndSaysWhatALockKeptFromIt)
{
    MainWindow* w = OpenActive();
    db->SetVersion("up20040.csv", {}, {});
    auto reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
    // A plain begin takes no lock yet; the select that follows does. From then on this connection
    // holds a shared lock, which keeps any other from committing a change to the file.
    reader->exec("begin");
    reader->execAndGet("select count(*) from Motors");
    // SQLite changes this number for a connection when another one has committed to the file. An
    // equal number after the first save means that nothing was written, not even the same version
    // again.
    const auto dataVersion = [&reader] { return reader->execAndGet("pragma data_version").getInt(); };
    const int version = dataVersion();
    // What is said of the database (a preferences file an earlier case of this program
    // left unwritable is said too).
    const auto said = [this] {
        QStringList told = dialogs.Messages();
        told.removeIf([](const QString& m) { return m.startsWith("The preferences could not be saved:\n"); });
        return told;
    };
    dialogs.Clear();
    PrefsDia* p = OpenPrefs(w);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->EditF[7]->text(), "up20040.csv");
    // Only a preference is changed. The version field keeps its text, so the save must not try to
    // write to the locked database, and the window closes as usual.
    p->Slide[0]->setValue(20);
    p->PushSave->click();
    QApplication::processEvents();
    EXPECT_EQ(said(), QStringList());
    EXPECT_FALSE(Opened<PrefsDia>(w));
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcMotImax), "20");
    EXPECT_EQ(dataVersion(), version);

    p = OpenPrefs(w);
    ASSERT_TRUE(p);
    QLineEdit* field = p->EditF[7];
    // The version field has to be unlocked first; typed keys would otherwise be ignored and the
    // version would count as unchanged.
    QTest::mouseClick(field, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    field->selectAll();
    QTest::keyClicks(field, "up20041.csv");
    p->Slide[0]->setValue(30);
    p->PushSave->click();
    QApplication::processEvents();
    EXPECT_EQ(said(),
              QStringList{"The preferences could not store the database version \"up20041.csv\": the database \""
                          + QFileInfo(db->File()).fileName()
                          + "\" is locked by another program. The other settings were saved; the window stays open "
                            "with the version typed, to be saved again."});
    // The same window has to be there, not a new one, since the text typed is kept nowhere else:
    // the database still has the old version.
    ASSERT_EQ(Opened<PrefsDia>(w), p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(field->text(), "up20041.csv");
    EXPECT_EQ(Prefs::Text(Prefs::Key::ExcMotImax), "30");
    EXPECT_EQ(db->GetUpdVersion(), "up20040.csv");

    // Destroying the connection ends its transaction and releases the lock. The same button then
    // stores the typed version without any further input.
    reader.reset();
    dialogs.Clear();
    p->PushSave->click();
    QApplication::processEvents();
    EXPECT_EQ(said(), QStringList());
    EXPECT_FALSE(Opened<PrefsDia>(w));
    EXPECT_EQ(db->GetEntry("Versioninfo", "updversion", 1).toString(), "up20041.csv");
}

TEST_F(DialogCommands, TheNewWindowsShowTheirCaptionsWhole)
{
    MainWindow* w = OpenActive();
    // The faults of all windows are collected and checked once at the end, so one run names every
    // caption that is cut off instead of stopping at the first window.
    QStringList faults;
    faults << LayoutCheck::Faults(OpenPrefs(w), "preferences");
    Command(w, "EditAddBookmark");
    faults << LayoutCheck::Faults(Opened<BookmarkAdd>(w), "add bookmark");
    Command(w, "EditEditBookmarks");
    faults << LayoutCheck::Faults(Opened<BookmarkEdit>(w), "edit bookmarks");
    Command(w, "EditFindKV");
    faults << LayoutCheck::Faults(Opened<SearchPalette>(w), "kV palette");
    Command(w, "EditFindName");
    faults << LayoutCheck::Faults(Opened<SearchPalette>(w), "name palette");
    // The browser asks for a file when it opens, so the answer has to be queued before the
    // command.
    dialogs.files.push_back(db->File());
    Command(w, "FileEditDatabase");
    faults << LayoutCheck::Faults(Opened<EditBase>(w), "browser");
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

}
