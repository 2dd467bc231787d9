/*
 * Turns the stored preferences into the air density, limits and filter states that a drive
 * computation asks its host for. Settings combines them with the density from the virtual GetRho,
 * so a host that overrides only GetRho changes the density and keeps the other values.
 */
#include "model/DriveHost.h"

#include "core/Globals.h"
#include "core/Prefs.h"

double DriveHost::RhoFromPrefs()
{
    return Globals::CalcRho(Prefs::Number(Prefs::Key::Altitude), Prefs::Number(Prefs::Key::Temp));
}

DriveSettings DriveHost::SettingsFromPrefs(double rho)
{
    DriveSettings s;
    s.rho = rho;
    // An excess of 10 percent becomes the factor 1.1; the propeller speed excess below stays a
    // percentage.
    s.motorCurrentFactor = (100.0 + Prefs::Number(Prefs::Key::ExcMotImax)) / 100.0;
    s.batteryCurrentFactor = (100.0 + Prefs::Number(Prefs::Key::ExcBatIpeak)) / 100.0;
    s.propSpeedPercent = Prefs::Number(Prefs::Key::ExcPropRPM);
    s.fallbackVoltage = Prefs::Number(Prefs::Key::U);
    return s;
}

DriveSettings DriveHost::Settings() { return SettingsFromPrefs(GetRho()); }

void DriveHost::NoResult2Display(DriveSet&) {}

bool PrefsDriveHost::PropFilterTicked(int index) const
{
    // The boxes open with the states stored by the main window.
    switch (index) {
    case 0: return Prefs::Bool(Prefs::Key::fixed);
    case 1: return Prefs::Bool(Prefs::Key::Folder);
    case 2: return Prefs::Bool(Prefs::Key::bookmarkedprops);
    default: return false;
    }
}
