// The editors' and the substitute dialog's fixed layouts as the user meets them:
// records with long names and three-digit values, opened from the Edit menu, and the
// question before a record that many drives use is deleted. Nothing is clipped and
// nothing overlaps.

#include "EditorFixture.h"
#include "LayoutCheck.h"
#include "editors/BatDialog.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "mainwindow/SubstituteDialog.h"

#include <QLabel>

namespace {

// Forty characters, as long as names come.
const QString LongName = QStringLiteral("Extraordinarily Long Component Name 1234");

class EditorLayout : public EditorTest {
protected:
    static constexpr int LongEsc = 10, LongGear = 10, LongPack = 10, LongDrives = 100, FirstLongDrive = 10;

    EditorLayout()
    {
        Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R", "Weight", "NiMHmin", "NiMHmax", "LiPomin", "LiPomax", "Rem",
                       "ts"},
               {LongEsc, LongName, 180.0, 240.0, 125.5, 450.0, 12, 36, 10, 14, LongName, "2024-12-31 23:59:59"});
        Insert("Gear", {"myid", "Name", "ratG", "EtaG", "Stages", "weight", "Rem", "ts"},
               {LongGear, LongName, 125.5, 0.985, 3, 850.5, LongName, "2024-12-31 23:59:59"});
        Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight", "Rem", "ts"},
               {LongPack, LongName, 10000.0, 150.0, 300.0, 125.5, 3.85, 850.5, LongName, "2024-12-31 23:59:59"});
        // A hundred drives use each of them.
        for (int i = 0; i < LongDrives; ++i)
            AddDrive(FirstLongDrive + i, "Drive " + QString::number(i), 1, LongEsc, LongPack, LongGear, Sport, 111.0);
        db->Commit();
    }
};

TEST_F(EditorLayout, EditorsAndTheSubstituteDialogShowLongNamesAndLargeValuesWhole)
{
    Open(FirstLongDrive);
    const struct {
        const char* command;
        QPointer<QWidget> MainWindow::*editor;
        const char* row;   // the long record's chooser row
    } editors[] = {
        {"EditESC", &MainWindow::EscDia, "Extraordinarily Long Component Name 1234"},
        {"EditGearbox", &MainWindow::GearDia, "Extraordinarily Long Component Name 1234 125.5:1"},
        {"EditBattery", &MainWindow::BatDia, "Extraordinarily Long Component Name 1234"},
    };
    QStringList faults;
    for (const auto& kind : editors) {
        SCOPED_TRACE(kind.command);
        Activate(w);
        ASSERT_TRUE(app->Dispatch(kind.command));
        auto* e = qobject_cast<ComponentEditor*>((w->*kind.editor).data());
        ASSERT_TRUE(e);
        PickRow(e, kind.row);
        ASSERT_EQ(e->Combo->currentText(), LongName);
        EXPECT_EQ(e->StaticT[0]->text(), "2024-12-31");
        faults << LayoutCheck::Faults(e, QString(kind.command) + ", long record");
        // A new record shows the same captions with empty fields.
        Click(e, 1);
        faults << LayoutCheck::Faults(e, QString(kind.command) + ", new record");

        // Deleting the long record asks for a substitute for its hundred drives.
        PickRow(e, kind.row);
        dialogs.answers.push_back(Answer::Cancel);   // "Delete"
        QString headline, tip;
        dialogs.modals.push_back([&](QDialog* d) {
            auto* dlg = static_cast<SubstituteDialog*>(d);
            dlg->show();
            faults << LayoutCheck::Faults(dlg, QString(kind.command) + ", substitute dialog");
            headline = dlg->Headline->text();
            tip = dlg->Headline->toolTip();
            EXPECT_TRUE(dlg->Description->text().startsWith("100 data records refer")) << dlg->Description->text().toStdString();
            dlg->PushCancel->click();
            return dlg->result();
        });
        Click(e, 0);
        EXPECT_TRUE(dialogs.modals.empty()) << "the substitute dialog was shown";
        EXPECT_EQ(tip, "Delete: " + QString(kind.row)) << "the full headline as tooltip";
        EXPECT_TRUE(headline.startsWith("Delete: Extraordinarily")) << headline.toStdString();
        EXPECT_EQ(db->Count("select myid from " + Schema::NameOf(e->DBTab) + " where myid=10"), 1) << "nothing was deleted";
        e->close();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}
