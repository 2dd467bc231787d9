#pragma once
// The motor scan's bookkeeping outside the window: the select of the scanned drives,
// the count label, the nearest-result search of the scan view and the thrust band kept in the DriveSets column Imatch.
//
// Imatch of a stored drive: 0 no match of the last scan; above 0 and below 10000 a
// match, its operating current in A; that current + 10000 a match outside the thrust
// band of the last thrust click.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ClassDB;
class DriveSet;

namespace MotorScan {

// Added to Imatch of a match outside the thrust band.
inline constexpr double BandMark = 10000;

// The select of the drives a scan runs through: every stored drive joined with its
// motor, followed by the filter tail ("" or " where ...").
QString Select(const QString& filter);

// The count label: "7 motors matching", "7(f) motors matching" when a filter narrowed the
// scan, followed by " (stopped)" when the user stopped it before its end.
QString CountText(int count, bool filtered, bool stopped);

// The number of results a drive holds, never more than its arrays.
int ResultCount(const DriveSet& d);

// The result whose value is nearest `target` among those that qualify; on equal
// distances the earliest. Nothing when no result qualifies.
std::optional<int> Nearest(const DriveSet& d, const std::vector<double>& values, double target,
                           const std::function<bool(int)>& qualifies);

// Marks every match whose thrust lies outside 0.95 T .. 1.05 T (bounds excluded) and
// unmarks those inside, computed afresh from the stored values. One transaction: true
// when every write held, otherwise nothing changed and the engine's message was shown.
bool SetThrustBand(ClassDB& db, const DriveSet& d, double T);

}
