#pragma once
// The names of the main window's read-out labels: the members of the label set
// Staticmain, each named for what it shows. The values are the labels' indices in
// that set (its unused indices hold nullptr); MainWindow::Label reaches a label by name.

enum class ReadoutLabel : int {
    // Captions of the component rows and of the air inputs.
    EscCaption = 2,           // "ESC" above the speed-controller picker
    SupplyCaption = 34,       // "Power supply"
    MotorCaption = 33,        // "Motor"
    GearboxCaption = 32,      // "Gearbox"
    PropellerCaption = 31,    // "Propeller"
    AltitudeCaption = 36,     // "Altitude"
    AltitudeUnit = 50,        // "m"
    TemperatureCaption = 49,  // "Temperature"
    TemperatureUnit = 48,     // "°C"
    WeightLimitUnit = 9,      // "g" of the motor filter's weight limit
    CurrentLimitUnit = 10,    // "A" of the motor filter's current limit

    // Power supply.
    SupplyUnit = 43,          // unit of the supply field: "V" or "cells"
    PackVoltage = 30,         // the pack's voltage under load
    PackWeight = 13,          // the pack's weight
    BatteryWarning = 6,       // the pack's current limit exceeded

    // Speed controller.
    EscNote = 7,              // its weight, or the warning of a limit it exceeds

    // Motor.
    MotorKt = 3,              // torque constant at the propeller shaft
    MotorRd = 5,              // dynamic resistance of the drive
    MotorMaxEta = 42,         // the motor's efficiency maximum
    MotorMaxCurrent = 44,     // the motor's current limit
    MotorEstimated = 37,      // "Motor performance estimated" on the reliability page

    // Gearbox.
    GearEfficiency = 11,
    GearWeight = 14,

    // Propeller and drive: four rows of caption and value in two columns.
    PropSpeedCaption = 70,    // "Prop speed", or "No result" after a failed computation
    ThrustCaption = 71,       // "Static thrust"
    SpeedCaption = 72,        // "Vopt" or "Vpitch"
    ThrustEfficiencyCaption = 73,   // "Thrust efficiency", or "n100W" without a propeller
    PropSpeed = 74,
    StaticThrust = 75,        // thrust, or "-" without a propeller
    Speed = 76,               // Vopt or Vpitch in km/h
    ThrustEfficiency = 77,    // g/W, or the n100W without a propeller
    CurrentCaption = 78,
    PowerInCaption = 79,
    PowerOutCaption = 80,
    EfficiencyCaption = 81,
    Current = 82,
    PowerIn = 83,
    PowerOut = 84,
    DriveEfficiency = 85,
    PropSpeedWarning = 8,     // the propeller's speed limit exceeded
    ThrustEstimated = 35,     // "Static thrust estimated" on the reliability page

    // Totals.
    TotalWeight = 12,
    FlyingTime = 15,          // "WOT flying time"
};

// The propeller and drive block runs from its first caption to its last value.
constexpr ReadoutLabel kDriveBlockFirst = ReadoutLabel::PropSpeedCaption;
constexpr ReadoutLabel kDriveBlockLast = ReadoutLabel::DriveEfficiency;
