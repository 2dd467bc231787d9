#include "DriveHost.h"

#include "Globals.h"
#include "RecordIO.h"

double DriveHost::RhoFromPrefs()
{
    return Globals::CalcRho(RecordIO::PrefNumber(QStringLiteral("Altitude")),
                            RecordIO::PrefNumber(QStringLiteral("Temp")));
}

void DriveHost::NoResult2Display(DriveSet&) {}

bool PrefsDriveHost::PropFilterTicked(int index) const
{
    // The boxes open with the states stored by the main window.
    switch (index) {
    case 0: return Globals::PrefIsTrue(QStringLiteral("fixed"));
    case 1: return Globals::PrefIsTrue(QStringLiteral("Folder"));
    case 2: return Globals::PrefIsTrue(QStringLiteral("BookmarkedProps"));
    default: return false;
    }
}
