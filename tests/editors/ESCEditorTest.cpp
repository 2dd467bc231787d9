// The editor pattern told on the speed-controller editor: opened from the main
// window's picker and Edit menu, insert, save, copy, the save and modify questions,
// names that may not be taken, and delete with a substitute.

#include "EditorFixture.h"
#include "editors/ESCDialog.h"
#include "mainwindow/SubstituteDialog.h"

// Drives the controller editor through its own widgets and compares what the fields, the chooser
// and the buttons show with the rows in the database and with the main window's picker and drive.
// Click(e, 0), Click(e, 1) and Click(e, 2) press Delete, New and Save. Answers to questions and
// handlers for modal dialogs are queued in dialogs before the click or pick that raises them, so
// the order of these lines matters. What an answer means depends on the question: Default saves at
// "Save Changes?", but declines at the modify and delete questions.
TEST_F(EditorTest, TheNewEscRowOpensTheEditorAndTheSavedControllerIsPicked)
{
    Open();
    auto* e = NewFromPicker<ESCDialog>(w->PopupESC, "New ESC", w->EscDia);
    ASSERT_TRUE(e);
    EXPECT_TRUE(w->NewESC);
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    // An untouched new record offers none of the three actions. Typing a name and figures enables
    // Save, and only the save enables Delete, since before it there is no row to remove.
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[1]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_TRUE(WindowMenu().contains("ESC"));

    TypeName(e, "Falcon 30");
    Type(e->EditF[1], "30");
    Type(e->EditF[8], "6.5");
    Type(e->EditF[0], "Shop");
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    Click(e, 2);

    const int id = IdOf("ESC", "Falcon 30");
    EXPECT_EQ(id, 5) << "the database gives the next id when the record is inserted";
    EXPECT_DOUBLE_EQ(Column("ESC", "Imax", id).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(Column("ESC", "R", id).toDouble(), 6.5);
    EXPECT_EQ(Column("ESC", "Rem", id).toString(), "Shop");
    EXPECT_EQ(e->ESC.id, id);
    EXPECT_EQ(e->Combo->currentText(), "Falcon 30");
    EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id) << "the chooser finds the saved record by id";
    EXPECT_TRUE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    // The main window's picker lists it and, having asked for it, picks it.
    EXPECT_EQ(Globals::TagOf(w->PopupESC, w->PopupESC->currentIndex()), id);
    EXPECT_EQ(w->drv->esc_id, id);
    // The flag was set while the picker waited for the new record. The save has to clear it, as
    // the request is now met.
    EXPECT_FALSE(w->NewESC);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(EditorTest, ANewRecordTakesTheIdTheDatabaseGivesAtItsSave)
{
    Open();
    auto* e = NewFromPicker<ESCDialog>(w->PopupESC, "New ESC", w->EscDia);
    ASSERT_TRUE(e);
    TypeName(e, "Falcon 30");
    // Meanwhile another part of the program adds a row under the next id.
    Insert("ESC", {"myid", "Name", "Imax"}, {5, "Imported", 99.0});
    // The other row went in after the editor was opened, so an id chosen at opening would be 5 and
    // collide with it. Chosen at the save, the id comes after 5 and the new record gets 6.
    Click(e, 2);
    EXPECT_EQ(Column("ESC", "Name", 5).toString(), "Imported") << "the other row is never overwritten";
    EXPECT_EQ(IdOf("ESC", "Falcon 30"), 6);
}

TEST_F(EditorTest, ShiftClickOnNewCopiesTheControllerAndTheCopyIsInserted)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    auto* e = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentText(), "Hawk 40") << "the menu opens the drive's controller";
    EXPECT_EQ(e->EditF[1]->text(), "40.0");

    Click(e, 1, Qt::ShiftModifier);
    EXPECT_EQ(e->Combo->currentText(), "Hawk 40 copy");
    EXPECT_EQ(e->EditF[1]->text(), "40.0");
    EXPECT_FALSE(e->PushB[2]->isEnabled()) << "a copy is saved after an edit";
    // The copy gets a weight of 31 while the original has 30, so the checks below can tell a new
    // row from an overwritten original. Imax is not typed: 40 in the new row shows that the fields
    // came along with the copy.
    Type(e->EditF[7], "31");
    Click(e, 2);
    const int copy = IdOf("ESC", "Hawk 40 copy");
    EXPECT_GT(copy, 4);
    EXPECT_DOUBLE_EQ(Column("ESC", "Imax", copy).toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(Column("ESC", "Weight", copy).toDouble(), 31.0);
    EXPECT_EQ(Column("ESC", "Name", Hawk).toString(), "Hawk 40") << "the original stays";
    EXPECT_DOUBLE_EQ(Column("ESC", "Weight", Hawk).toDouble(), 30.0);

    // A plain New empties the record.
    Click(e, 1);
    EXPECT_EQ(e->Combo->currentText(), "");
    EXPECT_EQ(e->EditF[1]->text(), "");
    EXPECT_EQ(e->ESC.Imax, 0.0);
}

TEST_F(EditorTest, ANameMayNotBeTakenByAnotherController)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    auto* e = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(e);
    // The cases run in this order on one database and build on each other. The third renames the
    // record that the second failed to rename, and the fourth stores the name that the fifth is
    // then refused.
    const struct { bool asNew; const char* name; bool refused; } cases[] = {
        {true, "Other 60", true},
        {false, "Other 60", true},    // a stored record may not take it either
        {false, "Hawk 45", false},    // its own name changed
        {true, "Joe's ESC", false},
        {true, "Joe's ESC", true},    // the apostrophe is matched
    };
    for (const auto& c : cases) {
        dialogs.Clear();
        if (c.asNew)
            Click(e, 1);
        TypeName(e, c.name);
        Type(e->EditF[1], "12");
        // Counted after New and before Save, so the difference is the work of the save alone: one
        // more row for a new record, none for a renamed one.
        const int before = db->Count("select myid from ESC");
        Click(e, 2);
        if (c.refused) {
            EXPECT_EQ(dialogs.Messages(), QStringList({QString(c.name) + " is already registered. Please choose a unique name"}))
                << c.name;
            EXPECT_TRUE(e->PushB[2]->isEnabled());
            // The one row is the one that already had the name, so the refused save has stored
            // nothing under it.
            EXPECT_EQ(db->Count("select myid from ESC where Name=?", {c.name}), 1) << c.name;
            // What was typed is left after the question.
            dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
            PickRow(e, Globals::IndexFromComboTag(e->Combo, Other));
            EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
            // Ends a refused case on a stored record with no edit pending. The second and third
            // cases do not press New and need Hawk in the editor to rename it.
            PickRow(e, Globals::IndexFromComboTag(e->Combo, Hawk));
            EXPECT_EQ(e->ESC.id, Hawk);
        } else {
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << c.name;
            EXPECT_EQ(db->Count("select myid from ESC"), before + (c.asNew ? 1 : 0)) << c.name;
        }
    }
    EXPECT_EQ(Column("ESC", "Name", Hawk).toString(), "Hawk 45");
}

TEST_F(EditorTest, LeavingAChangedRecordAsksWhetherToSaveIt)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    auto* e = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(e);
    Type(e->EditF[7], "33");
    ASSERT_TRUE(e->PushB[2]->isEnabled());

    // Cancel: the record stays with its edit.
    dialogs.answers.push_back(Answer::Cancel);
    PickRow(e, "Other 60");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    // Cancel must also leave the chooser on the record being edited, or Hawk's fields would stand
    // under the name of Other 60.
    EXPECT_EQ(e->Combo->currentText(), "Hawk 40");
    EXPECT_EQ(e->EditF[7]->text(), "33.0");
    EXPECT_TRUE(e->PushB[2]->isEnabled());

    // Save: stored, then the picked record is shown.
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Default);
    PickRow(e, "Other 60");
    // The edit has to be stored before the picked record is loaded, and in the row being left: 33
    // belongs to Hawk, not to Other.
    EXPECT_DOUBLE_EQ(Column("ESC", "Weight", Hawk).toDouble(), 33.0);
    EXPECT_EQ(e->Combo->currentText(), "Other 60");
    EXPECT_EQ(e->ESC.id, Other);
    EXPECT_FALSE(e->PushB[2]->isEnabled());

    // Don't save: the edit is dropped.
    Type(e->EditF[1], "77");
    dialogs.answers.push_back(Answer::Alternate);
    PickRow(e, "Hawk 40");
    EXPECT_DOUBLE_EQ(Column("ESC", "Imax", Other).toDouble(), 60.0);
    EXPECT_EQ(e->ESC.id, Hawk);

    // Closing with changes asks too; Cancel keeps the window open.
    Type(e->EditF[1], "41");
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(e->close());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    dialogs.answers.push_back(Answer::Alternate);
    EXPECT_TRUE(e->close());
    // The closed window is deleted through a posted event. Sending it here lets the main window's
    // pointer become null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->EscDia);
    EXPECT_FALSE(WindowMenu().contains("ESC"));
}

TEST_F(EditorTest, ARowReceivedWithAnUpdateIsOverwrittenOnlyAfterAsking)
{
    // With tbs at 5 the save asks before it overwrites the row. A confirmed save writes 0 back.
    db->Execute("update ESC set tbs=5 where myid=?", {Hawk});
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    auto* e = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(e);
    Type(e->EditF[1], "45");
    dialogs.answers.push_back(Answer::Default);   // "No"
    Click(e, 2);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Do you really want to modify this database entry?"}));
    EXPECT_DOUBLE_EQ(Column("ESC", "Imax", Hawk).toDouble(), 40.0);
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    // "Save Configuration" of the File menu saves as the button does.
    Activate(e);
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // "Yes"
    // The 45 typed above survived the refusal, so the menu command has an edit to save without any
    // more typing.
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Do you really want to modify this database entry?"}));
    EXPECT_DOUBLE_EQ(Column("ESC", "Imax", Hawk).toDouble(), 45.0);
    EXPECT_EQ(Column("ESC", "tbs", Hawk).toInt(), 0) << "an edited row is the user's own";
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_FALSE(app->Dispatch("FileSaveConfiguration")) << "disabled while Save is";
}

TEST_F(EditorTest, DeletingAReferencedControllerMovesItsReferencesToTheSubstitute)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditESC"));
    auto* e = qobject_cast<ESCDialog*>(w->EscDia.data());
    ASSERT_TRUE(e);

    // "Don't delete", then Cancel in the substitute dialog: nothing happens.
    dialogs.answers.push_back(Answer::Default);
    Click(e, 0);
    // At this question Cancel is the button that goes ahead, which is why the substitute dialog
    // follows.
    dialogs.answers.push_back(Answer::Cancel);
    dialogs.modals.push_back([](QDialog* d) {
        static_cast<SubstituteDialog*>(d)->PushCancel->click();
        // Both handlers return 0, although one cancels and the other deletes: the button clicked
        // decides the outcome, not this value.
        return 0;
    });
    Click(e, 0);
    EXPECT_EQ(Column("ESC", "Name", Hawk).toString(), "Hawk 40");
    EXPECT_EQ(e->ESC.id, Hawk);

    dialogs.answers.push_back(Answer::Cancel);   // "Delete"
    dialogs.modals.push_back([](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        EXPECT_EQ(dlg->DeleteID, Hawk);
        dlg->Combo->setCurrentIndex(dlg->Combo->findData(Other));
        dlg->PushDelete->click();
        return 0;
    });
    Click(e, 0);
    EXPECT_FALSE(Column("ESC", "Name", Hawk).isValid());
    EXPECT_EQ(db->Count("select myid from DriveSets where esc_id=?", {Hawk}), 0);
    // The motor's reference must arrive at the substitute. Checking only that the old id is gone
    // would also pass if the reference had been emptied.
    EXPECT_EQ(db->Count("select myid from Motors where mesc_id=?", {Other}), 1);
    EXPECT_EQ(e->Combo->currentText(), "Other 60") << "the substitute is shown";
    EXPECT_EQ(e->ESC.id, Other);
    EXPECT_FALSE(ChooserRows(e).contains("Hawk 40"));
    EXPECT_EQ(w->drv->esc_id, Other) << "the main window reads its drive again";
    EXPECT_EQ(w->PopupESC->findText("Hawk 40"), -1);
}
