// A change of the drive shown that the user made and has not stored (automatic saving off:
// the save light shows it) survives every reading of the drive again, each reached as a
// user reaches it: the field shows it, the file keeps the stored drive, the light stays on,
// and Save Configuration stores the change.

#include "NoticeLog.h"
#include "WindowCommandTest.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

class ReadAgain : public WindowCommandTest {
protected:
    ReadAgain()
    {
        EXPECT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
        // The second motor measured, so that Recalc All has a motor to store.
        MeasureSecondMotor();
    }

    // A main window on drive A (3 cells of the 2200 pack, the Sport propeller), the one before
    // closed; the user's change: six cells typed and Return, the Huge propeller picked.
    void ChangeTheDrive()
    {
        if (w)
            w->close();
        DocumentOpenAgain();
        Globals::DoSave = false;
        Open(DriveA);
        Activate(w);
        ASSERT_EQ(w->drv->bat.cells, 3);
        QLineEdit* cells = w->EditMain[0];
        cells->setFocus();
        Type(cells, "6");
        QTest::keyClick(cells, Qt::Key_Return);
        Pick(w->PopupProps, "20x12 Huge");
        ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
        dialogs.Clear();
    }
    // What the window shows of the drive, what the file holds of it, and the ligh
    QString Drive()
    {
        return QStringLiteral("field %1, %2 cells, %3 V, propeller %4; file %5 V, propeller %6; light %7")
            .arg(w->EditMain[0]->text())
            .arg(w->drv->bat.cells)
            .arg(w->drv->bat_U, 0, 'f', 1)
            .arg(w->drv->prop_id)
            .arg(Stored("last_U").toDouble(), 0, 'f', 1)
            .arg(Stored("prop_id").toInt())
            .arg(w->SaveLight->isHidden() ? "out" : "on");
    }
    // The editor of an Edit menu command on record `name`: `text` typed into field `field`, Save.
    void SaveInEditor(const char* command, const QString& table, const QString& name, int field, const QString& text)
    {
        ComponentEditor* e = EditRecord(command, table, name);
        ASSERT_TRUE(e);
        Type(e->EditF[static_cast<size_t>(field)], text);
        Click(e, 2);
        e->close();
    }
    // "Offline Update" of the update window with the file `name` of `lines`.
    void OfflineUpdate(const QString& name, const QString& lines)
    {
        const QString file = WriteFile("QXDownload/" + name, lines.toUtf8());
        auto* update = Command<UpdateWindow>("FileDatabaseUpdate");
        ASSERT_TRUE(update);
        dialogs.files.push_back(file);
        update->PushFileUpdate->click();
        EXPECT_TRUE(update->Protocol->toPlainText().contains("Entries changed: 1"))
            << update->Protocol->toPlainText().toStdString();
        update->close();
    }
};

TEST_F(ReadAgain, TheUsersChangeOfTheDriveSurvivesEveryReadingAgain)
{
    const QString changed = "field 6, 6 cells, 22.2 V, propeller 4; file 11.1 V, propeller 2; light on";
    const struct Reading {
        const char* how;
        std::function<void()> read;
        const char* heard;   // the notice that reads the drive again; none: a command of its own
    } readings[] = {
        {"Tools > Reconfigurator, and back to the motor view",
         [this] {
             EXPECT_TRUE(ChooseItem(w, "ToolsReConfigurator"));
             EXPECT_EQ(w->OnDisplay, 3);
             EXPECT_EQ(Drive(), "field 6, 6 cells, 22.2 V, propeller 4; file 11.1 V, propeller 2; light on")
                 << "the reconfigurator shows the drive as changed";
             EXPECT_EQ(w->drvm0->bat.cells, 6) << "the registered motor's drive";
             QTest::mouseClick(w->RadioMain[0], Qt::LeftButton);
             EXPECT_EQ(w->OnDisplay, 0);
         },
         nullptr},
        {"Edit > Recalc All",
         [this] {
             // Another program changed the second motor's constants: Recalc All stores i
             ASSERT_TRUE(db->Execute("update Motors set K=0.5 where myid=2"));
             db->Commit();
             EXPECT_TRUE(ChooseItem(w, "EditRecalcall"));
         },
         "table Motors"},
        {"the battery editor's Save of another field",
         [this] { SaveInEditor("EditBattery", "Batteries", "LiPo 2200", 4, "50"); }, "saved Batteries 2"},
        {"an Offline Update of a propeller row",
         [this] {
             // The Sport propeller came with an earlier update: the update's row takes its place.
             ASSERT_TRUE(db->Execute("update Props set tbs=4 where myid=2"));
             db->Commit();
             OfflineUpdate("up20061.csv", "v32;Props;2;8;Sport;10;6;12.6;2;500;20;;0.129;3.2;0;15;;0;8000;0;0;0;0;25;"
                                            "2025-07-01 12:00:00\n");
         },
         nullptr},
        {"the propeller editor's Save of the propeller picked",
         [this] { SaveInEditor("EditPropeller", "Props", "Huge", 0, "9000"); }, "saved Props 4"},
        {"File > Preferences..., Save",
         [this] {
             auto* prefs = Command<PrefsDia>("FilePreferences");
             ASSERT_TRUE(prefs);
             QTest::mouseClick(prefs->PushSave, Qt::LeftButton);
         },
         nullptr},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.how);
        ChangeTheDrive();
        ASSERT_EQ(Drive(), changed);
        NoticeLog notices(db.get());
        r.read();
        if (r.heard) {
            EXPECT_TRUE(notices.heard.contains(r.heard)) << notices.heard.join('\n').toStdString();
        }
        ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
        EXPECT_EQ(Drive(), changed) << "the change stays the user's, not stored";
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    }
    // Still the user's to store: Save Configuration stores it, and the light goes ou
    Activate(w);
    EXPECT_TRUE(ChooseItem(w, "FileSaveConfiguration"));
    ASSERT_TRUE(WaitFor([this] { return !w->SaveTimer->isActive(); }, 20000));
    EXPECT_EQ(Drive(), "field 6, 6 cells, 22.2 V, propeller 4; file 22.2 V, propeller 4; light out");
}

}
