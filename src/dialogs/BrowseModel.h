#pragma once
// The rows of the database browser's grid: a select over a document, read a page at a
// time as the view scrolls to it. Only a few pages are held, so the memory does not
// grow with the table; cells the user typed over are kept apart and shown instead,
// belonging to their row by its myid (in a table without that column, by the row's
// texts as shown), never by its place: rows another program deletes or adds before
// them move no typed cell to another row.
// A page that cannot be read (another program holds the file) shows its rows as not
// read, with the reason, until it is read again (a new fill, ForgetUnread).
// The select runs as the grid's source inside "with q(...) as (select)", so a text
// that is not one select (or several statements) does not run at all. A select the user
// typed runs in a process of its own (Exchange::RunSelect): its rows are shown as it
// left them, a page at a time from the file that holds them.

#include "exchange/TypedSelect.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class ClassDB;
class Progress;
class RowStream;

using Exchange::BrowseCellText;

class BrowseModel : public QAbstractTableModel {
public:
    static constexpr int PageRows = 256;
    static constexpr int KeptPages = 8;
    // A result of this many columns or more is not shown.
    static constexpr int MaxColumns = 100;
    // Up to this many rows, the columns take the width of their longest text at once;
    // a longer result widens them as its pages are read.
    static constexpr int MeasuredRows = 20000;

    enum class Fill { Filled, Failed, TooManyFields };
    // Shows the rows of `select` on `db`, cells formatted by the field types of
    // `table`; `editable` lets the user type over cells. On failure (the engine's
    // message shown) the rows shown before stay; with too many columns none are shown.
    Fill SetQuery(ClassDB& db, const QString& select, const QString& table, bool editable);
    // Shows the rows of a select run in its process (read-only); with too many columns
    // none are shown, on failure the rows shown before stay.
    Fill SetRows(const Exchange::SelectResult& result);
    void Clear();

    // Column widths in pixels: 6 per character of the heading + 8, or 6 per character
    // of the column's longest value when that is more (of the values read so far, for a
    // result of more than MeasuredRows rows).
    const std::vector<int>& Widths() const { return widths_; }
    // Characters of each column's longest value (of the values read so far, for a result
    // of more than MeasuredRows rows).
    const std::vector<int>& Longest() const { return longest_; }
    const QStringList& Headings() const { return headings_; }
    // Called when a page read made a column wider.
    std::function<void()> Widened;
    // One row's texts as shown (typed-over cells included). For a row that could not be
    // read: nothing, and why in `unread`.
    QStringList RowTexts(int row, QString* unread = nullptr) const;
    // What every cell of a row that could not be read shows.
    static QString NotRead();
    // Pages that could not be read are read again when next shown.
    void ForgetUnread();
    // For an export: the rows of the grid's select read again from the database in one
    // pass, each as shown (a cell typed over in the grid as typed), so that a file holds
    // what the database holds now, whatever another program changed since the grid was
    // filled. Typed-over cells go to the row they belong to; when that row is gone (or
    // two rows claim them), they cannot be placed, and the rows end with why. The rows of
    // a typed select are those its process left, as the grid shows them.
    class FileRows {
    public:
        explicit FileRows(const BrowseModel& model);
        ~FileRows();
        FileRows(const FileRows&) = delete;
        FileRows& operator=(const FileRows&) = delete;
        // The next row's texts; false at the end. A row that cannot be read sets `unread`.
        bool Next(QStringList& cells, QString& unread);

    private:
        const BrowseModel& model_;
        std::unique_ptr<RowStream> stream_;
        std::vector<QStringList> page_;   // of a typed select's rows: the page in hand
        int read_ = 0;
        std::set<QString> placed_;   // rows whose typed cells were written
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    // A page's rows as shown, or why it could not be read.
    struct ReadPage {
        std::vector<QStringList> rows;
        QString unread;
    };
    const ReadPage& Page(int page) const;
    QString Cell(int row, int column) const;
    // The stream's row, its cells as shown.
    QStringList CellTexts(const RowStream& row) const;
    // The key typed-over cells of a row are kept under: its myid, else all its texts.
    QString RowKey(const QStringList& cells) const;
    // The row's texts (as read) with the cells typed over in it.
    QStringList WithEdits(QStringList cells) const;
    // Why the typed-over cells of a row cannot be placed: it is gone, or two rows have its key.
    QString NotPlacedText(const QString& key, bool twice) const;

    ClassDB* db_ = nullptr;
    // The rows of a typed select (instead of the document's).
    std::shared_ptr<const Exchange::SelectRows> selected_;
    QString selectSql_;   // every row of the grid's select
    QString pageSql_;
    int rows_ = 0;
    QStringList headings_;
    QStringList types_;
    mutable std::vector<int> widths_;
    mutable std::vector<int> longest_;
    bool editable_ = false;
    int keyColumn_ = -1;   // the myid column, -1 for none
    // The cells typed over, by row key and column; the grid row of each key when typed.
    std::map<QString, std::map<int, QString>> edits_;
    std::map<QString, int> editedRow_;
    // The pages read, the one used last in front.
    mutable std::list<std::pair<int, ReadPage>> pages_;
};

// Writes the browser's table file: one line per row, the cells of the second to the
// last column joined by ";" as shown, in MacRoman, reporting each row to `progress`
// (`rows` of them expected). The file is written beside its place and replaces an older
// one only once complete: a row that cannot be read (`next` sets why) stops the export,
// and so does the user (progress cancelled); that, or an error, leaves the older file as
// it was. Empty on success, else the reason.
using TableRows = std::function<bool(QStringList& cells, QString& unread)>;   // false: no more rows
QString WriteTableCsv(const QString& path, int rows, const TableRows& next, Progress& progress);
// The same of exactly `rows` rows, each given by its number.
using TableRowTexts = std::function<QStringList(int row, QString& unread)>;
QString WriteTableCsv(const QString& path, int rows, const TableRowTexts& rowTexts, Progress& progress);
// One line of that file, without its line end.
QString TableCsvLine(const QStringList& cells);
