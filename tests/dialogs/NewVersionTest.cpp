// The new-version notice as the update code announces it: one window however often
// it is announced, its web-address button (Return) and "Later" (Escape).

#include "core/Prefs.h"
#include "dialogs/NewVersion.h"
#include "LayoutCheck.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The notice is a single window that outlives the call that shows it, so a test may end with it
// still open. The destructor deletes it, and the next test starts with Open() returning null.
class NewVersionTest : public QuarnelTest {
protected:
    ~NewVersionTest() override
    {
        if (NewVersion* open = NewVersion::Open())
            delete open;
    }
};

TEST_F(NewVersionTest, RepeatedAnnouncementsShowOneNotice)
{
    // The notice is modal but Notice() doesn't wait for an answer: it returns the visible window
    // at once, which lets the test go on working with it.
    NewVersion* first = NewVersion::Notice();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isModal());
    EXPECT_EQ(first->windowTitle(), "Quarnel");
    EXPECT_EQ(first->size(), QSize(400, 200));
    EXPECT_EQ(first->StaticText1->text(), "A new Quarnel version is available");
    EXPECT_EQ(first->PushButton1->text(), "Later");
    EXPECT_TRUE(first->PushButton2->text().startsWith("Go to http"));
    EXPECT_EQ(LayoutCheck::Faults(first), QStringList());
    EXPECT_EQ(NewVersion::Notice(), first);
    EXPECT_EQ(NewVersion::Open(), first);
    int notices = 0;
    // Equal pointers alone would not rule out a second window on the screen, so the visible
    // notices are counted among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        notices += qobject_cast<NewVersion*>(w) && w->isVisible();
    EXPECT_EQ(notices, 1);
}

TEST_F(NewVersionTest, ReturnOpensTheHomeServerAndEscapeClosesTheNotice)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, QStringLiteral("https://updates.example.org/quarnel/")));
    NewVersion* notice = NewVersion::Notice();
    // Return and a click on the button must do the same, hence the address is expected twice.
    QTest::keyClick(notice, Qt::Key_Return);
    notice->PushButton2->click();
    EXPECT_EQ(dialogs.Texts("url"),
              QStringList({"https://updates.example.org/quarnel/", "https://updates.example.org/quarnel/"}));
    EXPECT_EQ(NewVersion::Open(), notice);   // the button leaves it open

    QTest::keyClick(notice, Qt::Key_Escape);
    // Open() must be null as soon as the key has been handled, with no event loop run in between.
    EXPECT_EQ(NewVersion::Open(), nullptr);
    // A later announcement brings a fresh notice; "Later" closes it as well.
    NewVersion* again = NewVersion::Notice();
    again->PushButton1->click();
    EXPECT_EQ(NewVersion::Open(), nullptr);
}

TEST_F(NewVersionTest, OnlyAWebAddressIsOpened)
{
    // Nothing at all, a local file, a script and a host without a scheme are each refused, so the
    // address must name a web scheme itself.
    for (const char* address : {"", "file:///etc/passwd", "javascript:alert(1)", "updates.example.org"}) {
        // Cleared for each address, because exactly one message per click is expected.
        dialogs.Clear();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, QString(address)));
        NewVersion::Notice()->PushButton2->click();
        EXPECT_TRUE(dialogs.Texts("url").isEmpty()) << address;
        ASSERT_EQ(dialogs.Messages().size(), 1) << address;
        EXPECT_TRUE(dialogs.Messages().at(0).contains("is not a web address")) << address;
    }
}

}
