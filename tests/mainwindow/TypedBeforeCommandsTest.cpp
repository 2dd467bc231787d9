// A value typed into an input field of the main window and not applied yet (no Tab, no
// Return) when a command is chosen: the command applies it first, as Tab would, and acts
// on it, on an English and a German desktop; a value that is refused keeps the command
// from running.

#include "CompositionFixture.h"
#include "core/Prefs.h"

#include <QPointer>

#include <functional>

namespace {

class TypedBeforeCommands : public CompositionTest {
protected:
    // A drive of the measured motor on a constant supply of 12 V.
    static constexpr int OnSupply = 4;
    TypedBeforeCommands()
    {
        AddDrive(OnSupply, "Outrunner on supply", 1, Hawk, 1, 1, Sport, 12.0);
        db->Commit();
    }

    // A new main window on `drive`, the one before closed (and the document it closed
    // opened again), the drives' supplies as the fixture stored them.
    void Reopen(int drive)
    {
        if (shown)
            shown->close();
        DocumentOpenAgain();
        ASSERT_TRUE(db->Execute("update DriveSets set last_U=case myid when ? then 12.0 else 11.1 end", {OnSupply}));
        db->Commit();
        shown = Open(drive);
        Activate(shown);
    }
    // The user types `text` over the field's text, the focus staying in it.
    static void TypeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // What the window's read-out and view show.
    QString Shown() const
    {
        return QStringLiteral("view %1: %2, %3").arg(w->OnDisplay).arg(Text(ReadoutLabel::StaticThrust),
                                                                         Text(ReadoutLabel::PropSpeed));
    }

    QPointer<MainWindow> shown;
};

// Each field with a command that acts on the drive: what the command does with a value
// typed and not applied is what it does after Tab applied it (and not what it did before).
TEST_F(TypedBeforeCommands, ACommandActsOnTheValueTypedAsTabWouldApplyIt)
{
    Globals::DoSave = false;
    const auto readout = [this] { return Shown(); };
    const auto stored = [this] { return Stored("last_U").toString(); };
    const struct Case {
        const char* what;
        int drive, field;
        const char* before;
        const char* typed[2];   // English, German
        const char* command;
        bool byKey;             // its shortcut typed in the field, else chosen from its menu
        std::function<QString()> outcome;
    } cases[] = {
        {"altitude, Match Prop", DriveA, 1, "0", {"2500", "2500"}, "ToolsMatchProp", false, readout},
        {"temperature, Compare Next Motor", DriveA, 2, "15", {"32.5", "32,5"}, "ToolsCompareNextMotor", false, readout},
        {"cells, Save Configuration", DriveA, 0, "3", {"4", "4"}, "FileSaveConfiguration", false, stored},
        {"cells, Ctrl+S", DriveA, 0, "3", {"5", "5"}, "FileSaveConfiguration", true, stored},
        {"supply, Match Prop", OnSupply, 0, "12", {"14.8", "14,8"}, "ToolsMatchProp", false, readout},
    };
    for (const bool german : {false, true}) {
        const DefaultLocale desktop(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        for (const Case& c : cases) {
            const QString typed = QString::fromLatin1(c.typed[german ? 1 : 0]);
            SCOPED_TRACE(std::string(c.what) + (german ? ", German" : ", English"));
            // The field given a value (with Tab, or typed only), then the command.
            const auto run = [&](const QString& text, bool tab) {
                Reopen(c.drive);
                QLineEdit* field = w->EditMain[c.field];
                TypeInto(field, text);
                if (tab)
                    QTest::keyClick(field, Qt::Key_Tab);
                if (c.byKey)
                    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
                else
                    EXPECT_TRUE(ChooseItem(w, QString::fromLatin1(c.command)));
                QApplication::processEvents();
                EXPECT_FALSE(field->isModified()) << "nothing waits to be applied";
                return c.outcome();
            };
            const QString before = run(QString::fromLatin1(c.before), true);
            const QString applied = run(typed, true);
            ASSERT_NE(applied, before) << "the value changes what the command does";
            ASSERT_EQ(run(QString::fromLatin1(c.before), true), before);
            dialogs.Clear();
            EXPECT_EQ(run(typed, false), applied);
            EXPECT_EQ(dialogs.Messages(), QStringList());
            // Tab afterwards has nothing left to apply: the command's outcome stays.
            QTest::keyClick(w->EditMain[c.field], Qt::Key_Tab);
            EXPECT_EQ(c.outcome(), applied);
        }
    }
}

// A value typed that is refused: its message is said, the field shows the value in use,
// and the command does not run.
TEST_F(TypedBeforeCommands, ARefusedValueKeepsTheCommandFromRunning)
{
    Reopen(DriveA);
    const QString before = Shown();
    TypeInto(w->EditMain[1], "16950");
    EXPECT_TRUE(ChooseItem(w, "ToolsMatchProp"));
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages().value(0), "\"Altitude [m]\": \"16950\" is not a whole number from -1000 to 16948.");
    EXPECT_EQ(w->EditMain[1]->text(), "0");
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "0");
    EXPECT_EQ(Shown(), before) << "no scan";
    EXPECT_FALSE(w->ScannedDrive);

    // Four cells applied, not stored yet; then half a cell typed and Ctrl+S: refused, and
    // the four cells are not stored either.
    Globals::DoSave = false;
    TypeInto(w->EditMain[0], "4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Tab);
    dialogs.Clear();
    TypeInto(w->EditMain[0], "0.5");
    QTest::keyClick(w->EditMain[0], Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(w->EditMain[0]->text(), "4");
    EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1) << "Save Configuration did not run";
}

}
