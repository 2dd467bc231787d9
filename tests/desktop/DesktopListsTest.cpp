// Lists, tables and texts of the program's windows on a desktop with a window manager,
// in the desktop's style, as a user sees them.

#include "EveryWindowLayout.h"
#include "LayoutCheck.h"

namespace {

class DesktopLists : public WindowLayout {};

// Every window beside the editors opened with long contents: its labels, captions,
// numbers, headings and the cells in view are whole or cut short with their whole
// text as tooltip, and no column is wider than its list.
TEST_F(DesktopLists, EveryWindowShowsLongContentsWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QStringList faults;
    CheckEveryWindowsLayout(faults);
    // Where each window stands is the placement tests' to check.
    faults.removeIf([](const QString& fault) { return fault.contains(LayoutCheck::OutsideTheScreen); });
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}
