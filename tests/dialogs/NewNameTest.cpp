// The name-conflict dialog as the merge of an update file opens it: through
// NameConflictDialogs, run by the dialog host, answered with its buttons.

#include "core/ClassDB.h"
#include "dialogs/NewName.h"
#include "exchange/ClassUpdate.h"
#include "LayoutCheck.h"
#include "TestEnvironment.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using Exchange::ConflictAnswer;
using Schema::TableId;

namespace {

// Holds two rows for one battery name that differ in Rem and Weight, and a way to put them to the
// dialog. Tests change `existing` and `incoming` before asking, and read `incoming` afterwards,
// because a new name is written back into it.
class NewNameTest : public QuarnelTest {
protected:
    NewNameTest()
    {
        existing.Column("Name", "Pack");
        existing.Column("Rem", "old");
        existing.Column("Imax", 20.0);
        existing.Column("Weight", 180.0);
        existing.Column("Volt", 3.7);
        incoming.Column("Name", "Pack");
        incoming.Column("Rem", "new");
        incoming.Column("Imax", 20.0);
        incoming.Column("Weight", 185.0);
        incoming.Column("Volt", 3.7);
    }
    // Asks as the merge does; `answer` acts on the dialog while it runs.
    ConflictAnswer Ask(std::function<void(NewName&)> answer)
    {
        // The callback is queued before the question is put, because conflicts.Ask returns only
        // after the dialog has been answered. It stands in for the user, and its return value is
        // the result of the modal run.
        dialogs.modals.push_back([answer](QDialog* d) {
            auto* dialog = qobject_cast<NewName*>(d);
            EXPECT_NE(dialog, nullptr);
            if (dialog)
                answer(*dialog);
            // A dialog of another type fails the expectation and ends with 0, so the test goes on
            // instead of using a null pointer.
            return dialog ? dialog->result() : 0;
        });
        // No parent and no database are given: these tests need only the two rows, and "Pack 2" is
        // accepted without a store to search.
        NameConflictDialogs conflicts(nullptr, nullptr);
        return conflicts.Ask(TableId::Batteries, existing, incoming);
    }
    static QStringList Column(const NewName& d, int column)
    {
        QStringList texts;
        for (int i = 0; i < d.ListBox1->topLevelItemCount(); ++i)
            texts << d.ListBox1->topLevelItem(i)->text(column);
        return texts;
    }
    DatabaseRecord existing, incoming;
};

TEST_F(NewNameTest, ListsBothRowsAndMarksTheLastDifference)
{
    // An ASSERT that fails in here leaves the lambda and not the test, so the dialog would then
    // end without a button pressed.
    const ConflictAnswer answer = Ask([](NewName& d) {
        EXPECT_EQ(d.windowTitle(), "Name conflict");
        d.show();
        EXPECT_EQ(LayoutCheck::Faults(&d), QStringList());
        EXPECT_EQ(d.ListBox1->headerItem()->text(0), "Field");
        EXPECT_EQ(d.ListBox1->headerItem()->text(1), "Existing record");
        EXPECT_EQ(d.ListBox1->headerItem()->text(2), "New record");
        // Ipeak, Capacity and Ri are listed although neither row sets them, so the list follows
        // the table's columns and not the record's contents. Weight therefore stands at index 5,
        // which the next two checks rely on.
        EXPECT_EQ(Column(d, 0), (QStringList{"Name", "Rem", "Imax", "Ipeak", "Capacity", "Weight", "Ri", "Volt"}));
        EXPECT_EQ(Column(d, 1)[5], "180");
        EXPECT_EQ(Column(d, 2)[5], "185");
        const auto selected = d.ListBox1->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        // Rem differs as well, but it comes earlier in the list; the selection rests on the last
        // row that differs.
        EXPECT_EQ(selected[0]->text(0), "Weight");
        EXPECT_EQ(d.EditNewName->text(), "Pack");
        // Neither Return nor Escape answers.
        QSignalSpy finished(&d, &QDialog::finished);
        // Both keys would normally end a dialog, by rejecting it or by pressing a default button.
        // The signal count of 0 shows that an answer has to come from one of the buttons.
        QTest::keyClick(&d, Qt::Key_Escape);
        QTest::keyClick(d.EditNewName, Qt::Key_Return);
        EXPECT_EQ(finished.count(), 0);
        d.EditNewName->setText("Another");
        d.PushUpdate->click();
    });
    EXPECT_EQ(answer, ConflictAnswer::Replace);
    EXPECT_EQ(incoming.Text("Name"), "Pack");  // the field's text is used only for a new name
}

TEST_F(NewNameTest, ANewNameMustDifferFromTheStoredOne)
{
    const ConflictAnswer answer = Ask([this](NewName& d) {
        // "PACK" against the stored "Pack" is refused, so the comparison ignores case. The result
        // stays 0 and the same dialog takes the second try.
        d.EditNewName->setText("PACK");
        d.PushChange->click();
        EXPECT_EQ(dialogs.Messages(), QStringList{"Please modify the second name"});
        EXPECT_EQ(d.result(), 0);
        d.EditNewName->setText("Pack 2");
        d.PushChange->click();
    });
    EXPECT_EQ(answer, ConflictAnswer::Rename);
    EXPECT_EQ(incoming.Text("Name"), "Pack 2");
}

TEST_F(NewNameTest, NothingDiffersNothingSelectedAndDiscardKeepsTheName)
{
    // With equal rows there is no difference to mark, so the selection must be empty and not fall
    // back to some first row.
    incoming = existing;
    const ConflictAnswer answer = Ask([](NewName& d) {
        EXPECT_TRUE(d.ListBox1->selectedItems().isEmpty());
        // The typed name must not reach `incoming`: it counts for a change of name, and Discard
        // leaves the record as it was.
        d.EditNewName->setText("Other");
        d.PushDiscard->click();
    });
    EXPECT_EQ(answer, ConflictAnswer::Discard);
    EXPECT_EQ(incoming.Text("Name"), "Pack");
}

TEST_F(NewNameTest, TheMergeAsksThroughTheDialogWhichRefusesATakenOrEmptyName)
{
    // This object only creates the file; the second one opens it, so the merge runs on a database
    // opened from disk.
    ClassDB maker;
    ASSERT_TRUE(maker.NewDB(TempPath("db.qxd")));
    ClassDB db;
    ASSERT_EQ(db.OpenDB(TempPath("db.qxd")), ClassDB::Opened);
    // Adds a battery and returns its id, with which the checks below address the row even after
    // its contents have changed.
    auto store = [&db](const char* name, double imax) {
        DatabaseRecord own;
        own.Column("Name", name);
        own.Column("tbs", 0);
        own.Column("Imax", imax);
        return db.SetRecord("Batteries", own, 0);
    };
    const int pack = store("Pack", 20);
    const int other = store("Other", 30);
    // "Change name" to a name another battery has, to nothing, then "Replace".
    dialogs.modals.push_back([this](QDialog* d) {
        auto* dialog = qobject_cast<NewName*>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        dialog->EditNewName->setText("Other");
        dialog->PushChange->click();
        // A name made of blanks counts as empty.
        dialog->EditNewName->setText("  ");
        dialog->PushChange->click();
        EXPECT_EQ(dialogs.Messages(), (QStringList{"Other is already registered. Please choose a unique name",
                                                   "You cannot leave the name field empty"}));
        EXPECT_EQ(dialog->result(), 0);  // still open
        dialog->PushUpdate->click();
        return dialog->result();
    });
    NameConflictDialogs conflicts(nullptr, &db);
    Exchange::ClassUpdate update(db, conflicts);
    // The file's row has the stored name "Pack" and 42 in the field that ends up in Imax.
    // Replacing therefore turns the stored 20 into 42 in the same row, and `count_mod` counts that
    // one change.
    ASSERT_TRUE(update.DoUpdate(WriteFile("u.txt", "v32;Batteries;5;7;Pack;;42;0;0;0;0;0;\n")));
    EXPECT_EQ(update.count_mod, 1);
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 42.0);
    EXPECT_EQ(db.GetEntry("Batteries", "Name", pack).toString(), "Pack");
    EXPECT_EQ(db.GetEntry("Batteries", "Name", other).toString(), "Other");
    // GetID gives 0 when no row matches, which shows that the refused name "Other" was not given
    // to a second battery.
    EXPECT_EQ(db.GetID("select myid from Batteries where Name='Other' and myid<>?", {other}), 0);
    // The merge opened one dialog for the conflict, although two names were refused in it.
    EXPECT_EQ(dialogs.Texts("modal").size(), 1);

    // A free name registers the file's row beside the stored one.
    db.Execute("update Batteries set tbs=0");
    // Drops what the first import recorded, so that the check for no messages speaks of the second
    // import alone.
    dialogs.Clear();
    dialogs.modals.push_back([](QDialog* d) {
        auto* dialog = qobject_cast<NewName*>(d);
        if (dialog) {
            dialog->EditNewName->setText("Pack B");
            dialog->PushChange->click();
        }
        return dialog ? dialog->result() : 0;
    });
    ASSERT_TRUE(update.DoUpdate(WriteFile("u2.txt", "v32;Batteries;5;7;Pack;;50;0;0;0;0;0;\n")));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    // The stored row keeps the 42 from the first import, while the 50 goes to the new row "Pack
    // B".
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", pack).toDouble(), 42.0);
    EXPECT_EQ(db.GetEntry("Batteries", "Imax", db.GetID("select myid from Batteries where Name='Pack B'")).toDouble(), 50.0);
}

} // namespace
