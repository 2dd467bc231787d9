/*
 * Feeds a table view with the rows of a select and writes such rows to a text file. SetQuery keeps
 * a statement to run and SetRows keeps rows another process left; from either, Page reads blocks
 * of rows when cells are asked for and holds on to the recent ones. Typed-over texts stay in
 * memory under a key made from the stored row, and are laid over the stored cells both for the
 * grid and for the file. A block that cannot be read keeps its reason, which the cells, their
 * tooltips and the file writing pass on.
 */
#include "dialogs/BrowseModel.h"
#include "core/ShownText.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Progress.h"
#include "core/RowStream.h"
#include "core/Threads.h"
#include "exchange/TextLines.h"

#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

void BrowseModel::Clear()
{
    beginResetModel();
    db_ = nullptr;
    selected_.reset();
    selectSql_.clear();
    pageSql_.clear();
    rows_ = 0;
    headings_.clear();
    types_.clear();
    widths_.clear();
    longest_.clear();
    edits_.clear();
    editedRow_.clear();
    keyColumn_ = -1;
    pages_.clear();
    endResetModel();
}

// The queries whose failure is reported run before beginResetModel, so a failed select leaves the
// grid with what it showed before. Too many fields is the exception: that empties the grid.
BrowseModel::Fill BrowseModel::SetQuery(ClassDB& db, const QString& select, const QString& table, bool editable)
{
    QString source = select.trimmed();
    // The select is put in brackets below, where a closing semicolon would break the statement.
    // Repeated ones go too: "select 1 ; ;" becomes "select 1 ;" and then "select 1".
    while (source.endsWith(QLatin1Char(';')))
        source = source.chopped(1).trimmed();

    // The columns of the result, from the prepared statement alone.
    QStringList headings;
    {
        RowStream columns(db, QStringLiteral("select * from (") + source + QStringLiteral(") limit 0"));
        if (columns.Failed())
            return Fill::Failed;
        // With limit 0 there is no row to get, so the result of Next says nothing; Failed tells
        // whether the statement could run.
        columns.Next();
        if (columns.Failed())
            return Fill::Failed;
        for (int i = 0; i < columns.Columns(); ++i)
            headings << columns.ColumnName(i);
    }
    // A result with exactly MaxColumns columns is refused already.
    if (headings.size() >= MaxColumns) {
        Clear();
        return Fill::TooManyFields;
    }

    // The columns under names of their own, so that any result can be counted and measured.
    QStringList names, longest;
    for (qsizetype i = 0; i < headings.size(); ++i) {
        names << QStringLiteral("c%1").arg(i);
        longest << QStringLiteral("max(length(c%1))").arg(i);
    }
    // For two columns this gives "with q(c0,c1) as (select ...) ", the start of each statement
    // below. The real names are kept in headings alone, so two columns of the same name do not
    // clash.
    const QString with = QStringLiteral("with q(") + names.join(QLatin1Char(',')) + QStringLiteral(") as (") + source
                         + QStringLiteral(") ");
    int rows = 0;
    {
        RowStream count(db, with + QStringLiteral("select count(*) from q"));
        // A count gives one row even for an empty result, so no row here means a failure.
        if (!count.Next())
            return Fill::Failed;
        rows = count.Int(0);
    }
    std::vector<int> widths, lengths(static_cast<size_t>(headings.size()), 0);
    for (const QString& h : headings)
        widths.push_back(6 * static_cast<int>(h.size()) + 8);
    // The longest text of each column takes one more pass over the rows: for all of them
    // while that is quick, else the pages widen the columns as they are read.
    if (rows <= MeasuredRows && !longest.isEmpty()) {
        RowStream measure(db, with + QStringLiteral("select ") + longest.join(QLatin1Char(',')) + QStringLiteral(" from q"));
        if (!measure.Next())
            return Fill::Failed;
        // These are the lengths of the values as stored; where the formatted text of a cell is
        // longer, Page widens the column further.
        for (size_t i = 0; i < widths.size(); ++i) {
            lengths[i] = measure.Int(static_cast<int>(i));
            widths[i] = std::max(widths[i], 6 * lengths[i]);
        }
    }

    const QString fields = db.GetFields(table);
    beginResetModel();
    db_ = &db;
    // Page looks at selected_ before db_, so rows left from an earlier SetRows would hide the new
    // query.
    selected_.reset();
    selectSql_ = with + QStringLiteral("select * from q");
    // Page binds the two marks to the block size and the first row. FileRows uses selectSql_
    // without them, to read everything in one go.
    pageSql_ = selectSql_ + QStringLiteral(" limit ? offset ?");
    rows_ = rows;
    headings_ = headings;
    types_.clear();
    for (const QString& h : headings)
        types_ << ClassDB::TypeFromFieldname(fields, h);
    widths_ = std::move(widths);
    longest_ = std::move(lengths);
    editable_ = editable;
    // The first column called myid, in upper or lower case, identifies a row. Without one, RowKey
    // uses all texts of the row.
    keyColumn_ = -1;
    for (qsizetype c = 0; c < headings.size(); ++c)
        if (headings[c].compare(QLatin1String("myid"), Qt::CaseInsensitive) == 0) {
            keyColumn_ = static_cast<int>(c);
            break;
        }
    edits_.clear();
    editedRow_.clear();
    pages_.clear();
    endResetModel();
    return Fill::Filled;
}

// Shows rows that are already read and formatted, so there is no statement to run and nothing can
// be typed over. As in SetQuery, only too many fields empties the grid; other failures leave it as
// it was.
BrowseModel::Fill BrowseModel::SetRows(const Exchange::SelectResult& result)
{
    using End = Exchange::SelectResult::End;
    if (result.end == End::TooManyFields) {
        Clear();
        return Fill::TooManyFields;
    }
    if (result.end != End::Filled || !result.rows)
        return Fill::Failed;
    const Exchange::SelectRows& rows = *result.rows;
    beginResetModel();
    db_ = nullptr;
    selected_ = result.rows;
    selectSql_.clear();
    pageSql_.clear();
    rows_ = rows.Rows();
    headings_ = rows.Headings();
    types_.clear();   // the cells are formatted already
    widths_.clear();
    longest_ = rows.Longest();
    // Gives each heading a length, 0 where none was delivered, so the loop below stays in range.
    longest_.resize(static_cast<size_t>(headings_.size()), 0);
    for (qsizetype c = 0; c < headings_.size(); ++c)
        widths_.push_back(std::max(6 * static_cast<int>(headings_[c].size()) + 8, 6 * longest_[static_cast<size_t>(c)]));
    editable_ = false;
    keyColumn_ = -1;
    edits_.clear();
    editedRow_.clear();
    pages_.clear();
    endResetModel();
    return Fill::Filled;
}

QString BrowseModel::NotRead() { return QStringLiteral("not read"); }

// Drops the failed blocks only, so that the next request for one of their cells tries to read
// again. Without this a failed block keeps answering with its old reason until newer blocks push
// it out. No signal is sent from here.
void BrowseModel::ForgetUnread()
{
    pages_.remove_if([](const auto& page) { return !page.second.unread.isEmpty(); });
}

// The list is ordered by last use: a block found is moved to the front, a missing one is read and
// put there, and the last one goes when there are more than KeptPages. The reference returned is
// good only while its block is kept, so callers should finish with it before asking for other
// rows.
const BrowseModel::ReadPage& BrowseModel::Page(int page) const
{
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it->first == page) {
            // Relinks the node without copying its rows, so references to it stay good.
            pages_.splice(pages_.begin(), pages_, it);
            return pages_.front().second;
        }
    ReadPage read;
    std::vector<QStringList>& rows = read.rows;
    bool widened = false;
    if (selected_) {
        // A typed select's rows, as its process left them (their widths known).
        QString why;
        rows = selected_->Read(page * PageRows, PageRows, why);
        // The message counts rows from 1 and ends at the last row there is. If a block were 100
        // rows, block 2 of a result with 250 rows would be reported as rows 201 to 250.
        if (!why.isEmpty())
            read.unread = QStringLiteral("Rows %1 to %2 could not be read (%3).")
                              .arg(page * PageRows + 1)
                              .arg(std::min(rows_, page * PageRows + PageRows))
                              .arg(why);
    } else if (db_) {
        // A page that cannot be read (another program holds the file, or changed the
        // table) is none of its rows: it says why.
        RowStream s(*db_, pageSql_, {PageRows, page * PageRows}, false);
        while (s.Next()) {
            QStringList cells = CellTexts(s);
            for (int c = 0; c < cells.size(); ++c) {
                const size_t at = static_cast<size_t>(c);
                const int length = static_cast<int>(cells[c].size());
                // When SetQuery did not measure, the lengths start at 0 and grow here with each
                // block read.
                if (at < longest_.size() && length > longest_[at]) {
                    longest_[at] = length;
                    widths_[at] = std::max(widths_[at], 6 * length);
                    widened = true;
                }
            }
            rows.push_back(std::move(cells));
        }
        if (s.Failed()) {
            rows.clear();
            const int first = page * PageRows + 1;
            read.unread = QStringLiteral("Rows %1 to %2 could not be read (%3).")
                              .arg(first)
                              .arg(std::min(rows_, first + PageRows - 1))
                              .arg(ShownText::Visible(db_->LastError()));
            // Its cells say so: every column as wide as that needs.
            const int marker = static_cast<int>(NotRead().size());
            for (size_t at = 0; at < longest_.size(); ++at)
                if (longest_[at] < marker) {
                    longest_[at] = marker;
                    widths_[at] = std::max(widths_[at], 6 * marker);
                    widened = true;
                }
        }
    }
    pages_.emplace_front(page, std::move(read));
    if (static_cast<int>(pages_.size()) > KeptPages)
        pages_.pop_back();
    // Told once for a block, however many cells widened, and after the block is in the list, so
    // that a handler asking for its cells finds it without another read.
    if (widened && Widened)
        Widened();
    return pages_.front().second;
}

QStringList BrowseModel::CellTexts(const RowStream& row) const
{
    QStringList cells;
    for (int c = 0; c < row.Columns(); ++c)
        cells << BrowseCellText(row.Value(c), types_.value(c));
    return cells;
}

// Saving runs the select anew in a stream of its own, so it does not push the grid's blocks out of
// the list. Without a query or delivered rows there is no stream, and Next ends at once.
BrowseModel::FileRows::FileRows(const BrowseModel& model) : model_(model)
{
    if (model_.db_ && !model_.selected_)
        stream_ = std::make_unique<RowStream>(*model_.db_, model_.selectSql_, QVariantList{}, false);
}

BrowseModel::FileRows::~FileRows() = default;

// True means there is something to handle: either a row in cells or a reason in unread. False is
// the proper end. The caller has to look at unread first and stop there, because on a failure
// read_ does not move on.
bool BrowseModel::FileRows::Next(QStringList& cells, QString& unread)
{
    if (model_.selected_) {
        // A typed select's rows, a page at a time from its file (they cannot be typed over).
        if (read_ >= model_.selected_->Rows())
            return false;
        // A new block is due each time read_ reaches a multiple of PageRows; the rows between come
        // from page_.
        if (read_ % PageRows == 0) {
            QString why;
            page_ = model_.selected_->Read(read_, PageRows, why);
            if (!why.isEmpty() || page_.empty()) {
                unread = QStringLiteral("Rows from %1 on could not be read (%2).").arg(read_ + 1).arg(why);
                return true;
            }
        }
        const size_t at = static_cast<size_t>(read_ % PageRows);
        // The block came with fewer rows than were announced; ending quietly here would leave a
        // shortened file that looks whole.
        if (at >= page_.size()) {
            unread = QStringLiteral("Rows from %1 on could not be read.").arg(read_ + 1);
            return true;
        }
        cells = page_[at];
        ++read_;
        return true;
    }
    if (!stream_)
        return false;
    if (!stream_->Next()) {
        if (stream_->Failed()) {
            unread = QStringLiteral("Rows from %1 on could not be read (%2).").arg(read_ + 1)
                         .arg(ShownText::Visible(model_.db_->LastError()));
            return true;
        }
        // Typed-over cells whose row is gone: the first typed over in the grid is named.
        const QString* gone = nullptr;
        // When typed-over rows 12 and 4 of the grid are both missing, row 4 is the one reported,
        // whatever the order of the keys.
        for (const auto& [key, row] : model_.editedRow_)
            if (!placed_.count(key) && (!gone || row < model_.editedRow_.at(*gone)))
                gone = &key;
        if (gone) {
            unread = model_.NotPlacedText(*gone, false);
            return true;
        }
        return false;
    }
    cells = model_.CellTexts(*stream_);
    ++read_;
    if (model_.edits_.empty())
        return true;
    // Taken before the edits are laid over the cells: a typed-over myid would otherwise give a key
    // under which nothing is stored.
    const QString key = model_.RowKey(cells);
    // Only keys with edits enter placed_. insert reports false when the key was met before, which
    // means that one edit would land on two rows.
    if (model_.edits_.count(key) && !placed_.insert(key).second) {
        unread = model_.NotPlacedText(key, true);
        return true;
    }
    cells = model_.WithEdits(std::move(cells));
    return true;
}

// The control character between the texts keeps rows apart that would join to the same string:
// "ab", "c" and "a", "bc" get different keys.
QString BrowseModel::RowKey(const QStringList& cells) const
{
    return keyColumn_ >= 0 ? cells.value(keyColumn_) : cells.join(QChar(0x1f));
}

// Expects the cells as stored, since the key is made from them; calling it on cells already edited
// could miss the entry.
QStringList BrowseModel::WithEdits(QStringList cells) const
{
    if (const auto row = edits_.find(RowKey(cells)); row != edits_.end())
        for (const auto& [column, text] : row->second)
            if (column < cells.size())
                cells[column] = text;
    return cells;
}

QString BrowseModel::NotPlacedText(const QString& key, bool twice) const
{
    // Row numbers in messages count from 1, as the grid's row headings do: index 4 is named as row
    // 5.
    const int row = editedRow_.count(key) ? editedRow_.at(key) + 1 : 0;
    if (keyColumn_ >= 0)
        return twice ? QStringLiteral("The table holds more than one row of myid %1, whose cells were typed over in "
                                      "row %2 of the grid: they cannot be placed.")
                           .arg(key)
                           .arg(row)
                     : QStringLiteral("Row %1 of the grid (myid %2), whose cells were typed over, is no longer in "
                                      "the table: another program deleted it or changed its myid.")
                           .arg(row)
                           .arg(key);
    return twice ? QStringLiteral("The table holds more than one row as row %1 of the grid was shown, whose cells "
                                  "were typed over: they cannot be placed.")
                       .arg(row)
                 : QStringLiteral("Row %1 of the grid, whose cells were typed over, is no longer in the table as it "
                                  "was shown: another program changed or deleted it.")
                       .arg(row);
}

QString BrowseModel::Cell(int row, int column) const
{
    const ReadPage& page = Page(row / PageRows);
    if (!page.unread.isEmpty())
        return NotRead();
    const size_t at = static_cast<size_t>(row % PageRows);
    // The table may have lost rows since they were counted; those at the end then show as empty
    // cells.
    if (at >= page.rows.size())
        return {};
    const QStringList& cells = page.rows[at];
    if (!edits_.empty())
        if (const auto edited = edits_.find(RowKey(cells)); edited != edits_.end())
            if (const auto edit = edited->second.find(column); edit != edited->second.end())
                return edit->second;
    return cells.value(column);
}

// An empty list together with a reason means that the block failed. The caller may pass null when
// it does not need the reason. The texts come through Cell, so typed-over ones are included.
QStringList BrowseModel::RowTexts(int row, QString* unread) const
{
    if (const QString why = Page(row / PageRows).unread; !why.isEmpty()) {
        if (unread)
            *unread = why;
        return {};
    }
    QStringList cells;
    for (int c = 0; c < static_cast<int>(headings_.size()); ++c)
        cells << Cell(row, c);
    return cells;
}

int BrowseModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int BrowseModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Cell(index.row(), index.column());
    // The rows of a page that could not be read say so.
    if (role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    const QString unread = Page(index.row() / PageRows).unread;
    if (unread.isEmpty())
        return {};
    if (role == Qt::ToolTipRole)
        return unread;
    return QColor(Qt::red);
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return headings_.value(section);
    return section + 1;
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_)
        f |= Qt::ItemIsEditable;
    return f;
}

bool BrowseModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !editable_)
        return false;
    // The grid only: the database is not changed by typing over a cell. A row that
    // could not be read has no key to keep the text under.
    const ReadPage& page = Page(index.row() / PageRows);
    const size_t at = static_cast<size_t>(index.row() % PageRows);
    if (!page.unread.isEmpty() || at >= page.rows.size())
        return false;
    // The key comes from the stored texts, not from those shown, so typing over a cell again, or
    // over its key column, still finds the same entry.
    const QString key = RowKey(page.rows[at]);
    edits_[key][index.column()] = value.toString();
    // emplace leaves an entry that exists alone, so messages name the row where this key was first
    // typed over.
    editedRow_.emplace(key, index.row());
    emit dataChanged(index, index);
    return true;
}

// Leaves out the first column: "7", "Alpha", "10" becomes "Alpha;10".
QString TableCsvLine(const QStringList& cells)
{
    return cells.mid(1).join(QLatin1Char(';'));
}

QString WriteTableCsv(const QString& path, int rows, const TableRowTexts& rowTexts, Progress& progress)
{
    int r = 0;
    // Wraps access by row number as a source that gives one row after another. The lambda refers
    // to r and rowTexts in this call, which is enough because the other overload has finished with
    // it when it returns.
    return WriteTableCsv(
        path, rows,
        [&](QStringList& cells, QString& unread) {
            if (r >= rows)
                return false;
            cells = rowTexts(r++, unread);
            return true;
        },
        progress);
}

// Returns an empty text on success, else the reason. QSaveFile writes beside the target and
// replaces it only in commit(), so each return before that leaves an older file in place. The file
// is held by a unique_ptr because GiveUpWriting takes it over.
QString WriteTableCsv(const QString& path, int rows, const TableRows& next, Progress& progress)
{
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        return file->errorString();
    progress.Begin(rows, QStringLiteral("Saving \"%1\"...").arg(QFileInfo(path).fileName()));
    QStringList cells;
    // The end comes from the source or from Stop; the number of rows passed in only scales the
    // progress display.
    for (int r = 0; !progress.Cancelled(); ++r) {
        QString unread;
        cells.clear();
        if (!next(cells, unread))
            break;
        // Looked at before writing, since cells holds no row to save in this case.
        if (!unread.isEmpty()) {
            Threads::GiveUpWriting(std::move(file));
            return unread;
        }
        if (file->write(Globals::ToMacRoman(TableCsvLine(cells)) + '\n') < 0)
            break;   // the commit below says why
        progress.Step(r + 1, {});
    }
    // The file on the disk before it takes its place (a sync of a large file takes a
    // while): Stop is heard meanwhile, and leaves the older file as it was.
    std::optional<int> synced;
    // After a failed write there is nothing worth syncing: synced stays empty, and the commit at
    // the end reports the error.
    if (!progress.Cancelled() && file->error() == QFileDevice::NoError)
        synced = Threads::SyncedWithLooks(
            *file,
            [&progress] {
                progress.Look();
                return progress.Cancelled();
            },
            std::chrono::milliseconds(ClassDB::StopPollMs));
    // Asked before the result of the sync, so a stop during the sync is reported as "stopped",
    // whatever the sync gave back.
    if (progress.Cancelled()) {
        // What was written goes without holding up the window.
        Threads::GiveUpWriting(std::move(file));
        return QStringLiteral("stopped");
    }
    // 0 means the sync succeeded; another value is a system error number, which strerror turns
    // into text.
    if (synced && *synced != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(*synced));
        Threads::GiveUpWriting(std::move(file));
        return why;
    }
    if (!file->commit())
        return file->errorString();
    return {};
}
