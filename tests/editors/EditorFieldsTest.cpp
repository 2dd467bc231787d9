// The editors' computations without a window: typed numbers, the gearbox's
// efficiency and ratio, and the battery's parallel-pack steps.

#include "model/Battery.h"
#include "editors/EditorFields.h"

#include <gtest/gtest.h>

using namespace EditorFields;

// Efficiency is stored as a fraction and typed in per cent. An empty field reads as 0, while the
// field-or-default helpers put "95" or "1" in its place and leave typed text alone.
TEST(EditorFields, EfficiencyIsTypedInPerCentAndShownAsTyped)
{
    EXPECT_DOUBLE_EQ(EtaFromField("90"), 0.9);
    EXPECT_EQ(EtaToField(0.9), "90");
    EXPECT_EQ(EtaToField(0.953), "95.3");
    // 0.07 * 100 gives 7.000000000000001 in doubles, so the text has to be rounded before it is
    // shown.
    EXPECT_EQ(EtaToField(0.07), "7");
    EXPECT_DOUBLE_EQ(EtaFromField(""), 0.0);
    EXPECT_EQ(EtaFieldOrDefault(""), "95");
    EXPECT_EQ(EtaFieldOrDefault("80"), "80");
    EXPECT_EQ(StagesFieldOrDefault(""), "1");
    EXPECT_EQ(StagesFieldOrDefault("2"), "2");
}

TEST(EditorFields, ARatioTheDriveCannotDivideByIsRefused)
{
    const struct { const char* text; bool refused; } cases[] = {
        {"", true}, {"0", true}, {"-2", true}, {"abc", true}, {"0.0", true},
        {"3", false}, {"4.4", false}, {"0.5", false},
    };
    // An empty message means the ratio is accepted. Ratios below one pass, as 0.5 does; zero,
    // negative and unreadable text do not.
    for (const auto& c : cases)
        EXPECT_EQ(!RatioRefusal(c.text).isEmpty(), c.refused) << c.text;
    EXPECT_EQ(RatioRefusal(""), "Please enter the gear ratio");
}

TEST(EditorFields, TypedNumbers)
{
    EXPECT_DOUBLE_EQ(Number(""), 0.0);
    EXPECT_DOUBLE_EQ(Number("12.5"), 12.5);
    // The fraction is cut off, not rounded: 3.9 gives 3.
    EXPECT_EQ(WholeNumber("3.9"), 3);
    EXPECT_TRUE(IsNumber("4.4"));
    EXPECT_FALSE(IsNumber("4.4:1"));
    EXPECT_FALSE(IsNumber(""));
}

TEST(EditorFields, ParallelStepsRenameByTheEndOfTheName)
{
    const struct { const char* name; bool up; const char* renamed; int from, to; } steps[] = {
        {"Pack copy", true, "Pack 2p", 1, 2},
        {"Pack COPY", true, "Pack 2p", 1, 2},
        {"Pack 2p", true, "Pack 3p", 2, 3},
        {"Pack 7p", true, "Pack 8p", 7, 8},
        {"Pack 12p", true, "Pack 13p", 2, 3},
        {"Pack2p", true, "Pack3p", 2, 3},
        {"A2p2p", true, "A3p2p", 2, 3},
        {"Pack 3p", false, "Pack 2p", 3, 2},
        {"Pack 8P", false, "Pack 7p", 8, 7},
    };
    for (const auto& s : steps) {
        const auto step = s.up ? ParallelUp(s.name) : ParallelDown(s.name);
        // Stops here when there is no step, because the lines below dereference it.
        ASSERT_TRUE(step) << s.name;
        EXPECT_EQ(step->name, s.renamed) << s.name;
        EXPECT_EQ(step->from, s.from) << s.name;
        EXPECT_EQ(step->to, s.to) << s.name;
    }
    // Steps run between 1 and 8. A copy counts as 1 and cannot go down, and a name without a
    // recognised ending gives no step.
    EXPECT_FALSE(ParallelUp("Pack 8p"));
    EXPECT_FALSE(ParallelUp("Pack"));
    EXPECT_FALSE(ParallelDown("Pack 2p"));
    EXPECT_FALSE(ParallelDown("Pack copy"));
}

TEST(EditorFields, ParallelScalingOfAPack)
{
    Battery bat(nullptr);
    bat.Imax = 20;
    bat.Ipeak = 30;
    bat.Capacity = 300;
    bat.Weight = 45;
    bat.Ri = 4;
    bat.Volt = 3.7;
    // The new count comes before the old one, the reverse of the from and to above. Currents,
    // capacity and weight grow by 2/1, while the resistance is divided by it: 4 becomes 2.
    ScaleParallel(bat, 2, 1);
    EXPECT_DOUBLE_EQ(bat.Imax, 40);
    EXPECT_DOUBLE_EQ(bat.Ipeak, 60);
    EXPECT_EQ(bat.Capacity, 600);
    EXPECT_DOUBLE_EQ(bat.Weight, 90);
    EXPECT_DOUBLE_EQ(bat.Ri, 2);
    ScaleParallel(bat, 3, 2);
    EXPECT_DOUBLE_EQ(bat.Imax, 60);
    EXPECT_EQ(bat.Capacity, 900);
    EXPECT_DOUBLE_EQ(bat.Weight, 135);
    EXPECT_DOUBLE_EQ(bat.Ri, 4.0 / 3.0);
    ScaleParallel(bat, 2, 3);
    EXPECT_DOUBLE_EQ(bat.Imax, 40);
    EXPECT_EQ(bat.Capacity, 600);
    EXPECT_DOUBLE_EQ(bat.Ri, 2);
    EXPECT_DOUBLE_EQ(bat.Volt, 3.7) << "the cell voltage stays";

    // 100 * 2 / 3 is 66.67, which tells rounding (67) from truncation (66).
    bat.Capacity = 100;
    ScaleParallel(bat, 2, 3);
    EXPECT_EQ(bat.Capacity, 67) << "rounded to the nearest mAh";
}
