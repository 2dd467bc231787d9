// The battery editor: opened from the picker's "New Battery" row and the Edit menu,
// the cell-voltage limits, the parallel-pack arrows, and the main window's request
// for a new battery forgotten when the editor closes without a save.

#include "editors/BatDialog.h"
#include "core/ChangeNotices.h"
#include "EditorFixture.h"
#include "app/LittleArrows.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

TEST_F(EditorTest, ACopiedPackStepsToParallelPacksWithTheArrows)
{
    Open();
    auto* e = NewFromPicker<BatDialog>(w->PopupBat, "New Battery", w->BatDia);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->LittleArrows1->isEnabled());
    TypeName(e, "Pack");
    const QStringList values = {"20", "30", "300", "45", "4", "3.7"};
    for (int i = 0; i < values.size(); ++i)
        Type(e->EditF[i + 1], values[i]);
    Click(e, 2);
    const int pack = IdOf("Batteries", "Pack");
    ASSERT_GT(pack, 0);
    EXPECT_EQ(w->drv->bat_id, pack);

    Click(e, 1, Qt::ShiftModifier);
    EXPECT_EQ(e->Combo->currentText(), "Pack copy");
    ASSERT_TRUE(e->LittleArrows1->isEnabled());
    QTest::mouseClick(e->LittleArrows1->UpButton(), Qt::LeftButton);
    EXPECT_EQ(e->Combo->currentText(), "Pack 2p");
    EXPECT_EQ((QStringList{e->EditF[1]->text(), e->EditF[2]->text(), e->EditF[3]->text(), e->EditF[4]->text(),
                           e->EditF[5]->text()}),
              QStringList({"40.0", "60.0", "600", "90.0", "2.0"}));
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    QTest::mouseClick(e->LittleArrows1->UpButton(), Qt::LeftButton);
    QTest::mouseClick(e->LittleArrows1->DownButton(), Qt::LeftButton);
    EXPECT_EQ(e->Combo->currentText(), "Pack 2p");
    EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Pack %'"), 0) << "a step writes nothing";

    Click(e, 2);
    const int twoP = IdOf("Batteries", "Pack 2p");
    ASSERT_GT(twoP, pack);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Imax", twoP).toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Ipeak", twoP).toDouble(), 60.0);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Capacity", twoP).toDouble(), 600.0);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Weight", twoP).toDouble(), 90.0);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Ri", twoP).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Volt", twoP).toDouble(), 3.7);
    EXPECT_FALSE(e->LittleArrows1->isEnabled()) << "a save ends the steps";
    EXPECT_DOUBLE_EQ(Column("Batteries", "Imax", pack).toDouble(), 20.0) << "the original stays";
}

TEST_F(EditorTest, ABatteryIsSavedOnlyWithACellVoltageBetweenOneAndFourVolts)
{
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    auto* e = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentText(), "LiPo 2200");
    const struct { const char* volt; bool savable; } cases[] = {
        {"1.0", false}, {"4.0", false}, {"4.2", false}, {"0", false}, {"", false},
        {"1.01", true}, {"3.99", true}, {"1.2", true},
    };
    for (const auto& c : cases) {
        Type(e->EditF[6], c.volt);
        EXPECT_EQ(e->PushB[2]->isEnabled(), c.savable) << c.volt;
    }
    Click(e, 2);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Volt", Pack2200).toDouble(), 1.2);
    EXPECT_EQ(e->EditF[6]->text(), "1.2");
}

TEST_F(EditorTest, TheConstantVoltageSupplyIsNeverEdited)
{
    Open(DriveB);   // runs on the constant-voltage supply
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    auto* e = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    EXPECT_EQ(e->bat.id, 0);
    EXPECT_EQ(ChooserRows(e), QStringList({"", "LiPo 2200", "LiPo 5000"}));
    EXPECT_TRUE(WindowMenu().contains("Battery"));
}

TEST_F(EditorTest, ANewBatteryRequestEndsWithItsEditor)
{
    Open();
    auto* e = NewFromPicker<BatDialog>(w->PopupBat, "New Battery", w->BatDia);
    ASSERT_TRUE(e);
    EXPECT_TRUE(w->NewBat);
    EXPECT_EQ(w->drv->bat_id, Pack2200) << "the picker goes back to the drive's battery";
    e->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->BatDia);
    EXPECT_FALSE(w->NewBat);
    // A later notice from elsewhere reloads the drive rather than picking that record.
    emit ChangeNotices::Instance().RecordSaved(db.get(), Schema::TableId::Batteries, Pack5000);
    EXPECT_EQ(w->drv->bat_id, Pack2200);

    // Opened again, on a stored battery, and pointed at another by the main window.
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    e = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(e);
    w->ItemEditWindow(Schema::TableId::Batteries, Pack5000);
    EXPECT_EQ(w->BatDia, e) << "one editor per main window";
    EXPECT_EQ(e->Combo->currentText(), "LiPo 5000");
}

// A name that turns the writing direction is listed isolated in the chooser, so that it
// turns nothing after it; typed in the chooser's open list it is found, the chooser's
// text is the name as stored, and a save of another field writes the name as stored.
// The substitute dialog lists it isolated too and takes it typed as stored.
TEST_F(EditorTest, ANameThatTurnsTheWritingDirectionIsListedIsolatedAndSavedAsStored)
{
    const QString pack = QStringLiteral("Pack \u202eRTL");
    const QString isolated = QStringLiteral("Pack \u2068\u202eRTL\u202c\u2069");
    Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
           {7, pack, 3000.0, 50.0, 70.0, 4.0, 3.7, 60.0});
    db->Commit();
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    auto* e = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(e);
    const int row = Globals::IndexFromComboTag(e->Combo, 7);
    ASSERT_GT(row, 0);
    EXPECT_EQ(e->Combo->itemText(row), isolated);

    // Picked as a user does: the chooser's list opened, the name's beginning typed, Return.
    e->Combo->showPopup();
    QTest::keyClicks(e->Combo->view(), "pack");
    QTest::keyClick(e->Combo->view(), Qt::Key_Return);
    ASSERT_EQ(e->Combo->currentIndex(), row);
    EXPECT_EQ(e->Combo->currentText(), pack);
    EXPECT_EQ(e->EditF[3]->text(), "3000");
    Type(e->EditF[3], "3300");
    Click(e, 2);
    EXPECT_EQ(Column("Batteries", "hex(Name)", 7).toString(), QString::fromLatin1(pack.toUtf8().toHex().toUpper()));
    EXPECT_DOUBLE_EQ(Column("Batteries", "Capacity", 7).toDouble(), 3300.0);
    EXPECT_EQ(e->Combo->itemText(Globals::IndexFromComboTag(e->Combo, 7)), isolated);
    EXPECT_EQ(e->Combo->currentText(), pack);
    EXPECT_FALSE(e->PushB[2]->isEnabled());

    // The pack the drives use, deleted: its substitute given with the name as stored,
    // pasted as a user copies a name from the editor.
    PickRow(e, "LiPo 2200");
    dialogs.answers.push_back(Answer::Cancel);   // "Delete"
    dialogs.modals.push_back([&](QDialog* d) {
        auto* dlg = static_cast<SubstituteDialog*>(d);
        EXPECT_EQ(dlg->Combo->itemText(dlg->Combo->findData(7)), isolated);
        QGuiApplication::clipboard()->setText(pack);
        QTest::keyClick(dlg->Combo->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(dlg->Combo->currentText(), pack);
        dlg->PushDelete->click();
        return 0;
    });
    Click(e, 0);
    EXPECT_FALSE(Column("Batteries", "Name", Pack2200).isValid());
    EXPECT_EQ(db->Count("select myid from DriveSets where bat_id=?", {Pack2200}), 0);
    EXPECT_EQ(db->Count("select myid from DriveSets where bat_id=7"), 2);
    EXPECT_EQ(Column("Batteries", "Name", 7).toString(), pack);
}

// A name holding a NUL byte that the document holds already (an earlier program's) is
// read whole: a save of another field writes it back as it was, not cut off at the byte.
TEST_F(EditorTest, ANameHoldingANulByteIsSavedWhole)
{
    const QString name = QStringLiteral("NUL") + QChar(0) + QStringLiteral("bat");
    Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
           {7, name, 3000.0, 50.0, 70.0, 4.0, 3.7, 60.0});
    db->Commit();
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditBattery"));
    auto* e = qobject_cast<BatDialog*>(w->BatDia.data());
    ASSERT_TRUE(e);
    PickRow(e, Globals::IndexFromComboTag(e->Combo, 7));
    ASSERT_EQ(e->EditF[3]->text(), "3000");
    Type(e->EditF[3], "3300");
    Click(e, 2);
    EXPECT_EQ(Column("Batteries", "hex(Name)", 7).toString(), "4E554C00626174");
    EXPECT_DOUBLE_EQ(Column("Batteries", "Capacity", 7).toDouble(), 3300.0);
}
