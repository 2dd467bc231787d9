// Every store a user makes while another program, in a process of its own, holds the
// document's file: for itself (its write lock) or as a reader in an open transaction.
// Each store is made as the user makes it (its button, its key, its menu command); it
// says once, in the program's words, what could not be done and what happens next, keeps
// what the user typed, leaves the file as it was, and stores the change once, into the same
// row, once the other program has let go: by itself (the drive) or when asked again.

#include "EditorFixture.h"
#include "ImportSource.h"
#include "LockingProgram.h"
#include "app/LittleArrows.h"
#include "core/Places.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/ImportBase.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/Submit.h"
#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"

#include <QDeadlineTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Lock = LockingProgram::Lock;

class LockedStores : public EditorTest {
public:
    LockedStores()
    {
        Insert("Stators", {"myid", "tbs", "Name", "Rem", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW",
                           "Teethpp", "turns", "WireDia", "Wirecount", "ts"},
               {1, 0, "Alpha", "a note", 28.0, 10.0, 10.0, 5.0, 3.0, 4.0, 3, 12.0, 0.5, 1, "2024-03-04 05:06:07"});
        // A gearbox nothing refers to, a winding to rewind in the reconfigurator, a bookmark to take away.
        Insert("Gear", {"myid", "Name", "ratG", "EtaG", "weight"}, {5, "Chain", 3.0, 0.97, 15.0});
        EXPECT_TRUE(db->Execute("update Motors set StatDia=28, StatH=14, Turns=12, WireDia=0.5, Delta=1, match=0"));
        EXPECT_TRUE(db->Execute("update Motors set match=1 where myid=2"));
        EXPECT_TRUE(db->Execute("update Props set match=0"));
        EXPECT_TRUE(db->Execute("update Batteries set tbs=0"));
        db->Commit();
        ImportSource::Make(TempPath("other.qxd"));
    }

    // One store as the user makes it.
    struct Store {
        const char* name;
        // The windows opened and the user's change made, before the other program takes the file.
        std::function<void(LockedStores&)> change;
        // The user's store, while the other program holds the file.
        std::function<void(LockedStores&)> store;
        // What the user does once it has let go: the same store again (none: stored by itself).
        std::function<void(LockedStores&)> again;
        // The rows it stores, as the file holds them, before and once stored.
        const char* rows;
        QString before, after;
        // The one box of each lock, the reader's empty when it says what the exclusive says.
        QString toldExclusive, toldReader;
        // What the window keeps of the user's change, while the store waits and after it.
        std::function<QString(LockedStores&)> kept;
        QString keptWaiting, keptStored;
    };
    static const std::vector<Store>& Stores();

protected:
    // The rows of a select as the file holds them, read on a connection of their own: each
    // row's values joined by "|", the rows by "; ".
    QString FileRows(const char* sql)
    {
        SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement rows(file, sql);
        QStringList out;
        while (rows.executeStep()) {
            QStringList values;
            for (int i = 0; i < rows.getColumnCount(); ++i)
                values << QString::fromStdString(rows.getColumn(i).getString());
            out << values.join('|');
        }
        return out.join("; ");
    }

    // The editor a command of the main window opens, in front.
    template <typename Editor>
    Editor* EditorOf(const char* command, QPointer<QWidget> MainWindow::*slot)
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch(command)) << command;
        auto* e = qobject_cast<Editor*>((w->*slot).data());
        if (e)
            Activate(e);
        return e;
    }
    template <typename Window>
    static Window* Shown()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<Window*>(window); found && found->isVisible())
                return found;
        return nullptr;
    }
    static void Key(QWidget* at, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        at->setFocus();
        QTest::keyClick(at, key, modifiers);
    }
    static void ClickOn(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The tick of a list's row, as the user changes it: the row's tick cell and Space.
    static void Tick(QTableWidget* list, int row)
    {
        list->setFocus();
        list->setCurrentCell(row, 0);
        QTest::keyClick(list, Qt::Key_Space);
        QApplication::processEvents();
    }
    static int RowOf(QTableWidget* list, int column, const QString& text)
    {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, column) && list->item(r, column)->text() == text)
                return r;
        return -1;
    }
    static QString Ticked(QTableWidget* list, int row)
    {
        const QTableWidgetItem* cell = row >= 0 ? list->item(row, 0) : nullptr;
        return cell ? (cell->checkState() == Qt::Checked ? "ticked" : "not ticked") : "no row";
    }
    // A change of the drive shown: cells typed into the supply field and Return.
    void TypeCells(const QString& cells)
    {
        Activate(w);
        QLineEdit* field = w->EditMain[0];
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, cells);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString DriveShown()
    {
        return QStringLiteral("%1 cells, %2").arg(w->EditMain[0]->text(), w->DriveUnsaved() ? "light on" : "stored");
    }
    // What an editor shows of its record: its id, Save, the field.
    static QString EditorKeeps(ComponentEditor* e, int id, int field)
    {
        return QStringLiteral("id %1, Save %2, %3").arg(id).arg(e->PushB[2]->isEnabled() ? "on" : "off",
                                                                e->EditF[static_cast<size_t>(field)]->text());
    }
};

const std::vector<LockedStores::Store>& LockedStores::Stores()
{
    using S = LockedStores;
    const QString file = QStringLiteral("the database \"QXbase.qxd\" is locked by another program");
    const auto notSaved = [file](const QString& record, const QString& window) {
        return QStringLiteral("The %1 could not be saved: %2. Your changes stay in the \"%3\" window as they are; Save "
                              "stores them once that program has let go.")
            .arg(record, file, window);
    };
    const QString drive = QStringLiteral("The drive \"Outrunner A\" could not be saved: %1. It is saved as soon as the "
                                         "database lets it; until then the red light beside the motor list shows that "
                                         "it is not saved.")
                              .arg(file);
    static const std::vector<Store> stores = {
        {"BatterySave",
         [](S& t) {
             auto* e = t.EditorOf<BatDialog>("EditBattery", &MainWindow::BatDia);
             Type(e->EditF[4], "46");
         },
         [](S& t) { ClickOn(qobject_cast<BatDialog*>(t.w->BatDia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<BatDialog*>(t.w->BatDia.data())->PushB[2]); },
         "select myid, Name, Weight from Batteries where Name like 'LiPo 2200%'", "2|LiPo 2200|45.0",
         "2|LiPo 2200|46.0", notSaved("battery \"LiPo 2200\"", "Battery"), {},
         [](S& t) {
             auto* e = qobject_cast<BatDialog*>(t.w->BatDia.data());
             return EditorKeeps(e, e->bat.id, 4);
         },
         "id 2, Save on, 46", "id 2, Save off, 46.0"},
        {"MotorSaveByKey",
         [](S& t) {
             auto* e = t.EditorOf<MotDialog>("EditMotor", &MainWindow::MotDia);
             Type(e->EditF[MotorFields::Weight], "151");
         },
         [](S& t) {
             Key(qobject_cast<MotDialog*>(t.w->MotDia.data())->EditF[MotorFields::Weight], Qt::Key_S,
                 Qt::ControlModifier);
         },
         [](S& t) {
             Key(qobject_cast<MotDialog*>(t.w->MotDia.data())->EditF[MotorFields::Weight], Qt::Key_S,
                 Qt::ControlModifier);
         },
         "select myid, Name, Weight from Motors where Name like 'Outrunner A%'", "1|Outrunner A|150.0",
         "1|Outrunner A|151.0", notSaved("motor \"Outrunner A\"", "Motor"), {},
         [](S& t) {
             auto* e = qobject_cast<MotDialog*>(t.w->MotDia.data());
             return EditorKeeps(e, e->m.id, MotorFields::Weight);
         },
         "id 1, Save on, 151", "id 1, Save off, 151.0"},
        {"ControllerSave",
         [](S& t) {
             auto* e = t.EditorOf<ESCDialog>("EditESC", &MainWindow::EscDia);
             Type(e->EditF[1], "45");
         },
         [](S& t) { ClickOn(qobject_cast<ESCDialog*>(t.w->EscDia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<ESCDialog*>(t.w->EscDia.data())->PushB[2]); },
         "select myid, Name, Imax from ESC where Name like 'Hawk 40%'", "2|Hawk 40|40.0", "2|Hawk 40|45.0",
         notSaved("speed controller \"Hawk 40\"", "ESC"), {},
         [](S& t) {
             auto* e = qobject_cast<ESCDialog*>(t.w->EscDia.data());
             return EditorKeeps(e, e->ESC.id, 1);
         },
         "id 2, Save on, 45", "id 2, Save off, 45.0"},
        {"GearboxSave",
         [](S& t) {
             auto* e = t.EditorOf<GearDialog>("EditGearbox", &MainWindow::GearDia);
             PickRow(e, Globals::IndexFromComboTag(e->Combo, Planetary));
             Type(e->EditF[3], "30");
         },
         [](S& t) { ClickOn(qobject_cast<GearDialog*>(t.w->GearDia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<GearDialog*>(t.w->GearDia.data())->PushB[2]); },
         "select myid, Name, weight from Gear where Name like 'Planetary%'", "2|Planetary|25.0", "2|Planetary|30.0",
         notSaved("gearbox \"Planetary\"", "Gearbox"), {},
         [](S& t) {
             auto* e = qobject_cast<GearDialog*>(t.w->GearDia.data());
             return EditorKeeps(e, e->gear.id, 3);
         },
         "id 2, Save on, 30", "id 2, Save off, 30"},
        {"PropellerSave",
         [](S& t) {
             auto* e = t.EditorOf<PropDialog>("EditPropeller", &MainWindow::propdia);
             Type(e->EditF[15], "bench");
         },
         [](S& t) { ClickOn(qobject_cast<PropDialog*>(t.w->propdia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<PropDialog*>(t.w->propdia.data())->PushB[2]); },
         "select myid, Name, srcPwr from Props where Name like 'Sport%'", "2|Sport|", "2|Sport|bench",
         notSaved("propeller \"10x6 Sport\"", "Propeller"), {},
         [](S& t) {
             auto* e = qobject_cast<PropDialog*>(t.w->propdia.data());
             return EditorKeeps(e, e->Prop.id, 15);
         },
         "id 2, Save on, bench", "id 2, Save off, bench"},
        {"StatorSave",
         [](S& t) {
             auto* e = t.EditorOf<WireDialog>("EditStator", &MainWindow::StatDia);
             PickRow(e, "Alpha");
             Type(e->EditF[9], "rewound");
         },
         [](S& t) { ClickOn(qobject_cast<WireDialog*>(t.w->StatDia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<WireDialog*>(t.w->StatDia.data())->PushB[2]); },
         "select myid, Name, Rem from Stators", "1|Alpha|a note", "1|Alpha|rewound",
         notSaved("stator \"Alpha\"", "Wire & Stator Calculator"), {},
         [](S& t) {
             auto* e = qobject_cast<WireDialog*>(t.w->StatDia.data());
             return EditorKeeps(e, e->stat.id, 9);
         },
         "id 1, Save on, rewound", "id 1, Save off, rewound"},
        {"NewController",
         [](S& t) {
             auto* e = t.EditorOf<ESCDialog>("EditESC", &MainWindow::EscDia);
             Click(e, 1);
             TypeName(e, "Falcon 30");
             Type(e->EditF[1], "30");
         },
         [](S& t) { ClickOn(qobject_cast<ESCDialog*>(t.w->EscDia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<ESCDialog*>(t.w->EscDia.data())->PushB[2]); },
         "select myid, Name, Imax from ESC where Name like 'Falcon%'", "", "5|Falcon 30|30.0",
         notSaved("speed controller \"Falcon 30\"", "ESC"), {},
         [](S& t) {
             auto* e = qobject_cast<ESCDialog*>(t.w->EscDia.data());
             return EditorKeeps(e, e->ESC.id, 1);
         },
         "id 0, Save on, 30", "id 5, Save off, 30.0"},
        {"NewMotor",
         [](S& t) {
             auto* e = t.NewFromPicker<MotDialog>(t.w->PopupMotors, "New motor", t.w->MotDia);
             Activate(e);
             TypeName(e, "Test 10");
             Type(e->EditF[MotorFields::Voltage(0)], "10");
             Type(e->EditF[MotorFields::Speed(0)], "3000");
             Type(e->EditF[MotorFields::Current(0)], "1");
             Type(e->EditF[MotorFields::Rm], "100");
         },
         [](S& t) { ClickOn(qobject_cast<MotDialog*>(t.w->MotDia.data())->PushB[2]); },
         [](S& t) {
             t.dialogs.Clear();
             ClickOn(qobject_cast<MotDialog*>(t.w->MotDia.data())->PushB[2]);
             // The save's own word of the motor it stored.
             EXPECT_EQ(t.dialogs.Messages(), QStringList{"The load range is very small.\r\rResults outside this range "
                                                         "may not be accurate."});
             t.dialogs.Clear();
         },
         "select m.myid, m.Name, (select count(*) from MData where motor_id=m.myid), (select count(*) from DriveSets "
         "where mot_id=m.myid) from Motors m where m.Name like 'Test 10%'",
         "", "3|Test 10|1|1", notSaved("motor \"Test 10\"", "Motor"), {},
         [](S& t) {
             auto* e = qobject_cast<MotDialog*>(t.w->MotDia.data());
             return EditorKeeps(e, e->m.id, MotorFields::Rm);
         },
         "id 0, Save on, 100", "id 3, Save off, 100.0"},
        {"CopiedBattery",
         [](S& t) {
             auto* e = t.EditorOf<BatDialog>("EditBattery", &MainWindow::BatDia);
             Click(e, 1, Qt::ShiftModifier);
             Type(e->EditF[4], "47");
         },
         [](S& t) { ClickOn(qobject_cast<BatDialog*>(t.w->BatDia.data())->PushB[2]); },
         [](S& t) { ClickOn(qobject_cast<BatDialog*>(t.w->BatDia.data())->PushB[2]); },
         "select myid, Name, Weight from Batteries where Name like 'LiPo 2200%' order by myid", "2|LiPo 2200|45.0",
         "2|LiPo 2200|45.0; 4|LiPo 2200 copy|47.0", notSaved("battery \"LiPo 2200 copy\"", "Battery"), {},
         [](S& t) {
             auto* e = qobject_cast<BatDialog*>(t.w->BatDia.data());
             return EditorKeeps(e, e->bat.id, 4);
         },
         "id 0, Save on, 47", "id 4, Save off, 47.0"},
        {"ControllerDeleteWithSubstitute",
         [](S& t) { t.EditorOf<ESCDialog>("EditESC", &MainWindow::EscDia); },
         [](S& t) {
             t.AnswerDeleteWithSubstitute(Other);
             ClickOn(qobject_cast<ESCDialog*>(t.w->EscDia.data())->PushB[0]);
         },
         [](S& t) {
             t.AnswerDeleteWithSubstitute(Other);
             ClickOn(qobject_cast<ESCDialog*>(t.w->EscDia.data())->PushB[0]);
         },
         "select (select count(*) from ESC where myid=2), (select group_concat(esc_id) from DriveSets)", "1|2,3,2",
         "0|3,3,3", QStringLiteral("\"Hawk 40\" could not be deleted: %1. It stays as it was; delete it again once "
                                   "that program has let go.")
                        .arg(file),
         QStringLiteral("The speed controller \"Hawk 40\" could not be deleted: %1. It stays as it was; delete it again "
                        "once that program has let go.")
             .arg(file),
         [](S& t) {
             auto* e = qobject_cast<ESCDialog*>(t.w->EscDia.data());
             return QStringLiteral("id %1, %2").arg(e->ESC.id).arg(e->Combo->currentText());
         },
         "id 2, Hawk 40", "id 3, Other 60"},
        {"GearboxDeleteWithoutSubstitute",
         [](S& t) {
             auto* e = t.EditorOf<GearDialog>("EditGearbox", &MainWindow::GearDia);
             PickRow(e, Globals::IndexFromComboTag(e->Combo, 5));
         },
         [](S& t) {
             t.dialogs.answers.push_back(Answer::Cancel);   // "Delete"
             ClickOn(qobject_cast<GearDialog*>(t.w->GearDia.data())->PushB[0]);
         },
         [](S& t) {
             t.dialogs.answers.push_back(Answer::Cancel);
             ClickOn(qobject_cast<GearDialog*>(t.w->GearDia.data())->PushB[0]);
         },
         "select myid, Name from Gear where myid=5", "5|Chain", "",
         QStringLiteral("\"Chain 3:1\" could not be deleted: %1. It stays as it was; delete it again once that program "
                        "has let go.")
             .arg(file),
         QStringLiteral("The gearbox \"Chain\" could not be deleted: %1. It stays as it was; delete it again once "
                        "that program has let go.")
             .arg(file),
         [](S& t) {
             auto* e = qobject_cast<GearDialog*>(t.w->GearDia.data());
             return QStringLiteral("id %1").arg(e->gear.id);
         },
         "id 5", "id 2"},
        {"ConstantsSetThenSave",
         [](S& t) {
             auto* e = t.EditorOf<PropDialog>("EditPropeller", &MainWindow::propdia);
             ClickOn(e->GenerateThr);
             ConstantsWindow* c = e->ThrConstantsDW.data();
             Activate(c);
             for (const auto& [speed, thrust] : {std::pair{"6000", "500"}, std::pair{"8000", "900"}}) {
                 Type(c->EditF[0], speed);
                 Type(c->EditF[1], thrust);
                 ClickOn(c->ButtonAdd);
             }
         },
         [](S& t) {
             auto* e = qobject_cast<PropDialog*>(t.w->propdia.data());
             ClickOn(e->ThrConstantsDW->ButtonSet);
             ClickOn(e->PushB[2]);
         },
         [](S& t) { ClickOn(qobject_cast<PropDialog*>(t.w->propdia.data())->PushB[2]); },
         "select myid, Name, printf('%.4f', a), srcThr from Props where Name like 'Sport%'", "2|Sport|12.6000|",
         "2|Sport|12.8548|QX generated", notSaved("propeller \"10x6 Sport\"", "Propeller"), {},
         [](S& t) {
             auto* e = qobject_cast<PropDialog*>(t.w->propdia.data());
             return QStringLiteral("window %1, ").arg(e->ThrConstantsDW ? "open" : "closed") + EditorKeeps(e, e->Prop.id, 9);
         },
         "window closed, id 2, Save on, QX generated", "window closed, id 2, Save off, QX generated"},
        {"BookmarkAdded",
         [](S& t) { Activate(t.w); },
         [](S& t) {
             ASSERT_TRUE(t.app->Dispatch("EditAddBookmark"));
             ClickOn(Shown<BookmarkAdd>()->PushOk);
         },
         [](S& t) {
             ASSERT_TRUE(t.app->Dispatch("EditAddBookmark"));
             ClickOn(Shown<BookmarkAdd>()->PushOk);
         },
         "select myid, match from Motors where myid=1", "1|0", "1|1",
         QStringLiteral("The motor could not be bookmarked: %1. Nothing was changed.").arg(file), {},
         [](S&) { return QStringLiteral("%1").arg(Shown<BookmarkAdd>() ? "window open" : "window closed"); },
         "window closed", "window closed"},
        {"BookmarkTicked",
         [](S& t) {
             Activate(t.w);
             ASSERT_TRUE(t.app->Dispatch("EditEditBookmarks"));
         },
         [](S&) {
             QTableWidget* list = Shown<BookmarkEdit>()->ListBookmarks[0];
             Tick(list, RowOf(list, 1, "Outrunner A"));
         },
         [](S&) {
             QTableWidget* list = Shown<BookmarkEdit>()->ListBookmarks[0];
             Tick(list, RowOf(list, 1, "Outrunner A"));
         },
         "select myid, match from Motors order by myid", "1|0; 2|1", "1|1; 2|1",
         QStringLiteral("The motor could not be bookmarked: %1. Nothing was changed.").arg(file), {},
         [](S&) {
             QTableWidget* list = Shown<BookmarkEdit>()->ListBookmarks[0];
             return QStringLiteral("%1 rows, Outrunner A %2").arg(list->rowCount()).arg(Ticked(list, RowOf(list, 1, "Outrunner A")));
         },
         "2 rows, Outrunner A not ticked", "2 rows, Outrunner A ticked"},
        {"BookmarksCleared",
         [](S& t) {
             Activate(t.w);
             ASSERT_TRUE(t.app->Dispatch("EditEditBookmarks"));
         },
         [](S&) { ClickOn(Shown<BookmarkEdit>()->BevelButton1[0]); },
         [](S&) { ClickOn(Shown<BookmarkEdit>()->BevelButton1[0]); },
         "select myid, match from Motors order by myid", "1|0; 2|1", "1|0; 2|0",
         QStringLiteral("The bookmarks of the motors could not be cleared: %1. Nothing was changed.").arg(file), {},
         [](S&) {
             QTableWidget* list = Shown<BookmarkEdit>()->ListBookmarks[0];
             return QStringLiteral("%1 rows, Inrunner B %2").arg(list->rowCount()).arg(Ticked(list, RowOf(list, 1, "Inrunner B")));
         },
         "2 rows, Inrunner B ticked", "2 rows, Inrunner B not ticked"},
        {"ThrustDataStore",
         [](S& t) {
             Activate(t.w);
             ASSERT_TRUE(t.app->Dispatch("FileWebEval"));
             PropEvalWindow* e = Shown<PropEvalWindow>();
             for (const QStringList& point : {QStringList{"Sport", "10", "6", "", "6000", "900"},
                                              QStringList{"Sport", "10", "6", "", "7000", "1100"}}) {
                 for (int i = 0; i < point.size(); ++i)
                     Type(e->EditF[static_cast<size_t>(i)], point[i]);
                 ClickOn(e->PushAdd);
             }
             e->Combo->setFocus();
             QTest::keyClicks(e->Combo, "Bench A");
         },
         [](S&) { ClickOn(Shown<PropEvalWindow>()->PushSave); },
         [](S&) { ClickOn(Shown<PropEvalWindow>()->PushSave); },
         "select count(*), group_concat(n) from PData", "0|", "2|6000,7000",
         QStringLiteral("The database \"QXbase.qxd\" is in use by another program. No point was stored, and the list "
                        "is as it was."),
         QStringLiteral("The points could not be stored: %1. No point was stored, and the list is as it was.").arg(file),
         [](S&) { return QStringLiteral("%1 points listed").arg(Shown<PropEvalWindow>()->ListBox1->model()->rowCount()); },
         "2 points listed", "0 points listed"},
        {"ImportedMotor",
         [](S& t) {
             Activate(t.w);
             t.dialogs.files.push_back(t.TempPath("other.qxd"));
             ASSERT_TRUE(t.app->Dispatch("FileImportDatabase"));
             ImportBase* import = Shown<ImportBase>();
             ASSERT_TRUE(WaitFor([import] { return import->Headline->isVisible() && !import->Busy(); }, 20000, true));
             for (int r = 0; r < import->box->topLevelItemCount(); ++r)
                 import->box->topLevelItem(r)->setSelected(import->box->topLevelItem(r)->text(2) == "M1");
             ClickOn(import->BevelButton1[2]);
         },
         [](S&) {
             ImportBase* import = Shown<ImportBase>();
             ClickOn(import->ImportButton);
             ASSERT_TRUE(WaitFor([import] { return import->Headline->isVisible() && !import->Busy(); }, 20000, true));
         },
         [](S&) {
             ImportBase* import = Shown<ImportBase>();
             ClickOn(import->ImportButton);
             ASSERT_TRUE(WaitFor([import] { return import->Headline->isVisible() && !import->Busy(); }, 20000, true));
         },
         "select count(*) from Motors where Name='M1'", "0", "1",
         QStringLiteral("The import could not be stored: %1. Nothing was imported; the entries stay ticked, for Import "
                        "to try again.")
             .arg(file),
         {},
         [](S&) {
             ImportBase* import = Shown<ImportBase>();
             return QStringLiteral("%1 ticked, Import %2").arg(import->Count_tbi()).arg(import->ImportButton->isEnabled() ? "on" : "off");
         },
         "1 ticked, Import on", "1 ticked, Import off"},
        {"SubmissionMark",
         [](S& t) {
             Activate(t.w);
             ASSERT_TRUE(t.app->Dispatch("FileDataSubmission"));
         },
         [](S&) {
             QTableWidget* list = Shown<Submit>()->ListBox1;
             Tick(list, RowOf(list, 2, "LiPo 2200"));
         },
         [](S&) {
             QTableWidget* list = Shown<Submit>()->ListBox1;
             Tick(list, RowOf(list, 2, "LiPo 2200"));
         },
         "select myid, tbs from Batteries where myid=2", "2|0", "2|1",
         QStringLiteral("The entry could not be marked for submission: %1. Nothing was changed.").arg(file), {},
         [](S&) {
             QTableWidget* list = Shown<Submit>()->ListBox1;
             return QStringLiteral("LiPo 2200 %1").arg(Ticked(list, RowOf(list, 2, "LiPo 2200")));
         },
         "LiPo 2200 not ticked", "LiPo 2200 ticked"},
        {"DatabaseVersionInPreferences",
         [](S& t) {
             Activate(t.w);
             ASSERT_TRUE(t.app->Dispatch("FilePreferences"));
             PrefsDia* p = Shown<PrefsDia>();
             QTest::mouseClick(p->EditF[7], Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
             Type(p->EditF[7], "7.7");
         },
         [](S&) { ClickOn(Shown<PrefsDia>()->PushSave); },
         [](S&) { ClickOn(Shown<PrefsDia>()->PushSave); },
         "select updversion from Versioninfo", "", "7.7",
         QStringLiteral("The preferences could not store the database version \"7.7\": %1. The other settings were "
                        "saved; the window stays open with the version typed, to be saved again.")
             .arg(file),
         {},
         [](S&) {
             PrefsDia* p = Shown<PrefsDia>();
             return p ? QStringLiteral("open, %1").arg(p->EditF[7]->text()) : QStringLiteral("closed");
         },
         "open, 7.7", "closed"},
        {"DriveByKey",
         [](S& t) {
             Globals::DoSave = true;
             t.TypeCells("4");
             ASSERT_TRUE(WaitFor([&t] { return !t.w->DriveUnsaved() && !t.w->SaveTimer->isActive(); }, 20000));
             Activate(t.w);
         },
         [](S& t) {
             Key(t.w->EditMain[0], Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(t.w->EditMain[0], "5");
             QTest::keyClick(t.w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
             ASSERT_TRUE(WaitFor([&t] { return t.w->DriveUnsaved() && !t.w->SaveTimer->isActive(); }, 20000));
         },
         {}, "select myid, last_U from DriveSets where myid=1", "1|14.8", "1|18.5", drive, {},
         [](S& t) { return t.DriveShown(); }, "5 cells, light on", "5 cells, stored"},
        {"ReconfiguratorByKey",
         [](S& t) {
             Activate(t.w);
             ASSERT_TRUE(t.app->Dispatch("ToolsReConfigurator"));
             QTest::mouseClick(t.w->MotorSelect[1]->UpButton(), Qt::LeftButton);
             ASSERT_EQ(t.w->drv, t.w->drvm0);
         },
         [](S& t) {
             Key(t.w->EditMain[0], Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(t.w->EditMain[0], "5");
             QTest::keyClick(t.w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
             ASSERT_TRUE(WaitFor([&t] { return t.w->DriveUnsaved() && !t.w->SaveTimer->isActive(); }, 20000));
         },
         {}, "select myid, last_U from DriveSets where myid=1", "1|11.1", "1|18.5", drive, {},
         [](S& t) { return t.DriveShown(); }, "5 cells, light on", "5 cells, stored"},
    };
    return stores;
}

// Edit > Motor and Edit > Battery, the weight changed, and Save (its button, or Ctrl+S)
// while another program holds the file for itself: one box says so in the program's words;
// the record keeps its id, the user's weight and Save, and stays in the window as the record
// it is (never taken for one deleted from the database, which it is not). The row holds the
// weight as it was. Once the other program has let go, the next Save stores the weight into
// that row, and no other. On an English and on a German desktop, as each types numbers.
TEST_F(LockedStores, AnEditorsSaveUnderAnotherProgramsLockKeepsItsRecordAndTheNextSaveStoresIt)
{
    const struct Case {
        const char* name;
        const char* command;
        QPointer<QWidget> MainWindow::*editor;
        int field;
        QLocale locale;
        const char* typed;
        bool byKey;   // Ctrl+S in the field, else the Save button
        const char* rows;
        QString before, after, told;
    } cases[] = {
        {"battery, Save button, English", "EditBattery", &MainWindow::BatDia, 4, QLocale(QLocale::English), "166.5",
         false, "select myid, Weight from Batteries where Name='LiPo 2200'", "2|45.0", "2|166.5",
         "The battery \"LiPo 2200\" could not be saved: the database \"QXbase.qxd\" is locked by another program. Your "
         "changes stay in the \"Battery\" window as they are; Save stores them once that program has let go."},
        {"motor, Ctrl+S, German", "EditMotor", &MainWindow::MotDia, MotorFields::Weight, QLocale(QLocale::German),
         "167,5", true, "select myid, Weight from Motors where Name='Outrunner A'", "1|150.0", "1|167.5",
         "The motor \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is locked by another program. Your "
         "changes stay in the \"Motor\" window as they are; Save stores them once that program has let go."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultLocale desktop(c.locale);
        Open();
        auto* e = EditorOf<ComponentEditor>(c.command, c.editor);
        ASSERT_TRUE(e);
        const int id = Globals::TagOf(e->Combo, e->Combo->currentIndex());
        QLineEdit* field = e->EditF[static_cast<size_t>(c.field)];
        Type(field, c.typed);
        const auto save = [&] {
            if (c.byKey)
                Key(field, Qt::Key_S, Qt::ControlModifier);
            else
                ClickOn(e->PushB[2]);
        };
        dialogs.Clear();
        {
            LockingProgram other(db->File(), Lock::Exclusive);
            ASSERT_TRUE(other.Holds()) << other.Errors().toStdString();
            save();
            EXPECT_EQ(dialogs.Messages(), QStringList{c.told});
            EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id);
            EXPECT_EQ(field->text(), c.typed);
            EXPECT_TRUE(e->PushB[2]->isEnabled());
            EXPECT_TRUE(e->PushB[0]->isEnabled()) << "a stored record, not a new one";
            ASSERT_TRUE(other.LetGo());
        }
        EXPECT_EQ(FileRows(c.rows), c.before);
        dialogs.Clear();
        save();
        EXPECT_EQ(dialogs.Messages(), QStringList());
        EXPECT_EQ(FileRows(c.rows), c.after);
        EXPECT_FALSE(e->PushB[2]->isEnabled());
        EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id);
        e->close();
        w->close();
        DocumentOpenAgain();
    }
}

// Another battery picked in the battery editor while another program holds the file for
// itself: the pick cannot be read, which one box says; what the failed reading left of the
// record is shown as no record (the window shows a new battery). Picked again once the
// other program has let go, the battery shows as stored.
TEST_F(LockedStores, ARecordPickedUnderAnotherProgramsLockIsPickedAgainOnceItLetsGo)
{
    Open();
    auto* e = EditorOf<BatDialog>("EditBattery", &MainWindow::BatDia);
    ASSERT_TRUE(e);
    const int other = Globals::IndexFromComboTag(e->Combo, Pack5000);
    dialogs.Clear();
    {
        LockingProgram holder(db->File(), Lock::Exclusive);
        ASSERT_TRUE(holder.Holds()) << holder.Errors().toStdString();
        PickRow(e, other);
        EXPECT_EQ(dialogs.Messages(), QStringList{"The record picked could not be read: the database \"QXbase.qxd\" is "
                                                  "locked by another program. The window shows a new battery; pick the "
                                                  "record again once that program has let go."});
        EXPECT_EQ(e->Combo->currentIndex(), 0);
        EXPECT_EQ(e->bat.id, 0);
        EXPECT_FALSE(e->PushB[0]->isEnabled());
        ASSERT_TRUE(holder.LetGo());
    }
    dialogs.Clear();
    PickRow(e, Globals::IndexFromComboTag(e->Combo, Pack5000));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(e->bat.id, Pack5000);
    EXPECT_EQ(e->Combo->currentText(), "LiPo 5000");
    EXPECT_TRUE(e->PushB[0]->isEnabled());
}

// Cells 4 stored, then cells typed and Ctrl+S while another program holds the file for
// itself: one box says the drive could not be saved and is saved as soon as the database
// lets it, the light on. While the box stands the other program lets go; the drive is
// stored by itself, once, into its own row, and at that the box is taken back and the light
// turns off. Cells typed after it are stored as ever, with no word.
TEST_F(LockedStores, TheBoxOfADriveNotSavedIsTakenBackOnceTheDriveIsStored)
{
    Globals::DoSave = true;
    Open();
    TypeCells("4");
    ASSERT_TRUE(WaitFor([this] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    const char* rows = "select myid, last_U from DriveSets where myid=1";
    ASSERT_EQ(FileRows(rows), "1|14.8");
    const QString drives = FileRows("select count(*) from DriveSets");
    Activate(w);
    auto other = std::make_unique<LockingProgram>(db->File(), Lock::Exclusive);
    ASSERT_TRUE(other->Holds()) << other->Errors().toStdString();
    dialogs.Clear();
    bool lightWhileShown = false;
    QString storedWhileShown;
    dialogs.messageLoop = true;
    dialogs.onMessage = [&](const QString&) {
        lightWhileShown = w->DriveUnsaved() && !w->SaveLight->isHidden();
        EXPECT_TRUE(other->LetGo());
        other.reset();
        // Read before the program has had a moment to store it.
        storedWhileShown = FileRows(rows);
    };
    // The box stands until it is taken back; only a box that stands on past any store ends here.
    QDeadlineTimer standsOn(30000);
    dialogs.messageLoopUntil = [&standsOn] { return standsOn.hasExpired(); };
    Key(w->EditMain[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->EditMain[0], "5");
    QTest::keyClick(w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return !dialogs.log.empty() && !w->DriveUnsaved(); }, 30000));
    dialogs.messageLoop = false;
    dialogs.onMessage = {};
    dialogs.messageLoopUntil = {};
    ASSERT_EQ(dialogs.Messages(),
              QStringList{"The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is locked by "
                          "another program. It is saved as soon as the database lets it; until then the red light "
                          "beside the motor list shows that it is not saved."});
    EXPECT_TRUE(dialogs.log[0].withdrawn) << "the box went on saying the drive is not saved once it was";
    EXPECT_FALSE(standsOn.hasExpired());
    EXPECT_TRUE(lightWhileShown);
    EXPECT_EQ(storedWhileShown, "1|14.8");
    EXPECT_TRUE(w->SaveLight->isHidden());
    EXPECT_EQ(FileRows(rows), "1|18.5");
    EXPECT_EQ(FileRows("select count(*) from DriveSets"), drives) << "stored into its own row, no other";

    dialogs.Clear();
    Key(w->EditMain[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->EditMain[0], "6");
    QTest::keyClick(w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(FileRows(rows), "1|22.2");
    EXPECT_TRUE(w->SaveLight->isHidden());
}

class EveryStore : public LockedStores, public testing::WithParamInterface<std::tuple<size_t, Lock>> {};

TEST_P(EveryStore, SaysOnceKeepsTheChangeAndStoresItOnceTheOtherProgramLetsGo)
{
    const auto& [index, lock] = GetParam();
    const Store& s = Stores()[index];
    Open();
    s.change(*this);
    ASSERT_FALSE(HasFatalFailure());
    const QString told = lock == Lock::Reader && !s.toldReader.isEmpty() ? s.toldReader : s.toldExclusive;
    EXPECT_EQ(FileRows(s.rows), s.before);
    dialogs.Clear();
    {
        LockingProgram other(db->File(), lock);
        ASSERT_TRUE(other.Holds()) << other.Errors().toStdString();
        s.store(*this);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(dialogs.Messages(), told.isEmpty() ? QStringList() : QStringList{told});
        EXPECT_EQ(s.kept(*this), s.keptWaiting);
        ASSERT_TRUE(other.LetGo());
    }
    dialogs.Clear();
    if (s.again) {
        EXPECT_EQ(FileRows(s.rows), s.before) << "nothing was stored";
        s.again(*this);
        ASSERT_FALSE(HasFatalFailure());
    } else {
        ASSERT_TRUE(WaitFor([this] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    }
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(FileRows(s.rows), s.after);
    EXPECT_EQ(s.kept(*this), s.keptStored);
}

std::string StoreName(const testing::TestParamInfo<std::tuple<size_t, Lock>>& info)
{
    return std::string(LockedStores::Stores()[std::get<0>(info.param)].name)
        + (std::get<1>(info.param) == Lock::Exclusive ? "_Exclusive" : "_Reader");
}

INSTANTIATE_TEST_SUITE_P(LockedStores, EveryStore,
                         testing::Combine(testing::Range<size_t>(0, LockedStores::Stores().size()),
                                          testing::Values(Lock::Exclusive, Lock::Reader)),
                         StoreName);

// ---------------------------------------------------------------------------
// The drive's store: the drive as shown when the user asked, and the light
// ---------------------------------------------------------------------------

class DriveAgainstRow;
// A store of the drive (row 3 cells) as the user makes it while another program holds the
// file: six cells, then the store.
struct DriveStore {
    const char* name;
    bool reconfigurator;   // on the registered motor's drive, which its up arrow shows
    bool asks;             // a store is asked for without automatic saving too
    // The store is one command (a typed Return and a menu command are two, each of which
    // may meet the lock once).
    bool oneCommand;
    std::function<void(DriveAgainstRow&)> store;
};
// A way out of the drive: another drive picked, or the window closed.
struct DriveWayOut {
    const char* name;
    bool closing;
    // The motor picker reads its rows as it shows them, which the file held for another
    // program alone keeps from being read: there, the other program reads the file.
    LockingProgram::Lock lock;
    std::function<void(DriveAgainstRow&)> take;
};

// The drive shown against its row: the cells the supply field shows, the cells the row holds
// (read on a connection of its own; "unreadable" while another program keeps it from being
// read) and the save light.
class DriveAgainstRow : public LockedStores {
protected:
    // The cells of the row; none while another program keeps it from being read.
    std::optional<int> StoredCells()
    {
        try {
            return qRound(FileRows("select last_U from DriveSets where myid=1").toDouble() / 3.7);
        } catch (const SQLite::Exception&) {
            return std::nullopt;
        }
    }
    QString State()
    {
        const std::optional<int> cells = StoredCells();
        return QStringLiteral("%1 shown, %2 stored, light %3")
            .arg(w->EditMain[0]->text(), cells ? QString::number(*cells) : QStringLiteral("unreadable"),
                 w->SaveLight->isHidden() ? QStringLiteral("off") : QStringLiteral("on"));
    }
    // The state as it must be: the light on exactly when the cells shown differ from the row's.
    static QString Expected(int shown, int stored, bool readable = true)
    {
        return QStringLiteral("%1 shown, %2 stored, light %3")
            .arg(shown)
            .arg(readable ? QString::number(stored) : QStringLiteral("unreadable"),
                 shown != stored ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // Counts the program's statements that meet another program's lock on the file from now
    // on, each failing at once as the engine's wait for the lock fails in the end; until a
    // write tried again in the background (which never waits) takes the engine's wait back.
    class LockMeetings {
    public:
        explicit LockMeetings(ClassDB& db) : db_(db) { sqlite3_busy_handler(db.base()->getHandle(), &Met, this); }
        ~LockMeetings() { const ClassDB::NoWaitForLocks engineWaitsAgain(db_); }
        LockMeetings(const LockMeetings&) = delete;
        LockMeetings& operator=(const LockMeetings&) = delete;
        int count = 0;

    private:
        static int Met(void* self, int)
        {
            ++static_cast<LockMeetings*>(self)->count;
            return 0;
        }
        ClassDB& db_;
    };
    // Another program's lock, and its letting go.
    std::unique_ptr<LockingProgram> other;
    void LetGo()
    {
        if (other) {
            EXPECT_TRUE(other->LetGo());
        }
        other.reset();
    }
public:
    static const std::vector<DriveStore>& Stores();
    static const std::vector<DriveWayOut>& WaysOut();
protected:
    static QString NotSavedText()
    {
        return QStringLiteral("The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is locked by "
                              "another program. It is saved as soon as the database lets it; until then the red light "
                              "beside the motor list shows that it is not saved.");
    }
};

const std::vector<DriveStore>& DriveAgainstRow::Stores()
{
    using S = DriveAgainstRow;
    const auto ctrlS = [](S& t) {
        Key(t.w->EditMain[0], Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(t.w->EditMain[0], "6");
        QTest::keyClick(t.w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
    };
    static const std::vector<DriveStore> stores = {
        {"CtrlSWithoutReturn", false, true, true, ctrlS},
        {"ReturnThenFileSaveConfiguration", false, true, false,
         [](S& t) {
             t.TypeCells("6");
             ASSERT_TRUE(t.ChooseItem(t.w, "FileSaveConfiguration"));
         }},
        {"ReturnAlone", false, false, true,
         [](S& t) {
             t.TypeCells("6");
             ASSERT_TRUE(WaitFor([&t] { return !t.w->SaveTimer->isActive(); }, 20000));
         }},
        {"ReconfiguratorCtrlS", true, true, true, ctrlS},
    };
    return stores;
}

// When the other program lets go: while the box stands, once it is answered, or once the
// user has changed the drive after it.
enum class LetGo { BeforeAnswer, AfterAnswer, AfterNextChange };

class DriveStores : public DriveAgainstRow,
                    public testing::WithParamInterface<std::tuple<size_t, bool, LetGo, Lock>> {};

// Six cells stored as the user asks (with automatic saving on or off) while another program
// holds the file, the box about it answered before or after the program lets go, then four
// cells typed and Return (before it lets go, in one case). The box says the drive could not
// be saved while it is not, and is taken back once it is; the row holds what the user saved
// when they asked (six cells, without automatic saving: the four are stored only by the
// user's next word), and the light says at every moment whether the drive shown differs
// from its row.
TEST_P(DriveStores, TheRowHoldsWhatTheUserSavedAndTheLightSaysWhetherTheDriveShownDiffers)
{
    const auto& [index, automatic, letGo, lock] = GetParam();
    const bool letGoFirst = letGo == LetGo::BeforeAnswer;
    const DriveStore& s = DriveAgainstRow::Stores()[index];
    Globals::DoSave = automatic;
    Open();
    if (s.reconfigurator) {
        Activate(w);
        ASSERT_TRUE(app->Dispatch("ToolsReConfigurator"));
        QTest::mouseClick(w->MotorSelect[1]->UpButton(), Qt::LeftButton);
        ASSERT_EQ(w->drv, w->drvm0);
    }
    // The reconfigurator turns automatic saving off.
    const bool saving = Globals::DoSave;
    const bool asked = saving || s.asks;
    const bool readable = lock == Lock::Reader;
    ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
    ASSERT_EQ(State(), Expected(3, 3));

    other = std::make_unique<LockingProgram>(db->File(), lock);
    ASSERT_TRUE(other->Holds()) << other->Errors().toStdString();
    // The window waits on the lock once for the store, never again once its box has shown,
    // and never for the light.
    std::optional<LockMeetings> meetings;
    if (s.oneCommand)
        meetings.emplace(*db);
    int metAtBox = 0;
    dialogs.Clear();
    dialogs.messageLoop = true;
    QString whenShown, whenAnswered;
    dialogs.onMessage = [&](const QString&) {
        if (meetings)
            metAtBox = meetings->count;
        whenShown = State();
        if (letGoFirst) {
            LetGo();
            // Read before the program has had a moment to store it.
            whenShown += QStringLiteral("; let go: ") + State();
        }
    };
    // Let go first, the box stands until the program takes it back; else it is answered at
    // once (the other program still holding the file).
    QDeadlineTimer standsOn(30000);
    dialogs.messageLoopUntil = [&] {
        if (letGoFirst)
            return standsOn.hasExpired();
        whenAnswered = State();
        return true;
    };
    s.store(*this);
    ASSERT_FALSE(HasFatalFailure());
    if (letGoFirst)
        LetGo();
    ASSERT_TRUE(WaitFor([&] { return !w->SaveTimer->isActive() && (other || !w->DriveUnsaved()); }, 30000));
    dialogs.messageLoop = false;
    dialogs.onMessage = {};
    dialogs.messageLoopUntil = {};
    if (meetings && asked) {
        EXPECT_GT(metAtBox, 0);
        EXPECT_EQ(meetings->count, metAtBox) << "the lock met again once the store's box had shown";
    } else if (meetings) {
        EXPECT_EQ(meetings->count, 0) << "the light's comparison waited on the lock";
    }
    meetings.reset();

    ASSERT_EQ(dialogs.Messages(), asked ? QStringList{NotSavedText()} : QStringList());
    if (asked) {
        EXPECT_EQ(dialogs.log[0].withdrawn, letGoFirst) << "taken back once the drive is stored, and only then";
        EXPECT_EQ(whenShown, letGoFirst ? Expected(6, 3, readable) + "; let go: " + Expected(6, 3)
                                        : Expected(6, 3, readable));
        if (!letGoFirst) {
            EXPECT_EQ(whenAnswered, Expected(6, 3, readable)) << "not saved as the box says";
        }
    }
    EXPECT_EQ(State(), Expected(6, letGoFirst && asked ? 6 : 3, letGoFirst || readable));
    EXPECT_EQ(w->DriveUnsaved(), asked && !letGoFirst);
    if (letGo == LetGo::AfterAnswer) {
        LetGo();
        ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveRetry->isActive(); }, 30000));
        EXPECT_EQ(State(), Expected(6, asked ? 6 : 3)) << "stored once the other program has let go";
    }

    // Four cells typed and Return: stored by automatic saving, else only marked by the light.
    TypeCells("4");
    ASSERT_TRUE(WaitFor([&] { return !w->SaveTimer->isActive() && (other || !w->DriveUnsaved()); }, 30000));
    const int row = saving ? 4 : asked ? 6 : 3;
    if (other) {
        EXPECT_EQ(State(), Expected(4, 3, readable));
        EXPECT_EQ(w->DriveUnsaved(), asked);
        LetGo();
        ASSERT_TRUE(WaitFor([&] {
            return !w->DriveUnsaved() && !w->SaveTimer->isActive() && !w->SaveRetry->isActive();
        }, 30000));
    }
    EXPECT_EQ(State(), Expected(4, row));
    EXPECT_EQ(dialogs.Messages(), asked ? QStringList{NotSavedText()} : QStringList()) << "said once";
}

std::string DriveStoreName(const testing::TestParamInfo<std::tuple<size_t, bool, LetGo, Lock>>& info)
{
    const auto& [index, automatic, letGo, lock] = info.param;
    const char* when[] = {"_LetGoBeforeAnswer", "_LetGoAfterAnswer", "_LetGoAfterNextChange"};
    return std::string(DriveAgainstRow::Stores()[index].name) + (automatic ? "_Automatic" : "_ByHand")
           + when[static_cast<int>(letGo)] + (lock == Lock::Exclusive ? "_Exclusive" : "_Reader");
}

INSTANTIATE_TEST_SUITE_P(LockedStores, DriveStores,
                         testing::Combine(testing::Range<size_t>(0, DriveAgainstRow::Stores().size()), testing::Bool(),
                                          testing::Values(LetGo::BeforeAnswer, LetGo::AfterAnswer,
                                                          LetGo::AfterNextChange),
                                          testing::Values(Lock::Exclusive, Lock::Reader)),
                         DriveStoreName);

// A way out of the drive while its store waits: six cells saved with Ctrl+S while another
// program holds the file for itself (the box answered at once), then four cells typed and
// Return; then another drive picked, or the window closed. The question about the store that
// waits is answered once the other program has let go (Try Again) or while it holds the file
// (Cancel). The row holds what the user saved (six cells without automatic saving; the four,
// not saved, are asked about as the window closes and given up there), and the light says
// whether the drive shown differs from its row.
const std::vector<DriveWayOut>& DriveAgainstRow::WaysOut()
{
    using S = DriveAgainstRow;
    static const std::vector<DriveWayOut> ways = {
        {"AnotherDrivePicked", false, Lock::Reader, [](S& t) { t.Pick(t.w->PopupMotors, "Inrunner B"); }},
        {"FileCloseWindow", true, Lock::Exclusive, [](S& t) { EXPECT_TRUE(t.ChooseItem(t.w, "FileCloseWindow")); }},
    };
    return ways;
}

class DriveWaysOut : public DriveAgainstRow, public testing::WithParamInterface<std::tuple<size_t, bool, bool>> {};

TEST_P(DriveWaysOut, StoreWhatTheUserSavedAndAskAboutWhatTheyDidNot)
{
    const auto& [index, automatic, letGoFirst] = GetParam();
    const DriveWayOut& way = DriveAgainstRow::WaysOut()[index];
    Globals::DoSave = automatic;
    MeasureSecondMotor();
    Open();
    ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
    other = std::make_unique<LockingProgram>(db->File(), way.lock);
    const bool readable = way.lock == Lock::Reader;
    ASSERT_TRUE(other->Holds()) << other->Errors().toStdString();
    Key(w->EditMain[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->EditMain[0], "6");
    QTest::keyClick(w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    ASSERT_EQ(dialogs.Messages(), QStringList{NotSavedText()});
    TypeCells("4");
    ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
    dialogs.Clear();

    const QString waits = QStringLiteral("The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is "
                                         "locked by another program.");
    // Closing without automatic saving asks first about the four cells, not saved: closed without them.
    const bool asksChange = way.closing && !automatic;
    if (asksChange)
        dialogs.answers.push_back(Answer::Alternate);
    dialogs.answers.push_back(letGoFirst ? Answer::Default : Answer::Cancel);
    QString whenAsked;
    dialogs.onAsk = [&] {
        if (dialogs.log.back().text != waits)
            return;
        whenAsked = State();
        if (letGoFirst)
            LetGo();
    };
    QPointer<MainWindow> window(w);
    way.take(*this);
    dialogs.onAsk = {};
    QStringList asks{waits};
    if (asksChange)
        asks.prepend(QStringLiteral("The change of the drive \"Outrunner A\" is not saved."));
    EXPECT_EQ(dialogs.Texts("ask"), asks);
    EXPECT_EQ(whenAsked, Expected(4, 3, readable));
    const int row = automatic ? 4 : 6;
    if (letGoFirst) {
        // Tried again and stored: the window goes on.
        if (way.closing) {
            EXPECT_TRUE(!window || !window->isVisible());
        } else {
            ASSERT_TRUE(window);
            EXPECT_EQ(w->drv->id, DriveB);
            ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
            EXPECT_TRUE(w->SaveLight->isHidden()) << "the drive picked shown as stored";
        }
        EXPECT_EQ(StoredCells(), row);
    } else {
        // The window stays on the drive, the store waiting; stored once the other program lets go.
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_EQ(w->drv->id, DriveA);
        EXPECT_EQ(State(), Expected(4, 3, readable));
        EXPECT_TRUE(w->DriveUnsaved());
        LetGo();
        ASSERT_TRUE(WaitFor([&] {
            return !w->DriveUnsaved() && !w->SaveTimer->isActive() && !w->SaveRetry->isActive();
        }, 30000));
        EXPECT_EQ(State(), Expected(4, row));
    }
    EXPECT_EQ(dialogs.Messages(), QStringList());
    LetGo();
}

std::string DriveWayOutName(const testing::TestParamInfo<std::tuple<size_t, bool, bool>>& info)
{
    const auto& [index, automatic, letGoFirst] = info.param;
    return std::string(DriveAgainstRow::WaysOut()[index].name) + (automatic ? "_Automatic" : "_ByHand")
           + (letGoFirst ? "_LetGoBeforeAnswer" : "_LetGoAfterAnswer");
}

INSTANTIATE_TEST_SUITE_P(LockedStores, DriveWaysOut,
                         testing::Combine(testing::Range<size_t>(0, DriveAgainstRow::WaysOut().size()), testing::Bool(),
                                          testing::Bool()),
                         DriveWayOutName);

}
