#pragma once
// The settings a drive computation takes from the window that shows it: the air
// density and the permitted excesses over the components' limits. The window (a
// DriveHost) builds them from the preferences; the drive and its components never
// read the preference store themselves.

struct DriveSettings {
    double rho = 1.225;                // kg/m^3, air density
    double motorCurrentFactor = 1.0;   // (100 + percent) / 100 over the motor's Imax
    double batteryCurrentFactor = 1.0; // (100 + percent) / 100 over the battery's Ipeak
    double propSpeedPercent = 0;       // percent over the propeller's speed limit
    double fallbackVoltage = 0;        // V of a supply that has none of its own; 0 none
};
