// The motor editor's fields without the window: what a motor shows, how typed text is
// stored in the units kept, the converter of each field, the Imax estimate and the
// pickers' row texts.

#include "editors/MotorFields.h"
#include "model/Motor.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <numbers>

using namespace MotorFields;

TEST(MotorFields, AMotorShowsInTheUnitsOfItsLabels)
{
    Motor m(nullptr);
    m.Kv = 1234.56;
    m.Rm = 0.0123;
    m.Weight = 150;
    m.StatDia = 28;
    m.WireDia = 0.5;
    m.Turns = 12;
    m.Delta = 2;
    m.a.Um = {11, 8, 11.5, 0, 10};
    m.a.Om = {104.72, 0, 1000, 0, 900};
    m.a.Im = {1.2, 0.9, 10, 7, 20};
    m.a.Alt = {0, 0, 300, 0, 250};
    m.a.Temp = {0, 0, 20.5, 0, 15};
    m.meas = 1;
    auto t = Texts(m);
    EXPECT_EQ(t[Kv], "1234.6");
    EXPECT_EQ(t[Rm], "12.3");
    EXPECT_EQ(t[Imax], "n.a.");
    EXPECT_EQ(t[Weight], "150.0");
    EXPECT_EQ(t[StatDia], "28.00");
    EXPECT_EQ(t[WireDia], "0.50") << "a figure below 1 keeps its zero";
    EXPECT_EQ(t[Turns], "12");
    EXPECT_EQ(t[Termination], "D");
    EXPECT_TRUE(KvAndRmEditable(m));
    EXPECT_EQ(t[Speed(0)], "1000.0") << "104.72 rad/s";
    // Line 1: a voltage without speed shows its voltage and current only.
    EXPECT_EQ(t[Voltage(1)], "8");
    EXPECT_EQ(t[Current(1)], "0.9");
    EXPECT_EQ(t[Speed(1)], "");
    EXPECT_EQ(t[Altitude(1)], "");
    EXPECT_EQ(t[Altitude(2)], "300.0");
    EXPECT_EQ(t[Temperature(2)], "20.5");
    // Line 3: no voltage, nothing shown although a current is stored.
    EXPECT_EQ(t[Voltage(3)], "");
    EXPECT_EQ(t[Current(3)], "");
    EXPECT_EQ(t[Voltage(5)], "");

    // Measured: the resistance the evaluation stored, "n.a." without one.
    m.meas = 2;
    m.Imax = 30;
    m.Rm = 0.0562;
    t = Texts(m);
    EXPECT_EQ(t[Rm], "56.2");
    EXPECT_EQ(t[Imax], "30.0");
    EXPECT_FALSE(KvAndRmEditable(m));
    m.Rm = 0;
    EXPECT_EQ(Texts(m)[Rm], "n.a.");
}

TEST(MotorFields, TypedTextIsStoredInTheUnitKept)
{
    Motor m(nullptr);
    m.kL = 1e-6;
    m.tbs = 5;
    Apply(m, Rm, "150");
    EXPECT_DOUBLE_EQ(m.Rm, 0.15);
    EXPECT_EQ(m.kL, 0) << "every edit evaluates the motor again";
    EXPECT_EQ(m.tbs, 0);
    Apply(m, Speed(2), "3000");
    EXPECT_NEAR(m.a.Om[2], 3000 * std::numbers::pi / 30, 1e-12);
    Apply(m, Kv, "abc");
    EXPECT_EQ(m.Kv, 0) << "a text that is no number stores 0";
    Apply(m, Remarks, "Shop 12");
    EXPECT_EQ(m.Remarks, "Shop 12");

    // A voltage counts the points: up to the last line with a voltage.
    m.a.tbs[3] = 4;
    Apply(m, Voltage(3), "12");
    EXPECT_EQ(m.a.mpt, 4);
    EXPECT_EQ(m.meas, 4);
    EXPECT_EQ(m.a.tbs[3], 0);
    Apply(m, Voltage(3), "");
    EXPECT_EQ(m.meas, 1);
    Apply(m, Current(4), "5");
    Apply(m, Altitude(4), "300");
    Apply(m, Temperature(4), "-5");
    EXPECT_EQ(m.a.Im[4], 5);
    EXPECT_EQ(m.a.Alt[4], 300);
    EXPECT_EQ(m.a.Temp[4], -5);
    EXPECT_EQ(m.meas, 1) << "only a voltage counts";

    const struct { const char* text; int delta; } terminations[] = {
        {"Y", 1}, {"y", 1}, {"D", 2}, {"d", 2}, {"", 0}, {" Y", 0}, {"YD", 0}, {"star", 0}};
    for (const auto& c : terminations) {
        Apply(m, Termination, c.text);
        EXPECT_EQ(m.Delta, c.delta) << c.text;
    }

    // The user's decimal separator and "." both read.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Apply(m, Voltage(0), "11,5");
    EXPECT_EQ(m.a.Um[0], 11.5);
    Apply(m, Voltage(0), "11.25");
    EXPECT_EQ(m.a.Um[0], 11.25);
    m.Rm = 0.0123;
    EXPECT_EQ(Texts(m)[Rm], "12,3");
    QLocale::setDefault(QLocale::c());
}

TEST(MotorFields, ImaxIsEstimatedFromTheWireAndTheTermination)
{
    EXPECT_NEAR(*ImaxEstimate(0.5, "D"), 22.06, 0.01);
    EXPECT_EQ(ImaxText(*ImaxEstimate(0.5, "D")), "22.1");
    EXPECT_EQ(ImaxText(*ImaxEstimate(0.5, "d")), "22.1");
    EXPECT_EQ(ImaxText(*ImaxEstimate(0.5, "Y")), "12.7");
    EXPECT_EQ(ImaxText(*ImaxEstimate(0.5, "")), "12.7");
    EXPECT_FALSE(ImaxEstimate(0, "D"));
    EXPECT_FALSE(ImaxEstimate(-1, "Y"));
    EXPECT_EQ(ImaxText(22), "22");
}

TEST(MotorFields, ConvertersAndPickerRows)
{
    const struct { int field; const char* kind; } kinds[] = {
        {Weight, "g_oz"}, {StatDia, "mm_in"}, {StatH, "mm_in"}, {WireDia, "mm_AWG"}, {Altitude(3), "m_ft"},
        {Temperature(0), "C_F"}, {Temperature(5), "C_F"}, {Turns, ""}, {Kv, ""}, {Voltage(2), ""}, {Imax, ""}};
    for (const auto& k : kinds)
        EXPECT_EQ(ConverterKind(k.field), k.kind) << k.field;

    EXPECT_EQ(GearRowText("Belt", 1.0), " Direct drive");
    EXPECT_EQ(GearRowText("", 4.4), "Standard 4.4:1");
    EXPECT_EQ(GearRowText("A very long gearbox name", 3), "A very long gear 3:1");
}
