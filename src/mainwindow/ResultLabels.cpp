#include "ResultLabels.h"

#include "DriveSet.h"
#include "Globals.h"

std::optional<LabelConversion> LabelConverter(int index, const DriveSet& drv, const QString& text)
{
    const QString grams = QStringLiteral("g_oz");
    const double pack = drv.bat.Weight * drv.bat.cells;
    switch (index) {
    case 3: return LabelConversion{drv.m.ke * 100, QStringLiteral("Ncm_ozin")};
    case 7: return LabelConversion{drv.esc.Weight, grams};
    case 12: return LabelConversion{pack + drv.m.Weight + drv.esc.Weight + drv.gear.weight, grams};
    case 13: return LabelConversion{pack, grams};
    case 14: return LabelConversion{drv.gear.weight, grams};
    case 75:
    case 77: return LabelConversion{Globals::ValShown(text), grams};
    case 76: return LabelConversion{Globals::ValShown(text), QStringLiteral("km_miles")};
    default: return std::nullopt;
    }
}
