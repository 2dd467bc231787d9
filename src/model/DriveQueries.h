#pragma once
// The database work the windows ask for by name: the rows their pickers list, the
// marks a drive scan leaves on the stored drives, and the preparation of a
// document for submission. Values reach SQL as bound parameters; a failing
// statement's message goes to the document's error sink.

#include "core/DatabaseRecord.h"
#include "core/Schema.h"
#include "core/SqlFilter.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ClassDB;

namespace Pickers {
// The motor picker's list: the stored drives joined to their motors that pass `filter`
// (a tail for "DriveSets INNER JOIN Motors"), by name and then by row. The picker reads
// it a page at a time (MotorPickerModel), so that no call here reads every drive's row
// into memory; counting and finding a position walk the name index.
struct DriveRow {
    int id = 0;
    QString name;
    qint64 rowid = 0;  // the engine's row: with the name, the drive's place in the list
    bool operator==(const DriveRow&) const = default;
};
// The number of drives in the list; nothing when the select failed (its message shown
// when `report`).
std::optional<int> DriveCount(ClassDB& db, const SqlFilter& filter, bool report = true);
// The same count, kept by the document while its drives and motors are unchanged: the
// list's count asked again with the same filter (a view that sets the filter its box
// set a moment before) does not read the drives again.
std::optional<int> ListedDrives(ClassDB& db, const SqlFilter& filter);
// The ids of the drives in the list (in no particular order), kept as ListedDrives keeps
// their number; null when the select failed.
std::shared_ptr<const std::vector<int>> ListedDriveIds(ClassDB& db, const SqlFilter& filter);
// Keeps `ids` as the drives of the list of `filter`, for ListedDrives and ListedDriveIds
// to answer without reading: for a caller that has just written what the filter selects
// by and knows that the list is exactly these drives.
void KeepListed(ClassDB& db, const SqlFilter& filter, std::vector<int> ids);
// At most `count` drives from position `first` of the list; after `after` (the row
// before `first`) when it is given, which reads only the page itself. Nothing on failure.
std::optional<std::vector<DriveRow>> DrivePage(ClassDB& db, const SqlFilter& filter, int first, int count,
                                               const std::optional<DriveRow>& after = std::nullopt);
// The position of the first drive with this id in the list; nothing when the list
// does not hold it.
std::optional<int> DrivePosition(ClassDB& db, const SqlFilter& filter, int id);
// How a drive's name is looked for in the list.
enum class NameMatch { Exactly, StartsWith, Contains };
// The position of the first drive at or after `from` (a drive of the list) whose name
// matches `text` (letter case ignored unless `caseSensitive`; the engine ignores the
// case of Latin letters only); without `from`, from the list's start. Nothing when
// none does.
std::optional<int> FindDrive(ClassDB& db, const SqlFilter& filter, const QString& text, NameMatch how,
                             bool caseSensitive, const std::optional<DriveRow>& from = std::nullopt);
// The ids of the drives in the list.
std::optional<std::vector<int>> DriveIds(ClassDB& db, const SqlFilter& filter);
// Propellers that pass `filter` (a tail for "Props"), by diameter, pitch, name and
// hub: myid, Name, Dia, Pitch, Folder, Hub.
std::optional<RecordSet> Props(ClassDB& db, const SqlFilter& filter);
// A propeller's row in every propeller list: "<Dia>x<Pitch> <Name>" when the diameter
// as a whole number is above 0, else the name; a folding propeller gets " <Hub>mm"
// (Propeller::ShownName: the numbers in the desktop's form, the name as windows show
// names, ShownText::Isolated).
QString PropRowText(const QString& name, double dia, double pitch, bool folder, double hub);
// The same from a row with the columns Name, Dia, Pitch, Folder and Hub; with `shown`
// false, with the name as stored (the text a file takes).
QString PropRowText(const RecordSet& rs, bool shown = true);
// Every battery, by the first four letters of its name, then capacity.
std::optional<RecordSet> Batteries(ClassDB& db);
// Every speed controller by name.
std::optional<RecordSet> ESCs(ClassDB& db);
// Every gearbox by ratio: myid, Name, ratG.
std::optional<RecordSet> Gears(ClassDB& db);

// Whether any motor is of the kind a motor filter box selects: 0 series, 1 custom,
// 2 bookmarked, 3 with more than one measured point; false for the other boxes.
bool AnyMotorForBox(ClassDB& db, int box);
// The same for boxes 0..3 at once: the kinds few motors are of (custom, bookmarked) are
// looked for in one pass over the motors.
std::array<bool, 4> AnyMotorForBoxes(ClassDB& db);
// Whether any propeller is of the kind a propeller filter box selects: 0 fixed,
// 1 folding, 2 bookmarked, 3 any; false for the other boxes.
bool AnyPropForBox(ClassDB& db, int box);

// One row of a list of records: the text shown (its name as windows show names,
// ShownText::Isolated), the record's id, and the same text with the name as stored, as
// a person types it.
struct RecordRow {
    QString text;
    int id = 0;
    QString typed;
    bool operator==(const RecordRow&) const = default;
};
// The records of a component table as the component editors' choosers and the
// substitute window list them (without their empty row):
//   ESC        by name, then current: the name; every row
//   Gear       by ratio: "name ratio:1", "Standard" for an empty name; names that begin
//              with a blank (the built-in direct drive) are left out
//   Batteries  by the first four letters of the name, then capacity: the name; names
//              that begin with a blank (the constant-voltage supply) are left out
//   Props      by diameter, pitch, hub and name: "DxP name", " <hub>mm" for a folding
//              propeller; rows named "not registered" are left out
//   Stators, Motors  by name: the name; every row
// Empty for any other table; nothing when the select failed (the engine's message
// has been shown).
std::optional<std::vector<RecordRow>> RecordRows(ClassDB& db, Schema::TableId table);
} // namespace Pickers

namespace DriveQueries {
// The stored drive of a motor; 0 when it has none.
int DriveOfMotor(ClassDB& db, int motorId);

// A drive scan marks its matches in DriveSets.Imatch (a read-only document keeps
// them in memory: ClassDB::ComputedWrites); a thrust click sets a match
// aside by adding 10000.
// Forgets the marks of the last scan.
bool ClearScanMarks(ClassDB& db);
// Whether the last scan marked any drive.
bool AnyScanMarks(ClassDB& db);
// Takes the drives `ids` back from aside, all in one change; false when it wrote nothing
// (none was aside, or the write failed).
bool RestoreScanMarks(ClassDB& db, const std::vector<int>& ids);

// Prepares a document for submission: every row's tbs becomes at least 4, the
// bookmarks of motors and drives go, and drives without a voltage get the mean
// voltage of their motor's points. One change: all of it or, after the engine's
// message, nothing.
bool PrepareDatabase(ClassDB& db);
} // namespace DriveQueries
