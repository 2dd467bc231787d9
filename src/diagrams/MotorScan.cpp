/*
 * Keeps the results of a motor scan usable outside the window: it words the count, searches the
 * results held in a DriveSet and marks stored drives by thrust. Search and marking both take their
 * range from ResultCount, so neither runs past the shortest result array. The marking goes through
 * the database in one batch and rebuilds each stored value from its unmarked base.
 */
#include "diagrams/MotorScan.h"

#include "core/ClassDB.h"
#include "model/DriveSet.h"

#include <algorithm>
#include <cmath>

namespace MotorScan {

namespace {

const QString Table = QStringLiteral("DriveSets");
const QString Column = QStringLiteral("Imatch");

// The stored Imatch of a drive without the band's mark; nothing when it cannot be read.
std::optional<double> BaseMatch(ClassDB& db, int id)
{
    const QVariant v = db.GetEntry(Table, Column, id);
    if (v.isNull())
        return std::nullopt;
    const double value = v.toDouble();
    // A marked 10012.5 comes back as 12.5, an unmarked 12.5 stays as it is.
    return value > BandMark ? value - BandMark : value;
}

}

QString Select(const QString& filter) { return DriveSet::ScanSelect(filter); }

QString CountText(int count, bool filtered, bool stopped)
{
    return QString::number(count) + (filtered ? QStringLiteral("(f)") : QString()) + QStringLiteral(" motors matching")
        + (stopped ? QStringLiteral(" (stopped)") : QString());
}

int ResultCount(const DriveSet& d)
{
    // A negative ScanCount is raised to 0 before the comparison; as a size_t it would become a
    // huge number.
    const size_t n = std::min({static_cast<size_t>(std::max(0, d.ScanCount)), d.ScanID.size(), d.Scantag.size(),
                               d.Scann.size(), d.ScanP.size(), d.ScanThr.size(), d.ScanEta.size()});
    return static_cast<int>(n);
}

std::optional<int> Nearest(const DriveSet& d, const std::vector<double>& values, double target,
                           const std::function<bool(int)>& qualifies)
{
    const int n = std::min(ResultCount(d), static_cast<int>(values.size()));
    std::optional<int> best;
    double bestDistance = 0;
    for (int i = 0; i < n; ++i) {
        if (!qualifies(i))
            continue;
        const double distance = std::fabs(values[static_cast<size_t>(i)] - target);
        // The strict comparison keeps the earlier result on a tie: with target 10 and values 8 and
        // 12 both distances are 2, and index 0 stays.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

bool SetThrustBand(ClassDB& db, const DriveSet& d, double T)
{
    // Scan marks: a read-only document keeps them in memory.
    ClassDB::ComputedWrites computed(db);
    // An early return below leaves the batch without its Commit, so the marks written so far are
    // not kept.
    ClassDB::Batch batch(db);
    const int n = ResultCount(d);
    for (int i = 0; i < n; ++i) {
        const int id = d.ScanID[static_cast<size_t>(i)];
        const auto base = BaseMatch(db, id);
        if (!base)
            return false;
        const double thrust = d.ScanThr[static_cast<size_t>(i)];
        // With T = 1000 a thrust of 960 is inside and 940 is outside.
        const bool inside = 0.95 * T < thrust && thrust < 1.05 * T;
        if (!db.SetEntry(Table, Column, id, inside ? *base : *base + BandMark))
            return false;
    }
    return batch.Commit();
}

}
