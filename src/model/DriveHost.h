#pragma once
// What a drive needs of the main window that shows it: the air density, the
// read-out of a computed drive, the Hold boxes with their pickers and the
// propeller filter boxes, and where the drive's messages go. The main window
// implements it; code without a window (tests, the benchmark, imports) uses
// PrefsDriveHost.

#include "model/DriveSettings.h"

#include <QString>

#include <functional>
#include <optional>

class DriveSet;

class DriveHost {
public:
    virtual ~DriveHost() = default;

    // Air density in kg/m^3 for every computation of the window.
    virtual double GetRho() = 0;
    // Shows a computed drive in the window's read-out.
    virtual void Result2Display(DriveSet& drive) = 0;
    // A computation of the drive found no operating point: the read-out says so instead
    // of keeping an earlier result. Nothing by default.
    virtual void NoResult2Display(DriveSet& drive);
    // Reports a computation of the drive that did not converge (the window shows the
    // text in a message box).
    virtual void ComputationError(DriveSet& drive, const QString& text) = 0;
    // Hold box 0 (battery), 1 (gearbox) or 2 (propeller): the record id (tag) of the
    // row selected in the picker beside it, when the box is ticked and a row is selected.
    virtual std::optional<int> HeldComponent(int index) const = 0;
    // The battery voltage of the drive shown last (kept with a held battery).
    virtual double HeldBatteryVoltage() const = 0;
    // Propeller filter box 0 ("Fixed"), 1 ("Folding") or 2 ("Bookmarked") is ticked.
    virtual bool PropFilterTicked(int index) const = 0;

    // The settings of every computation of the window: by default GetRho's air density
    // with the limit excesses and the fall-back voltage of the preferences.
    virtual DriveSettings Settings();

    // The window's air density: Globals::CalcRho of the preferences "Altitude" and "Temp".
    static double RhoFromPrefs();
    // The preferences "ExcMotImax", "ExcBatIpeak" and "ExcPropRPM" (percent; empty
    // counts as 0) and "U" as drive settings with the air density `rho`.
    static DriveSettings SettingsFromPrefs(double rho);
};

// A host without a window: air density and propeller filters from the preferences,
// no Hold box ticked, nothing shown. Computation errors go to `report` when one is given.
class PrefsDriveHost : public DriveHost {
public:
    explicit PrefsDriveHost(std::function<void(const QString&)> report = {}) : report_(std::move(report)) {}
    double GetRho() override { return RhoFromPrefs(); }
    void Result2Display(DriveSet&) override {}
    void ComputationError(DriveSet&, const QString& text) override
    {
        if (report_)
            report_(text);
    }
    std::optional<int> HeldComponent(int) const override { return std::nullopt; }
    double HeldBatteryVoltage() const override { return 0; }
    bool PropFilterTicked(int index) const override;

private:
    std::function<void(const QString&)> report_;
};
