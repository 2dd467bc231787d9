/*
 * Holds a table of text compactly for Qt views: each row is one run of bytes (two tags, then every
 * cell as a length and its UTF-8) inside large blocks, and rows_ keeps a reference to each run.
 * Readers decode a row on demand; a change of text writes a new run and leaves the old one behind
 * as dead room, which Compact reclaims by copying the live rows. stored_ counts the bytes written
 * and live_ those still referenced. Views know only the first shown_ rows, so appended rows can be
 * held back and announced in one go.
 */
#include "dialogs/TextRowsModel.h"

#include <algorithm>

namespace {

constexpr size_t BlockBytes = size_t(1) << 20;

// Writes seven bits a byte, lowest first, with the top bit set on every byte but the last: 300
// becomes AC 02, and anything below 128 takes one byte.
void PutNumber(std::string& out, quint64 n)
{
    while (n >= 0x80) {
        out.push_back(char(n | 0x80));
        n >>= 7;
    }
    out.push_back(char(n));
}

// Leaves p just past the number, so successive calls walk through a row. p must stand at the start
// of a number written by PutNumber, as only a byte without the top bit ends the loop.
quint64 GetNumber(const char*& p)
{
    quint64 n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = quint8(*p++);
        n |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
    }
}

// Tags of either sign in few bytes.
quint64 Zigzag(int v) { return (quint32(v) << 1) ^ (v < 0 ? 0xffffffffu : 0u); }
// The lowest bit carries the sign: -2 is stored as 3, and 3 gives 1 with all bits flipped, which
// is -2 again.
int Unzigzag(quint64 z) { return int(quint32(z >> 1) ^ (0u - quint32(z & 1))); }

}

TextRowsModel::TextRowsModel(QStringList headings, std::vector<int> editable, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)), editable_(headings_.size(), editable.empty())
{
    // With no columns named, all are editable already; a column outside the headings is ignored.
    for (int column : editable)
        if (column >= 0 && column < headings_.size())
            editable_[column] = true;
}

// Always writes exactly `columns` cells, since the readers count on that number: missing cells
// become empty ones and surplus cells are dropped.
void TextRowsModel::Encode(std::span<const QString> cells, int columns, Tags tags, std::string& out)
{
    out.clear();
    PutNumber(out, Zigzag(tags.first));
    PutNumber(out, Zigzag(tags.second));
    for (int c = 0; c < columns; ++c) {
        if (size_t(c) >= cells.size()) {
            PutNumber(out, 0);
            continue;
        }
        const QByteArray text = cells[c].toUtf8();
        PutNumber(out, quint64(text.size()));
        out.append(text.constData(), size_t(text.size()));
    }
}

size_t TextRowsModel::SizeAt(const char* row, int columns)
{
    const char* p = row;
    GetNumber(p);
    GetNumber(p);
    // The right side is evaluated first, so the length is read and p moved past it before the
    // length is added; p then stands at the next cell.
    for (int c = 0; c < columns; ++c)
        p += GetNumber(p);
    return size_t(p - row);
}

const char* TextRowsModel::At(Ref ref) const { return blocks_[size_t(ref >> 32)].data() + (ref & 0xffffffffu); }

// A reference holds the block's index in the upper 32 bits and the offset in the lower: offset 5
// of block 2 is 0x200000005. A block is never filled beyond its reserved capacity, so appending
// doesn't move it, and a row larger than BlockBytes gets a block reserved to its own size.
TextRowsModel::Ref TextRowsModel::Store(const std::string& bytes)
{
    if (blocks_.empty() || blocks_.back().size() + bytes.size() > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(BlockBytes, bytes.size()));
    }
    std::string& block = blocks_.back();
    const Ref ref = (Ref(blocks_.size() - 1) << 32) | Ref(block.size());
    block.append(bytes);
    stored_ += bytes.size();
    live_ += bytes.size();
    return ref;
}

void TextRowsModel::Append(std::span<const QString> cells, Tags tags)
{
    std::string bytes;
    Encode(cells, int(headings_.size()), tags, bytes);
    rows_.push_back(Store(bytes));
    if (!hold_)
        Announce();
}

void TextRowsModel::HoldAppends(bool hold)
{
    hold_ = hold;
    if (!hold_)
        Announce();
}

// The rows are already in rows_ here, but rowCount goes by shown_, so views see the count change
// only between the begin and end calls. With 10 rows shown and 25 present, rows 10 to 24 are
// announced together.
void TextRowsModel::Announce()
{
    if (Count() <= shown_)
        return;
    beginInsertRows({}, shown_, Count() - 1);
    shown_ = Count();
    endInsertRows();
}

// Goes by Count(), not shown_, so rows held back can be read too. The cells before the wanted one
// are skipped by their lengths without decoding them.
QString TextRowsModel::Text(int row, int column) const
{
    if (row < 0 || row >= Count() || column < 0 || column >= headings_.size())
        return {};
    const char* p = At(rows_[size_t(row)]);
    GetNumber(p);
    GetNumber(p);
    for (int c = 0; c < column; ++c)
        p += GetNumber(p);
    const auto length = qsizetype(GetNumber(p));
    return QString::fromUtf8(p, length);
}

void TextRowsModel::Read(int row, std::span<QString> cells) const
{
    if (row < 0 || row >= Count())
        return;
    const char* p = At(rows_[size_t(row)]);
    GetNumber(p);
    GetNumber(p);
    for (int c = 0; c < headings_.size() && size_t(c) < cells.size(); ++c) {
        const auto length = qsizetype(GetNumber(p));
        cells[c] = QString::fromUtf8(p, length);
        p += length;
    }
}

TextRowsModel::Tags TextRowsModel::TagsOf(int row) const
{
    if (row < 0 || row >= Count())
        return {0, 0};
    const char* p = At(rows_[size_t(row)]);
    Tags tags{0, 0};
    tags.first = Unzigzag(GetNumber(p));
    tags.second = Unzigzag(GetNumber(p));
    return tags;
}

// A run can't grow in place, so the whole row is encoded anew and its reference replaced.
// Unchanged text returns true without writing or signalling. Whether the column is editable is
// checked in setData, not here.
bool TextRowsModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= Count() || column < 0 || column >= headings_.size())
        return false;
    std::vector<QString> cells(size_t(headings_.size()));
    Read(row, cells);
    if (cells[size_t(column)] == text)
        return true;
    cells[size_t(column)] = text;
    const Tags tags = TagsOf(row);
    // The old run has to be measured while the reference still points to it.
    Forget(SizeAt(At(rows_[size_t(row)]), int(headings_.size())));
    std::string bytes;
    Encode(cells, int(headings_.size()), tags, bytes);
    rows_[size_t(row)] = Store(bytes);
    Compact();
    // Views haven't been told of a row held back, so no change is signalled for it.
    if (row < shown_)
        emit dataChanged(index(row, column), index(row, column));
    return true;
}

void TextRowsModel::Forget(size_t bytes) { live_ -= std::min(live_, bytes); }

void TextRowsModel::Compact()
{
    // Only once the room left behind outgrows the rows themselves: each byte is
    // copied again a bounded number of times.
    if (stored_ - live_ <= std::max(live_, BlockBytes))
        return;
    std::vector<std::string> old;
    // The old blocks stay alive in `old` while rows are copied out of them, and Store counts both
    // totals up again from zero.
    old.swap(blocks_);
    stored_ = live_ = 0;
    std::string bytes;
    for (Ref& ref : rows_) {
        const char* row = old[size_t(ref >> 32)].data() + (ref & 0xffffffffu);
        bytes.assign(row, SizeAt(row, int(headings_.size())));
        ref = Store(bytes);
    }
}

void TextRowsModel::Clear()
{
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    live_ = stored_ = 0;
    shown_ = 0;
    endResetModel();
}

// Only the rows views know of are signalled as removed. With 10 rows of which 6 are shown, cutting
// to 4 signals rows 4 and 5 but drops 4 to 9; cutting to 8 signals nothing.
void TextRowsModel::Truncate(int rows)
{
    rows = std::max(rows, 0);
    if (rows >= Count())
        return;
    if (rows < shown_)
        beginRemoveRows({}, rows, shown_ - 1);
    for (size_t r = size_t(rows); r < rows_.size(); ++r)
        Forget(SizeAt(At(rows_[r]), int(headings_.size())));
    rows_.resize(size_t(rows));
    if (rows < shown_) {
        shown_ = rows;
        endRemoveRows();
    }
    Compact();
}

// `rows` must be ascending and without duplicates, because one pass compares each row with the
// next wanted index only: {3, 1} would keep row 3 and lose row 1. A list as long as the table is
// taken to mean all rows.
void TextRowsModel::KeepOnly(const std::vector<int>& rows)
{
    if (rows.size() == rows_.size())
        return;
    beginResetModel();
    std::vector<Ref> kept;
    kept.reserve(rows.size());
    size_t next = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (next < rows.size() && size_t(rows[next]) == r) {
            kept.push_back(rows_[r]);
            ++next;
        } else {
            Forget(SizeAt(At(rows_[r]), int(headings_.size())));
        }
    }
    rows_.swap(kept);
    rows_.shrink_to_fit();
    // After the reset views read everything anew, so kept rows that were held back are shown from
    // here on.
    shown_ = Count();
    Compact();
    endResetModel();
}

// Counts only announced rows, and none below a valid parent, since the table is flat.
int TextRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int TextRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headings_.size()); }

QVariant TextRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_ || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Text(index.row(), index.column());
}

QVariant TextRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings_.size())
        return headings_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TextRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable_[size_t(index.column())])
        f |= Qt::ItemIsEditable;
    return f;
}

bool TextRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= shown_ || !editable_[size_t(index.column())])
        return false;
    return SetText(index.row(), index.column(), value.toString());
}

// Takes only rows already announced. Rows held back behind them move up in rows_ and stay hidden,
// as shown_ falls by the same count.
bool TextRowsModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > shown_)
        return false;
    beginRemoveRows({}, row, row + count - 1);
    for (int r = row; r < row + count; ++r)
        Forget(SizeAt(At(rows_[size_t(r)]), int(headings_.size())));
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    shown_ -= count;
    Compact();
    endRemoveRows();
    return true;
}
