// Saving and deleting through the editors as the user does it: a typed name that
// another record has, writes the database refuses, a read-only document, a name the
// chooser's list leaves out, closing the main window with unsaved changes, the modify
// question's boundary, a new record opened for another window, a save made before the
// checks of the document's opening have ended, and an editor asked for while a script
// holds the document.

#include "EditorFixture.h"
#include "NoticeLog.h"
#include "WhileScriptRuns.h"
#include "WindowKeys.h"
#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/ESCDialog.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "app/LittleArrows.h"
#include "core/ShownText.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"
#include "mainwindow/SubstituteDialog.h"

#include <QDir>
#include <functional>
#include <QFile>
#include <QToolButton>

#include <SQLiteCpp/Database.h>

namespace {

class RecordOpsEditor : public EditorTest {
protected:
    ESCDialog* EscEditor()
    {
        Open();
        Activate(w);
        EXPECT_TRUE(app->Dispatch("EditESC"));
        auto* e = qobject_cast<ESCDialog*>(w->EscDia.data());
        if (e)
            Activate(e);
        return e;
    }
    // The user finishes the chooser's text: Tab to the next control, or Return.
    static void Finish(ComponentEditor* e, Qt::Key key)
    {
        e->Combo->lineEdit()->setFocus();
        QTest::keyClick(e->Combo->lineEdit(), key);
        QApplication::processEvents();
    }
};

TEST_F(RecordOpsEditor, TypingTheNameOfAnotherRecordRenamesTheRecordShownAndNeverPicksThatRecord)
{
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        // A new battery given a stored pack's name.
        Open();
        auto* b = NewFromPicker<BatDialog>(w->PopupBat, "New Battery", w->BatDia);
        ASSERT_TRUE(b);
        Activate(b);
        TypeName(b, "LiPo 5000");
        Finish(b, key);
        EXPECT_EQ(b->Combo->currentIndex(), 0) << "still the new record";
        EXPECT_EQ(b->bat.id, 0);
        EXPECT_EQ(b->Combo->currentText(), "LiPo 5000");
        Type(b->EditF[3], "999");
        Type(b->EditF[6], "3.7");
        dialogs.Clear();
        Click(b, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({"LiPo 5000 is already registered. Please choose a unique name"}));
        EXPECT_DOUBLE_EQ(Column("Batteries", "Capacity", Pack5000).toDouble(), 5000.0) << "the stored pack stays";
        EXPECT_EQ(db->Count("select myid from Batteries where Name='LiPo 5000'"), 1);
        // The refused pack is dropped: closing asks, and "Don't save" lets the editor go.
        dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
        EXPECT_TRUE(b->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w->BatDia);

        // A stored controller renamed to another's name.
        dialogs.Clear();
        auto* e = EscEditor();
        ASSERT_TRUE(e);
        TypeName(e, "Other 60");
        Finish(e, key);
        EXPECT_TRUE(dialogs.Texts("ask").isEmpty()) << "nothing was left, so nothing is asked";
        EXPECT_EQ(e->ESC.id, Hawk);
        EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), Hawk);
        EXPECT_EQ(e->EditF[1]->text(), "40.0") << "the values shown are Hawk's own";
        Click(e, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({"Other 60 is already registered. Please choose a unique name"}));
        EXPECT_EQ(Column("ESC", "Name", Hawk).toString(), "Hawk 40");
        // What was typed stays unsaved: a pick of the other controller asks first.
        dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
        PickRow(e, "Other 60");
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
        EXPECT_EQ(e->ESC.id, Other);
        EXPECT_EQ(e->EditF[1]->text(), "60.0");
        e->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.Clear();
    }
}

// A new record typed under a name another record has is refused, and what was typed is
// kept as after any refused save: Save stays, leaving it asks first, and a free name
// saves it. The same in every editor.
TEST_F(RecordOpsEditor, ARecordRefusedForATakenNameIsKeptUntilTheUserDecides)
{
    const struct {
        const char* command;
        QPointer<QWidget> MainWindow::*editor;
        const char* taken;
        std::vector<std::pair<int, const char*>> fields;
        const char* freeName;
    } editors[] = {
        {"EditESC", &MainWindow::EscDia, "Other 60", {{1, "12"}}, "Other 61"},
        {"EditBattery", &MainWindow::BatDia, "LiPo 5000", {{3, "4000"}, {6, "3.7"}}, "LiPo 4000"},
        {"EditGearbox", &MainWindow::GearDia, "Planetary", {{0, "2"}}, "Planetary B"},
        {"EditPropeller", &MainWindow::propdia, "Sport", {{1, "10"}, {2, "6"}, {14, "8000"}}, "Sport B"},
        // Line 1 (voltage, speed, current) and Rm of a motor.
        {"EditMotor", &MainWindow::MotDia, "Inrunner B", {{11, "10"}, {17, "3000"}, {23, "1"}, {3, "100"}}, "Inrunner C"},
    };
    Open();
    for (const auto& c : editors) {
        SCOPED_TRACE(c.command);
        dialogs.Clear();
        Activate(w);
        ASSERT_TRUE(app->Dispatch(c.command));
        auto* e = qobject_cast<ComponentEditor*>((w->*c.editor).data());
        ASSERT_TRUE(e);
        Activate(e);
        const QString table = Schema::NameOf(e->DBTab);
        const int rows = db->Count("select myid from " + table);
        PickRow(e, 0);   // a new record
        TypeName(e, c.taken);
        for (const auto& [field, text] : c.fields)
            Type(e->EditF[static_cast<size_t>(field)], text);
        QLineEdit* first = e->EditF[static_cast<size_t>(c.fields.front().first)];
        Click(e, 2);
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].startsWith(QString(c.taken) + " ")) << dialogs.Messages()[0].toStdString();
        EXPECT_TRUE(dialogs.Messages()[0].contains("is already registered"));
        EXPECT_EQ(db->Count("select myid from " + table), rows);
        EXPECT_TRUE(e->PushB[2]->isEnabled()) << "what was typed can still be saved";

        // The drive's record asked for again from the Edit menu, then closing: each asks
        // first, and Cancel keeps what was typed.
        dialogs.answers = {Answer::Cancel, Answer::Cancel};
        Activate(w);
        ASSERT_TRUE(app->Dispatch(c.command));
        EXPECT_FALSE(e->close());
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?", "Save Changes?"}));
        EXPECT_EQ(e->Combo->currentText(), c.taken);
        EXPECT_EQ(first->text().toDouble(), QString(c.fields.front().second).toDouble()) << first->text().toStdString();
        // "Save" there is refused again and stays.
        dialogs.Clear();
        dialogs.answers = {Answer::Default};
        EXPECT_FALSE(e->close());
        EXPECT_EQ(dialogs.Messages().size(), 1);
        EXPECT_EQ(db->Count("select myid from " + table), rows);

        // A free name saves what was typed.
        dialogs.Clear();
        TypeName(e, c.freeName);
        Click(e, 2);
        EXPECT_EQ(db->Count("select myid from " + table + " where Name=?", {c.freeName}), 1)
            << dialogs.Messages().join('\n').toStdString();
        EXPECT_FALSE(e->PushB[2]->isEnabled());
        EXPECT_TRUE(e->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RecordOpsEditor, AWriteTheDatabaseRefusesIsNamedOnceAndTheNextSaveStores)
{
    auto* e = EscEditor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(db->Execute("create trigger refuse_update before update on ESC begin "
                            "select raise(abort, 'controllers are locked'); end"));
    ASSERT_TRUE(db->Execute("create trigger refuse_insert before insert on ESC begin "
                            "select raise(abort, 'controllers are locked'); end"));
    NoticeLog heard(db.get());
    const QString ts = e->ESC.ts;
    Type(e->EditF[1], "45");
    dialogs.Clear();
    Click(e, 2);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("The entry could not be saved."));
    EXPECT_TRUE(dialogs.Messages()[0].contains("controllers are locked"));
    EXPECT_TRUE(e->PushB[2]->isEnabled()) << "not saved: the changes wait";
    EXPECT_EQ(e->ESC.ts, ts) << "the time stamp of the record as it was";
    EXPECT_DOUBLE_EQ(Column("ESC", "Imax", Hawk).toDouble(), 40.0);
    EXPECT_TRUE(heard.heard.isEmpty());

    // A new record that cannot be inserted keeps no id.
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save" the edit of Hawk
    Click(e, 1);
    TypeName(e, "Falcon 30");
    dialogs.Clear();
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(e->ESC.id, 0);

    ASSERT_TRUE(db->Execute("drop trigger refuse_update"));
    ASSERT_TRUE(db->Execute("drop trigger refuse_insert"));
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(e->ESC.id, 5);
    EXPECT_EQ(IdOf("ESC", "Falcon 30"), 5);
    EXPECT_EQ(db->Count("select myid from ESC where Name='Falcon 30'"), 1);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_EQ(heard.heard, QStringList({"saved ESC 5"}));
}

TEST_F(RecordOpsEditor, ADeletionTheDatabaseRefusesChangesNothing)
{
    auto* e = EscEditor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(db->Execute("create trigger refuse_delete before delete on ESC begin "
                            "select raise(abort, 'controllers are locked'); end"));
    NoticeLog heard(db.get());
    AnswerDeleteWithSubstitute(Other);
    Click(e, 0);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("The entry could not be deleted."));
    EXPECT_TRUE(dialogs.Messages()[0].contains("controllers are locked"));
    EXPECT_EQ(Column("ESC", "Name", Hawk).toString(), "Hawk 40");
    EXPECT_EQ(db->Count("select myid from DriveSets where esc_id=?", {Hawk}), 2) << "the references stay too";
    EXPECT_EQ(db->Count("select myid from Motors where mesc_id=?", {Hawk}), 1);
    EXPECT_EQ(e->ESC.id, Hawk);
    EXPECT_TRUE(ChooserRows(e).contains("Hawk 40"));
    EXPECT_TRUE(heard.heard.isEmpty());
}

TEST_F(RecordOpsEditor, AReadOnlyDocumentOpensItsEditorsReadOnlyAndSaysSoInTheTitle)
{
    const QString path = TempPath("protected.qxd");
    ASSERT_TRUE(QFile::copy(db->File(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    db = std::make_shared<ClassDB>();
    ASSERT_EQ(db->OpenDB(path), ClassDB::Opened);
    ASSERT_TRUE(db->ReadOnly());
    dialogs.Clear();

    auto* e = EscEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "ESC (read-only)");
    EXPECT_EQ(e->Combo->currentText(), "Hawk 40");
    for (int button = 0; button < 3; ++button)
        EXPECT_FALSE(e->PushB[button]->isEnabled()) << button;
    Type(e->EditF[1], "45");
    TypeName(e, "Hawk 45");
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_FALSE(app->Dispatch("FileSaveConfiguration"));
    // Nothing can be saved, so leaving the record and closing ask nothing.
    PickRow(e, "Other 60");
    EXPECT_EQ(e->ESC.id, Other);
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_TRUE(e->close());
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(Column("ESC", "Name", Hawk).toString(), "Hawk 40");

    // The document's window says it when it is opened as a document.
    app->SetMainWindowFactory([](std::shared_ptr<ClassDB> doc) { return new MainWindow(std::move(doc)); });
    QWidget* window = app->Event_OpenDocument(TempPath("protected.qxd"));
    app->SetMainWindowFactory({});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Quarnel: protected.qxd (read-only)");
    // So do the editors it opens.
    Activate(window);
    for (const char* command : {"EditMotor", "EditPropeller", "EditBattery", "EditGearbox"})
        EXPECT_TRUE(app->Dispatch(command)) << command;
    QStringList titles;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<ComponentEditor*>(top); editor && editor->isVisible() && editor->main == window)
            titles << editor->windowTitle();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Battery (read-only)", "Gearbox (read-only)", "Motor (read-only)",
                                   "Propeller (read-only)"}));
    window->close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(RecordOpsEditor, ASourceLongerThanItsFieldShowsItsStart)
{
    const QString source = "From the maker's data sheet, page 12, measured again on the club's test stand in May";
    ASSERT_TRUE(db->Execute("update ESC set Rem=? where myid=?", {source, Hawk}));
    ASSERT_TRUE(db->Execute("update Batteries set Rem=? where myid=?", {source, Pack2200}));
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    for (ComponentEditor* e : {static_cast<ComponentEditor*>(w->EscDia.data()), static_cast<ComponentEditor*>(w->BatDia.data())}) {
        ASSERT_TRUE(e);
        QLineEdit* field = e->EditF[0];
        EXPECT_EQ(field->text(), source) << e->windowTitle().toStdString();
        EXPECT_GT(field->fontMetrics().horizontalAdvance(source), field->width()) << "longer than the field";
        EXPECT_EQ(field->cursorPosition(), 0) << e->windowTitle().toStdString();
    }
}

TEST_F(RecordOpsEditor, ASavedRecordWhoseNameTheListLeavesOutStaysShown)
{
    Open();
    auto* e = NewFromPicker<BatDialog>(w->PopupBat, "New Battery", w->BatDia);
    ASSERT_TRUE(e);
    TypeName(e, " Spare");
    Type(e->EditF[3], "1000");
    Type(e->EditF[6], "3.7");
    Click(e, 2);
    const int id = IdOf("Batteries", " Spare");
    ASSERT_GT(id, 0);
    EXPECT_EQ(e->bat.id, id);
    EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id);
    EXPECT_EQ(e->Combo->currentText(), " Spare");
    EXPECT_EQ(e->EditF[3]->text(), "1000");
    EXPECT_TRUE(e->PushB[0]->isEnabled()) << "a stored record";
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    // The second save writes the same row.
    Type(e->EditF[3], "1200");
    Click(e, 2);
    EXPECT_EQ(db->Count("select myid from Batteries where Name=' Spare'"), 1);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Capacity", id).toDouble(), 1200.0);
    EXPECT_EQ(e->bat.id, id);
}

TEST_F(RecordOpsEditor, CancelAtSaveChangesCancelsClosingTheMainWindowAndItsDocument)
{
    auto* e = EscEditor();
    ASSERT_TRUE(e);
    Type(e->EditF[7], "33");
    dialogs.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(db->IsOpen());
    // The edit is there to be saved.
    dialogs.Clear();
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_DOUBLE_EQ(Column("ESC", "Weight", Hawk).toDouble(), 33.0);
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(db->IsOpen());
}

// Every way of leaving a changed record asks "Save Changes?" about its editor (the box
// stands over it) and names the record and the window; Cancel keeps the record and its
// edit each time. A new record is named as new.
TEST_F(RecordOpsEditor, SaveChangesIsAskedAboutTheEditorAndNamesTheRecord)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    QPointer<BatDialog> b = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(b);
    Activate(b);
    const int stored = b->bat.id;
    ASSERT_GT(stored, 0);
    Type(b->EditF[3], "2345");
    ASSERT_TRUE(b->SaveEnabled());
    const QString changed = QStringLiteral("Your changes to the battery \"%1\" in the \"Battery\" window are not saved yet.")
                                .arg(ShownText::Isolated(b->bat.Name));
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"another row picked", [&] { PickRow(b, stored == Pack5000 ? "LiPo 2200" : "LiPo 5000"); }},
        {"New", [&] { Click(b, 1); }},
        {"the window closed", [&] { b->close(); }},
        {"New Battery picked in the main window", [&] { Activate(w); Pick(w->PopupBat, "New Battery"); }},
        {"Quit", [&] { Activate(w); app->Dispatch("AblageBeenden"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Cancel);
        way.leave();
        QApplication::processEvents();
        ASSERT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
        EXPECT_EQ(dialogs.log.back().explanation, changed);
        EXPECT_EQ(dialogs.log.back().over, b.data());
        ASSERT_TRUE(b && b->isVisible());
        EXPECT_EQ(b->bat.id, stored);
        EXPECT_EQ(b->EditF[3]->text(), "2345");
        EXPECT_TRUE(b->SaveEnabled());
    }

    // Not saved, the editor goes on to a new battery; given a name, leaving it asks as for
    // a new one.
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    Click(b, 1);
    ASSERT_EQ(b->bat.id, 0);
    TypeName(b, "Pack 9");
    Type(b->EditF[3], "900");
    Type(b->EditF[6], "3.7");
    ASSERT_TRUE(b->SaveEnabled());
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Cancel);
    b->close();
    ASSERT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_EQ(dialogs.log.back().explanation,
              QStringLiteral("The new battery \"%1\" in the \"Battery\" window is not saved yet.")
                  .arg(ShownText::Isolated("Pack 9")));
    EXPECT_EQ(dialogs.log.back().over, b.data());
    dialogs.answers.push_back(Answer::Alternate);
    b->close();
}

TEST_F(RecordOpsEditor, OnlyARowReceivedWithAnUpdateIsOverwrittenAfterAsking)
{
    auto* e = EscEditor();
    ASSERT_TRUE(e);
    const struct { int tbs; bool asks; } cases[] = {{0, false}, {2, false}, {3, false}, {4, true}, {5, true}};
    double imax = 41;
    for (const auto& c : cases) {
        ASSERT_TRUE(db->Execute("update ESC set tbs=? where myid=?", {c.tbs, Hawk}));
        dialogs.Clear();
        dialogs.answers = {Answer::Alternate};   // "Yes" when asked
        Type(e->EditF[1], QString::number(imax));
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask").size(), c.asks ? 1 : 0) << c.tbs;
        EXPECT_DOUBLE_EQ(Column("ESC", "Imax", Hawk).toDouble(), imax) << c.tbs;
        EXPECT_EQ(Column("ESC", "tbs", Hawk).toInt(), 0) << c.tbs;
        ++imax;
    }
    dialogs.answers.clear();
}

TEST_F(RecordOpsEditor, ANewRecordOpenedForAnotherWindowIsLinkedToItInItsSave)
{
    auto* e = EscEditor();
    ASSERT_TRUE(e);
    const auto seed = [e] {
        e->ESC.Name = "Linked 25";
        e->ESC.Imax = 25;
    };
    const auto link = [](ClassDB& doc, int id) {
        return doc.Execute("update Motors set mesc_id=? where myid=2", {id});
    };
    // The motors cannot be changed: neither the controller nor the link is stored.
    ASSERT_TRUE(db->Execute("create trigger refuse before update on Motors begin "
                            "select raise(abort, 'motors are locked'); end"));
    ASSERT_TRUE(e->OpenNewFor(seed, link));
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    EXPECT_EQ(e->Combo->currentText(), "Linked 25");
    EXPECT_EQ(e->EditF[1]->text(), "25.0");
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(IdOf("ESC", "Linked 25"), 0);
    EXPECT_EQ(e->ESC.id, 0);

    ASSERT_TRUE(db->Execute("drop trigger refuse"));
    dialogs.Clear();
    Click(e, 2);
    const int id = IdOf("ESC", "Linked 25");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Column("Motors", "mesc_id", 2).toInt(), id);
    EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

}

namespace {

// An editor with what the next editors add: a row that is no record, a fourth button
// and a control other than a field that marks the record edited.
class HookedEditor : public ESCDialog {
public:
    using ESCDialog::ESCDialog;
    int extraClicks = 0;
    int cleared = 0;
    void AddMore()
    {
        AddButton(3, {100, 182, 60, 20}, QStringLiteral("Points"));
        FillChooser(ESC.id);
    }
    void BoxEdited() { MarkEdited(); }

protected:
    std::optional<std::vector<ChooserRow>> ChooserRows() override
    {
        auto rows = ESCDialog::ChooserRows();
        if (rows)
            rows->insert(rows->begin(), {QStringLiteral("----"), std::nullopt});
        return rows;
    }
    void ExtraButton(int index) override { extraClicks += index == 3; }
    void ClearRecord() override { ++cleared; }
};

TEST_F(RecordOpsEditor, TheHooksOfTheNextEditors)
{
    Open();
    auto* e = new HookedEditor(db, w, Hawk);
    e->AddMore();
    ASSERT_EQ(e->Combo->itemText(1), "----");
    PickRow(e, "Hawk 40");
    EXPECT_EQ(e->ESC.id, Hawk);
    // The row that is no record cannot be chosen: the record shown stays.
    PickRow(e, 1);
    EXPECT_EQ(e->ESC.id, Hawk);
    EXPECT_EQ(e->Combo->currentText(), "Hawk 40");
    EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), Hawk);
    // A fourth button, and an edit outside the fields.
    Click(e, 3);
    EXPECT_EQ(e->extraClicks, 1);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    e->BoxEdited();
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    // A plain New clears what the fields do not hold.
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    Click(e, 1);
    EXPECT_EQ(e->cleared, 1);
    e->close();
}

// File > Open Database... draws the window before the checks that read the whole file
// have ended. A save made meanwhile waits for them: in a sound file it is stored after
// the opening's own tidying; in a damaged one nothing is written, the damage is told
// once, and the window goes with its editor.
TEST_F(RecordOpsEditor, ASaveBeforeTheOpeningsChecksHaveEndedWaitsForTheirVerdict)
{
    // The fixture's document, closed sound, then changed by another program: points of
    // a motor that is gone, enough for pages of their own, one of them found in the middle.
    const QString made = db->File();
    db->CloseDB();
    SQLite::Database(made.toStdString(), SQLite::OPEN_READWRITE)
        .exec("with recursive n(i) as (select 100 union all select i+1 from n where i<1100) "
              "insert into MData(myid, motor_id, prop_id, U, I, n) select i, 77, 0, random(), random(), random() from n");
    const auto stored = [](const QString& path, const std::string& select) {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet(select).getDouble();
    };
    app->SetMainWindowFactory([](std::shared_ptr<ClassDB> doc) { return new MainWindow(std::move(doc)); });
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        const QString path = TempPath(damaged ? "damaged.qxd" : "sound.qxd");
        ASSERT_TRUE(QFile::copy(made, path));
        if (damaged)
            OverwritePage(path, "select pageno from dbstat where name='MData' and pagetype='leaf' "
                                "order by pageno desc limit 1 offset 3");
        const QByteArray before = Bytes(path);
        dialogs.Clear();
        dialogs.files = {path};
        app->Dispatch("FileOpenDatabase");
        QPointer<MainWindow> main;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<MainWindow*>(window); m && m->isVisible())
                main = m;
        ASSERT_TRUE(main);
        EXPECT_EQ(app->DocumentsInCheck(), 1) << "the window shows before the verdict";
        EXPECT_TRUE(dialogs.Messages().isEmpty());

        // The window comes to the front by a click (no events run: the verdict waits).
        main->activateWindow();
        QApplication::setActiveWindow(main);
        EXPECT_TRUE(app->Dispatch("EditESC"));
        QPointer<ESCDialog> e = qobject_cast<ESCDialog*>(main->EscDia.data());
        ASSERT_TRUE(e);
        Type(e->EditF[1], "45");
        Click(e, 2);
        if (damaged) {
            ASSERT_EQ(dialogs.Messages().size(), 1);
            EXPECT_TRUE(dialogs.Messages()[0].contains("The database \"damaged.qxd\" is damaged and is not opened."));
        } else {
            EXPECT_TRUE(dialogs.Messages().isEmpty());
            EXPECT_EQ(stored(path, "select Imax from ESC where myid=" + std::to_string(e->ESC.id)), 45.0)
                << e->ESC.id << " " << e->Combo->currentText().toStdString();
            EXPECT_EQ(stored(path, "select count(*) from MData where motor_id=77"), 0) << "the tidying went first";
        }

        AwaitDocumentChecks();
        EXPECT_EQ(app->DocumentsInCheck(), 0);
        EXPECT_EQ(bool(main), !damaged) << "a refused document's window goes";
        EXPECT_EQ(bool(e), !damaged);
        EXPECT_EQ(dialogs.Messages().size(), damaged ? 1 : 0) << "told once: " << dialogs.Messages().join(" | ").toStdString();
        if (damaged) {
            EXPECT_EQ(Bytes(path), before);
        }
        if (main)
            main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app->SetMainWindowFactory({});
}


// While a script of an update holds the document, Match Prop, the comparison arrows and
// the pickers' "New ..." rows cannot read it: each says so, and the drive, its marks and
// the view stay as they were; no editor opens empty. After Stop each does its work.
TEST_F(RecordOpsEditor, WhatCannotReadTheDocumentWhileAScriptRunsSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    WriteFile("QXDownload/scr0007.txt",
              "update Batteries set Rem='changed'\n"
              "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c\n");
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("FileDatabaseUpdate"));
    auto* update = qobject_cast<UpdateWindow*>(w->UpdWindow.data());
    ASSERT_TRUE(update);
    const int marked = db->Count("select myid from DriveSets where Imatch<>0");
    QToolButton* const motorArrow = w->MotorSelect[0]->DownButton();
    QToolButton* const propArrow = w->findChild<LittleArrows*>("PropSelect")->DownButton();
    QComboBox* const pickers[] = {w->PopupMotors, w->PopupBat, w->PopupESC, w->PopupGear, w->PopupProps};
    QStringList shown;
    for (QComboBox* picker : pickers)
        shown << picker->currentText();
    const auto state = [&] {
        QStringList pickerTexts;
        for (QComboBox* picker : pickers)
            pickerTexts << picker->currentText();
        const bool editors = w->MotDia || w->BatDia || w->EscDia || w->GearDia || w->propdia;
        return QStringLiteral("%1 marked, view %2, compared %3/%4, %5, %6")
            .arg(db->Count("select myid from DriveSets where Imatch<>0"))
            .arg(w->OnDisplay)
            .arg(w->ComparedDrives)
            .arg(w->ComparedProps)
            .arg(editors ? "an editor" : "no editor", pickerTexts.join(", "));
    };
    const QString before = state();

    QStringList during;
    // (A user's click into the main window waits for the script's end: these are the
    // commands' own refusals, for what reaches them meanwhile.)
    const auto act = [&] {
        dialogs.Clear();
        w->PushScan->click();
        motorArrow->click();
        propArrow->click();
        for (QComboBox* picker : pickers)
            Pick(picker, picker->itemText(picker->count() - 1));
        during = dialogs.Messages();
        during << state();
        update->PushStop->click();
    };
    // The script chosen by "Offline Update".
    dialogs.files.push_back(QDir(ClassHTTP::DownloadFolder()).filePath("scr0007.txt"));
    ASSERT_TRUE(WhileScriptRuns(*db, [&] { update->PushFileUpdate->click(); }, act, [&] { update->PushStop->click(); }));
    const QString busy = "The database is busy: a script is running on it. ";
    const QString noEditor = busy + "The editor cannot read it now; open the editor again when the script has ended.";
    const QString arrow = busy + "The comparison stays as it is; click the arrow again when the script has ended.";
    EXPECT_EQ(during, QStringList({busy + "No drives were scanned; click Match Prop again when the script has ended.",
                                   arrow, arrow, noEditor, noEditor, noEditor, noEditor, noEditor, before}));
    ASSERT_EQ(db->Count("select myid from DriveSets where Imatch<>0"), marked);

    // After Stop: the New row opens its editor on a new record, the arrow compares.
    dialogs.Clear();
    Activate(w);
    Pick(w->PopupBat, w->PopupBat->itemText(w->PopupBat->count() - 1));
    auto* battery = qobject_cast<ComponentEditor*>(w->BatDia.data());
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->Combo->currentText(), "");
    EXPECT_GT(battery->Combo->count(), 1) << "its chooser lists the packs";
    battery->close();
    Activate(w);
    QTest::mouseClick(propArrow, Qt::LeftButton);
    EXPECT_EQ(w->ComparedProps, 2);
    EXPECT_EQ(w->OnDisplay, 5);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}


// "Offline Update" of a file of many packs: while it merges, its events run inside the work
// that holds the document, and nothing can be read. A pick of a chooser row, New, Save and
// Delete in every editor (the winding calculator's too), the motor editor's pickers of
// its controller and gearbox, the propeller editor's Generate and its constants window's
// Set are refused with a message naming the merge: the editor stays on the record it
// showed, with what was typed, never a record read from nothing. Once the merge has ended
// Set takes the fit, the save stores what was typed, and a pick shows the stored record.
TEST_F(RecordOpsEditor, WhileAnUpdateFileMergesTheEditorsStayOnTheRecordShown)
{
    Insert("Stators", {"myid", "Name", "StatorDia", "StatorH", "Teethpp", "WireDia", "Wirecount"},
           {1, "Stator 22", 22.0, 10.0, 12, 0.3, 1});
    Insert("Stators", {"myid", "Name", "StatorDia", "StatorH", "Teethpp", "WireDia", "Wirecount"},
           {2, "Stator 28", 28.0, 12.0, 12, 0.4, 2});
    db->Commit();
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += QStringLiteral("v32;Batteries;%1;4;Merged %1;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n")
                     .arg(100 + i)
                     .toUtf8();
    const QString file = WriteFile("QXDownload/up20005.csv", lines);

    using namespace MotorFields;
    struct Editor {
        const char* command;
        QPointer<QWidget> MainWindow::*editor;
        int shown;       // the record the editor shows (picked first where the command opens a new one)
        int other;       // the record picked while the file merges
        int field;       // the field typed into
        const char* typed;
        const char* column;
        ComponentEditor* e = nullptr;
        QString name;    // of the record shown
        QString stored;  // the field's text as the record shown has it
    };
    Editor editors[] = {
        {"EditESC", &MainWindow::EscDia, Hawk, Other, 1, "45", "Imax", nullptr, {}, {}},
        {"EditBattery", &MainWindow::BatDia, Pack2200, Pack5000, 3, "2300", "Capacity", nullptr, {}, {}},
        {"EditGearbox", &MainWindow::GearDia, Planetary, Spur, 3, "31", "weight", nullptr, {}, {}},
        {"EditPropeller", &MainWindow::propdia, Sport, Huge, 9, "typed", "srcThr", nullptr, {}, {}},
        {"EditMotor", &MainWindow::MotDia, 1, 2, Weight, "160", "Weight", nullptr, {}, {}},
        {"EditStator", &MainWindow::StatDia, 1, 2, 9, "typed", "Rem", nullptr, {}, {}},
    };
    Open();
    for (Editor& ed : editors) {
        SCOPED_TRACE(ed.command);
        Activate(w);
        ASSERT_TRUE(app->Dispatch(ed.command));
        ed.e = qobject_cast<ComponentEditor*>((w->*ed.editor).data());
        ASSERT_TRUE(ed.e);
        if (Globals::TagOf(ed.e->Combo, ed.e->Combo->currentIndex()) != ed.shown)
            PickRow(ed.e, Globals::IndexFromComboTag(ed.e->Combo, ed.shown));
        ASSERT_EQ(Globals::TagOf(ed.e->Combo, ed.e->Combo->currentIndex()), ed.shown);
        ed.name = ed.e->Combo->currentText();
        ed.stored = ed.e->EditF[static_cast<size_t>(ed.field)]->text();
        ASSERT_NE(ed.stored, ed.typed);
        ASSERT_TRUE(ed.e->PushB[0]->isEnabled());
    }
    auto* motor = qobject_cast<MotDialog*>(w->MotDia.data());
    ASSERT_TRUE(motor);
    // The propeller's power constants window with a pair typed: Set can be pressed.
    auto* propeller = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(propeller);
    QTest::mouseClick(propeller->GeneratePwr, Qt::LeftButton);
    QPointer<ConstantsWindow> power = propeller->PwrConstantsDW;
    ASSERT_TRUE(power);
    Type(power->EditF[0], "10000");
    Type(power->EditF[1], "1000");
    QTest::mouseClick(power->ButtonAdd, Qt::LeftButton);
    ASSERT_TRUE(power->ButtonSet->isEnabled());
    const QString powerFactor = propeller->EditF[10]->text();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("FileDatabaseUpdate"));
    auto* update = qobject_cast<UpdateWindow*>(w->UpdWindow.data());
    ASSERT_TRUE(update);

    // What an editor shows: its record's row and name, the text typed, its buttons.
    const auto shows = [](const Editor& ed) {
        const ComponentEditor* e = ed.e;
        return QStringLiteral("row %1, %2, typed %3, delete %4, save %5")
            .arg(Globals::TagOf(e->Combo, e->Combo->currentIndex()))
            .arg(e->Combo->currentText(), e->EditF[static_cast<size_t>(ed.field)]->text())
            .arg(e->PushB[0]->isEnabled())
            .arg(e->PushB[2]->isEnabled());
    };
    const auto expected = [](const Editor& ed, const QString& text, bool deletable, bool savable) {
        return QStringLiteral("row %1, %2, typed %3, delete %4, save %5")
            .arg(ed.shown)
            .arg(ed.name, text)
            .arg(deletable)
            .arg(savable);
    };
    const QString busy = "The database is busy: an update file is being merged into it. ";
    QStringList during;
    const auto act = [&] {
        for (const Editor& ed : editors) {
            ComponentEditor* e = ed.e;
            dialogs.Clear();
            PickRow(e, Globals::IndexFromComboTag(e->Combo, ed.other));
            during << ed.command + QStringLiteral(": ") + shows(ed);
            // Typed meanwhile into the editor, which the update's window blocks: the keys go nowhere.
            TypedInto(e->EditF[static_cast<size_t>(ed.field)], ed.typed);
            during << ed.command + QStringLiteral(": ") + shows(ed);
            during << dialogs.Messages();
        }
        // The motor's controller and gearbox are read when picked.
        dialogs.Clear();
        Pick(motor->PopupESC, "Other 60");
        Pick(motor->PopupGear, motor->PopupGear->itemText(Globals::IndexFromTag(motor->PopupGear, Planetary)));
        during << dialogs.Messages();
        during << QStringLiteral("%1 %2 %3 %4")
                      .arg(motor->PopupESC->currentText())
                      .arg(motor->m.mesc_id)
                      .arg(Globals::TagOf(motor->PopupGear, motor->PopupGear->currentIndex()))
                      .arg(motor->m.mgear_id);
        // A constants window reads the propeller's measurements as it opens; Set reads
        // whether the propeller is still there.
        dialogs.Clear();
        propeller->GenerateThr->click();
        power->ButtonSet->click();
        during << dialogs.Messages();
        during << QStringLiteral("thrust window %1, power window %2, factor %3")
                      .arg(bool(propeller->ThrConstantsDW))
                      .arg(power && power->isVisible())
                      .arg(propeller->EditF[10]->text() == powerFactor ? "as it was" : "set");
    };
    dialogs.files.push_back(file);
    ASSERT_TRUE(WhileScriptRuns(*db, [&] { update->PushFileUpdate->click(); }, act, [&] { update->PushStop->click(); }));
    QStringList want;
    for (const Editor& ed : editors) {
        want << ed.command + QStringLiteral(": ") + expected(ed, ed.stored, true, false)
             << ed.command + QStringLiteral(": ") + expected(ed, ed.stored, true, false)
             << busy + "The record shown stays; pick it again when the update has ended.";
    }
    want << busy + "The speed controller stays; pick it again when the update has ended."
         << busy + "The gearbox stays; pick it again when the update has ended." << QStringLiteral("Hawk 40 %1 1 1").arg(Hawk)
         << busy + "The window does not open; press Generate again when the update has ended."
         << busy + "The constants are not set; press Set again when the update has ended."
         << "thrust window 0, power window 1, factor as it was";
    EXPECT_EQ(during, want);

    EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Merged %'"), 2000) << "the file was merged";

    // Once the merge has ended: Set takes the fit into the editor, the save stores what is
    // typed then, and a pick shows the stored record.
    dialogs.Clear();
    QTest::mouseClick(power->ButtonSet, Qt::LeftButton);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_NE(propeller->EditF[10]->text(), powerFactor);
    for (const Editor& ed : editors) {
        SCOPED_TRACE(ed.command);
        dialogs.Clear();
        Activate(ed.e);
        TypedInto(ed.e->EditF[static_cast<size_t>(ed.field)], ed.typed);
        EXPECT_EQ(shows(ed), expected(ed, ed.typed, true, true));
        Click(ed.e, 2);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_EQ(Column(Schema::NameOf(ed.e->DBTab), ed.column, ed.shown).toString(),
                  QString(ed.typed).toDouble() > 0 ? QString::number(QString(ed.typed).toDouble()) : QString(ed.typed));
        PickRow(ed.e, Globals::IndexFromComboTag(ed.e->Combo, ed.other));
        EXPECT_EQ(Globals::TagOf(ed.e->Combo, ed.e->Combo->currentIndex()), ed.other);
        EXPECT_NE(ed.e->EditF[static_cast<size_t>(ed.field)]->text(), ed.typed) << "the other record's own value";
        EXPECT_TRUE(ed.e->PushB[0]->isEnabled());
    }
}


// A record taken away behind the editor's back (the chooser was filled before) is never
// shown from nothing: its pick says so and the record shown before stays, from its row,
// with the chooser listing what is there now; the record shown, taken away and picked
// again, gives way to a new record. The next save stores.
TEST_F(RecordOpsEditor, ARecordTakenAwaySinceTheChooserWasFilledIsNeverShownFromNothing)
{
    const struct {
        const char* command;
        QPointer<QWidget> MainWindow::*editor;
        const char* table;
        int shown, gone;
    } editors[] = {
        {"EditBattery", &MainWindow::BatDia, "Batteries", Pack2200, Pack5000},
        {"EditMotor", &MainWindow::MotDia, "Motors", 1, 2},
    };
    const QString unread = "The record picked could not be read: it is no longer in the database, or the database "
                           "could not be read. The list of records is read again.";
    Open();
    for (const auto& c : editors) {
        SCOPED_TRACE(c.command);
        dialogs.Clear();
        Activate(w);
        ASSERT_TRUE(app->Dispatch(c.command));
        auto* e = qobject_cast<ComponentEditor*>((w->*c.editor).data());
        ASSERT_TRUE(e);
        ASSERT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), c.shown);
        const QString name = e->Combo->currentText();
        const QString text = e->EditF[1]->text();
        const int goneRow = Globals::IndexFromComboTag(e->Combo, c.gone);
        ASSERT_GT(goneRow, 0);
        ASSERT_TRUE(db->Execute(QStringLiteral("delete from %1 where myid=?").arg(c.table), {c.gone}));

        PickRow(e, goneRow);
        EXPECT_EQ(dialogs.Messages(), QStringList({unread}));
        EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), c.shown);
        EXPECT_EQ(e->Combo->currentText(), name);
        EXPECT_EQ(e->EditF[1]->text(), text);
        EXPECT_TRUE(e->PushB[0]->isEnabled());
        EXPECT_FALSE(e->PushB[2]->isEnabled());
        EXPECT_EQ(e->Combo->findData(c.gone), -1) << "no longer listed";

        // The record shown, taken away and picked again: a new record instead.
        dialogs.Clear();
        ASSERT_TRUE(db->Execute(QStringLiteral("delete from %1 where myid=?").arg(c.table), {c.shown}));
        PickRow(e, e->Combo->currentIndex());
        EXPECT_EQ(dialogs.Messages(), QStringList({unread}));
        EXPECT_EQ(e->Combo->currentIndex(), 0);
        EXPECT_EQ(e->Combo->currentText(), "");
        EXPECT_EQ(e->EditF[1]->text(), "");
        EXPECT_FALSE(e->PushB[0]->isEnabled());
        EXPECT_EQ(e->Combo->findData(c.shown), -1);
        e->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The next save of the battery editor stores a new pack.
    dialogs.Clear();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    auto* b = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(b);
    PickRow(b, 0);
    TypeName(b, "LiPo 3000");
    Type(b->EditF[3], "3000");
    Type(b->EditF[6], "3.7");
    Click(b, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_GT(IdOf("Batteries", "LiPo 3000"), 0);
}


// Every column of the rows `where` selects, as stored: its type and exact value (a text by
// its bytes, a number to 17 digits), one text per column and row.
QStringList StoredRows(ClassDB& db, const QString& table, const QString& where, const QVariantList& values)
{
    QStringList exprs;
    const QStringList columns = Schema::Find(table)->ColumnNames();
    for (const QString& c : columns)
        exprs << QStringLiteral("'%1=' || typeof(\"%1\") || ':' || CASE typeof(\"%1\") WHEN 'real' THEN "
                                "printf('%!.17g', \"%1\") WHEN 'null' THEN '' ELSE hex(\"%1\") END")
                     .arg(c);
    QStringList rows;
    auto rs = db.GetRecordSet("select " + exprs.join(',') + " from " + table + " where " + where + " order by myid",
                              values);
    for (; rs && !rs->AtEnd(); rs->MoveNext())
        for (int i = 1; i <= rs->FieldCount(); ++i)
            rows << rs->ColumnValue(i).toString();
    return rows;
}

// The same rows with the columns named replaced by those of `after`.
QStringList With(QStringList before, const QStringList& after, const QStringList& columns)
{
    for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
        for (const QString& c : columns)
            if (before[i].startsWith(c + '='))
                before[i] = after[i];
    return before;
}

// A save writes what the user changed and leaves every other column as stored, however
// the editor reads and shows it: a name and a remark cut at a NUL byte, numbers shown
// rounded, a flag of 2, whole-number columns holding fractions, a propeller's speeds
// computed from its constants, a motor's points and its drive (whose name is the motor's,
// as stored). A field typed to another text and back to what it showed counts as not
// changed. The same in every editor, at a first save and at the next.
TEST_F(RecordOpsEditor, ASaveWritesWhatTheUserChangedAndKeepsEveryOtherColumnAsStored)
{
    Insert("Stators", {"myid", "Name", "StatorDia", "StatorH", "Teethpp", "WireDia", "Wirecount", "turns"},
           {1, "Stator 22", 22.0, 10.0, 12, 0.3, 1, 7.0});
    const auto nul = [](const char* a, const char* b) { return QStringLiteral("'%1' || char(0) || '%2'").arg(a, b); };
    const struct {
        const char* command;
        QPointer<QWidget> MainWindow::*editor;
        const char* table;
        int id;
        QString odd;        // what makes the row odd
        int field;          // typed at the first save
        const char* typed;
        const char* column; // the field's column
        int rounded;        // a field shown rounded, typed away and back at the next save
        const char* away;
        int second;         // typed at the next save
        const char* secondTyped;
        const char* secondColumn;
    } editors[] = {
        {"EditBattery", &MainWindow::BatDia, "Batteries", Pack2200,
         "Name=" + nul("NUL", "bat") + ", Rem=" + nul("Rem", "x") + ", Imax=40.123456789, Ipeak=60.987654321, "
         "Capacity=2200.123456789, Weight=45.55555555, Ri=5.123456789, Volt=3.712345678",
         3, "2300", "Capacity", 1, "41", 5, "6", "Ri"},
        {"EditESC", &MainWindow::EscDia, "ESC", Hawk,
         "Name=" + nul("NUL", "esc") + ", Imax=40.123456789, R=8.123456789, Weight=30.987654321, NiMHmin=6.5, "
         "LiPomax=4.5",
         2, "56", "Ipeak", 1, "41", 7, "31", "Weight"},
        {"EditGearbox", &MainWindow::GearDia, "Gear", Planetary,
         "Name=" + nul("NUL", "gear") + ", ratG=2.000000001, EtaG=0.953123456, weight=25.123456789, Stages=2.5",
         4, "typed", "Rem", 3, "26", 4, "again", "Rem"},
        {"EditPropeller", &MainWindow::propdia, "Props", Sport,
         "Name=" + nul("NUL", "prop") + ", a=12.6123456789, b=2.0000001, c=0.129123456, d=3.2000001, "
         "n10N=1234.5678, n100W=8000.123456, Folder=2, Rely=25.5, AltThr=12.7, TmpThr=15.123456",
         9, "typed", "srcThr", 7, "16", 15, "again", "srcPwr"},
        {"EditMotor", &MainWindow::MotDia, "Motors", 1,
         "Name=" + nul("NUL", "mot") + ", Weight=150.123456789, Imax=30.123456789, custom=2, StatDia=22.123456789",
         MotorFields::Remarks, "typed", "Rem", MotorFields::Weight, "151", MotorFields::Remarks, "again", "Rem"},
        {"EditStator", &MainWindow::StatDia, "Stators", 1,
         "Name=" + nul("NUL", "stat") + ", StatorDia=22.123456789, Teethpp=12.5, turns=7.5, Wirecount=1.5",
         9, "typed", "Rem", 8, "14", 9, "again", "Rem"},
    };
    for (const auto& c : editors)
        ASSERT_TRUE(db->Execute(QStringLiteral("update %1 set %2, tbs=0 where myid=?").arg(c.table, c.odd), {c.id}));
    db->Commit();
    const auto motorRows = [&] {
        return StoredRows(*db, "MData", "motor_id=?", {1}) + StoredRows(*db, "DriveSets", "mot_id=?", {1});
    };
    Open();
    // Points of the motor, once the opening's recalculation of the document of an older
    // program has run: an altitude with a fraction in a column of whole numbers, a no-load
    // flag of 2, a temperature of many digits. (A field edit has the save evaluate the
    // motor again, which writes the constants it computes: from these points, those stored.)
    ASSERT_TRUE(db->Execute("update MData set Alt=12.7, Temp=15.123456, IsNoLoad=2 where myid=3"));
    db->Commit();
    const QStringList pointsAndDrive = motorRows();
    for (const auto& c : editors) {
        SCOPED_TRACE(c.command);
        dialogs.Clear();
        Activate(w);
        ASSERT_TRUE(app->Dispatch(c.command));
        auto* e = qobject_cast<ComponentEditor*>((w->*c.editor).data());
        ASSERT_TRUE(e);
        if (Globals::TagOf(e->Combo, e->Combo->currentIndex()) != c.id)
            PickRow(e, Globals::IndexFromComboTag(e->Combo, c.id));
        ASSERT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), c.id);
        const QStringList before = StoredRows(*db, c.table, "myid=?", {c.id});

        // The first save: one field typed.
        Type(e->EditF[static_cast<size_t>(c.field)], c.typed);
        Click(e, 2);
        ASSERT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        const QStringList first = StoredRows(*db, c.table, "myid=?", {c.id});
        EXPECT_EQ(first, With(before, first, {c.column, "ts"}));
        EXPECT_NE(first, before);
        EXPECT_EQ(Column(c.table, c.column, c.id).toString(), c.typed);

        // The next save: a rounded field typed away and back, another field typed.
        QLineEdit* rounded = e->EditF[static_cast<size_t>(c.rounded)];
        const QString shown = rounded->text();
        Type(rounded, c.away);
        Type(rounded, shown);
        Type(e->EditF[static_cast<size_t>(c.second)], c.secondTyped);
        Click(e, 2);
        ASSERT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        const QStringList next = StoredRows(*db, c.table, "myid=?", {c.id});
        EXPECT_EQ(next, With(first, next, {c.secondColumn, "ts"}));
        EXPECT_EQ(Column(c.table, c.secondColumn, c.id).toString(), c.secondTyped);
    }
    // The motor's points as stored; its drive takes the motor's name, as stored.
    const QStringList after = motorRows();
    EXPECT_EQ(after, With(pointsAndDrive, after, {"Name", "weight", "last_I"}));
    EXPECT_EQ(db->Count("select myid from DriveSets where mot_id=1 and Name=(select Name from Motors where myid=1)"), 1);
}

}
