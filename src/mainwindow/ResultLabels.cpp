/*
 * Maps a clicked read-out label to the number and unit kind for the converter, taking weights and
 * torque from the drive itself, and thrust and speed from the text on display.
 */
#include "mainwindow/ResultLabels.h"

#include "model/DriveSet.h"
#include "core/Globals.h"

std::optional<LabelConversion> LabelConverter(ReadoutLabel which, const DriveSet& drv, const QString& text)
{
    const QString grams = QStringLiteral("g_oz");
    // The battery's weight is held per cell.
    const double pack = drv.bat.Weight * drv.bat.cells;
    switch (which) {
    case ReadoutLabel::MotorKt: return LabelConversion{drv.m.ke * 100, QStringLiteral("Ncm_ozin")};
    // The weight comes from the drive because this label may be showing a warning instead.
    case ReadoutLabel::EscNote: return LabelConversion{drv.esc.Weight, grams};
    case ReadoutLabel::TotalWeight:
        return LabelConversion{pack + drv.m.Weight + drv.esc.Weight + drv.gear.weight, grams};
    case ReadoutLabel::PackWeight: return LabelConversion{pack, grams};
    case ReadoutLabel::GearWeight: return LabelConversion{drv.gear.weight, grams};
    case ReadoutLabel::StaticThrust:
    case ReadoutLabel::ThrustEfficiency: return LabelConversion{Globals::ValShown(text), grams};
    case ReadoutLabel::Speed: return LabelConversion{Globals::ValShown(text), QStringLiteral("km_miles")};
    default: return std::nullopt;
    }
}
