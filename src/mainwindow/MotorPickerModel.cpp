/*
 * Presents the drives that pass a filter as a flat list, followed by a separator row and one fixed
 * extra row. Filling it only counts the drives. Their rows are read in pages as the view asks for
 * data, and single-hit searches by name or tag go to the database instead of walking the rows. The
 * page, id and tag caches all belong to the filter and database of the last fill, so a new fill
 * drops them together. The database is held weakly, so lookups that need it find nothing once it
 * is gone.
 */
#include "mainwindow/MotorPickerModel.h"

#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/ShownText.h"

#include <algorithm>

MotorPickerModel::MotorPickerModel(QString newRow, QObject* parent)
    : QAbstractListModel(parent), newRow_(std::move(newRow))
{
}

// A missing database or a failed count returns before the reset begins, so the previous list and
// its caches stay in use.
bool MotorPickerModel::Fill(const std::shared_ptr<ClassDB>& db, const SqlFilter& filter)
{
    if (!db)
        return false;
    const auto count = Pickers::ListedDrives(*db, filter);
    if (!count)
        return false;
    // The caches are emptied inside the reset, because their rows, ids and positions mean nothing
    // under another filter or count.
    beginResetModel();
    db_ = db;
    filter_ = filter;
    drives_ = std::max(0, *count);
    filled_ = true;
    pages_.clear();
    ids_.reset();
    rowOfTag_.clear();
    endResetModel();
    return true;
}

bool MotorPickerModel::Lists(int id) const
{
    if (!filled_)
        return false;
    if (!ids_) {
        // Set before reading, so a failed read or a closed database leaves an empty list: every id
        // is then answered with false, without another attempt, until the next fill.
        ids_.emplace();
        if (const auto db = db_.lock())
            if (const auto ids = Pickers::ListedDriveIds(*db, filter_)) {
                ids_->assign(ids->begin(), ids->end());
                // The binary search below needs ascending order, which is not the order of the
                // rows.
                std::sort(ids_->begin(), ids_->end());
            }
    }
    return std::binary_search(ids_->begin(), ids_->end(), id);
}

int MotorPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !filled_ ? 0 : drives_ + 2;
}

// The pointer leads into the page cache, so it must be used or copied before another call that may
// empty the cache. Null means the row is no drive row or its page came back without it.
const Pickers::DriveRow* MotorPickerModel::Drive(int row) const
{
    if (row < 0 || row >= drives_)
        return nullptr;
    const int page = row / PageRows;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        std::vector<Pickers::DriveRow> rows;
        if (const auto db = db_.lock()) {
            // Read on from the page before when it is kept: the engine then seeks to the
            // page instead of counting its way there.
            std::optional<Pickers::DriveRow> after;
            // Only a full page ends right before this one; the last row of a short page would be
            // the wrong place to go on from. The row is copied, so it outlives the clearing below.
            if (const auto before = pages_.find(page - 1);
                before != pages_.end() && static_cast<int>(before->second.size()) == PageRows)
                after = before->second.back();
            if (auto read = Pickers::DrivePage(*db, filter_, page * PageRows, PageRows, after))
                rows = std::move(*read);
        }
        if (pages_.size() >= KeptPages)
            pages_.clear();
        // A page that could not be read is kept empty, so its rows stay blank instead of being
        // read again at each repaint.
        it = pages_.emplace(page, std::move(rows)).first;
    }
    const size_t at = static_cast<size_t>(row - page * PageRows);
    return at < it->second.size() ? &it->second[at] : nullptr;
}

QVariant MotorPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || !filled_)
        return {};
    const int row = index.row();
    if (row < drives_) {
        // A drive that went from the file since the count shows empty, with tag 0,
        // until the change notice fills the picker again.
        // A name is shown as windows show names; typing finds it by its name as stored
        // (match).
        const Pickers::DriveRow* drive = Drive(row);
        if (role == Qt::DisplayRole)
            return drive ? ShownText::Isolated(drive->name) : QString();
        if (role == Qt::EditRole)
            return drive ? drive->name : QString();
        if (role == Qt::UserRole)
            return drive ? drive->id : 0;
        return {};
    }
    // With 5 drives, rows 0 to 4 are drives, row 5 is the separator and row 6 the extra row.
    if (row == drives_) {
        if (role == Qt::AccessibleDescriptionRole)
            return QStringLiteral("separator");
        if (role == Qt::UserRole)
            return 0;
        return {};
    }
    if (row == drives_ + 1) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return newRow_;
        if (role == Qt::UserRole)
            return 0;
    }
    return {};
}

Qt::ItemFlags MotorPickerModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() == drives_)
        return Qt::NoItemFlags;  // the separator cannot be picked
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Misses are remembered as -1 too. A position at or past the counted drives is a miss, since the
// list has no drive row there.
int MotorPickerModel::RowOfTag(int tag) const
{
    const auto db = db_.lock();
    if (!filled_ || !db)
        return -1;
    if (const auto known = rowOfTag_.find(tag); known != rowOfTag_.end())
        return known->second;
    const auto row = Pickers::DrivePosition(*db, filter_, tag);
    const int found = row && *row < drives_ ? *row : -1;
    if (rowOfTag_.size() >= 1024)
        rowOfTag_.clear();
    rowOfTag_.emplace(tag, found);
    return found;
}

std::optional<int> MotorPickerModel::FindName(const QString& text, Qt::MatchFlags flags, int fromRow) const
{
    const auto db = db_.lock();
    if (!db)
        return std::nullopt;
    const int type = int(flags & Qt::MatchTypeMask);
    const Pickers::NameMatch how = type == Qt::MatchStartsWith ? Pickers::NameMatch::StartsWith
                                   : type == Qt::MatchContains ? Pickers::NameMatch::Contains
                                                               : Pickers::NameMatch::Exactly;
    // Qt's exact match compares the values themselves, letter case included.
    const bool caseSensitive = type == Qt::MatchExactly || flags.testFlag(Qt::MatchCaseSensitive);
    // The search starts from the drive itself, not its row number, so a start row that can't be
    // read ends it without a result. Row 0 needs no starting drive.
    std::optional<Pickers::DriveRow> from;
    if (fromRow > 0) {
        const Pickers::DriveRow* drive = Drive(fromRow);
        if (!drive)
            return std::nullopt;
        from = *drive;
    }
    const auto row = Pickers::FindDrive(*db, filter_, text, how, caseSensitive, from);
    return row && *row < drives_ ? row : std::nullopt;
}

QModelIndexList MotorPickerModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                        Qt::MatchFlags flags) const
{
    const int type = int(flags & Qt::MatchTypeMask);
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    const bool asked = text ? (type == Qt::MatchExactly || type == Qt::MatchFixedString
                               || type == Qt::MatchStartsWith || type == Qt::MatchContains)
                            : (role == Qt::UserRole && type == Qt::MatchExactly);
    // Other searches read row by row, as any model's do.
    if (!filled_ || hits != 1 || !asked || start.parent().isValid() || start.row() < 0)
        return QAbstractListModel::match(start, role, value, hits, flags);
    const int first = start.row();
    const bool wrap = flags.testFlag(Qt::MatchWrap);
    if (!text) {
        const int tag = DatabaseRecord::IntOf(value);
        const int row = RowOfTag(tag);
        // A drive above the start counts only when wrapping: with the tag at row 2 and a start at
        // row 4, the row is returned only with MatchWrap.
        if (row >= first || (row >= 0 && wrap))
            return {index(row)};
        // The last two rows carry the tag 0.
        if (tag == 0 && first <= drives_ + 1)
            return {index(std::max(first, drives_))};
        return {};
    }
    const QString wanted = value.toString();
    if (first < drives_)
        if (const auto row = FindName(wanted, flags, first))
            return {index(*row)};
    const Qt::CaseSensitivity cs = type == Qt::MatchExactly || flags.testFlag(Qt::MatchCaseSensitive)
                                       ? Qt::CaseSensitive
                                       : Qt::CaseInsensitive;
    // The extra row is not in the database, so its text is compared here by the same rules as the
    // names.
    const bool newRowMatches = type == Qt::MatchStartsWith ? newRow_.startsWith(wanted, cs)
                               : type == Qt::MatchContains ? newRow_.contains(wanted, cs)
                                                           : newRow_.compare(wanted, cs) == 0;
    if (newRowMatches && first <= drives_ + 1)
        return {index(drives_ + 1)};
    // Wrapping comes last to keep row order: with 5 drives and a start at row 3, rows 3 and 4 are
    // tried, then row 6, then the list from the top.
    if (wrap && first > 0)
        if (const auto row = FindName(wanted, flags, 0))
            return {index(*row)};
    return {};
}
