// The comparison arrows' stepping through neighbouring drives and propellers, the
// reconfigurator's loading, what the save timer may write, and printing from the window.

#include "app/App.h"
#include "core/BuildInfo.h"
#include "diagrams/ClassDiaCanvas.h"
#include "core/Globals.h"
#include "app/MenuBars.h"
#include "dialogs/PrintSelect.h"
#include "diagrams/RecordingGraphics.h"
#include "app/WindowMenuItem.h"
#include "ActivateWindow.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

namespace {

// Steps a main window through its comparison and reconfigurator states and reads the outcome from
// its members. An arrow fills or empties the slots drv0 to drv2 and points drv at one of them; the
// reconfigurator does the same with drvm0 and drvm1. Which slot is on display is told by comparing
// pointers, since in a propeller comparison the slots share one drive id. The printing tests run
// the real print path into a PDF and search its text. Their dialog answer has to be queued before
// the command that opens the dialog.
class Compare : public WindowFixture {
protected:
    // Motor picker rows by name: Hot, Outrunner A, Twin. Propellers by size: " Virtual Load",
    // 4x2 Tiny, 10x6 Sport, 20x12 Huge.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        // An empty slot counts as 0, so the result has three entries however many drives are
        // compared: {Hot, Outrunner, 0} means two.
        for (const auto* d : {w->drv0.get(), w->drv1.get(), w->drv2.get()})
            ids.push_back(d ? d->id : 0);
        return ids;
    }
    int Shown() const
    {
        const std::shared_ptr<DriveSet>* compared[] = {&w->drv0, &w->drv1, &w->drv2};
        // The null check comes first because an empty drv would otherwise match an empty slot.
        for (int i = 0; i < 3; ++i)
            if (*compared[i] && w->drv == *compared[i])
                return i;
        // Reached when drv is in none of the slots, as when no comparison is running.
        return -1;
    }
};

TEST_F(Compare, DownArrowAddsNeighbouringDrivesUpArrowWalksBackAndEnds)
{
    Show(Hot);
    // The first step goes from 0 straight to 2: the drive shown takes slot 0 and its neighbour in
    // the picker takes slot 1. A count of 1 does not occur in this walk.
    w->ChangeComparedDrives(1);
    EXPECT_EQ(w->ComparedDrives, 2);
    EXPECT_EQ(Ids(), (std::vector<int>{Hot, Outrunner, 0}));
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(ShownTag(), Outrunner);
    EXPECT_TRUE(w->RadioMain[4]->isChecked());
    EXPECT_GT(w->drv1->Prop_n, 0) << "each compared drive is computed";
    EXPECT_TRUE(Globals::IsOpen);

    w->ChangeComparedDrives(1);
    EXPECT_EQ(w->ComparedDrives, 3);
    EXPECT_EQ(Ids(), (std::vector<int>{Hot, Outrunner, Twin}));
    EXPECT_EQ(Shown(), 2);
    w->ChangeComparedDrives(1);
    EXPECT_EQ(Shown(), 2) << "three drives is the limit";
    EXPECT_EQ(ShownTag(), Twin);

    // The walk back starts at slot 2. Two steps only move the display, 2 to 1 to 0, and keep all
    // three drives. With slot 0 shown, the next step shrinks the comparison from 3 to 2, and the
    // one after the loop ends it.
    const struct { int compared; int shown; std::vector<int> ids; } back[] = {
        {3, 1, {Hot, Outrunner, Twin}},
        {3, 0, {Hot, Outrunner, Twin}},
        {2, 0, {Hot, Outrunner, 0}},  // the third drive is dropped
    };
    for (const auto& b : back) {
        w->ChangeComparedDrives(-1);
        EXPECT_EQ(w->ComparedDrives, b.compared);
        EXPECT_EQ(Shown(), b.shown);
        EXPECT_EQ(Ids(), b.ids);
        EXPECT_TRUE(w->RadioMain[4]->isChecked());
    }
    // The raw pointer stays valid after the slots are emptied because slot 0 is the one shown, so
    // drv owns the same object. Equal addresses then prove that the drive was kept and not loaded
    // again.
    const DriveSet* first = w->drv0.get();
    w->ChangeComparedDrives(-1);
    EXPECT_EQ(w->ComparedDrives, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(w->drv.get(), first) << "the former first compared drive stays shown";
    EXPECT_EQ(ShownTag(), Hot);
    EXPECT_TRUE(w->RadioMain[0]->isChecked());
}

TEST_F(Compare, EndOfTheListAndTheUpArrowWithoutComparison)
{
    Show(Twin);  // the last drive row
    const DriveSet* shown = w->drv.get();
    // With no drive row below Twin there is nothing to compare with, so no comparison starts and
    // drv remains the same object.
    w->ChangeComparedDrives(1);
    EXPECT_EQ(w->ComparedDrives, 0);
    EXPECT_EQ(w->drv.get(), shown);
    // Both up arrows have to be harmless while their counters are 0.
    w->ChangeComparedDrives(-1);
    w->ChangeComparedProps(-1);
    EXPECT_EQ(w->drv.get(), shown);
    EXPECT_FALSE(w->RadioMain[4]->isChecked());
    EXPECT_FALSE(w->RadioMain[1]->isChecked());
    EXPECT_TRUE(Globals::IsOpen);
}

TEST_F(Compare, PropellerComparisonStepsThroughThePropellerList)
{
    // Selects by record id, not by row. Sport is followed by Huge in the list, which is why the
    // first step compares these two.
    Globals::SetToTag(w->PopupProps, Prop10x6);
    w->ChangeComparedProps(1);
    EXPECT_EQ(w->ComparedProps, 2);
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(w->drv0->p.Name, "Sport");
    EXPECT_EQ(w->drv1->p.Name, "Huge");
    EXPECT_EQ(w->drv0->id, Outrunner);
    EXPECT_EQ(w->drv1->id, Outrunner) << "all compared drives are the stored drive shown";
    EXPECT_TRUE(w->RadioMain[5]->isChecked());

    // The third propeller follows the second's row.
    w->ChangeComparedProps(1);
    EXPECT_EQ(w->ComparedProps, 3);
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(w->drv2->p.FullName(), "0x0 ") << "after the last propeller comes the separator: no propeller";

    // Four steps back from slot 2: two move the display to slot 0, the third drops the third
    // propeller (3 to 2), and the fourth ends the comparison with Sport still in the drive.
    w->ChangeComparedProps(-1);
    w->ChangeComparedProps(-1);
    EXPECT_EQ(Shown(), 0);
    w->ChangeComparedProps(-1);
    EXPECT_EQ(w->ComparedProps, 2);
    EXPECT_EQ(Shown(), 0);
    EXPECT_TRUE(w->RadioMain[5]->isChecked());
    w->ChangeComparedProps(-1);
    EXPECT_EQ(w->ComparedProps, 0);
    EXPECT_TRUE(w->RadioMain[1]->isChecked());
    EXPECT_EQ(w->drv->p.Name, "Sport");
}

TEST_F(Compare, ComparedAndModifiedDrivesAreNeverSaved)
{
    EXPECT_TRUE(w->MaySaveShownDrive());
    Globals::SetToTag(w->PopupProps, Prop10x6);
    w->ChangeComparedProps(1);
    EXPECT_FALSE(w->MaySaveShownDrive()) << "the stored drive with another propeller";
    // This step only moves the display from slot 1 to slot 0. Slot 0 holds the drive with its
    // original propeller, yet saving stays barred until the next step ends the comparison.
    w->ChangeComparedProps(-1);
    EXPECT_FALSE(w->MaySaveShownDrive());
    w->ChangeComparedProps(-1);
    EXPECT_TRUE(w->MaySaveShownDrive()) << "the comparison has ended";

    Show(Hot);
    w->ChangeComparedDrives(1);
    EXPECT_FALSE(w->MaySaveShownDrive());

    w->LoadReconfig(Outrunner);
    w->OnDisplay = 3;
    // Clears the comparison started above, so that the refusal below can only come from the
    // modified motor being shown.
    w->ComparedDrives = 0;
    EXPECT_FALSE(w->MaySaveShownDrive()) << "the modified motor";
    // The view is still 3, but drv is now the registered drive instead of the modified one, and
    // that alone makes saving possible again.
    w->drv = w->drvm0;
    EXPECT_TRUE(w->MaySaveShownDrive());
}

TEST_F(Compare, ReconfiguratorShowsTheRegisteredWindingAndKeepsEdits)
{
    // The two motors get different windings so that a reload can be told from kept edits: turns
    // are 14 for the first and 7 for the second.
    doc->Execute("update Motors set StatH=12.5, Turns=14, WireDia=0.45, Delta=1 where myid=1");
    doc->Execute("update Motors set StatH=8, Turns=7, WireDia=0.8, Delta=0 where myid=2");
    w->LoadReconfig(Outrunner);
    ASSERT_TRUE(w->drvm0 && w->drvm1);
    EXPECT_NE(w->drvm0, w->drvm1);
    EXPECT_EQ(w->drv, w->drvm1);
    EXPECT_TRUE(w->RadioMain[3]->isChecked());
    QStringList registered, fields;
    // Two parallel runs of four: labels 6 to 9 hold the registered values and fields 5 to 8 the
    // editable ones. Turns, at i = 1, are therefore StaticM[7] and EditMain[6].
    for (int i = 0; i < 4; ++i) {
        registered << w->StaticM[6 + i]->text();
        fields << w->EditMain[5 + i]->text();
    }
    EXPECT_EQ(registered, QStringList({"12.5", "14", "0.45", "Y"}));
    EXPECT_EQ(fields, registered);
    EXPECT_GT(w->drvm1->Prop_n, 0);

    // The text is set without Return, so it is an edit in the field only. ChangeReconfig with the
    // same id must leave it, while another id replaces it with that drive's 7 turns.
    w->EditMain[6]->setText("16");
    w->ChangeReconfig(Outrunner);
    EXPECT_EQ(w->EditMain[6]->text(), "16") << "the same drive keeps the edits";
    w->ChangeReconfig(Twin);
    EXPECT_EQ(w->EditMain[6]->text(), "7");
    EXPECT_EQ(w->StaticM[9]->text(), "D") << "termination not recorded";
    EXPECT_EQ(w->drvm0->id, Twin);
}

TEST_F(Compare, ReconfiguratorIsReachedFromTheToolsMenuOfEitherBar)
{
    // Without a where clause this gives every motor the same winding, Twin's included.
    doc->Execute("update Motors set StatDia=28, StatH=12.5, Turns=14, WireDia=0.45, Delta=1");
    doc->Commit();
    App* app = App::Instance();
    for (MenuBar* bar : {static_cast<MenuBar*>(Mainmenu::Instance()), static_cast<MenuBar*>(UserMenu::Instance())}) {
        app->InstallMenuBar(bar);
        // Set again in each round, so that finding it false below shows that this round's command
        // cleared it.
        Globals::DoSave = true;
        Show(Twin);
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        // The user bar spells the item "ToolsReconfigurator", the developer bar "ToolsReConfigurator".
        QAction* item = bar->Item("ToolsReconfigurator");
        ASSERT_NE(item, nullptr);
        // Triggering an action opens no menu, so the states are refreshed by hand here.
        // QAction::trigger() does nothing on a disabled action.
        app->EnableMenuItems();   // its menu opens
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << "the item shows and can be chosen";
        item->trigger();

        EXPECT_EQ(w->OnDisplay, 3);
        EXPECT_TRUE(w->RadioMain[3]->isChecked());
        EXPECT_FALSE(w->RadioMain[3]->isHidden());
        EXPECT_EQ(w->PagePanel1->currentIndex(), 1) << "the reconfigurator's page";
        EXPECT_FALSE(Globals::DoSave) << "the save timer only marks changes from now on";
        ASSERT_TRUE(w->drvm0 && w->drvm1);
        EXPECT_EQ(w->drvm0->id, Twin) << "the drive shown when the command was chosen";
        EXPECT_EQ(w->drv, w->drvm1);
        EXPECT_EQ(w->StaticM[7]->text(), "14");
        EXPECT_EQ(w->EditMain[6]->text(), "14");

        // Twice the turns, typed and confirmed: the modified motor is rewound from the registered one.
        w->EditMain[6]->setFocus();
        // The typed text has to replace the 14; without the selection it would be inserted next to
        // it.
        w->EditMain[6]->selectAll();
        QTest::keyClicks(w->EditMain[6], "28");
        QTest::keyClick(w->EditMain[6], Qt::Key_Return);
        // 28 turns against 14 give a factor of 2. The tolerance is scaled by the registered value,
        // which makes it a relative one.
        EXPECT_NEAR(w->drvm1->m.ke, 2 * w->drvm0->m.ke, 1e-9 * w->drvm0->m.ke);
        EXPECT_NE(w->drvm1->Prop_n, w->drvm0->Prop_n);

        // The view draws both drives: the registered motor and its rewound copy.
        RecordingGraphics drawn;
        w->Plot_Dia(drawn);
        EXPECT_TRUE(drawn.Texts().contains("Twin mod.")) << drawn.Texts().join(" | ").toStdString();
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(" | ").toStdString();

        // The menu again in the same window reuses both drives and reloads them.
        const DriveSet* registered = w->drvm0.get();
        // Unlike ChangeReconfig with an unchanged drive, the command discards the 28 typed above
        // and shows the stored 14 again, in the same drvm0 object.
        item->trigger();
        EXPECT_EQ(w->drvm0.get(), registered);
        EXPECT_EQ(w->EditMain[6]->text(), "14") << "reloaded from the stored drive";
        // Leaves the reconfigurator, so that the next bar's command has to switch to it anew.
        w->SelectView(0);
    }
    // The loop ends with the UserMenu bar installed, so the Mainmenu bar is put back.
    app->InstallMenuBar(Mainmenu::Instance());
}

// ---- Printing from the window ----

class PrintFromWindow : public WindowFixture {
protected:
    QString pdf = TempPath("window.pdf");
    // Queues the answer to the next modal dialog. It has to run before the print command, which
    // waits inside that dialog. Any dialog other than a print dialog is rejected, so nothing is
    // printed by mistake.
    void AcceptPrintDialog()
    {
        dialogs.modals.push_back([this](QDialog* d) {
            auto* dialog = qobject_cast<QPrintDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
    }
    QString PdfText() const
    {
        // The "-" sends the text to standard output. Compatibility normalization splits ligatures,
        // so a single "ﬁ" glyph is found as "fi". If pdftotext cannot start, the result is empty
        // and the searches for expected words fail.
        QProcess p;
        p.start("pdftotext", {pdf, "-"});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    }
};

TEST_F(PrintFromWindow, PrintSelectionWindowsAndTheirPrintButton)
{
    Globals::SetDefaultPrefs();
    App::Instance()->InstallMenuBar(Mainmenu::Instance());
    w->_FilePrintSelection_Action();
    auto* first = qobject_cast<PrintSelect*>(w->PrintSelectWindow.data());
    ASSERT_NE(first, nullptr);
    // A QPointer turns null when its object is deleted, so the item can still be checked after its
    // window has closed.
    const QPointer<WindowMenuItem> item = first->mItem;
    ASSERT_FALSE(item.isNull()) << "listed in the Window menu";
    EXPECT_EQ(MenuText(item->text()), "Print Selection");
    w->_FilePrintSelection_Action();
    auto* second = qobject_cast<PrintSelect*>(w->PrintSelectWindow.data());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "each command opens a new window";
    // Closing either clears the reference, even when it refers to the other one.
    first->close();
    EXPECT_TRUE(w->PrintSelectWindow.isNull());
    EXPECT_TRUE(item.isNull()) << "and taken out of it when closed";

    w->drv->CalculateOp();
    // The click toggles the box, so the test relies on the default preferences leaving ESC
    // unticked.
    second->PrintESC->click();
    AcceptPrintDialog();
    second->PushPrint->click();
    EXPECT_FALSE(second->isVisible());
    const QString text = PdfText();
    EXPECT_TRUE(text.contains("Outrunner A")) << text.toStdString();
    EXPECT_TRUE(text.contains("ESC")) << "the box just ticked counts";
    EXPECT_TRUE(text.contains("Hawk 40"));
}

TEST_F(PrintFromWindow, PrintCommandPrintsTheComparedDrives)
{
    Globals::SetDefaultPrefs();
    Show(Hot);
    w->ChangeComparedDrives(1);
    // Puts the window in the drive comparison view, the one whose radio button the arrow tests
    // find checked.
    w->OnDisplay = 4;
    AcceptPrintDialog();
    Activate(w);
    ASSERT_TRUE(App::Instance()->Dispatch("FilePrint"));
    const QString text = PdfText();
    // The header names the product once, then its version.
    EXPECT_TRUE(text.contains(QRegularExpression("Quarnel\\s+" + QRegularExpression::escape(BuildInfo::ShortVersion))))
        << text.toStdString();
    EXPECT_EQ(text.count("Quarnel"), 1) << text.toStdString();
    // One section for each compared drive, Hot and Outrunner A; the empty third slot prints none.
    EXPECT_EQ(text.count("Performance Data"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("Hot"));
    EXPECT_TRUE(text.contains("Outrunner A"));
}

}
