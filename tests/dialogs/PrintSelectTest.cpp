/*
 * Checks the window that picks the parts of a printed sheet and its headline, with the preferences
 * as the one state behind it. A click on a box writes that box's key at once, while headline text
 * stays pending in the field until an event such as loss of focus stores it. Open windows follow
 * the store, so a value written by one appears in the other. Printing closes the window first and
 * then sends a signal, by which time the headline must already be stored. The fixture keeps the
 * latest window and supplies the typing and focus steps, whose order the headline tests depend on.
 */
#include "core/Globals.h"
#include "core/Prefs.h"
#include "dialogs/PrintSelect.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The key names exactly as the preferences store them. The tests build stored contents from this
// list and compare it with the keys the boxes report, so a new box needs its name here.
const QStringList AllKeys = {"PrintHeadline", "PrintDia", "PrintBat", "PrintESC", "PrintMotor", "PrintMotorSpecs",
                             "PrintGear", "PrintProp", "PrintResult", "PrintTotal", "PrintWOTTime"};

class PrintSelectTest : public QuarnelTest {
protected:
    // A closed window releases itself later, so the pointer may already be null here; otherwise
    // the window is deleted now and doesn't reach the next test.
    ~PrintSelectTest() override
    {
        if (window)
            delete window.data();
    }

    // Makes a further window without removing the one before, which `window` then forgets. A test
    // that opens several has to close or delete the earlier one itself.
    PrintSelect* Open()
    {
        window = new PrintSelect();
        // A widget receives the focus only in the active window; without this the headline field
        // would not notice being left, and nothing would be stored.
        QApplication::setActiveWindow(window);
        return window;
    }
    // Moves the focus into the headline field and types.
    void Type(const QString& text)
    {
        // The keys go in at the cursor, so " glider" after "Old" gives "Old glider". A test that
        // wants to replace the text selects it first.
        window->HeadlineField->setFocus();
        QTest::keyClicks(window->HeadlineField, text);
    }
    // A key press whose text is exactly `text`, as the platform delivers it.
    void KeyWithText(int key, const QString& text)
    {
        // The text is set by hand because the field treats a carriage return and a line feed
        // differently, though both come with the same key code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window->HeadlineField, &press);
    }
    // Moves the focus to a check box without clicking it, so the headline is stored and no box
    // changes.
    void LeaveField() { window->PrintDia->setFocus(); }
    // Reads the store and not the field, so an edit still pending does not show here.
    QString Headline() const { return Prefs::Text(Prefs::Key::Headline); }

    // Becomes null by itself when the window is destroyed, which one test uses to see that a
    // closed window was released.
    QPointer<PrintSelect> window;
};

TEST_F(PrintSelectTest, OpensWithTheDefaultSelectionAndAnEmptyHeadline)
{
    Globals::SetDefaultPrefs();
    PrintSelect* w = Open();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Print Selection");
    EXPECT_EQ(w->size(), QSize(400, 328));
    QStringList ticked;
    for (const auto& b : w->Boxes())
        if (b.box->isChecked())
            ticked << b.box->text();
    // Both lists are sorted, as the order of the boxes is not what is being checked.
    ticked.sort();
    QStringList expected{"Diagram", "Power Supply", "Motor", "Gearbox", "Propeller", "Performance Data",
                         "WOT flying time"};
    expected.sort();
    EXPECT_EQ(ticked, expected);
    EXPECT_EQ(w->HeadlineField->text(), "");
    EXPECT_FALSE(w->textchanged);
    EXPECT_EQ(Headline(), "");
    // The name must stand at the start or after a semicolon. Otherwise the entry "PrintHeadline="
    // would match as well.
    EXPECT_FALSE(QString::fromUtf8(Prefs::Content())
                     .contains(QRegularExpression("(^|;)Headline=", QRegularExpression::CaseInsensitiveOption)))
        << "opening writes no headline entry";
}

TEST_F(PrintSelectTest, OnlyTheWordTrueInAnyCaseTicksABox)
{
    const struct { const char* stored; bool ticked; } cases[] = {
        {"True", true}, {"true", true}, {"TRUE", true}, {"tRuE", true},
        {"False", false}, {"1", false}, {"yes", false}, {"", false},
    };
    for (const auto& c : cases) {
        // Gives every key in the list the same stored text, as entries of the form key=value; and
        // loads them before the window opens.
        QByteArray entries;
        for (const QString& key : AllKeys)
            entries += key.toUtf8() + '=' + c.stored + ';';
        Prefs::Load(entries);
        PrintSelect* w = Open();
        for (const auto& b : w->Boxes())
            EXPECT_EQ(b.box->isChecked(), c.ticked) << c.stored << " " << Prefs::Name(b.key).toStdString();
        // Deleted before the next round, because Open() would lose track of it.
        delete w;
    }
    // With an empty store the keys are absent, which must leave the boxes unticked just as "False"
    // does.
    Prefs::Load({});
    PrintSelect* w = Open();
    for (const auto& b : w->Boxes())
        EXPECT_FALSE(b.box->isChecked()) << "absent key " << Prefs::Name(b.key).toStdString();
}

TEST_F(PrintSelectTest, EachClickWritesItsOwnKeyAndCancelUndoesNothing)
{
    Globals::SetDefaultPrefs();
    PrintSelect* w = Open();
    ASSERT_EQ(w->Boxes().size(), 11u);
    for (const auto& b : w->Boxes()) {
        ASSERT_EQ(w->BoxOf(b.key), b.box);
        const QString before = Prefs::Text(b.key);
        // Three clicks for each box: the first flips the stored value, the second brings it back
        // and the third leaves it flipped. Cancel then has something it could wrongly undo:
        // PrintESC went from "False" to "True" and PrintDia from "True" to "False".
        b.box->click();
        const QString flipped = before == "True" ? "False" : "True";
        EXPECT_EQ(Prefs::Text(b.key), flipped) << Prefs::Name(b.key).toStdString();
        b.box->click();
        EXPECT_EQ(Prefs::Text(b.key), before) << "the last click wins: " << Prefs::Name(b.key).toStdString();
        b.box->click();
    }
    QStringList keys;
    for (const auto& b : w->Boxes())
        keys << Prefs::Name(b.key);
    keys.sort();
    QStringList all = AllKeys;
    all.sort();
    EXPECT_EQ(keys, all);

    QSignalSpy printed(w, &PrintSelect::PrintRequested);
    QTest::mouseClick(w->PushCancel, Qt::LeftButton);
    EXPECT_EQ(printed.count(), 0);
    EXPECT_EQ(Prefs::Text(Prefs::Key::PrintESC), "True");
    EXPECT_EQ(Prefs::Text(Prefs::Key::PrintDia), "False");
}

TEST_F(PrintSelectTest, SettingABoxFromCodeWritesNothing)
{
    Globals::SetDefaultPrefs();
    PrintSelect* w = Open();
    // setChecked emits toggled but not clicked. Only a click may write a key; a box that is set to
    // follow the store must not write back.
    w->PrintESC->setChecked(true);
    EXPECT_EQ(Prefs::Text(Prefs::Key::PrintESC), "False");
}

TEST_F(PrintSelectTest, HeadlineIsStoredOnFocusLossReturnLineFeedAndHeadlineClick)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Headline, QStringLiteral("Old")));
    PrintSelect* w = Open();
    EXPECT_EQ(w->HeadlineField->text(), "Old");
    EXPECT_FALSE(w->textchanged);

    // Typing and leaving the field stores.
    Type(" glider");
    // `textchanged` marks an edit that is in the field but not yet in the store. Typing sets it
    // and storing clears it.
    EXPECT_TRUE(w->textchanged);
    EXPECT_EQ(Headline(), "Old");
    LeaveField();
    EXPECT_EQ(Headline(), "Old glider");
    EXPECT_FALSE(w->textchanged);

    // An edit stays pending whatever key follows it, until the field loses the focus.
    Type("!");
    QTest::keyClick(w->HeadlineField, Qt::Key_Left);
    EXPECT_TRUE(w->textchanged);
    LeaveField();
    EXPECT_EQ(Headline(), "Old glider!");

    // A carriage return stores an edit not yet stored, also after other keys.
    w->HeadlineField->setFocus();
    // Text set from code counts as a pending edit too, so the carriage return stores it although
    // no key was typed.
    w->HeadlineField->setText("Edited in code");
    KeyWithText(Qt::Key_Return, "\r");
    EXPECT_EQ(Headline(), "Edited in code");
    w->HeadlineField->setText("Again");
    KeyWithText(Qt::Key_Left, QString());
    KeyWithText(Qt::Key_Return, "\r");
    EXPECT_EQ(Headline(), "Again");
    // A headline stored elsewhere (another print selection) shows here at once.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Headline, QStringLiteral("Elsewhere")));
    EXPECT_EQ(w->HeadlineField->text(), "Elsewhere");
    EXPECT_FALSE(w->textchanged);
    // The field and the store already agree and nothing is pending, so this key must leave the
    // headline alone.
    KeyWithText(Qt::Key_Return, "\r");
    EXPECT_EQ(Headline(), "Elsewhere") << "nothing pending: a carriage return stores nothing";

    // A line feed stores the field as it stands, whether or not the text changed.
    KeyWithText(Qt::Key_Return, "\n");
    EXPECT_EQ(Headline(), "Elsewhere");
    w->HeadlineField->setText("Again");
    KeyWithText(Qt::Key_Return, "\n");
    EXPECT_EQ(Headline(), "Again");

    // A click on "Headline" stores an edit, whether it ticks or unticks the box.
    for (int i = 0; i < 2; ++i) {
        // A different text in each round shows that both clicks store. The box starts unticked, so
        // round 0 gives "True" and round 1 gives "False".
        const QString text = QStringLiteral("Click %1").arg(i);
        w->HeadlineField->setText(text);
        // click() doesn't move the focus out of the field, so it is the click itself that has to
        // store the headline.
        w->PrintHeadline->click();
        EXPECT_EQ(Headline(), text);
        EXPECT_FALSE(w->textchanged);
        EXPECT_EQ(Prefs::Text(Prefs::Key::PrintHeadline), i == 0 ? "True" : "False");
    }
}

// Two print selections open: a box clicked and a headline typed and left in one show in
// the other at once.
TEST_F(PrintSelectTest, TwoSelectionsShowWhatEitherStores)
{
    Globals::SetDefaultPrefs();
    PrintSelect* first = Open();
    // Held apart from `window`, which goes on pointing to the first selection; Type and LeaveField
    // therefore act on that one.
    std::unique_ptr<PrintSelect> other(new PrintSelect());
    ASSERT_FALSE(other->PrintESC->isChecked());
    first->PrintESC->click();
    ASSERT_TRUE(first->PrintESC->isChecked());
    EXPECT_TRUE(other->PrintESC->isChecked());
    Type("Glider");
    LeaveField();
    EXPECT_EQ(other->HeadlineField->text(), "Glider");
    // Text taken over from the store is no edit of this window, so it must not be marked as
    // pending.
    EXPECT_FALSE(other->textchanged);
}

TEST_F(PrintSelectTest, AHeadlineTypedAndLeftWithTabIsPrintedAndReopened)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Headline, QStringLiteral("Old")));
    for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Backtab}) {
        PrintSelect* w = Open();
        QString headlineWhenPrinted;
        // Reads the store at the moment of the signal, as the code that prints would. The lambda
        // refers to a local variable, and the connection ends with the window, which is destroyed
        // further down in the same round.
        QObject::connect(w, &PrintSelect::PrintRequested, [&] { headlineWhenPrinted = Headline(); });
        w->HeadlineField->setFocus();
        w->HeadlineField->selectAll();
        const QString typed = leave == Qt::Key_Tab ? "Tabbed out" : "Shift-tabbed out";
        QTest::keyClicks(w->HeadlineField, typed);
        QTest::keyClick(w->HeadlineField, leave, leave == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_FALSE(w->HeadlineField->hasFocus()) << "the key moved the focus";
        EXPECT_EQ(Headline(), typed);
        w->PushPrint->click();
        EXPECT_EQ(headlineWhenPrinted, typed);
        // No event loop runs in the test, so the window's postponed deletion has to be carried out
        // by hand before another one opens.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        PrintSelect* again = Open();
        EXPECT_EQ(again->HeadlineField->text(), typed) << "the next window shows it";
        delete again;
    }
}

TEST_F(PrintSelectTest, HeadlineThatTheStoreCannotHoldIsRefusedAndKept)
{
    Globals::SetDefaultPrefs();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Headline, QStringLiteral("Kept")));
    PrintSelect* w = Open();
    w->HeadlineField->selectAll();
    // The semicolon and the equals sign are what separates entries and keys in the store, so this
    // headline can't be held there.
    Type("F3A; 2 m=span");
    LeaveField();
    EXPECT_EQ(Headline(), "Kept");
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("Headline"));
    // The refused text stays in the field for correction while the store keeps the old headline.
    EXPECT_EQ(w->HeadlineField->text(), "F3A; 2 m=span");
    EXPECT_TRUE(Prefs::Content().endsWith(";")) << "the preferences file keeps its structure";

    // Leaving the field again without a change asks nothing more; a corrected text is stored.
    w->HeadlineField->setFocus();
    // Once refused, the text no longer counts as pending, so leaving again must not bring a second
    // message. Only a further edit makes the field try again.
    LeaveField();
    EXPECT_EQ(dialogs.Messages().size(), 1);
    w->HeadlineField->selectAll();
    Type("F3A 2 m span");
    LeaveField();
    EXPECT_EQ(Headline(), "F3A 2 m span");
}

TEST_F(PrintSelectTest, PrintClosesFirstThenAsksForTheSheetWithTheTypedHeadline)
{
    Globals::SetDefaultPrefs();
    PrintSelect* w = Open();
    QStringList order;
    QString headlineWhenPrinted;
    QObject::connect(w, &PrintSelect::Closed, [&] { order << "closed"; });
    QObject::connect(w, &PrintSelect::PrintRequested, [&] {
        order << "print";
        headlineWhenPrinted = Headline();
    });
    // The focus stays in the field up to the Return key, so the headline has to be stored on the
    // way to printing and not by leaving the field.
    Type("Sheet title");
    // Return in the field presses the default button "Print".
    QTest::keyClick(w->HeadlineField, Qt::Key_Return);
    EXPECT_EQ(order, QStringList({"closed", "print"}));
    EXPECT_EQ(headlineWhenPrinted, "Sheet title");
    // The window is hidden at once but still exists; it is destroyed only when the postponed
    // deletion runs below.
    EXPECT_FALSE(w->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "a closed window is released";
}

TEST_F(PrintSelectTest, CloseBoxAndCancelCloseWithoutPrinting)
{
    // The close box and Cancel must behave alike: Closed is sent exactly once and printing is not
    // requested.
    for (const bool viaCancel : {false, true}) {
        PrintSelect* w = Open();
        QSignalSpy closed(w, &PrintSelect::Closed);
        QSignalSpy printed(w, &PrintSelect::PrintRequested);
        if (viaCancel)
            w->PushCancel->click();
        else
            w->close();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(printed.count(), 0);
        // The window can still be asked here because its deletion is postponed beyond the call
        // that closed it.
        EXPECT_FALSE(w->isVisible());
    }
}

}
