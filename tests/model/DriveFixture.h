/*
 * Seeds the test database and takes the window's place, so that a DriveSet can load, compute and
 * store against known rows. The DriveTest constructor writes the rows through the Add helpers; a
 * test or derived fixture can add more or change them with SQL. FakeHost works both ways: its
 * plain fields answer the drive's questions, and its two lists keep what the drive reports.
 */
#pragma once
// A small world of components for drive tests: a 1000 rpm/V motor measured
// with six points on speed controller 2, a 3-cell pack, a constant-voltage
// supply, a 2:1 gearbox and a few propellers, and a window fake that records
// what the drive asks of it.

#include "model/DriveSet.h"
#include "ModelFixture.h"

#include <array>
#include <cmath>
#include <numbers>

class FakeHost : public DriveHost {
public:
    double rho = 1.225;
    // The slots are battery, gearbox and propeller, in that order. An empty slot leaves the choice
    // to the drive's row.
    std::array<std::optional<int>, 3> held{};  // Hold box ticked with the picker's tag
    double batU = 0;
    std::array<bool, 3> propFilter{true, true, false};
    std::vector<DriveSet*> shown;
    QStringList errors;   // computation errors reported

    double GetRho() override { return rho; }
    void Result2Display(DriveSet& drive) override { shown.push_back(&drive); }
    void ComputationError(DriveSet&, const QString& text) override { errors << text; }
    std::optional<int> HeldComponent(int index) const override { return held[static_cast<size_t>(index)]; }
    double HeldBatteryVoltage() const override { return batU; }
    bool PropFilterTicked(int index) const override { return propFilter[static_cast<size_t>(index)]; }
};

class DriveTest : public ModelTest {
protected:
    static constexpr int Pack = 2, Esc = 2, Gear2 = 2, Prop10x6 = 2, PropTiny = 3, PropHuge = 4;

    DriveTest()
    {
        // Preferences are shared by the whole process, so a voltage or limit set in one test must
        // not reach the next.
        Globals::SetDefaultPrefs();
        Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R"}, {Esc, "Hawk 40", 40.0, 55.0, 8.0});
        Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R"}, {3, "Other 60", 60.0, 80.0, 5.0});
        Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
               {Pack, "LiPo 2200", 2200.0, 40.0, 60.0, 5.0, 3.7, 45.0});
        Insert("Gear", {"myid", "Name", "ratG", "EtaG"}, {Gear2, "Planetary", 2.0, 0.95});
        AddProp(Prop10x6, "Sport", 10, 6, 12.6, 2.0, 0.129, 3.2, 8000);
        // Absorbs next to nothing, so the motor finds no balance (Prop_n -1). PropHuge wants about
        // 1380 W at 5000 rpm (8 * 5^3.2) and runs into the current limit (Prop_n 0).
        AddProp(PropTiny, "Tiny", 4, 2, 0.5, 2.0, 1e-12, 3.2, 30000);
        AddProp(PropHuge, "Huge", 20, 12, 200, 2.0, 8.0, 3.2, 2000);
        AddMotor(1, "Outrunner A", 1000, 0.05, 30);
        AddPoints(1, {{11.0, 1.2, 10300, true}, {8.0, 0.9, 7480, true}, {11.0, 10, 9600, false},
                      {11.0, 15, 9200, false}, {10.0, 20, 8000, false}, {10.5, 25, 8200, false}});
        AddDrive(1, "Outrunner A", 1, Esc, Pack, 1, Prop10x6, 11.1);
    }

    // a and b are factor and exponent of the thrust law, c and d of the power law. n100W is stored
    // as given, not derived: for "Sport", 0.129 * 8^3.2 is about 100 W, which agrees with its 8000
    // rpm.
    void AddProp(int id, const QString& name, double dia, double pitch, double a, double b, double c, double d,
                 double n100W)
    {
        Insert("Props", {"myid", "Name", "Dia", "Pitch", "a", "b", "c", "d", "n100W", "AltThr", "TmpThr",
                         "AltPwr", "TmpPwr", "Folder", "Hub", "MaxRPM"},
               {id, name, dia, pitch, a, b, c, d, n100W, 0, 15.0, 0, 15.0, 0, 0.0, 0});
    }
    // A motor measured on controller 2 with its evaluated constants (kL not 0).
    void AddMotor(int id, const QString& name, double kv, double rm, double imax, int meas = 6)
    {
        Insert("Motors", {"myid", "Name", "meas", "Imax", "mgear_id", "mesc_id", "kV", "Rm", "K", "MvK", "kL",
                          "WireDia", "ts"},
               {id, name, meas, imax, 1, Esc, kv, rm, 1e-6, 0.01, 1e-6, 0.0, "2024-01-02 03:04:05"});
    }
    struct Point { double U, I, n; bool noLoad; };
    void AddPoints(int motorId, const std::vector<Point>& points)
    {
        for (const auto& pt : points)
            Insert("MData", {"myid", "motor_id", "prop_id", "U", "I", "n", "IsNoLoad"},
                   {nextPoint++, motorId, 0, pt.U, pt.I, pt.n, pt.noLoad ? 1 : 0});
    }
    void AddDrive(int id, const QString& name, int mot, int esc, int bat, int gear, int prop, double lastU)
    {
        // weight and last_I get values here so that a test can see Drv2DB empty them.
        Insert("DriveSets", {"myid", "Name", "mot_id", "esc_id", "bat_id", "gear_id", "prop_id", "last_U",
                             "Imatch", "match", "weight", "last_I", "ts"},
               {id, name, mot, esc, bat, gear, prop, lastU, 0.0, 0, 310.0, 12.5, "2024-05-06 07:08:09"});
    }

    FakeHost host;
    // Runs on across AddPoints calls, so the points of a second motor get ids of their own.
    int nextPoint = 1;
};
