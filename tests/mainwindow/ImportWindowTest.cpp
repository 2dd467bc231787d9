// Import Data...: the command opens a second database for reading, the import window
// lists what the open one lacks, and its buttons import the ticked rows.

#include "CompositionFixture.h"
#include "ImportSource.h"
#include "WindowKeys.h"
#include "RedrawInterval.h"
#include "app/ProgressDialog.h"
#include "dialogs/ImportBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

namespace Src = ImportSource;

class ImportWindow : public CompositionTest {
protected:
    ImportWindow() { Src::Make(sourcePath); }

    // Chooses Import Data... with `file` picked in the file dialog; the window it opened.
    ImportBase* Choose(const QString& file)
    {
        if (!main) {
            main = Open();
            Activate(main);
        }
        dialogs.Clear();
        dialogs.files.push_back(file);
        EXPECT_TRUE(app->Dispatch("FileImportDatabase"));
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* import = qobject_cast<ImportBase*>(window); import && import->isVisible())
                return import;
        return nullptr;
    }
    // Awaits the end of the listing or import in hand: the headline tells its outcome
    // and nothing runs.
    static void Finish(ImportBase* window)
    {
        // (Its run's handler over too: the window is no longer modal.)
        ASSERT_TRUE(WaitFor([&] { return window->Headline->isVisible() && !window->Busy() && !QApplication::activeModalWidget(); },
                            20000, true));
    }
    int Motors() { return db->Count("select myid from Motors"); }
    // The rows of the tables the import window lists.
    static int Components(ClassDB& in)
    {
        int rows = 0;
        for (const char* table : {"Batteries", "ESC", "Gear", "Props", "Stators", "Motors"})
            rows += in.Count(QString("select myid from ") + table);
        return rows;
    }
    // Closes the main window (or quits) in the middle of an import of many motors: the
    // import stops as Stop stops it, what it copied is kept, then the window closes.
    // Forty more motors in the source, each with a drive, so that an import runs for a while.
    void AddBulkMotors()
    {
        ClassDB source;
        ASSERT_EQ(source.OpenDB(sourcePath), ClassDB::Opened);
        for (int k = 0; k < 40; ++k) {
            Src::Insert(source, "Motors", {"myid", "Name", "kV", "Rm", "Imax", "mgear_id", "mesc_id"},
                        {100 + k, QString("Bulk %1").arg(k, 2, 10, QChar('0')), 1000.0 + k, 0.05, 30.0, 1, 0});
            Src::Insert(source, "DriveSets", {"myid", "Name", "mot_id", "esc_id", "bat_id", "gear_id", "prop_id"},
                        {100 + k, QString("Bulk %1").arg(k), 100 + k, 0, 1, 1, 0});
        }
    }
    // The stopped import's message: the entries imported and the ticked ones left.
    static std::pair<int, int> Stopped(const QString& message)
    {
        const QRegularExpressionMatch told =
            QRegularExpression("^The import was stopped: (\\d+) entries were imported, (\\d+) ticked entries were not\\.$")
                .match(message);
        EXPECT_TRUE(told.hasMatch()) << message.toStdString();
        return {told.captured(1).toInt(), told.captured(2).toInt()};
    }
    // The message of a change of the drive shown that could not be stored.
    static QString UnsavedText(const QString& drive)
    {
        return QStringLiteral("The drive \"%1\" could not be saved: the database \"QXbase.qxd\" is locked by another "
                              "program. It is saved as soon as the database lets it; until then the red light beside "
                              "the motor list shows that it is not saved.")
            .arg(drive);
    }
    // A number of cells typed over the drive shown (3 cells of 3.7 V stored), as the user types it:
    // taken at once, or (typed while work runs) once the work has ended.
    // The cells typed into the main window as the window system hands keys on (Ctrl+A, the
    // count, Return): taken at once, unless a modal window blocks the main window.
    void TypeCells(int count, bool atOnce = true)
    {
        // (Typed at once: once no run's window is modal, as a user types once the window takes keys.)
        if (atOnce) {
            ASSERT_TRUE(WaitFor([] { return !QApplication::activeModalWidget(); }, 20000));
        }
        TypedInto(main->EditMain[0], QString::number(count), true);
        if (atOnce) {
            ASSERT_EQ(main->drv->bat.cells, count);
        }
    }
    // The stored voltage of the drive shown, as the file holds it (read on a connection of its own).
    double StoredInFile()
    {
        SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement row(file, "select last_U from DriveSets where myid=1");
        return row.executeStep() ? row.getColumn(0).getDouble() : 0;
    }
    // The import window over forty more motors, listed and every row ticked.
    ImportBase* EveryRowTicked()
    {
        AddBulkMotors();
        ImportBase* window = Choose(sourcePath);
        if (window) {
            Finish(window);
            window->BevelButton1[0]->click();  // Tag all
            Finish(window);
        }
        return window;
    }
    // Imports the ticked rows, running `during` once, when the import has copied three
    // motors and lets events run.
    void ImportRunning(ImportBase* window, const std::function<void()>& during)
    {
        ProgressDialog::RedrawIntervalMs = 0;
        const int before = Motors();
        const QMetaObject::Connection at =
            QObject::connect(window->Prog, &QProgressBar::valueChanged, [this, before, during, done = false]() mutable {
                if (!done && Motors() >= before + 3) {
                    done = true;
                    during();
                }
            });
        dialogs.Clear();
        window->ImportButton->click();
        QObject::disconnect(at);
        ProgressDialog::RedrawIntervalMs = 50;
    }
    // Six cells typed as an import begins, and the save timer run out while it runs: the
    // drive waits for the import's end, its row as it was.
    void SixCellsWaitForTheImport(QSignalSpy& saveTimer)
    {
        ASSERT_EQ(main->drv->bat.cells, 6);
        ASSERT_TRUE(saveTimer.wait(20000));
        EXPECT_TRUE(main->SaveTimer->isActive());
        EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1) << "not in the import's transaction";
    }
    void CloseDuringAnImport(const std::function<void()>& close)
    {
        AddBulkMotors();
        ImportBase* window = Choose(sourcePath);
        ASSERT_NE(window, nullptr);
        Finish(window);
        window->BevelButton1[0]->click();  // Tag all
        const int ticked = window->Count_tbi();
        const int before = Motors();
        const int componentsBefore = Components(*db);
        const QString file = db->File();
        // The close comes as the import lets events run after its third motor: the
        // progress bar takes each row (every step is drawn), and the close is made there,
        // at that row, however fast or slow the machine is.
        ProgressDialog::RedrawIntervalMs = 0;
        QPointer<MainWindow> shown(main);
        QPointer<ImportBase> import(window);
        int importedAtClose = -1;
        const QMetaObject::Connection atRow = QObject::connect(window->Prog, &QProgressBar::valueChanged, [&] {
            if (importedAtClose < 0 && Motors() >= before + 3) {
                importedAtClose = Motors() - before;
                close();
            }
        });
        window->ImportButton->click();
        QObject::disconnect(atRow);
        ProgressDialog::RedrawIntervalMs = 50;
        ASSERT_EQ(importedAtClose, 3);
        // The window waited for the import's Stop, then closed with it and its document.
        ASSERT_TRUE(WaitFor([&] { return shown.isNull() || !shown->isVisible(); }, 10000, true));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(import.isNull() || !import->isVisible());
        EXPECT_FALSE(db->IsOpen());
        // The stop is told: how many entries were imported, and that the rest were not.
        ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
        const auto [imported, left] = Stopped(dialogs.Messages()[0]);
        // What the stopped import had copied is in the file, up to the row in hand; the
        // rest was not begun.
        ClassDB again;
        ASSERT_EQ(again.OpenDB(file), ClassDB::Opened);
        EXPECT_EQ(again.Count("select myid from Motors") - before, importedAtClose);
        EXPECT_EQ(imported + left, ticked);
        EXPECT_EQ(Components(again) - componentsBefore, imported);
        EXPECT_EQ(again.Count("select d.myid from DriveSets d join Motors m on m.myid=d.mot_id"),
                  again.Count("select myid from Motors"));
    }

    QString sourcePath = TempPath("other.qxd");
    MainWindow* main = nullptr;
};

TEST_F(ImportWindow, ListsTagsAndImportsFromItsMenuCommand)
{
    const QByteArray before = Bytes(sourcePath);
    ImportBase* window = Choose(sourcePath);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(app->MenuItem("FileImportDatabase")->isVisible());
    EXPECT_EQ(dialogs.log.front().text, "Select the database file to be imported");
    EXPECT_EQ(window->windowTitle(), "Import other.qxd");
    // Filling the list changes no row it holds: were each row's texts and tick box a
    // change, the ticked rows would be counted again for every row listed.
    QSignalSpy changes(window->box, &QTreeWidget::itemChanged);
    Finish(window);
    EXPECT_EQ(changes.count(), 0);
    // The fixture holds none of the source's rows but its built-in ones.
    EXPECT_EQ(window->Headline->text(), "7 entries");
    EXPECT_EQ(window->RunningText->text(), "Select items to be imported");
    EXPECT_FALSE(window->ImportButton->isEnabled());
    EXPECT_TRUE(window->PushClose->isEnabled());
    EXPECT_FALSE(window->StopButton->isEnabled());

    // Tag the motor row by selecting it.
    QTreeWidgetItem* motorRow = nullptr;
    for (int r = 0; r < window->box->topLevelItemCount(); ++r)
        if (window->box->topLevelItem(r)->text(2) == "M1")
            motorRow = window->box->topLevelItem(r);
    ASSERT_NE(motorRow, nullptr);
    EXPECT_EQ(motorRow->text(1), "Motor");
    EXPECT_FALSE(window->BevelButton1[2]->isEnabled());
    motorRow->setSelected(true);
    ASSERT_TRUE(window->BevelButton1[2]->isEnabled());
    window->BevelButton1[2]->click();
    EXPECT_EQ(window->Count_tbi(), 1);
    ASSERT_TRUE(window->ImportButton->isEnabled());
    EXPECT_TRUE(window->BevelButton1[1]->isEnabled());

    const int motors = Motors();
    window->ImportButton->click();
    Finish(window);
    EXPECT_EQ(window->Headline->text(), "1 entry imported   ");
    EXPECT_EQ(Motors(), motors + 1);
    EXPECT_FALSE(window->ImportButton->isEnabled());
    // Ticking again and importing again adds nothing.
    window->BevelButton1[1]->click();
    window->BevelButton1[2]->click();
    window->ImportButton->click();
    Finish(window);
    EXPECT_EQ(window->Headline->text(), "0 entries imported   ");
    EXPECT_EQ(Motors(), motors + 1);

    // "Tag all" ticks every row and disables itself.
    window->BevelButton1[0]->click();
    EXPECT_EQ(window->Count_tbi(), 7);
    EXPECT_FALSE(window->BevelButton1[0]->isEnabled());

    QPointer<ImportBase> gone(window);
    window->PushClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(Bytes(sourcePath), before);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// The keys of a list of rows, the tick column in view: a row clicked on its name, then End
// goes to the last row and Home to the first, each shown with its tick box, without the
// list scrolled sideways; Space ticks the row in hand.
TEST_F(ImportWindow, EndAndHomeGoThroughTheRowsWithTheTickColumnInView)
{
    AddBulkMotors();
    ImportBase* window = Choose(sourcePath);
    ASSERT_NE(window, nullptr);
    Finish(window);
    QTreeWidget* list = window->box;
    const int rows = list->topLevelItemCount();
    ASSERT_GT(rows, 40);
    ASSERT_GT(list->horizontalScrollBar()->maximum(), 0) << "the case needs a list wider than it shows";
    Activate(window);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 2)).center());
    ASSERT_EQ(list->currentIndex().row(), 1);
    const auto inView = [list](int row) {
        const QRect tick = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->rect().contains(tick);
    };
    for (const auto& [key, row] : {std::pair{Qt::Key_End, rows - 1}, std::pair{Qt::Key_Home, 0},
                                   std::pair{Qt::Key_End, rows - 1}}) {
        QTest::keyClick(list, key);
        EXPECT_EQ(list->currentIndex().row(), row) << QKeySequence(key).toString().toStdString();
        EXPECT_TRUE(inView(row)) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << QKeySequence(key).toString().toStdString();
    }
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->topLevelItem(rows - 1)->checkState(0), Qt::Checked);
    EXPECT_EQ(window->Count_tbi(), 1);
    EXPECT_TRUE(window->ImportButton->isEnabled());
    window->close();
}

TEST_F(ImportWindow, ClosingWhileItListsStopsTheListingFirst)
{
    ImportBase* window = Choose(sourcePath);
    ASSERT_NE(window, nullptr);
    QPointer<ImportBase> watched(window);
    bool closedWhileBusy = false;
    // Closed at the first moment the listing lets events run.
    QTimer::singleShot(0, window, [&] {
        closedWhileBusy = window->Busy();
        window->close();
    });
    ASSERT_TRUE(WaitFor([&] { return watched.isNull() || !watched->isVisible(); }, 10000, true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closedWhileBusy);
    EXPECT_TRUE(watched.isNull());
}

// Stop while the window lists, early and late: its headline says that the list holds the
// entries listed before Stop, and they can be imported.
TEST_F(ImportWindow, StopWhileItListsSaysTheListIsThePartReadBeforeIt)
{
    AddBulkMotors();
    const RedrawInterval everyStep(0);
    const struct {
        const char* moment;
        const char* table;   // the headline of the table being read when Stop is clicked
        int listedBefore;    // entries listed when it is clicked, at least
    } moments[] = {
        {"at the first battery", "Scanning the battery table...", 0},
        {"amid the motors", "Scanning the motor table...", 20},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        if (main)
            Activate(main);  // the main window in front again, its import window closed
        bool clicked = false;
        ImportBase* window = nullptr;
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* w = qobject_cast<ImportBase*>(top); w && w->isVisible() && w->StopButton->isEnabled()
                                                               && w->Headline->text() == m.table
                                                               && w->ItemCount() >= m.listedBefore && !clicked) {
                    clicked = true;
                    window = w;
                    w->StopButton->click();
                }
        });
        stopper.start(0);
        ImportBase* opened = Choose(sourcePath);
        ASSERT_NE(opened, nullptr);
        Finish(opened);
        stopper.stop();
        ASSERT_TRUE(clicked);
        ASSERT_EQ(window, opened);
        const int listed = window->box->topLevelItemCount();
        EXPECT_LT(listed, 47) << "the listing ended at Stop";
        EXPECT_EQ(window->Headline->text(), (listed == 1 ? QString("1 entry") : QString("%1 entries").arg(listed))
                                                + " listed before Stop");
        EXPECT_EQ(window->RunningText->text(), listed > 0 ? "Select items to be imported" : "");
        if (listed > 0) {
            const int motors = Motors();
            window->BevelButton1[0]->click();  // Tag all
            window->ImportButton->click();
            Finish(window);
            EXPECT_GT(Motors(), motors);
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Import Data... chosen twice opens two windows; closing the main window closes both, the
// earlier one too, so that no window is left over the closed document.
TEST_F(ImportWindow, ClosingTheMainWindowClosesEveryImportWindowItOpened)
{
    QPointer<ImportBase> first(Choose(sourcePath));
    ASSERT_TRUE(first);
    Finish(first);
    Activate(main);
    ImportBase* second = nullptr;
    dialogs.files.push_back(sourcePath);
    ASSERT_TRUE(app->Dispatch("FileImportDatabase"));
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* import = qobject_cast<ImportBase*>(window); import && import != first && import->isVisible())
            second = import;
    ASSERT_NE(second, nullptr);
    QPointer<ImportBase> later(second);
    Finish(later);
    ASSERT_TRUE(first->isVisible());

    EXPECT_TRUE(main->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_TRUE(later.isNull() || !later->isVisible());
}

TEST_F(ImportWindow, ClosingTheMainWindowDuringAnImportStopsItAndKeepsWhatWasImported)
{
    CloseDuringAnImport([this] { main->close(); });
}

// Without automatic saving, cells and Save Configuration (Ctrl+S) typed into the main window
// during an import, which the import's window blocks, then the main window closed: the keys
// went nowhere, and the file holds the drive as it was.
TEST_F(ImportWindow, CellsAndSaveConfigurationTypedDuringAnImportGoNowhere)
{
    CloseDuringAnImport([this] {
        TypeCells(6, false);
        KeyToWindow(main, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(main->EditMain[0]->text(), "3");
        EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1) << "not in the import's transaction";
        main->close();
    });
    EXPECT_DOUBLE_EQ(StoredInFile(), 11.1);
}

TEST_F(ImportWindow, QuittingDuringAnImportStopsItKeepsWhatWasImportedAndThenQuits)
{
    CloseDuringAnImport([this] { app->Quit(); });
    EXPECT_TRUE(app->QuitRequested());
}

// Six cells typed in the main window as an import begins: the save timer never writes
// them into the import's transaction. Another program's read keeps the import from being
// stored: one message says why, and the cells wait. With that program's read still on, the
// drive cannot be saved either, and a message names it. Let go, five cells typed and the
// window closed at once: the file holds them.
TEST_F(ImportWindow, ACellCountTypedDuringAFailedImportIsNotUndoneWithIt)
{
    Globals::DoSave = true;
    ImportBase* window = EveryRowTicked();
    ASSERT_NE(window, nullptr);
    const int motors = Motors();
    QSignalSpy saveTimer(main->SaveTimer, &QTimer::timeout);
    std::unique_ptr<SQLite::Database> reader;
    TypeCells(6);
    ImportRunning(window, [&] {
        SixCellsWaitForTheImport(saveTimer);
        reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
        reader->exec("begin");
        SQLite::Statement(*reader, "select count(*) from Motors").executeStep();
        window->StopButton->click();
    });
    ASSERT_TRUE(reader);
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"The import could not be stored: the database \"QXbase.qxd\" is locked by another program. "
                          "Nothing was imported; the entries stay ticked, for Import to try again."});
    EXPECT_EQ(window->Headline->text(), "0 entries imported   ");
    EXPECT_EQ(Motors(), motors);

    // The other program still reads: the drive cannot be saved, and the user is told. The
    // window keeps the change with the save light on, and tries again.
    dialogs.Clear();
    ASSERT_TRUE(main->SaveTimer->isActive());
    ASSERT_TRUE(saveTimer.wait(20000));
    EXPECT_EQ(dialogs.Messages(), QStringList{UnsavedText("Outrunner A")});
    EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1);
    EXPECT_EQ(main->drv->bat.cells, 6);
    EXPECT_EQ(main->EditMain[0]->text(), "6");
    EXPECT_TRUE(main->DriveUnsaved());
    EXPECT_FALSE(main->SaveLight->isHidden());
    // Still held: a try in the background fails without a word and without holding the window.
    QSignalSpy retried(main->SaveRetry, &QTimer::timeout);
    ASSERT_TRUE(retried.wait(10000));
    EXPECT_TRUE(main->DriveUnsaved());
    EXPECT_EQ(dialogs.Messages().size(), 1);
    // Once the other program lets go, the change is stored and the light goes out.
    reader.reset();
    ASSERT_TRUE(WaitFor([&] { return !main->DriveUnsaved(); }, 60000));
    EXPECT_DOUBLE_EQ(StoredInFile(), 22.2);
    EXPECT_TRUE(main->SaveLight->isHidden());
    window->close();
    TypeCells(5);
    ASSERT_TRUE(main->SaveTimer->isActive());
    main->close();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_DOUBLE_EQ(StoredInFile(), 18.5);
    EXPECT_EQ(dialogs.Messages().size(), 1);
}

// A change of the drive that another program keeps from being stored is never left
// behind unasked: closing asks (Cancel stays, Try Again stores once the program has let
// go), and so does showing another drive (its give-up button shows the other drive; the
// drive is then shown as stored).
TEST_F(ImportWindow, ADriveThatCannotBeStoredAsksOnClosingAndIsNotLeftUnsaid)
{
    Globals::DoSave = true;
    main = Open();
    auto reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
    reader->exec("begin");
    SQLite::Statement(*reader, "select count(*) from Motors").executeStep();
    QSignalSpy saveTimer(main->SaveTimer, &QTimer::timeout);
    TypeCells(6);
    ASSERT_TRUE(saveTimer.wait(20000));
    ASSERT_EQ(dialogs.Messages(), QStringList{UnsavedText("Outrunner A")});

    // Closing asks; Cancel keeps the window with its change.
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    EXPECT_FALSE(main->close());
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"The drive \"Outrunner A\" could not be saved: the database "
                                                "\"QXbase.qxd\" is locked by another program."});
    EXPECT_TRUE(db->IsOpen());
    EXPECT_EQ(main->EditMain[0]->text(), "6");
    EXPECT_TRUE(main->DriveUnsaved());

    // The stored count typed back, the program still reading: nothing waits to be stored,
    // and the light goes out without a word.
    dialogs.Clear();
    TypeCells(3);
    ASSERT_TRUE(saveTimer.wait(20000));
    EXPECT_FALSE(main->DriveUnsaved());
    EXPECT_TRUE(main->SaveLight->isHidden());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    dialogs.Clear();
    TypeCells(6);
    ASSERT_TRUE(saveTimer.wait(20000));
    ASSERT_TRUE(main->DriveUnsaved());

    // Another drive picked: asked as closing asks; the change given up, the other drive shown.
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Alternate);
    Pick(main->PopupMotors, "Inrunner B");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"The drive \"Outrunner A\" could not be saved: the database "
                                                "\"QXbase.qxd\" is locked by another program."});
    ASSERT_FALSE(dialogs.log.empty());
    EXPECT_EQ(dialogs.log[0].buttons, (QStringList{"Try Again", "Cancel", "Show Without Saving"}));
    EXPECT_EQ(main->drv->id, DriveB);
    EXPECT_FALSE(main->DriveUnsaved());
    EXPECT_TRUE(main->SaveLight->isHidden());
    Pick(main->PopupMotors, "Outrunner A");
    EXPECT_EQ(main->drv->bat.cells, 3);
    EXPECT_EQ(main->EditMain[0]->text(), "3");

    // Again a change held back; closing, Try Again once the program has let go stores it.
    dialogs.Clear();
    TypeCells(6);
    ASSERT_TRUE(saveTimer.wait(20000));
    ASSERT_TRUE(main->DriveUnsaved());
    dialogs.answers.push_back(DialogHost::Answer::Default);
    dialogs.onAsk = [&] { reader.reset(); };
    EXPECT_TRUE(main->close());
    EXPECT_EQ(dialogs.Texts("ask").size(), 1);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_DOUBLE_EQ(StoredInFile(), 22.2);
}

// Six cells typed as an import begins wait for its end to be stored. Another drive picked
// meanwhile asks first: trying again cannot store them while the import holds the
// document, so the question offers staying (Cancel: the drive and its cells stay, the
// picker back on it) or the other drive without them (given up: nothing stores them,
// not even once the import has ended).
TEST_F(ImportWindow, AnotherDrivePickedWhileTypedCellsWaitForTheImportAsksFirst)
{
    Globals::DoSave = true;
    MeasureSecondMotor();
    ImportBase* window = EveryRowTicked();
    ASSERT_NE(window, nullptr);
    QSignalSpy saveTimer(main->SaveTimer, &QTimer::timeout);
    const QString waits = "The change of the drive \"Outrunner A\" is saved once the task that is writing to the "
                          "database (an import, a merge, a Store) has ended.";
    // Drive B picked: it comes as an event while the import lets events run.
    const auto pickB = [&] {
        bool picked = false;
        QTimer::singleShot(0, main, [&] {
            Globals::SetToTag(main->PopupMotors, DriveB);
            picked = true;
        });
        ASSERT_TRUE(WaitFor([&] { return picked; }));
    };
    TypeCells(6);
    ImportRunning(window, [&] {
        SixCellsWaitForTheImport(saveTimer);
        dialogs.answers = {DialogHost::Answer::Cancel, DialogHost::Answer::Alternate};
        pickB();
        EXPECT_EQ(dialogs.Texts("ask"), QStringList{waits});
        ASSERT_EQ(dialogs.log.size(), 1u);
        EXPECT_EQ(dialogs.log[0].buttons, (QStringList{"", "Cancel", "Show Without Saving"}));
        EXPECT_EQ(main->drv->id, DriveA);
        EXPECT_EQ(main->PopupMotors->currentText(), "Outrunner A");
        EXPECT_EQ(main->EditMain[0]->text(), "6");
        EXPECT_FALSE(main->SaveLight->isHidden());
        pickB();
        EXPECT_EQ(dialogs.Texts("ask"), (QStringList{waits, waits}));
        EXPECT_EQ(main->drv->id, DriveB);
    });
    Finish(window);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 20000));
    EXPECT_DOUBLE_EQ(StoredInFile(), 11.1);
    EXPECT_EQ(main->drv->id, DriveB);
}

// A cell count typed as an import begins is stored after it, and the main window, reading its
// document again, shows it; one typed into the main window while the import runs (its window
// modal meanwhile) goes nowhere.
TEST_F(ImportWindow, ACellCountTypedAsAnImportBeginsIsStoredAfterItAndOneTypedDuringItGoesNowhere)
{
    Globals::DoSave = true;
    ImportBase* window = EveryRowTicked();
    ASSERT_NE(window, nullptr);
    const int ticked = window->Count_tbi();
    QSignalSpy saveTimer(main->SaveTimer, &QTimer::timeout);
    TypeCells(5);
    ImportRunning(window, [&] {
        TypeCells(6, false);
        EXPECT_EQ(main->drv->bat.cells, 5) << "the main window takes no key meanwhile";
        ASSERT_TRUE(saveTimer.wait(20000));
        EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1) << "not in the import's transaction";
    });
    Finish(window);
    ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 20000));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(window->Headline->text(), QString("%1 entries imported   ").arg(ticked));
    EXPECT_DOUBLE_EQ(StoredInFile(), 18.5);
    EXPECT_EQ(main->drv->bat.cells, 5);
    EXPECT_EQ(main->EditMain[0]->text(), "5");
}

// Stop during an import: the window says how many entries were imported and that the
// rest were not; ticking again and importing imports exactly those.
TEST_F(ImportWindow, StopSaysWhatWasImportedAndImportingAgainTakesTheRest)
{
    AddBulkMotors();
    ImportBase* window = Choose(sourcePath);
    ASSERT_NE(window, nullptr);
    Finish(window);
    window->BevelButton1[0]->click();  // Tag all
    const int ticked = window->Count_tbi();
    const int before = Components(*db);
    ProgressDialog::RedrawIntervalMs = 0;
    const int motors = Motors();
    const QMetaObject::Connection atRow = QObject::connect(window->Prog, &QProgressBar::valueChanged, [&] {
        if (window->StopButton->isEnabled() && Motors() >= motors + 3)
            window->StopButton->click();
    });
    dialogs.Clear();
    window->ImportButton->click();
    QObject::disconnect(atRow);
    ProgressDialog::RedrawIntervalMs = 50;
    Finish(window);
    ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
    const auto [imported, left] = Stopped(dialogs.Messages()[0]);
    EXPECT_EQ(Motors(), motors + 3);
    EXPECT_EQ(imported + left, ticked);
    EXPECT_GT(left, 0);
    EXPECT_EQ(Components(*db) - before, imported);
    EXPECT_EQ(window->Headline->text(), QString("%1 entries imported   ").arg(imported));
    EXPECT_TRUE(window->isVisible());

    // Ticked again and imported: the rest, and nothing twice.
    dialogs.Clear();
    window->BevelButton1[1]->click();  // Clear all
    window->BevelButton1[0]->click();  // Tag all
    window->ImportButton->click();
    Finish(window);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(window->Headline->text(), QString("%1 entries imported   ").arg(left));
    EXPECT_EQ(Components(*db) - before, ticked);
}

// Stop clicked while the import copies the rows of thousands of ticked entries: heard at
// the row in hand, no row is copied after it; the rows copied before it are stored in the
// file, and the window says exactly how many.
TEST_F(ImportWindow, StopWhileItCopiesThousandsOfRowsIsHeardAtTheRowInHand)
{
    {
        ClassDB source;
        ASSERT_EQ(source.OpenDB(sourcePath), ClassDB::Opened);
        ASSERT_TRUE(source.Execute("insert into Batteries(myid, Name, Capacity, Volt, Ri, Imax) with recursive "
                                   "n(i) as (select 100 union all select i+1 from n where i<3099) "
                                   "select i, 'Bulk ' || i, 2200, 3.7, 5, 40 from n"));
    }
    ImportBase* window = Choose(sourcePath);
    ASSERT_NE(window, nullptr);
    Finish(window);
    window->BevelButton1[0]->click();  // Tag all
    const int ticked = window->Count_tbi();
    ASSERT_GT(ticked, 3000);
    const auto batteries = [this] { return db->Count("select myid from Batteries"); };
    const int before = batteries();
    const int componentsBefore = Components(*db);
    // Every row is drawn, so that each lets events run; Stop is clicked once a thousand
    // batteries are copied, and the copies are followed from then on.
    const RedrawInterval everyStep(0);
    int atPress = -1, copiedAfter = 0;
    const QMetaObject::Connection atRow = QObject::connect(window->Prog, &QProgressBar::valueChanged, [&] {
        const int copied = batteries() - before;
        if (atPress < 0 && copied >= 1000 && window->StopButton->isEnabled()) {
            atPress = copied;
            window->StopButton->click();
        } else if (atPress >= 0) {
            copiedAfter = std::max(copiedAfter, copied - atPress);
        }
    });
    dialogs.Clear();
    window->ImportButton->click();
    QObject::disconnect(atRow);
    Finish(window);
    ASSERT_EQ(atPress, 1000);
    EXPECT_EQ(copiedAfter, 0) << "rows were copied after Stop";
    ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
    const auto [imported, left] = Stopped(dialogs.Messages()[0]);
    EXPECT_EQ(imported, atPress);
    EXPECT_EQ(imported + left, ticked);
    EXPECT_EQ(Components(*db) - componentsBefore, imported);
    EXPECT_EQ(window->Headline->text(), QString("%1 entries imported   ").arg(imported));
    // As the file holds it, read on a connection of its own.
    SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement count(file, "select count(*) from Batteries");
    ASSERT_TRUE(count.executeStep());
    EXPECT_EQ(count.getColumn(0).getInt() - before, imported);
}

TEST_F(ImportWindow, MotorsThatAreNotImportedAreNamedWithWhy)
{
    {
        ClassDB source;
        ASSERT_EQ(source.OpenDB(sourcePath), ClassDB::Opened);
        Src::Insert(source, "Motors", {"myid", "Name", "kV", "Rm", "mgear_id", "mesc_id"}, {20, "Lonely", 1500.0, 0.1, 1, 0});
        ASSERT_TRUE(source.Execute("update MData set n=0 where motor_id=?", {Src::M1}));
    }
    ImportBase* window = Choose(sourcePath);
    ASSERT_NE(window, nullptr);
    Finish(window);
    window->BevelButton1[0]->click();
    const int rows = window->box->topLevelItemCount();
    dialogs.Clear();
    window->ImportButton->click();
    Finish(window);
    EXPECT_EQ(dialogs.Messages(), QStringList{"Motor \"Lonely\" was not imported: it has no drive.\n"
                                              "Motor \"M1\" was not imported: its measured points give no fit."});
    EXPECT_EQ(window->Headline->text(), QString("%1 entries imported   ").arg(rows - 2));
    EXPECT_EQ(db->Count("select myid from Motors where Name in ('Lonely', 'M1')"), 0);
}

TEST_F(ImportWindow, ASourceOfAnotherKindIsRefusedAsFileOpenRefusesIt)
{
    const QString other = TempPath("other-kind.qxd");
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(other));
        ASSERT_TRUE(maker.Execute("drop table Stators"));
        ASSERT_TRUE(maker.Execute("create table Stators(myid integer)"));
    }
    EXPECT_EQ(Choose(other), nullptr);
    EXPECT_EQ(dialogs.Messages(), QStringList{"Database structure not compatible"});
    EXPECT_EQ(Choose(TempPath("missing.qxd")), nullptr);
    EXPECT_EQ(dialogs.Messages(), QStringList{"Database structure not compatible"});
    const QString garbage = WriteFile("garbage.qxd", QByteArray(100, 'x'));
    EXPECT_EQ(Choose(garbage), nullptr);
    EXPECT_EQ(dialogs.Messages(), QStringList{"The file \"garbage.qxd\" is not a database."});
}

}
