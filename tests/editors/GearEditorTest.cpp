// The gearbox editor: opened from the Edit menu and the picker, the efficiency and
// stages defaults, the ratio check, names unique per ratio, delete with a substitute.

#include "EditorFixture.h"
#include "editors/GearDialog.h"
#include "mainwindow/SubstituteDialog.h"

// Drives the gearbox editor through its widgets and checks the Gear table, the main window and the
// scripted dialogs after each step. A test opens the main window first, then reaches the editor by
// dispatching EditGearbox or through the picker's "New Gearbox" row. EditF[0] takes the ratio and
// EditF[1] the efficiency in per cent; button 2 saves and button 0 deletes. Answers to questions
// are queued before the click that raises them, and the dialog log is cleared where a later check
// must see new messages only.
TEST_F(EditorTest, TheGearboxMenuOnTheDirectDriveStartsANewGearbox)
{
    Open();   // drive A runs on the built-in direct drive
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditGearbox"));
    // GearDia holds a plain QWidget pointer, so the cast yields null both when no window opened
    // and when it is of another type.
    auto* e = qobject_cast<GearDialog*>(w->GearDia.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Gearbox");
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    EXPECT_EQ(e->gear.id, 0);
    // A row is the name followed by the ratio: the gearbox named "Belt 1:1" with ratio 1 reads
    // "Belt 1:1 1:1". The empty first row stands for a new gearbox.
    EXPECT_EQ(ChooserRows(e), QStringList({"", "Belt 1:1 1:1", "Planetary 2:1", "Standard 4:1"}))
        << "names beginning with a blank stay hidden";
    EXPECT_TRUE(WindowMenu().contains("Gearbox"));

    // Empty efficiency and stages store 95 % and one stage.
    TypeName(e, "Spur");
    Type(e->EditF[0], "3");
    Click(e, 2);
    const int id = IdOf("Gear", "Spur");
    ASSERT_GT(id, 4);
    EXPECT_DOUBLE_EQ(Column("Gear", "EtaG", id).toDouble(), 0.95);
    EXPECT_EQ(Column("Gear", "Stages", id).toInt(), 1);
    EXPECT_DOUBLE_EQ(Column("Gear", "ratG", id).toDouble(), 3.0);
    EXPECT_EQ(e->EditF[1]->text(), "95");
    EXPECT_EQ(e->Combo->currentText(), "Spur") << "the chooser's text is the bare name";
    EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id);

    // "90" per cent is stored as 0.9 and shown as 90 again.
    Type(e->EditF[1], "90");
    Click(e, 2);
    EXPECT_DOUBLE_EQ(Column("Gear", "EtaG", id).toDouble(), 0.9);
    EXPECT_EQ(e->EditF[1]->text(), "90");
    EXPECT_NE(w->PopupGear->findText("Spur 3:1"), -1) << "the main window lists it";
}

TEST_F(EditorTest, ARatioTheDriveCannotUseIsRefusedAndTheSecondSaveStores)
{
    Open();
    auto* e = NewFromPicker<GearDialog>(w->PopupGear, "New Gearbox", w->GearDia);
    ASSERT_TRUE(e);
    TypeName(e, "Worm");
    const struct { const char* ratio; const char* message; } refused[] = {
        {"0", "The gear ratio must be a number above 0"},
        {"-1", "The gear ratio must be a number above 0"},
        {"", "Please enter the gear ratio"},
    };
    for (const auto& r : refused) {
        dialogs.Clear();
        Type(e->EditF[0], r.ratio);
        // Typing the name with a blank and then without it leaves "Worm" unchanged, so the lookup
        // below still searches for the right name.
        TypeName(e, "Worm ");   // a name edit enables Save whatever the ratio holds
        TypeName(e, "Worm");
        ASSERT_TRUE(e->PushB[2]->isEnabled()) << r.ratio;
        Click(e, 2);
        EXPECT_EQ(dialogs.Messages(), QStringList({r.message})) << r.ratio;
        EXPECT_EQ(IdOf("Gear", "Worm"), 0) << r.ratio;
    }
    dialogs.Clear();
    Type(e->EditF[0], "12");
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    const int id = IdOf("Gear", "Worm");
    EXPECT_GT(id, 0);
    // The picker's request has to survive the three refused saves before this one.
    EXPECT_EQ(w->drv->gear_id, id) << "the picker that asked for it picks it";
    EXPECT_FALSE(w->NewGear);
}

// Name and ratio together form the key: a second "Planetary" is refused at 2 but stored at 5,
// which leaves two rows of that name.
TEST_F(EditorTest, AGearboxNameIsUniquePerRatio)
{
    Open();
    auto* e = NewFromPicker<GearDialog>(w->PopupGear, "New Gearbox", w->GearDia);
    ASSERT_TRUE(e);
    TypeName(e, "Planetary");
    Type(e->EditF[0], "2");
    Click(e, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Planetary 2:1 is already registered. Please choose a unique name"}));
    EXPECT_EQ(db->Count("select myid from Gear where Name='Planetary'"), 1);
    // Save stays enabled after the refusal, so correcting the ratio is enough to try again.
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    dialogs.Clear();
    Type(e->EditF[0], "5");
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(db->Count("select myid from Gear where Name='Planetary'"), 2);
}

TEST_F(EditorTest, PickingAGearboxRowKeepsItsBareName)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditGearbox"));
    auto* e = qobject_cast<GearDialog*>(w->GearDia.data());
    ASSERT_TRUE(e);
    PickRow(e, "Planetary 2:1");
    EXPECT_EQ(e->gear.Name, "Planetary");
    EXPECT_EQ(e->Combo->currentText(), "Planetary");
    EXPECT_EQ(e->EditF[1]->text(), "95.3");
    // Filling the fields from the picked row must not count as an edit.
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    // The chooser's text is now "Planetary" while its row still reads "Planetary 2:1", so this
    // pick starts from a different state than the first.
    PickRow(e, "Planetary 2:1");   // the same row again
    EXPECT_EQ(e->gear.Name, "Planetary");
    EXPECT_FALSE(e->PushB[2]->isEnabled());
}

TEST_F(EditorTest, DeletingAGearboxShowsTheRowAboveAndMovesItsReferences)
{
    Open(DriveB);   // runs on the planetary gearbox
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditGearbox"));
    auto* e = qobject_cast<GearDialog*>(w->GearDia.data());
    ASSERT_TRUE(e);
    PickRow(e, "Standard 4:1");
    dialogs.answers.push_back(Answer::Cancel);   // "Delete"
    Click(e, 0);
    EXPECT_TRUE(dialogs.Texts("modal").isEmpty()) << "nothing refers to it: no substitute dialog";
    // The constant Spur is the id of the "Standard 4:1" row here; an invalid value means the row
    // is gone.
    EXPECT_FALSE(Column("Gear", "Name", Spur).isValid());
    EXPECT_EQ(e->Combo->currentText(), "Planetary");
    EXPECT_EQ(e->gear.id, Planetary);

    // The planetary gearbox is used by drive B: its references move to the substitute.
    dialogs.answers.push_back(Answer::Cancel);
    // The handler is queued before the click because the substitute dialog is modal and has to be
    // answered while that click is still running.
    dialogs.modals.push_back([](QDialog* d) {
        static_cast<SubstituteDialog*>(d)->PushDelete->click();   // the empty row: no gearbox
        return 0;
    });
    Click(e, 0);
    EXPECT_FALSE(Column("Gear", "Name", Planetary).isValid());
    EXPECT_EQ(e->Combo->currentText(), "Belt 1:1") << "the row above";
    EXPECT_EQ(e->gear.id, 4);
    EXPECT_EQ(db->Count("select myid from DriveSets where gear_id=?", {Planetary}), 0);
    // The table check above covers the stored rows only; this one covers the drive the main window
    // holds in memory.
    EXPECT_NE(w->drv->gear_id, Planetary) << "the main window reads its drive again";
}
