#include "dialogs/BrowseModel.h"

#include "app/ClassDB.h"
#include "app/Globals.h"
#include "app/RowStream.h"

#include <QDateTime>
#include <QSaveFile>

#include <algorithm>

QString BrowseCellText(const QVariant& value, const QString& type)
{
    if (value.isNull())
        return {};
    const auto is = [&type](const char* word) { return type.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    bool ok = false;
    if (is("SmallInt") || is("Integer")) {
        const qlonglong n = value.toLongLong(&ok);
        if (ok && value.typeId() != QMetaType::QString)
            return QString::number(n);
    } else if (is("Double")) {
        const double d = value.toDouble(&ok);
        if (ok && value.typeId() != QMetaType::QString)
            return QString::number(d, 'g', 15);
    } else if (is("TimeStamp")) {
        const QDateTime t = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
        if (t.isValid())
            return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return value.toString();
}

void BrowseModel::Clear()
{
    beginResetModel();
    db_ = nullptr;
    pageSql_.clear();
    rows_ = 0;
    headings_.clear();
    types_.clear();
    widths_.clear();
    longest_.clear();
    edits_.clear();
    pages_.clear();
    endResetModel();
}

BrowseModel::Fill BrowseModel::SetQuery(ClassDB& db, const QString& select, const QString& table, bool editable)
{
    QString source = select.trimmed();
    while (source.endsWith(QLatin1Char(';')))
        source = source.chopped(1).trimmed();

    // The columns of the result, from the prepared statement alone.
    QStringList headings;
    {
        RowStream columns(db, QStringLiteral("select * from (") + source + QStringLiteral(") limit 0"));
        if (columns.Failed())
            return Fill::Failed;
        columns.Next();
        if (columns.Failed())
            return Fill::Failed;
        for (int i = 0; i < columns.Columns(); ++i)
            headings << columns.ColumnName(i);
    }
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
    const QString with = QStringLiteral("with q(") + names.join(QLatin1Char(',')) + QStringLiteral(") as (") + source
                         + QStringLiteral(") ");
    int rows = 0;
    {
        RowStream count(db, with + QStringLiteral("select count(*) from q"));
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
        for (size_t i = 0; i < widths.size(); ++i) {
            lengths[i] = measure.Int(static_cast<int>(i));
            widths[i] = std::max(widths[i], 6 * lengths[i]);
        }
    }

    const QString fields = db.GetFields(table);
    beginResetModel();
    db_ = &db;
    pageSql_ = with + QStringLiteral("select * from q limit ? offset ?");
    rows_ = rows;
    headings_ = headings;
    types_.clear();
    for (const QString& h : headings)
        types_ << ClassDB::TypeFromFieldname(fields, h);
    widths_ = std::move(widths);
    longest_ = std::move(lengths);
    editable_ = editable;
    edits_.clear();
    pages_.clear();
    endResetModel();
    return Fill::Filled;
}

int BrowseModel::TotalWidth() const
{
    int sum = 0;
    for (int w : widths_)
        sum += w;
    return sum;
}

const std::vector<QStringList>& BrowseModel::Page(int page) const
{
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it->first == page) {
            pages_.splice(pages_.begin(), pages_, it);
            return pages_.front().second;
        }
    std::vector<QStringList> rows;
    bool widened = false;
    if (db_) {
        // A page that cannot be read (another program changed the table) stays empty.
        RowStream s(*db_, pageSql_, {PageRows, page * PageRows}, false);
        while (s.Next()) {
            QStringList cells;
            for (int c = 0; c < s.Columns(); ++c) {
                cells << BrowseCellText(s.Value(c), types_.value(c));
                const size_t at = static_cast<size_t>(c);
                const int length = static_cast<int>(cells.back().size());
                if (at < longest_.size() && length > longest_[at]) {
                    longest_[at] = length;
                    widths_[at] = std::max(widths_[at], 6 * length);
                    widened = true;
                }
            }
            rows.push_back(std::move(cells));
        }
    }
    pages_.emplace_front(page, std::move(rows));
    if (static_cast<int>(pages_.size()) > KeptPages)
        pages_.pop_back();
    if (widened && Widened)
        Widened();
    return pages_.front().second;
}

QString BrowseModel::Cell(int row, int column) const
{
    if (const auto edit = edits_.find({row, column}); edit != edits_.end())
        return edit->second;
    const auto& page = Page(row / PageRows);
    const size_t at = static_cast<size_t>(row % PageRows);
    return at < page.size() ? page[at].value(column) : QString();
}

QStringList BrowseModel::RowTexts(int row) const
{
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
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cell(index.row(), index.column());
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
    // The grid only: the database is not changed by typing over a cell.
    edits_[{index.row(), index.column()}] = value.toString();
    emit dataChanged(index, index);
    return true;
}

QString TableCsvLine(const QStringList& cells)
{
    return cells.mid(1).join(QLatin1Char(';'));
}

QString WriteTableCsv(const QString& path, int rows, const std::function<QStringList(int)>& rowTexts,
                      const std::function<void(int done)>& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    for (int r = 0; r < rows; ++r) {
        file.write(Globals::ToMacRoman(TableCsvLine(rowTexts(r))) + '\n');
        if (progress)
            progress(r + 1);
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
