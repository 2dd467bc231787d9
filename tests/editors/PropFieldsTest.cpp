// The propeller editor's rules without a window: the thrust and power groups kept
// consistent, the save checks, and the chooser's type names.

#include "editors/PropFields.h"

#include <gtest/gtest.h>

namespace PropFields {

// Checks the propeller rules as plain functions on text, with tables of inputs and expected
// results. A group holds factor, exponent and speed as the fields show them, and a law, thrust or
// power, ties the three together. Confirmed handles a single entry, Consistent settles a group
// before a save, and the entry checks then decide whether the save may go ahead. This printer must
// stay in the namespace of Group, where GoogleTest finds it by argument lookup to print failed
// cases readably.
void PrintTo(const Group& g, std::ostream* os)
{
    *os << '{' << g.factor.toStdString() << ", " << g.exponent.toStdString() << ", " << g.speed.toStdString() << '}';
}

}

using namespace PropFields;

namespace {

TEST(PropFields, AConfirmedEntryRewritesItsPartners)
{
    // The flag chooses the direction: true derives factor and exponent from the speed, false
    // derives the speed from the pair. For power, 0.1 and 3 give 1000 * (100 / 0.1)^(1/3) = 10000
    // rpm. When nothing can be derived the group comes back unchanged, and the old speed stays.
    const struct {
        Law law;
        Group before;
        bool speed;   // the speed was confirmed, else the factor or exponent
        Group after;
    } cases[] = {
        {Law::Thrust, {"15", "2", ""}, false, {"15", "2", "8245.1"}},
        {Law::Thrust, {"15", "2", "100"}, false, {"15", "2", "8245.1"}},
        {Law::Thrust, {"1", "2.5", "8000"}, true, {"15.933066109375", "2", "8000"}},
        {Law::Power, {"0.1", "3", ""}, false, {"0.1", "3", "10000.0"}},
        {Law::Power, {"", "", "6000"}, true, {"0.462962962962963", "3", "6000"}},
        // The factor is the law's value at 1000 rpm, whatever the exponent.
        {Law::Thrust, {"1019.716231", "3.7", ""}, false, {"1019.716231", "3.7", "1000.0"}},
        {Law::Power, {"100", "0.5", ""}, false, {"100", "0.5", "1000.0"}},
        // An incomplete pair or a speed not above 0 derives nothing.
        {Law::Thrust, {"15", "0", "7000"}, false, {"15", "0", "7000"}},
        {Law::Thrust, {"15", "-2", "7000"}, false, {"15", "-2", "7000"}},
        {Law::Power, {"0.1", "", "7000"}, false, {"0.1", "", "7000"}},
        {Law::Power, {"0.1", "3", "0"}, true, {"0.1", "3", "0"}},
        {Law::Power, {"0.1", "3", "abc"}, true, {"0.1", "3", "abc"}},
        // A speed beyond any number is not written.
        {Law::Thrust, {"1e-300", "0.001", "7000"}, false, {"1e-300", "0.001", "7000"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Confirmed(c.law, c.before, c.speed), c.after) << testing::PrintToString(c.before);
}

// Here no entry is known to be the latest, so a usable pair takes precedence: 9999 gives way to
// 8245.1. With an exponent of 0 the pair is unusable and the speed counts instead; with neither,
// the group stays as it is.
TEST(PropFields, BeforeASaveACompletePairWinsOverTheSpeed)
{
    const struct { Law law; Group before, after; } cases[] = {
        {Law::Thrust, {"15", "2", "9999"}, {"15", "2", "8245.1"}},
        {Law::Thrust, {"15", "0", "8000"}, {"15.933066109375", "2", "8000"}},
        {Law::Power, {"", "", "6000"}, {"0.462962962962963", "3", "6000"}},
        {Law::Power, {"0.2", "", ""}, {"0.2", "", ""}},
        {Law::Thrust, {"", "", ""}, {"", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Consistent(c.law, c.before), c.after) << testing::PrintToString(c.before);
    EXPECT_DOUBLE_EQ(SpeedOf(Law::Thrust, 15.933066109375, 2), 8000);
    EXPECT_DOUBLE_EQ(FactorOf(Law::Power, 6000), 100.0 / 216);
}

// The two checks are separate: entries can be sufficient and still be refused with a message when
// saved, as with a factor of 0.
TEST(PropFields, SaveNeedsSizesAndPowerConstantsTheDriveCanDivideBy)
{
    const auto entries = [](const char* dia, const char* hub, bool folding, const char* c, const char* d,
                            const char* n100W) {
        return Entries{"Glide", dia, "6.5", hub, c, d, n100W, folding};
    };
    // A speed alone is sufficient but refused, because SaveRefusal derives nothing itself; the
    // pair has to be filled in beforehand. The diameter "ten" is the reverse case: insufficient,
    // yet without a message.
    const struct { Entries e; bool sufficient; const char* refusal; } cases[] = {
        {entries("10", "", false, "0.1", "3", "10000.0"), true, ""},
        {entries("10", "", false, "0.1", "3", ""), true, "You cannot register a propeller without power data. "
                                                         "Please fill in either power factor and exponent or n100W"},
        {entries("10", "", false, "", "", "6000"), true, "The power factor and exponent must be numbers above 0"},
        {entries("10", "", false, "0", "3", "0"), true, "The power factor and exponent must be numbers above 0"},
        {entries("10", "", false, "0.1", "", ""), false, "You cannot register a propeller without power data. "
                                                         "Please fill in either power factor and exponent or n100W"},
        {entries("", "", false, "0.1", "3", "10000.0"), false, "Please enter diameter and pitch"},
        {entries("10", "", true, "0.1", "3", "10000.0"), false, "Please enter hub diameter"},
        {entries("10", "42", true, "0.1", "3", "10000.0"), true, ""},
        {entries("ten", "", false, "0.1", "3", "10000.0"), false, ""},
        {{"", "10", "6", "", "0.1", "3", "1", false}, false, "You cannot leave the name field empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SufficientData(c.e), c.sufficient) << c.e.dia.toStdString() << " " << c.e.n100W.toStdString();
        EXPECT_EQ(SaveRefusal(c.e), c.refusal) << c.e.dia.toStdString() << " " << c.e.n100W.toStdString();
    }
    // The sizes appear as typed, so 10.0 keeps its decimal.
    EXPECT_EQ(RegisteredMessage("Glide", "10.0", "6.5"), "Glide 10.0x6.5 is already registered");
}

TEST(PropFields, TypeNamesAreListedOnceWithoutUnregisteredOnes)
{
    // Names are compared without regard to case, and the first spelling is kept.
    EXPECT_EQ(TypeNames({"A", "B", "B", "b", "C"}), QStringList({"A", "B", "C"}));
    // Only a name that consists of nothing but the marker is dropped. "X not registered" stays in
    // the list, although Unregistered looks for the marker anywhere in the name.
    EXPECT_EQ(TypeNames({"", " Lead", " not registered", "NOT REGISTERED", "X not registered"}),
              QStringList({" Lead", "X not registered"}));
    EXPECT_EQ(TypeNames({}), QStringList());
    EXPECT_TRUE(Unregistered("X Not Registered 2"));
    EXPECT_FALSE(Unregistered("Glide"));
}

}
