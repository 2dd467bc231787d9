/*
 * Fills the database and the settings with long values, opens window after window through the menu
 * commands, and hands each one to LayoutCheck while it is shown. The class holds two independent
 * runs: one takes the editors through two locales with three-decimal numbers, the other takes the
 * remaining windows through a table of named steps. Both report through CheckWindow, which can
 * leave out the faults a caller wants handled elsewhere. The steps share one database, one main
 * window and one queue of prepared dialog answers, so an answer or a file name has to be queued
 * before the command or click that asks for it.
 */
#pragma once
// The windows beside the editors as the user meets them, each opened by its menu
// command or button with long but plausible contents: forty-character names,
// three-digit values, long settings and a long file path. The offscreen tests and the
// desktop tests open them the same way and check the same things.

#include "WindowCommandTest.h"
#include "ImportSource.h"
#include "LayoutCheck.h"
#include "core/Prefs.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/EditBase.h"
#include "dialogs/ImportBase.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/PrintSelect.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/PropSynWindow.h"
#include "dialogs/SearchPalette.h"
#include "dialogs/TolvaWindow.h"
#include "tools/RotorCalc.h"
#include "tools/SimpleCalc.h"
#include "tools/ToolsMenu.h"
#include "tools/Units.h"
#include "ToolTestSupport.h"
#include "app/About.h"
#include "core/Globals.h"
#include "dialogs/Submit.h"
#include "dialogs/UpdateWindow.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "editors/MotDialog.h"
#include "editors/MotorCapture.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "mainwindow/ReadoutLabel.h"
#include "tools/Converter.h"

#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QScreen>
#include <QToolButton>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>

#include <cmath>
#include <functional>

namespace {

// Forty characters, as long as names come.
const QString LongName = QStringLiteral("Extraordinarily Long Component Name 1234");
// A remark of eighty characters in the widest capitals.
const QString WideRemark = QStringLiteral("WWWW MMMM ").repeated(8).trimmed();

// The fixture behind both runs. Its records are in place before a main window is opened, so a test
// calls one of the Check methods and needs no set-up of its own.
class WindowLayout : public WindowCommandTest {
protected:
    // Ids count per table, so the long motor, propeller and drive can all be 10. The wide pair
    // takes 11 to stay clear of them.
    static constexpr int LongMotor = 10, LongProp = 10, LongDrive = 10, WideMotor = 11, WideDrive = 11;

    // Motors and the propeller are written before the drives that name their ids, and everything
    // is committed together once the last drive is in.
    WindowLayout()
    {
        Insert("Motors", {"myid", "Name", "Rem", "custom", "match", "meas", "Imax", "Weight", "mgear_id", "mesc_id", "kV", "Rm", "K",
                          "MvK", "kL", "WireDia", "ts"},
               {LongMotor, LongName, LongName, 0, 1, 0, 150.0, 1250.5, 1, Hawk, 125.0, 0.05, 1e-6, 0.01, 1e-6, 0.0,
                "2024-12-31 23:59:59"});
        AddProp(LongProp, LongName, 32.5, 12.5, 12.6, 2.0, 0.129, 3.2, 2000, true, 125);
        EXPECT_TRUE(db->Execute("update Props set match=1 where myid=?", {LongProp}));
        AddDrive(LongDrive, LongName, LongMotor, Hawk, Pack5000, 1, LongProp, 125.5);
        // The second motor has a short name and a very wide remark. Width in pixels depends on the
        // letters as well as their number, so this row strains a layout in another way than the
        // long name does.
        Insert("Motors", {"myid", "Name", "Rem", "custom", "match", "meas", "Imax", "Weight", "mgear_id", "mesc_id", "kV", "Rm", "K",
                          "MvK", "kL", "WireDia", "ts"},
               {WideMotor, "Wide Remark Motor", WideRemark, 0, 0, 0, 40.0, 125.0, 1, Hawk, 900.0, 0.05, 1e-6, 0.01, 1e-6,
                0.0, "2024-12-31 23:59:59"});
        AddDrive(WideDrive, "Wide Remark Motor", WideMotor, Hawk, Pack5000, 1, LongProp, 12.5);
        db->Commit();
        // Settings as long as a user's come.
        using K = Prefs::Key;
        // Each setting is checked as it is stored, and a failure names its key. A value that was
        // not taken would leave a short default in the window, and the layout check would then
        // prove little.
        for (const auto& [key, value] : std::initializer_list<std::pair<K, Prefs::Value>>{
                 {K::Address, QStringLiteral("extraordinarily.long.name@example-provider.com")},
                 {K::SMTP, QStringLiteral("smtp.extraordinarily-long-provider-name.example.com")},
                 {K::Port, 65535},
                 {K::User, QStringLiteral("extraordinarily.long.user.name.1234")},
                 {K::UseProxy, true},
                 {K::ProxyAddress, QStringLiteral("proxy.extraordinarily-long-provider-name.example.com")},
                 {K::ProxyPort, 65535},
                 {K::HomeServer, QStringLiteral("https://www.extraordinarily-long-server-name.example.com/quarnel/")},
                 {K::ExcMotImax, 50},
                 {K::ExcBatIpeak, 50},
                 {K::ExcPropRPM, 50},
                 {K::Headline, LongName + " with a 125.5 V pack"},
             })
            EXPECT_TRUE(Prefs::Set(key, value)) << Prefs::Name(key).toStdString();
        db->SetVersion(QStringLiteral("up212345.csv"), {}, {});
    }

    // Tells what LayoutCheck finds wrong in the window while it is in front, but for
    // faults whose text holds `leftToOthers`.
    static void CheckWindow(QWidget* window, const QString& state, const QString& leftToOthers)
    {
        // A window that did not open is recorded as a failure and the run goes on, so one missing
        // window does not hide faults in the next ones. Callers still have to test the pointer
        // themselves before they reach into the window.
        if (!window) {
            ADD_FAILURE() << "no window: " << state.toStdString();
            return;
        }
        Activate(window);
        QStringList faults = LayoutCheck::Faults(window, state);
        // The test for an empty text is needed: every string contains the empty string, so without
        // it the default argument would remove all faults and the check would pass whatever was
        // found.
        if (!leftToOthers.isEmpty())
            faults.removeIf([&](const QString& fault) { return fault.contains(leftToOthers); });
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }

    // The editors and the windows they open, on records whose numbers have three decimals
    // (and the noise of arithmetic: a voltage of 14.155000000000001), each opened by its
    // command of the Edit menu on an English and on a German desktop: every number shows
    // whole in its field, or with as many decimals as the field holds, and every text
    // whole on its label; the winding calculator's figures too. Tells what LayoutCheck
    // finds wrong in each window while it is shown, but for faults whose text holds
    // `leftToOthers`.
    void CheckThreeDecimalsShowWhole(const QString& leftToOthers = {})
    {
        // These updates come before the main window and the editors are opened, so that the fields
        // are filled from them. Endings such as .125 and .375 need all three decimals and are
        // exact in binary, so a digit that goes missing on screen was lost by the display.
        ASSERT_TRUE(db->Execute("update Batteries set Capacity=2200.125, Imax=140.125, Ipeak=260.375, Ri=15.125, "
                                "Volt=3.725, Weight=1245.125 where myid=?", {Pack2200}));
        // This pack is still called "LiPo 5000" and is picked by that name below. Its capacity now
        // has five digits before the decimal point, one more than the first pack's.
        ASSERT_TRUE(db->Execute("update Batteries set Capacity=22000.125 where myid=?", {Pack5000}));
        ASSERT_TRUE(db->Execute("update ESC set Imax=120.125, Ipeak=155.375, R=18.125, Weight=130.125 where myid=?",
                                {Hawk}));
        ASSERT_TRUE(db->Execute("update Gear set ratG=12.125, EtaG=0.953, weight=125.125 where myid=?", {Planetary}));
        ASSERT_TRUE(db->Execute("update Props set Name=?, Dia=17.874, Pitch=12.125, Hub=42.125, a=12.625, b=2.125, "
                                "TmpThr=-20.125, c=0.129, d=3.125, TmpPwr=20.375, AltThr=2250, AltPwr=1250 where myid=?",
                                {LongName, Sport}));
        ASSERT_TRUE(db->Execute("update Motors set StatDia=127.875, StatH=112.125, Turns=11.125, WireDia=1.315, "
                                "Imax=130.125, Weight=1150.125 where myid=1"));
        ASSERT_TRUE(db->Execute("update MData set U=U+0.125, I=I+100.375, n=n+0.625, Alt=2250, Temp=-20.125 "
                                "where motor_id=1"));
        // Puts one measurement a single double above 14.155 and just below 1.612, the noise that
        // arithmetic leaves behind. It has to follow the update above, which would otherwise add
        // 0.125 and 100.375 to these values. The motor editor is expected to show plain 14.155 and
        // 1.612.
        ASSERT_TRUE(db->Execute("update MData set U=?, I=? where myid=1",
                                {std::nextafter(14.155, 15.0), std::nextafter(1.612, 0.0)}));
        Insert("Stators", {"myid", "Name", "Rem", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW",
                           "Teethpp", "turns", "WireDia", "Wirecount"},
               {1, "Stator 2212", "", 127.875, 112.125, 16.375, 13.125, 12.625, 12.875, 4, 11.5, 0.315, 3});
        db->Commit();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::stator_id, 1));
        Open();
        // Takes null, so callers can pass on a window that failed to open. processEvents alone
        // does not carry out deleteLater, so the deferred deletions are sent explicitly; a window
        // that deletes itself on closing is then gone before the next command or the second locale
        // opens it again.
        const auto close = [](QWidget* window) {
            if (window)
                window->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        for (const char* name : {"en_US", "de_DE"}) {
            SCOPED_TRACE(name);
            // The default is set before any window of this round is opened, so that fields and
            // labels are filled under it. Every window is closed again within the round, and none
            // carries texts over from the other locale.
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            const QString locale = QString::fromLatin1(name) + ", ";
            const auto check = [&](QWidget* window, const QString& state) {
                CheckWindow(window, locale + state, leftToOthers);
            };
            // Turns a number written with a point into the locale's form: "2200.125" becomes
            // "2200,125" in German. Only the decimal sign changes, so the expected texts hold no
            // digit grouping.
            const auto shown = [](const char* number) {
                return QString::fromLatin1(number).replace('.', QLocale().decimalPoint());
            };

            auto* battery = Command<ComponentEditor>("EditBattery");
            check(battery, "battery");
            if (battery) {
                EXPECT_EQ(battery->EditF[3]->text(), shown("2200.125"));
                PickRow(battery, "LiPo 5000");
                check(battery, "battery of 22 Ah");
            }
            close(battery);
            check(Command<ComponentEditor>("EditESC"), "speed controller");
            close(w->EscDia);
            auto* gear = Command<ComponentEditor>("EditGearbox");
            // The rows of this chooser end with the gear ratio, so the row is looked up by its
            // record id and not by its text.
            if (gear)
                PickRow(gear, Globals::IndexFromComboTag(gear->Combo, Planetary));
            check(gear, "gearbox");
            close(gear);

            auto* motor = Command<MotDialog>("EditMotor");
            check(motor, "motor");
            if (motor) {
                // The first measurement holds the two noisy values, so these lines fail if a field
                // prints a double with all its digits.
                EXPECT_EQ(motor->EditF[MotorFields::Voltage(0)]->text(), shown("14.155"));
                EXPECT_EQ(motor->EditF[MotorFields::Current(0)]->text(), shown("1.612"));
            }
            close(motor);

            auto* prop = Command<PropDialog>("EditPropeller");
            check(prop, "propeller");
            if (prop) {
                QTest::mouseClick(prop->GenerateThr, Qt::LeftButton);
                check(prop->ThrConstantsDW, "Generate thrust constants");
                // The propeller's long name is cut short above the diagram, whole as tooltip.
                if (prop->ThrConstantsDW) {
                    // Only the size goes through the locale: in German the tooltip starts with
                    // "17,874x12,125". The name is added as it is stored.
                    EXPECT_EQ(prop->ThrConstantsDW->Headline->toolTip(), shown("17.874x12.125 ") + LongName);
                    // Pairs added with figures at their fields' limits: every figure whole
                    // in its column ("-20,125" showed "-20...", an altitude "169...").
                    ConstantsWindow* thrust = prop->ThrConstantsDW;
                    const char* pairs[][4] = {{"8000", "1500", "2250", "-20.125"},
                                              {"8000", "1500", "16948.999", "20.125"},
                                              {"99999.999", "99999.999", "-1000", "-273.149"}};
                    // Each pair fills the four fields and is then added, so the list holds three
                    // rows of extreme figures when it is measured. The altitude is in the third
                    // field and the temperature in the fourth.
                    for (const auto& pair : pairs) {
                        for (int i = 0; i < 4; ++i)
                            Enter(thrust->EditF[static_cast<size_t>(i)], shown(pair[i]));
                        QTest::mouseClick(thrust->ButtonAdd, Qt::LeftButton);
                    }
                    check(thrust, "thrust constants, pairs at the fields' limits added");
                    // Typed for the layout only: its closing below gives them up.
                    dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Don't set"
                }
                QTest::mouseClick(prop->GeneratePwr, Qt::LeftButton);
                check(prop->PwrConstantsDW, "Generate power constants");
                // Closing the thrust window uses up the answer queued above, since its added pairs
                // were never set. The power window received no pairs, so no answer is queued for
                // it. Both are closed before the propeller editor they were opened from.
                close(prop->ThrConstantsDW);
                close(prop->PwrConstantsDW);
            }
            close(prop);

            auto* wire = Command<WireDialog>("EditStator");
            check(wire, "stator");
            if (wire) {
                // A stator whose wire takes ten layers in its slot.
                PickRow(wire, 0);
                // Each value replaces what the field held and is finished with Return, as a user
                // would enter it. Field 7 is left out and keeps its content.
                for (const auto& [field, text] : {std::pair{0, "0.25"}, {1, "1"}, {2, "8"}, {3, "3"}, {4, "5"},
                                                  {5, "4"}, {6, "10"}, {8, "3"}}) {
                    wire->EditF[field]->setFocus();
                    wire->EditF[field]->selectAll();
                    QTest::keyClicks(wire->EditF[field], shown(text));
                    QTest::keyClick(wire->EditF[field], Qt::Key_Return);
                }
                // One figure for each layer, ten joined by dashes. Comparing the text first makes
                // sure that the layout check below measures this long line and not an empty or
                // shorter result.
                EXPECT_EQ(wire->StaticT[21]->text(), "29-28-28-28-28-28-26-19-13-7");
                check(wire, "winding calculator, ten layers");
            }
            close(wire);
        }
        // The default locale belongs to the whole process, so later tests would inherit the German
        // one. The assertions that can leave this method stand before the loop; the checks inside
        // it record a failure and carry on, so this line is still reached.
        QLocale::setDefault(QLocale::c());
    }

    // Opens every window beside the editors as a user does, with long contents, and
    // tells what LayoutCheck finds wrong in each while the window is shown (a failing
    // desktop case's picture shows it), but for faults whose text holds `leftToOthers`.
    void CheckEveryWindowsLayout(const QString& leftToOthers = {})
    {
        // Done before the steps run, because the calculators are opened by Tools commands.
        ToolsMenu::AddMenuHandlers(*app);
        Open(LongDrive);
        // The windows take their contents from the open drive. On any other drive they would show
        // short names and the checks would pass without testing much.
        ASSERT_EQ(w->drv->m.id, LongMotor);
        // A document to import from, deep in folders with long names.
        const QString deep = TempPath("Extraordinarily Long Folder Name 1234/Another Long Folder Name 12345/");
        // The whole chain of folders has to exist before the document is written into it.
        ASSERT_TRUE(QDir().mkpath(deep));
        const QString source = deep + "Extraordinarily Long Document Name 1234.qxd";
        ImportSource::Make(source);

        const auto check = [&](QWidget* window, const QString& state) { CheckWindow(window, state, leftToOthers); };
        // Each step is a function of its own, so a failed ASSERT or an early return leaves only
        // that step and the following windows are still opened. The order counts, because the
        // steps share the database and later ones see the rows that earlier ones added or changed.
        const std::vector<std::pair<QString, std::function<void()>>> windows = {
            {"preferences",
             [&] {
                 auto* prefs = Command<PrefsDia>("FilePreferences");
                 check(prefs, "preferences");
                 if (prefs) {
                     // Joins two texts of the page in one comparison: a port of 65535 and a limit
                     // of 50, both stored by the constructor.
                     EXPECT_EQ(prefs->EditF[6]->text() + " " + prefs->StaticT[13]->text(), "65535 50%");
                 }
             }},
            {"add bookmark", [&] { check(Command<BookmarkAdd>("EditAddBookmark"), "add bookmark"); }},
            {"edit bookmarks",
             [&] {
                 auto* bookmarks = Command<BookmarkEdit>("EditEditBookmarks");
                 check(bookmarks, "edit bookmarks");
                 if (!bookmarks)
                     return;
                 // Names cut short by their column show whole as tooltip; names that fit need none.
                 QTableWidget* motors = bookmarks->ListBookmarks[0];
                 // Makes sure row 0 is the long motor before its tooltip is judged. The name in
                 // row 1 is short enough for the column, so its tooltip has to be empty.
                 ASSERT_EQ(motors->item(0, 1)->text(), LongName);
                 EXPECT_EQ(TipOf(motors, 0, 1), LongName);
                 EXPECT_EQ(TipOf(motors, 1, 1), "");
                 QTableWidget* props = bookmarks->ListBookmarks[1];
                 // The long propeller is expected in the last row. Its text is put together from
                 // the size, the name and the 125 given to AddProp: "32.5x12.5", the name,
                 // "125mm".
                 const int last = props->rowCount() - 1;
                 EXPECT_EQ(TipOf(props, last, 1), "32.5x12.5 " + LongName + " 125mm");
             }},
            {"search palettes",
             [&] {
                 // The three palettes are opened one after another, and the command's own name
                 // marks the faults of each.
                 for (const auto& [command, text] : {std::pair{"EditFindName", LongName}, {"EditFindKV", QString("12500")},
                                                     {"EditFindWeight", QString("1250.5")}}) {
                     auto* palette = Command<SearchPalette>(command);
                     if (palette)
                         QTest::keyClicks(palette->EditField1, text);
                     check(palette, command);
                 }
             }},
            {"browser",
             [&] {
                 // The browser asks for a file when it opens, so the answer, here the test's own
                 // database, is queued first.
                 dialogs.files.push_back(db->File());
                 auto* browser = Command<EditBase>("FileEditDatabase");
                 check(browser, "browser");
                 if (!browser)
                     return;
                 browser->PopupTabs->setCurrentText("Motors");
                 // The columns are as wide as their longest values: a time stamp shows whole.
                 QAbstractItemModel* grid = browser->ListBoxTab->model();
                 // Looks the column up by its heading, so added or moved columns do not matter.
                 // Without a match the index would be invalid and its text empty, which fails the
                 // comparison below.
                 int ts = 0;
                 while (ts < grid->columnCount() && grid->headerData(ts, Qt::Horizontal).toString() != "ts")
                     ++ts;
                 // Pins the third row to motor 10, the record whose time stamp the next lines
                 // expect. An empty tooltip then shows that the column is wide enough for it.
                 ASSERT_EQ(grid->index(2, 0).data().toString(), "10");
                 EXPECT_EQ(grid->index(2, ts).data().toString(), "2024-12-31 23:59:59");
                 EXPECT_EQ(TipOf(browser->ListBoxTab, 2, ts), "");
                 browser->EditTab[0]->setText("select myid, Name, Rem, kV, Weight from Motors where Name like 'Extra%'");
                 browser->PushTab[1]->click();
                 // A script whose long statement fails: the label keeps the statement, cut
                 // short, and whole in its tooltip.
                 const QString statement = "update Motors set Rem='" + LongName + " " + LongName + "' where nosuchcolumn=10";
                 // The statement names a column that the table lacks, so running the script fails
                 // and leaves the statement on the label. The start is compared because the label
                 // shortens the rest; the tooltip has to hold the statement in full.
                 const QString script = WriteFile("script.sql", statement.toUtf8() + "\n");
                 dialogs.files.push_back(script);
                 browser->PushTab[3]->click();
                 EXPECT_EQ(dialogs.Messages().size(), 2) << dialogs.Messages().join('\n').toStdString();
                 EXPECT_TRUE(browser->StaticTab->text().startsWith("update Motors set Rem='Extraordinarily"));
                 EXPECT_EQ(browser->StaticTab->toolTip(), statement);
                 check(browser, "browser, after a select and a failed script");

                 // A table of more than a thousand rows, seen from row 1,000 on: the ids whole.
                 {
                     // All 1,200 inserts go into one batch, which ends with this block, before the
                     // browser reads the table. Ids run from 1 without gaps, so the row with index
                     // n holds id n + 1.
                     ClassDB::Batch batch(*db);
                     for (int id = 1; id <= 1200; ++id)
                         db->Execute("insert into Stators (myid, Name, StatorDia) values (?, ?, ?)",
                                     {id, "Stator " + QString::number(id), 28.5});
                     ASSERT_TRUE(batch.Commit());
                 }
                 browser->PopupTabs->setCurrentText("Stators");
                 // Row indexes count from 0, so index 1050 is the record with id 1051. Events are
                 // processed so that the view has scrolled before the cell in its top left corner
                 // is read.
                 browser->ListBoxTab->scrollTo(browser->ListBoxTab->model()->index(1050, 0), QAbstractItemView::PositionAtTop);
                 QApplication::processEvents();
                 ASSERT_EQ(browser->ListBoxTab->indexAt(QPoint(1, 1)).data().toString(), "1051");
                 check(browser, "browser, Stators from row 1,050 on");
             }},
            {"import",
             [&] {
                 dialogs.files.push_back(source);
                 auto* import = Command<ImportBase>("FileImportDatabase");
                 check(import, "import, listed");
                 if (!import)
                     return;
                 // Listing goes on after the command has returned, so the window is checked once
                 // at work and then waited for, up to ten seconds. Nothing can be chosen for
                 // import until the tree has entries.
                 ASSERT_TRUE(WaitFor([&] { return !import->Busy(); }, 10000, true));
                 ASSERT_GT(import->box->topLevelItemCount(), 0);
                 import->BevelButton1[0]->click();
                 import->ImportButton->click();
                 ASSERT_TRUE(WaitFor([&] { return !import->Busy(); }, 10000, true));
                 // The count in front is left open by comparing only the ending. The three spaces
                 // at the end belong to the caption.
                 EXPECT_TRUE(import->Headline->text().endsWith("entries imported   ")) << import->Headline->text().toStdString();
                 check(import, "import, imported");
             }},
            {"print selection", [&] { check(Command<PrintSelect>("FilePrintSelection"), "print selection"); }},
            {"data submission",
             [&] {
                 // The user's own records of every category, long names among them.
                 for (const char* table : {"Batteries", "ESC", "Gear", "Motors", "Props"})
                     EXPECT_TRUE(db->Execute(QString("update %1 set tbs=0").arg(table)));
                 // Closed again below, so that the second command opens the window afresh under
                 // the developer flag.
                 auto* submit = Command<Submit>("FileDataSubmission");
                 check(submit, "data submission");
                 if (submit) {
                     EXPECT_GT(submit->ListBox1->rowCount(), 10);
                     submit->close();
                 }
                 // The maintainer's page of a developer build, with its German captions.
                 Globals::DevVersion = true;
                 // The flag is needed only while the window is opened, and it is cleared at once
                 // because it is global: the steps that follow would otherwise run as a developer
                 // build.
                 auto* maintainer = Command<Submit>("FileDataSubmission");
                 Globals::DevVersion = false;
                 check(maintainer, "data submission, the maintainer's page");
                 if (maintainer) {
                     EXPECT_TRUE(maintainer->BevelMarkNone->isVisible());
                     maintainer->close();
                 }
             }},
            {"thrust windows",
             [&] {
                 auto* eval = Command<PropEvalWindow>("FileWebEval");
                 check(eval, "Website Evaluation");
                 if (!eval)
                     return;
                 const QStringList row{LongName, "32", "18", "125", "12500", "12500", "2500", "35.5"};
                 for (int i = 0; i < row.size(); ++i)
                     Type(eval->EditF[i], row[i]);
                 // Three rounds give three rows. After each one, fields 0 to 5 are typed again,
                 // while 6 and 7 are left as they are. The name is cut short in its column and
                 // needs a tooltip; the "32" beside it does not.
                 for (int k = 0; k < 3; ++k) {
                     QTest::mouseClick(eval->PushAdd, Qt::LeftButton);
                     Type(eval->EditF[0], LongName);
                     for (int i = 1; i < 6; ++i)
                         Type(eval->EditF[i], row[i]);
                 }
                 EXPECT_EQ(eval->ListBox1->model()->rowCount(), 3);
                 EXPECT_EQ(TipOf(eval->ListBox1, 2, 0), LongName);
                 EXPECT_EQ(TipOf(eval->ListBox1, 2, 1), "");
                 check(eval, "Website Evaluation, listed");
                 // A point just inside the list's top left corner lies on the first row, and the
                 // double click there opens the synonyms window.
                 QTest::mouseDClick(eval->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
                 check(eval->synwin, "Synonyms");
                 check(Command<TolvaWindow>("FileImportTolvaData"), "Dr. Tolva");
             }},
            {"calculators",
             [&] {
                 auto* simple = Command<SimpleCalc>("ToolsSimplePropCalculator");
                 check(simple, "simple calculator");
                 if (simple) {
                     for (const auto& [field, text] : {std::pair{0, "12500"}, {1, "44.44"}, {2, "99.99"}})
                         Enter(simple->EditS[field], text);
                     // 44.44 * 99.99 is 4443.5556, shown with one decimal as 4443.6.
                     EXPECT_EQ(simple->StaticT[4]->text(), "Pin 4443.6 W");
                     check(simple, "simple calculator, computed");
                 }
                 auto* rotor = Command<RotorCalc>("ToolsRotorCalculator");
                 if (rotor) {
                     const char* inputs[] = {"125", "12", "5", "28", "1", "0.5", "6", "60"};
                     for (int i = 0; i < 8; ++i)
                         Enter(rotor->EditF[i], inputs[i]);
                 }
                 if (rotor) {
                     // A result label in view shows that the inputs were accepted, so the check
                     // below measures a computed page and not a blank one.
                     EXPECT_TRUE(rotor->StaticT[23]->isVisible());
                 }
                 check(rotor, "rotor calculator, computed");
                 // Every length and count at its field's limit: a figure wider than its
                 // label ("10996204133,39%") is cut short and whole as its tooltip.
                 if (rotor) {
                     const char* inputs[] = {"999.999", "999.999", "999.999", "32767", "32767", "999.999", "999.999", "999.999"};
                     for (int i = 0; i < 8; ++i)
                         Enter(rotor->EditF[i], inputs[i]);
                     EXPECT_TRUE(rotor->StaticT[14]->isVisible());
                     check(rotor, "rotor calculator at its fields' limits");
                 }
                 auto* units = Command<Units>("ToolsUnitconversion");
                 if (units)
                     for (QLineEdit* field : {units->Editg, units->EditNcm, units->Editcm, units->Editm, units->Editkm,
                                              units->EditC, units->Editmm})
                         Enter(field, "125.5");
                 check(units, "unit conversion, converted");
             }},
        };
        // Runs the steps in the order of the table. The trace puts the step's name on every
        // failure, including those raised inside CheckWindow.
        for (const auto& [name, run] : windows) {
            SCOPED_TRACE(name.toStdString());
            run();
        }
    }
};

}
