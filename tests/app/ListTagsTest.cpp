#include "app/GlobalsGui.h"
#include "TestEnvironment.h"

#include <QComboBox>
#include <QWidget>

namespace {

// A main-window picker: tagged rows, then a separator and a "New ..." row.
void FillPicker(QComboBox& box, const std::vector<int>& tags)
{
    for (int tag : tags)
        box.addItem(QString::number(tag), tag);
    box.insertSeparator(box.count());
    box.addItem("New motor", 0);
}

TEST(ListTags, PickerSearchesAllButTheTwoLastRows)
{
    QComboBox box;
    FillPicker(box, {11, 12, 13, 14, 15, 16, 17, 18, 19});  // 11 rows
    EXPECT_EQ(Globals::IndexFromTag(&box, 15), 4);
    EXPECT_EQ(Globals::IndexFromTag(&box, QString("19")), 8);
    EXPECT_EQ(Globals::IndexFromTag(&box, 99), 4);   // no match: the middle of rows 0 to 8
    EXPECT_EQ(Globals::IndexFromTag(&box, 0), 4);    // the trailing rows are never matched
    Globals::SetToTag(&box, 17);
    EXPECT_EQ(box.currentIndex(), 6);

    QComboBox empty;
    FillPicker(empty, {});
    EXPECT_EQ(Globals::IndexFromTag(&empty, 5), 0);
}

TEST(ListTags, ChooserSearchesEveryRow)
{
    QComboBox box;
    box.addItem("", QVariant());  // the empty row of a new record reads as tag 0
    for (int tag : {3, 5, 7, 9, 11, 13})
        box.addItem(QString::number(tag), tag);
    EXPECT_EQ(Globals::IndexFromComboTag(&box, 13), 6);
    EXPECT_EQ(Globals::IndexFromComboTag(&box, 0), 0);
    EXPECT_EQ(Globals::IndexFromComboTag(&box, 4), 3);  // 7 rows, no match
    Globals::SetComboToTag(&box, QString("9"));
    EXPECT_EQ(box.currentIndex(), 4);

    QComboBox one;
    one.addItem("x", 8);
    EXPECT_EQ(Globals::IndexFromComboTag(&one, 1), 0);
}

TEST(ListTags, WindowExistsOnlyForVisibleWindows)
{
    EXPECT_FALSE(Globals::WindowExists(nullptr));
    QWidget window;
    EXPECT_FALSE(Globals::WindowExists(&window));
    window.show();
    EXPECT_TRUE(Globals::WindowExists(&window));
    window.hide();
    EXPECT_FALSE(Globals::WindowExists(&window));
}

} // namespace
