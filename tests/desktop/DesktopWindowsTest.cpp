// The program's windows on a desktop with a window manager, as a user sees them.

#include "WindowCommandTest.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class Desktop : public WindowCommandTest {};

// The test's own desktop: a real X server of 1366 x 768 whose window manager frames the
// windows, so that a window's frame is larger than its client area.
TEST_F(Desktop, WindowsHaveTheWindowManagersFrame)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    Activate(w);
    ASSERT_TRUE(WaitFor([&] { return w->frameGeometry().size() != w->geometry().size(); }, 10000));
    EXPECT_EQ(w->screen()->geometry().size(), QSize(1366, 768));
    EXPECT_GT(w->frameGeometry().height(), w->geometry().height());
}

}
