#pragma once
// The database browser's typed select, run in a script's process (quarnel-script) under
// a script's limits of processor time and memory (and a bound on the file of its rows),
// on a connection that only reads: Stop, or the document's closing, ends it at once,
// whatever it computes, and a limit ends it with its cause. Its rows come back in a file
// of their own, each cell as the grid shows it: by the declared type of its column in the
// table shown (BrowseCellText), a text longer than ShownText::MaxShownChars cut with its
// length told, a value of any bytes (NUL ones too) kept to its cell. The grid reads that
// file a page at a time (SelectRows): the program's memory grows neither with the rows
// nor with their values.

#include "core/ClassDB.h"
#include "core/Progress.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QTemporaryFile;

namespace Exchange {

// A cell's text by the declared type of its column in the table shown: whole numbers
// and doubles in their plain text, a time stamp as "YYYY-MM-DD HH:MM:SS", anything
// else (and a column that is no field of the table) as the value's text.
QString BrowseCellText(const QVariant& value, const QString& type);

// The largest file of a select's rows its process may write (a test may set a smaller
// file size limit, SetMaxScriptFileSize).
inline constexpr qint64 MaxSelectFile = qint64(1) << 30;

// The rows of a select as its process wrote them.
class SelectRows {
public:
    // Every this many rows, where the next row begins in the file is known.
    static constexpr int PageRows = 256;
    SelectRows(std::unique_ptr<QTemporaryFile> file, QStringList headings, std::vector<int> longest, int rows,
               std::vector<qint64> pages);
    ~SelectRows();
    SelectRows(const SelectRows&) = delete;
    SelectRows& operator=(const SelectRows&) = delete;

    const QStringList& Headings() const { return headings_; }
    // The characters of each column's longest cell, as shown.
    const std::vector<int>& Longest() const { return longest_; }
    int Rows() const { return rows_; }
    // The cells of up to `count` rows from row `first` on (fewer at the end); none, and
    // why in `why`, when the file cannot be read.
    std::vector<QStringList> Read(int first, int count, QString& why) const;

private:
    std::unique_ptr<QTemporaryFile> file_;
    QStringList headings_;
    std::vector<int> longest_;
    int rows_ = 0;
    std::vector<qint64> pages_;   // where each PageRows-th row begins
};

struct SelectResult {
    enum class End {
        Filled,          // `rows` holds the result
        Failed,          // the engine's message, or a limit's cause, was told
        TooManyFields,   // as many columns as the caller shows or more: no rows read
        Stopped,         // Stop, or the document's closing: nothing said
    } end = End::Failed;
    std::shared_ptr<const SelectRows> rows;
    int columns = 0;   // of the result (TooManyFields)
};

// Runs the select typed (one select: a text that is not one, or holds more than one
// statement, fails) in a script's process on the document, its cells formatted by the
// declared types of `table`; `progress` is begun under `title` as it starts, told the
// rows read and asked for Stop while it runs. A result of `maxColumns` columns or more is
// not read. Why it failed is told through the document's messages, shown escaped
// (ShownText::Visible: the engine's message names what the select holds).
SelectResult RunSelect(ClassDB& db, Progress& progress, const QString& title, const QString& select,
                       const QString& table, int maxColumns);

} // namespace Exchange
