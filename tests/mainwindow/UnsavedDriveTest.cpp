// A change of the drive shown that another program keeps from being stored (it reads the
// file and holds its lock): the main window keeps it, the save light on, until it is
// stored or the user gives it up, through an update run and the reading of the drive
// that follows it, and on every way out of the drive.

#include "CompositionFixture.h"
#include "WhileScriptRuns.h"
#include "WindowKeys.h"
#include "app/LittleArrows.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>

namespace {

class UnsavedDrive : public CompositionTest {
protected:
    UnsavedDrive()
    {
        EXPECT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
        MeasureSecondMotor();
    }

    // A new main window on drive `drive`, the document opened again when a window closed
    // it, every stored supply as the fixture made it.
    void ShowWindow(int drive = DriveA)
    {
        if (main)
            main->close();
        DocumentOpenAgain();
        ASSERT_TRUE(db->Execute("update DriveSets set last_U=11.1 where myid=?", {DriveA}));
        ASSERT_TRUE(db->Execute("update DriveSets set last_U=12.0 where myid=?", {DriveB}));
        db->Commit();
        Globals::DoSave = true;
        main = Open(drive);
        Activate(main);
        dialogs.Clear();
    }
    // Another program reads the document's file and holds its lock until it lets go: no
    // write can be stored meanwhile.
    void AnotherProgramReads()
    {
        reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
        reader->exec("begin");
        SQLite::Statement(*reader, "select count(*) from Motors").executeStep();
    }
    void LetGo() { reader.reset(); }
public:
    // A supply typed into the supply field and Return: cells of a pack, the voltage of a
    // constant supply.
    // Typed as the window system hands keys on: a modal window blocks them.
    void TypeSupply(const QString& text) { TypedInto(main->EditMain[0], text, true); }
protected:
    // The supply typed while another program reads: the store is refused, said once.
    void Refused(const QString& text)
    {
        TypeSupply(text);
        ASSERT_TRUE(WaitFor([&] { return main->DriveUnsaved(); }, 20000));
        EXPECT_EQ(dialogs.Messages(), QStringList{UnsavedText(main->drv->Name)});
        EXPECT_FALSE(main->SaveLight->isHidden());
        dialogs.Clear();
    }
    // The stored supply of a drive, as the file holds it (read on a connection of its own).
    double StoredInFile(int drive)
    {
        SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement row(file, "select last_U from DriveSets where myid=?");
        row.bind(1, drive);
        return row.executeStep() ? row.getColumn(0).getDouble() : 0;
    }
    // The program has let go: the change is stored, and the light goes out.
    void StoredOnceLetGo(int drive, double supply)
    {
        LetGo();
        ASSERT_TRUE(WaitFor([&] { return !main->DriveUnsaved() && !main->SaveTimer->isActive(); }, 20000));
        EXPECT_DOUBLE_EQ(StoredInFile(drive), supply);
        EXPECT_TRUE(main->SaveLight->isHidden());
    }
    static QString UnsavedText(const QString& drive)
    {
        return QStringLiteral("The drive \"%1\" could not be saved: the database \"QXbase.qxd\" is locked by another "
                              "program. It is saved as soon as the database lets it; until then the red light beside "
                              "the motor list shows that it is not saved.")
            .arg(drive);
    }
    // An update file of `count` new packs in the download folder.
    static QString UpdateFile(const QString& name, int count)
    {
        QStringList lines;
        for (int k = 0; k < count; ++k)
            lines << QStringLiteral("v32;Batteries;%1;4;Pack %1;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07").arg(100 + k);
        QFile file(QDir(ClassHTTP::DownloadFolder()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines.join('\n') + '\n').toUtf8());
        return file.fileName();
    }
    // Database Update... chosen in the main window.
    UpdateWindow* UpdateWindowOfMain()
    {
        Activate(main);
        EXPECT_TRUE(app->Dispatch("FileDatabaseUpdate"));
        return qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    }
    // Offline Update with `file` chosen, and `during` once the merge lets the window's
    // events run; true when it ran then.
    bool OfflineUpdate(UpdateWindow* update, const QString& file, const std::function<void()>& during)
    {
        dialogs.files.push_back(file);
        return WhileScriptRuns(*db, [&] { update->PushFileUpdate->click(); }, during,
                               [&] { update->PushStop->click(); });
    }

    QPointer<MainWindow> main;
    std::unique_ptr<SQLite::Database> reader;
};

// In the reconfigurator the change waiting to be stored is the registered motor's drive's,
// while the window shows the modified motor's drive. The window closed: while the question
// waits, what runs meanwhile (the save timer, a paint) sees the drive the window shows; Cancel
// keeps it shown with the change waiting, and giving the change up closes the window.
TEST_F(UnsavedDrive, WhileTheQuestionWaitsTheWindowKeepsTheDriveItShows)
{
    ShowWindow(DriveA);
    AnotherProgramReads();
    Refused("5");
    // The reconfigurator as its arrows leave it: the registered drive holds the change, the
    // modified one is shown.
    main->drvm0 = main->drv;
    main->drvm1 = std::make_shared<DriveSet>(main.data(), db.get());
    main->drvm1->LoadDrv(main.data(), DriveA);
    main->drv = main->drvm1;
    main->OnDisplay = 3;
    const DriveSet* shown = main->drv.get();
    std::vector<const DriveSet*> seen;
    dialogs.onAsk = [&] {
        seen.push_back(main->drv.get());
        main->SaveTimer->start(0);
        EXPECT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 20000));
        main->repaint();
        seen.push_back(main->drv.get());
    };
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    EXPECT_FALSE(main->close());
    dialogs.onAsk = {};
    ASSERT_EQ(dialogs.Texts("ask"),
              QStringList{QStringLiteral("The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is "
                                         "locked by another program.")});
    EXPECT_EQ(seen, (std::vector<const DriveSet*>{shown, shown}));
    EXPECT_EQ(main->drv.get(), shown);
    EXPECT_TRUE(main->DriveUnsaved());
    EXPECT_EQ(main->drvm0->bat.cells, 5);
    // Given up, the window closes.
    dialogs.answers.push_back(DialogHost::Answer::Alternate);
    EXPECT_TRUE(main->close());
    LetGo();
}

// A motor picked while another program keeps the change of the drive shown from being
// stored: the question about that drive is asked with the picker showing it; Cancel leaves
// it there, the change waiting; "Show Without Saving" shows the drive picked.
TEST_F(UnsavedDrive, ThePickerShowsTheDriveAskedAboutUntilTheUserAnswers)
{
    ShowWindow(DriveA);
    AnotherProgramReads();
    Refused("5");
    QStringList pickerWhileAsked;
    dialogs.onAsk = [&] { pickerWhileAsked << main->PopupMotors->currentText(); };
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    Pick(main->PopupMotors, "Inrunner B");
    EXPECT_EQ(pickerWhileAsked, QStringList{"Outrunner A"});
    EXPECT_EQ(main->PopupMotors->currentText(), "Outrunner A");
    EXPECT_EQ(main->drv->id, DriveA);
    EXPECT_EQ(main->drv->bat.cells, 5);
    EXPECT_TRUE(main->DriveUnsaved());

    dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Show Without Saving"
    Pick(main->PopupMotors, "Inrunner B");
    dialogs.onAsk = {};
    EXPECT_EQ(pickerWhileAsked, QStringList({"Outrunner A", "Outrunner A"}));
    EXPECT_EQ(main->PopupMotors->currentText(), "Inrunner B");
    EXPECT_EQ(main->drv->id, DriveB);
    EXPECT_FALSE(main->DriveUnsaved());
    LetGo();
    EXPECT_DOUBLE_EQ(StoredInFile(DriveA), 11.1) << "the change given up";
}

// Another program reads the file. Offline Update of a file that its lock keeps from being
// merged, six cells typed into the main window while the merge runs (and five before the run,
// in one case, refused then): the run's window is modal, and the main window takes none of
// the keys; the run's cause is told, nothing else; a change refused before stays as the user
// left it, the light on, and is stored once the program lets go.
TEST_F(UnsavedDrive, CellsTypedDuringAnUpdateThatFailsOnTheLockGoNowhereAndAChangeRefusedBeforeIsKept)
{
    const QString file = UpdateFile("up20031.csv", 200);
    for (const bool refusedBefore : {true, false}) {
        SCOPED_TRACE(refusedBefore ? "five cells refused before the run" : "cells typed during the run only");
        ShowWindow();
        AnotherProgramReads();
        if (refusedBefore)
            Refused("5");
        UpdateWindow* update = UpdateWindowOfMain();
        ASSERT_NE(update, nullptr);
        const auto shown = [&] { return QStringLiteral("%1 %2").arg(main->drv->bat.cells).arg(main->EditMain[0]->text()); };
        const QString before = shown();
        QString during;
        ASSERT_TRUE(OfflineUpdate(update, file, [&] {
            TypeSupply("6");
            during = shown();
        }));
        EXPECT_EQ(during, before) << "typed while the run goes, the keys go nowhere";
        ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 20000));
        const QStringList told = dialogs.Messages();
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].startsWith("up20031.csv: ") && told[0].contains("is locked by another program"))
            << told[0].toStdString();
        EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Pack %'"), 0);
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(main->DriveUnsaved(), refusedBefore);
        EXPECT_EQ(main->SaveLight->isHidden(), !refusedBefore);
        if (refusedBefore) {
            // Tried again in the background, without a word.
            QSignalSpy retried(main->SaveRetry, &QTimer::timeout);
            ASSERT_TRUE(retried.wait(10000));
            EXPECT_EQ(dialogs.Messages(), told);
            StoredOnceLetGo(DriveA, 18.5);
            EXPECT_EQ(main->EditMain[0]->text(), "5");
        } else {
            LetGo();
            EXPECT_DOUBLE_EQ(StoredInFile(DriveA), 11.1);
        }
        EXPECT_EQ(dialogs.Messages(), told);
        update->close();
    }
}

// Without automatic saving, six cells typed and left unstored; the file is merged, and another
// program begins to read right after. The run announces the changed database: the window reads
// its drive again (the battery picker lists the new packs) and keeps the change the user made,
// which Save Configuration stores once the program lets go.
TEST_F(UnsavedDrive, ADriveReadAgainAfterAnAppliedUpdateKeepsItsChange)
{
    const QString file = UpdateFile("up20032.csv", 200);
    ShowWindow();
    Globals::DoSave = false;
    TypeSupply("6");
    ASSERT_EQ(main->drv->bat.cells, 6);
    UpdateWindow* update = UpdateWindowOfMain();
    ASSERT_NE(update, nullptr);
    // The protocol sums the file up once it is merged.
    const QMetaObject::Connection merged = QObject::connect(update->Protocol, &QPlainTextEdit::textChanged, [&] {
        if (!reader && update->Protocol->toPlainText().contains("Entries changed:"))
            AnotherProgramReads();
    });
    ASSERT_TRUE(OfflineUpdate(update, file, [] {}));
    QObject::disconnect(merged);
    ASSERT_TRUE(reader);
    EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Pack %'"), 200);
    EXPECT_GE(main->PopupBat->findText("Pack 100"), 0) << "the packs listed anew";
    EXPECT_EQ(main->drv->bat.cells, 6);
    EXPECT_EQ(main->EditMain[0]->text(), "6");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(StoredInFile(DriveA), 11.1);
    LetGo();
    update->close();
    Activate(main);
    ASSERT_TRUE(app->Dispatch("FileSaveConfiguration"));
    ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 20000));
    EXPECT_DOUBLE_EQ(StoredInFile(DriveA), 22.2);
}

// A speed controller or a gearbox picked while another program reads the file, which keeps
// the change from being stored (said once). Preferences saved then read the drive again
// from its row: the part picked stays what the picker shows and the drive computes with,
// the light on, without a word; it is stored once the program lets go.
TEST_F(UnsavedDrive, AControllerOrGearboxPickedStaysOverAReadingAgain)
{
    const struct {
        const char* part;
        QComboBox* MainWindow::*picker;
        int picked;
        const char* column;
        std::function<int(const DriveSet&)> held;
    } parts[] = {
        {"controller", &MainWindow::PopupESC, Other, "esc_id", [](const DriveSet& d) { return d.esc.id; }},
        {"gearbox", &MainWindow::PopupGear, Planetary, "gear_id", [](const DriveSet& d) { return d.gear.id; }},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.part);
        ShowWindow(DriveA);
        QComboBox* picker = main.data()->*part.picker;
        const int before = part.held(*main->drv);
        ASSERT_NE(before, part.picked);
        AnotherProgramReads();
        picker->setCurrentIndex(Globals::IndexFromTag(picker, part.picked));
        ASSERT_TRUE(WaitFor([&] { return main->DriveUnsaved(); }, 20000));
        EXPECT_EQ(dialogs.Messages(), QStringList{UnsavedText("Outrunner A")});
        dialogs.Clear();

        Activate(main);
        ASSERT_TRUE(app->Dispatch("FilePreferences"));
        PrefsDia* prefs = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<PrefsDia*>(top); window && window->isVisible())
                prefs = window;
        ASSERT_NE(prefs, nullptr);
        prefs->PushSave->click();
        EXPECT_FALSE(prefs->isVisible());
        EXPECT_EQ(Globals::TagOf(picker, picker->currentIndex()), part.picked);
        EXPECT_EQ(part.held(*main->drv), part.picked);
        EXPECT_TRUE(main->DriveUnsaved());
        EXPECT_FALSE(main->SaveLight->isHidden());
        EXPECT_EQ(dialogs.Messages(), QStringList());

        LetGo();
        ASSERT_TRUE(WaitFor([&] { return !main->DriveUnsaved() && !main->SaveTimer->isActive(); }, 20000));
        SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(file.execAndGet(std::string("select ") + part.column + " from DriveSets where myid=1").getInt(),
                  part.picked);
        EXPECT_TRUE(main->SaveLight->isHidden());
        EXPECT_EQ(Globals::TagOf(picker, picker->currentIndex()), part.picked);
    }
}

// Another program holds the file for itself (its write lock taken: not even a read gets
// through) while six cells are typed and Return. With automatic saving one message says, in
// the program's words, that another program holds the file, and the cells are stored once it
// lets go; without, nothing is said. Either way the field keeps six cells and the light is on;
// never the engine's bare words, never a box for each read.
TEST_F(UnsavedDrive, AnotherProgramHoldingTheFileIsSaidOnceAndTheCellsStoredWhenItLetsGo)
{
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic saving" : "without automatic saving");
        ShowWindow();
        Globals::DoSave = automatic;
        auto holder = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READWRITE);
        holder->exec("begin exclusive");
        TypeSupply("6");
        ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive() && (!automatic || main->DriveUnsaved()); },
                            20000));
        EXPECT_EQ(dialogs.Messages(), automatic ? QStringList{UnsavedText("Outrunner A")} : QStringList());
        EXPECT_EQ(main->EditMain[0]->text(), "6");
        EXPECT_EQ(main->drv->bat.cells, 6);
        EXPECT_EQ(main->drv->bat.id, Pack2200);
        EXPECT_FALSE(main->SaveLight->isHidden());
        holder.reset();
        if (automatic) {
            StoredOnceLetGo(DriveA, 22.2);
        } else {
            EXPECT_DOUBLE_EQ(StoredInFile(DriveA), 11.1);
            EXPECT_FALSE(main->SaveLight->isHidden());
        }
        EXPECT_EQ(dialogs.Messages().size(), automatic ? 1 : 0);
    }
}

// Another program holds the file for itself while six cells are typed; Ctrl+Q asks whether
// to try again or close without saving, and the program lets go while the question stands.
// Nothing stores the drive behind the question (the background retry comes and stores
// nothing), and the answer acts on the drive as it is then: "Close Without Saving" closes
// with the row as it was before the change, Cancel keeps the six cells waiting, stored
// soon after. "Try Again" while the program still holds the file asks the same question
// again, which holds as the first.
TEST_F(UnsavedDrive, NothingStoresTheDriveBehindTheQuestionAboutIt)
{
    using A = DialogHost::Answer;
    const struct Case {
        const char* name;
        std::vector<A> answers;   // the last given once the program has let go
        double stored;            // the supply the file holds after the answers
        bool closes;
    } cases[] = {
        {"Close Without Saving", {A::Alternate}, 11.1, true},
        {"Try Again, then Close Without Saving", {A::Default, A::Alternate}, 11.1, true},
        {"Cancel", {A::Cancel}, 22.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow();
        ASSERT_DOUBLE_EQ(StoredInFile(DriveA), 11.1);
        auto holder = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READWRITE);
        holder->exec("begin exclusive");
        TypeSupply("6");
        ASSERT_TRUE(WaitFor([&] { return main->DriveUnsaved() && !main->SaveTimer->isActive(); }, 20000));
        dialogs.Clear();
        QPointer<MainWindow> window(main);
        QString whileAsked;   // what the file holds and the window shows as the retry has come
        size_t asked = 0;
        dialogs.onAsk = [&] {
            if (++asked < c.answers.size())
                return;
            holder.reset();
            // The background retry comes twice while the question stands.
            QSignalSpy retried(window->SaveRetry, &QTimer::timeout);
            EXPECT_TRUE(retried.wait(10000) && (retried.size() > 1 || retried.wait(10000)));
            whileAsked = QStringLiteral("stored %1 V, %2").arg(StoredInFile(DriveA))
                             .arg(window->DriveUnsaved() ? "waiting" : "not waiting");
        };
        for (const A answer : c.answers)
            dialogs.answers.push_back(answer);
        Activate(main);
        main->EditMain[0]->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        dialogs.onAsk = {};
        EXPECT_EQ(whileAsked, "stored 11.1 V, waiting");
        const QStringList asks = dialogs.Texts("ask");
        EXPECT_EQ(asks, QStringList(static_cast<qsizetype>(c.answers.size()),
                                    "The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is "
                                    "locked by another program."));
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_EQ(!window || !window->isVisible(), c.closes);
        if (!c.closes) {
            // The six cells wait, the light on, and are stored now that the program has let go.
            EXPECT_EQ(main->EditMain[0]->text(), "6");
            EXPECT_FALSE(main->SaveLight->isHidden());
            StoredOnceLetGo(DriveA, 22.2);
        }
        EXPECT_DOUBLE_EQ(StoredInFile(DriveA), c.stored);
        main = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Every way out of the drive
// ---------------------------------------------------------------------------

// The fixture's drives by name.
constexpr int kDriveA = 1, kDriveB = 2;

// A way the user leaves the drive shown: a change of it refused first, then `take`. A way
// that shows another drive asks, with the question closing asks; another view asks
// nothing and keeps the change.
struct Way {
    const char* name;
    int drive;                // shown when the change is made
    const char* typed;        // into the supply field
    double stored;            // the supply that change stores
    bool asks;
    std::function<void(UnsavedDrive&, MainWindow&)> prepare;  // before another program reads
    std::function<void(MainWindow&)> take;
    // What the window shows once the user went on (none: it closed), having given the
    // change up or had it stored.
    std::function<void(MainWindow*, bool stored)> wentOn;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

class WaysOut : public UnsavedDrive, public ::testing::WithParamInterface<Way> {
public:
    // The way as a user takes it while the change waits.
    void Take() { GetParam().take(*main); }
};

TEST_P(WaysOut, KeepTheChangeOrAskAndDoAsAnswered)
{
    const Way& way = GetParam();
    using A = DialogHost::Answer;
    const std::vector<std::pair<const char*, A>> answers =
        way.asks ? std::vector<std::pair<const char*, A>>{{"Cancel", A::Cancel}, {"give up", A::Alternate},
                                                          {"Try Again", A::Default}}
                 : std::vector<std::pair<const char*, A>>{{"no question", A::Other}};
    for (const auto& [what, answer] : answers) {
        SCOPED_TRACE(what);
        ShowWindow(way.drive);
        if (way.prepare)
            way.prepare(*this, *main);
        ASSERT_EQ(main->drv->id, way.drive);
        const int view = main->OnDisplay;
        AnotherProgramReads();
        Refused(way.typed);
        const double before = StoredInFile(way.drive);
        const QString shown = main->EditMain[0]->text();
        QPointer<MainWindow> window(main);
        dialogs.answers.push_back(answer);
        if (answer == A::Default)
            dialogs.onAsk = [&] { LetGo(); };
        Take();
        dialogs.onAsk = {};
        const QString name = way.drive == DriveA ? "Outrunner A" : "Inrunner B";
        if (!way.asks) {
            EXPECT_TRUE(dialogs.log.empty()) << dialogs.Messages().join('\n').toStdString();
        } else {
            ASSERT_EQ(dialogs.log.size(), 1);
            EXPECT_EQ(dialogs.log[0].kind, "ask");
            EXPECT_EQ(dialogs.log[0].text, QStringLiteral("The drive \"%1\" could not be saved: the database "
                                                          "\"QXbase.qxd\" is locked by another program.")
                                               .arg(name));
            const bool closing = QString(way.name) == "closing";
            EXPECT_EQ(dialogs.log[0].buttons,
                      (QStringList{"Try Again", "Cancel", closing ? "Close Without Saving" : "Show Without Saving"}));
        }
        if (answer == A::Other || answer == A::Cancel) {
            // The drive stays, as typed, with the light on; the change is stored once the
            // program lets go.
            ASSERT_TRUE(window);
            EXPECT_EQ(main->drv->id, way.drive);
            EXPECT_EQ(main->PopupMotors->currentText(), name);
            EXPECT_EQ(main->EditMain[0]->text(), shown);
            EXPECT_TRUE(main->DriveUnsaved());
            EXPECT_FALSE(main->SaveLight->isHidden());
            if (answer == A::Cancel) {
                EXPECT_EQ(main->OnDisplay, view);
            }
            StoredOnceLetGo(way.drive, way.stored);
            EXPECT_EQ(dialogs.log.size(), way.asks ? 1u : 0u);
            continue;
        }
        if (answer == A::Default) {
            // Stored, then on.
            EXPECT_DOUBLE_EQ(StoredInFile(way.drive), way.stored);
        } else {
            // Given up: nothing stores it, not even once the program has let go.
            LetGo();
            ASSERT_TRUE(WaitFor([&] {
                return !window || (!window->SaveTimer->isActive() && !window->SaveRetry->isActive());
            }, 20000));
            EXPECT_DOUBLE_EQ(StoredInFile(way.drive), before);
        }
        if (window && window->isVisible()) {
            EXPECT_FALSE(main->DriveUnsaved());
        }
        way.wentOn(window && window->isVisible() ? window.data() : nullptr, answer == A::Default);
        EXPECT_EQ(dialogs.log.size(), 1u) << dialogs.Messages().join('\n').toStdString();
        LetGo();
    }
}

void ClickArrow(QToolButton* arrow)
{
    QTest::mouseClick(arrow, Qt::LeftButton);
}

const Way ways[] = {
    {"motor picker", kDriveA, "5", 18.5, true, nullptr,
     [](MainWindow& w) {
         const int row = w.PopupMotors->findText("Inrunner B");
         ASSERT_GE(row, 0);
         w.PopupMotors->setCurrentIndex(row);
     },
     [](MainWindow* w, bool) {
         ASSERT_NE(w, nullptr);
         EXPECT_EQ(w->drv->id, kDriveB);
         EXPECT_EQ(w->PopupMotors->currentText(), "Inrunner B");
     }},
    // The picker lists drive B first: its next drive, A, joins the comparison.
    {"drive comparison arrow", kDriveB, "14", 14.0, true, nullptr,
     [](MainWindow& w) { ClickArrow(w.MotorSelect[0]->DownButton()); },
     [](MainWindow* w, bool stored) {
         ASSERT_NE(w, nullptr);
         EXPECT_EQ(w->OnDisplay, 4);
         EXPECT_EQ(w->ComparedDrives, 2);
         ASSERT_TRUE(w->drv0 && w->drv1);
         EXPECT_EQ(w->drv0->id, kDriveB);
         EXPECT_DOUBLE_EQ(w->drv0->bat_U, stored ? 14.0 : 12.0) << "the first compared drive as stored";
         EXPECT_EQ(w->drv1->id, kDriveA);
     }},
    {"propeller comparison arrow", kDriveA, "5", 18.5, true, nullptr,
     [](MainWindow& w) {
         // The arrow beside the propeller picker.
         auto* arrows = w.findChild<LittleArrows*>("PropSelect");
         ASSERT_NE(arrows, nullptr);
         ClickArrow(arrows->DownButton());
     },
     [](MainWindow* w, bool stored) {
         ASSERT_NE(w, nullptr);
         EXPECT_EQ(w->OnDisplay, 5);
         EXPECT_EQ(w->ComparedProps, 2);
         ASSERT_TRUE(w->drv0);
         EXPECT_EQ(w->drv0->bat.cells, stored ? 5 : 3) << "the drive as stored with its propeller";
     }},
    {"scan view of another drive", kDriveA, "5", 18.5, true,
     // A scan with drive B at 11.1 V finds drive B alone; back in the motor view, the
     // scan's list left, drive A: the scan view would show drive B.
     [](UnsavedDrive& test, MainWindow& w) {
         w.PopupMotors->setCurrentIndex(w.PopupMotors->findText("Inrunner B"));
         test.TypeSupply("11.1");
         w.PushScan->click();
         ASSERT_EQ(w.OnDisplay, 2);
         ASSERT_EQ(w.drv->id, kDriveB);
         QTest::mouseClick(w.RadioMain[0], Qt::LeftButton);
         ASSERT_EQ(w.OnDisplay, 0);
         ASSERT_TRUE(w.CheckMFilter[4]->isChecked());
         w.CheckMFilter[4]->click();
         // The scan view held the scan's battery and propeller: they are let go of.
         for (QCheckBox* hold : {w.CheckHold[0], w.CheckHold[2]})
             if (hold->isChecked())
                 hold->click();
         w.PopupMotors->setCurrentIndex(w.PopupMotors->findText("Outrunner A"));
     },
     [](MainWindow& w) { QTest::mouseClick(w.RadioMain[2], Qt::LeftButton); },
     [](MainWindow* w, bool) {
         ASSERT_NE(w, nullptr);
         EXPECT_EQ(w->OnDisplay, 2);
         EXPECT_EQ(w->drv->id, kDriveB);
     }},
    {"reconfigurator", kDriveA, "5", 18.5, true, nullptr,
     [](MainWindow& w) {
         Activate(&w);
         App::Instance()->Dispatch("ToolsReConfigurator");
     },
     [](MainWindow* w, bool stored) {
         ASSERT_NE(w, nullptr);
         EXPECT_EQ(w->OnDisplay, 3);
         ASSERT_TRUE(w->drvm0);
         EXPECT_EQ(w->drvm0->id, kDriveA);
         EXPECT_EQ(w->drvm0->bat.cells, stored ? 5 : 3) << "the registered motor's drive as stored";
     }},
    {"closing", kDriveA, "5", 18.5, true, nullptr, [](MainWindow& w) { w.close(); },
     [](MainWindow* w, bool) { EXPECT_EQ(w, nullptr) << "the window closed"; }},
    {"propeller view", kDriveA, "5", 18.5, false, nullptr,
     [](MainWindow& w) {
         QTest::mouseClick(w.RadioMain[1], Qt::LeftButton);
         EXPECT_EQ(w.OnDisplay, 1);
         EXPECT_EQ(w.EditMain[0]->text(), "5");
         EXPECT_FALSE(w.SaveLight->isHidden());
         QTest::mouseClick(w.RadioMain[0], Qt::LeftButton);
         EXPECT_EQ(w.OnDisplay, 0);
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Ways, WaysOut, ::testing::ValuesIn(ways), [](const ::testing::TestParamInfo<Way>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
        if (*c == ' ') {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(*c)) : *c;
        upper = false;
    }
    return name;
});


}
