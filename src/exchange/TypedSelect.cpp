// The browser's typed select in a script's process. Its messages (ScriptProcess.h says
// how they are written):
//   child:  "columns HEADING...", "page OFFSET" (where the next PageRows rows begin in
//           the file of rows), "toomany" (as many columns as the window shows or more:
//           nothing read), "failed WHY", "read ROWS LONGEST..." (the rows are all in the
//           file) and, on reaching a limit, "limit KIND".
// The parent answers nothing: it ends the process for Stop.
#include "exchange/TypedSelect.h"
#include "exchange/ScriptProcess.h"

#include "core/RowStream.h"
#include "core/ShownText.h"
#include "core/TempFiles.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>

namespace Exchange {

using namespace ScriptProcess;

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

SelectRows::SelectRows(std::unique_ptr<QTemporaryFile> file, QStringList headings, std::vector<int> longest, int rows,
                       std::vector<qint64> pages)
    : file_(std::move(file)), headings_(std::move(headings)), longest_(std::move(longest)), rows_(rows),
      pages_(std::move(pages))
{
}

SelectRows::~SelectRows() = default;

std::vector<QStringList> SelectRows::Read(int first, int count, QString& why) const
{
    std::vector<QStringList> rows;
    const size_t page = static_cast<size_t>(std::max(first, 0) / PageRows);
    if (first < 0 || first >= rows_ || page >= pages_.size())
        return rows;
    QFile in(file_->fileName());
    if (!in.open(QIODevice::ReadOnly) || !in.seek(pages_[page])) {
        why = in.errorString();
        return rows;
    }
    for (int row = int(page) * PageRows; row < std::min(rows_, first + count); ++row) {
        const QByteArray line = in.readLine();
        if (!line.endsWith('\n')) {
            why = in.errorString();
            return {};
        }
        if (row < first)
            continue;
        QStringList cells;
        for (const QByteArray& cell : line.chopped(1).split('\t'))
            cells << Unescaped(cell);
        rows.push_back(std::move(cells));
    }
    return rows;
}

namespace ScriptProcess {

// quarnel-script's side: the select's rows into the file named, a line a row, its cells
// escaped and separated by tabs.
int SelectMain(const QStringList& arguments)
{
    // "select", document, the select, the table shown, the file of rows, the columns shown, memory.
    if (arguments.size() < 7)
        return 2;
    const QString document = arguments[1], table = arguments[3], path = arguments[4];
    const int maxColumns = arguments[5].toInt();
    SetMaxScriptMemory(arguments[6].toLongLong());
    QString source = arguments[2].trimmed();
    while (source.endsWith(QLatin1Char(';')))
        source = source.chopped(1).trimmed();

    ClassDB db;
    QStringList messages;
    db.SetErrorSink([&messages](const QString& message) { messages << message; });
    const auto failed = [&](const QString& why) {
        QString text = why.isEmpty() ? messages.join(QLatin1Char(' ')) : why;
        if (db.LastErrorCode() == SQLITE_NOMEM)
            text = EndedText(MemoryExit, true, 0);
        Tell("failed\t" + Escaped(text.isEmpty() ? db.LastError() : text));
        return 0;
    };
    // Only read: nothing the select does is written.
    if (db.OpenDB(document, ClassDB::Access::ReadOnly, ClassDB::Checks::Known) != ClassDB::Opened)
        return failed(QStringLiteral("the database could not be opened (%1)").arg(db.LastError()));
    // The engine's sorting and temporary tables in memory, under the memory limit.
    sqlite3_exec(db.base()->getHandle(), "pragma temp_store=2", nullptr, nullptr, nullptr);

    // The columns of the result, from the prepared statement alone.
    QStringList headings;
    {
        RowStream columns(db, QStringLiteral("select * from (") + source + QStringLiteral(") limit 0"));
        if (columns.Failed())
            return failed({});
        columns.Next();
        if (columns.Failed())
            return failed({});
        for (int i = 0; i < columns.Columns(); ++i)
            headings << columns.ColumnName(i);
    }
    QByteArray told = "columns";
    for (const QString& h : headings)
        told += '\t' + Escaped(h);
    Tell(told);
    if (headings.size() >= maxColumns) {
        Tell("toomany");
        return 0;
    }
    // The columns under names of their own, so that any result reads as one.
    QStringList names, types;
    const QString fields = db.GetFields(table);
    for (qsizetype i = 0; i < headings.size(); ++i) {
        names << QStringLiteral("c%1").arg(i);
        types << ClassDB::TypeFromFieldname(fields, headings[i]);
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(QStringLiteral("the file of its rows could not be written (%1)").arg(out.errorString()));
    RowStream rows(db,
                   QStringLiteral("with q(") + names.join(QLatin1Char(',')) + QStringLiteral(") as (") + source
                       + QStringLiteral(") select * from q"),
                   {}, false);
    std::vector<int> longest(static_cast<size_t>(headings.size()), 0);
    qint64 count = 0;
    while (rows.Next()) {
        if (count % SelectRows::PageRows == 0) {
            out.flush();
            Tell("page\t" + QByteArray::number(out.pos()));
        }
        QByteArray line;
        for (int c = 0; c < rows.Columns() && c < int(longest.size()); ++c) {
            const QString cell = ShownText::Shortened(BrowseCellText(rows.Value(c), types.value(c)));
            longest[size_t(c)] = std::max(longest[size_t(c)], int(cell.size()));
            if (c > 0)
                line += '\t';
            line += Escaped(cell);
        }
        if (out.write(line + '\n') < 0)
            return failed(QStringLiteral("the file of its rows could not be written (%1)").arg(out.errorString()));
        ++count;
    }
    if (rows.Failed())
        return failed({});
    if (!out.flush())
        return failed(QStringLiteral("the file of its rows could not be written (%1)").arg(out.errorString()));
    told = "read\t" + QByteArray::number(count);
    for (const int l : longest)
        told += '\t' + QByteArray::number(l);
    Tell(told);
    return 0;
}

} // namespace ScriptProcess

SelectResult RunSelect(ClassDB& db, Progress& progress, const QString& title, const QString& select,
                       const QString& table, int maxColumns)
{
    SelectResult result;
    if (const QString why = WhyNoProcess(db); !why.isEmpty()) {
        db.Report(why);
        return result;
    }
    // Named after this process: what a killed program left is taken away at the next start.
    std::unique_ptr<QTemporaryFile> file = std::make_unique<TempFiles::HeldFile>(TempFiles::Pattern(TempFiles::SelectRows));
    if (!file->open()) {
        db.Report(QStringLiteral("The select could not be run: its rows have no place (%1)").arg(file->errorString()));
        return result;
    }
    file->close();
    const qint64 fileLimit = MaxFileSize() > 0 ? MaxFileSize() : MaxSelectFile;
    QStringList headings;
    std::vector<int> longest;
    std::vector<qint64> pages;
    int rows = -1;
    bool tooMany = false;
    QString why;
    ChildProcess child(db, progress);
    {
        // The process holds the document while it reads: nothing else uses the connection.
        const ClassDB::EventsWhileBusy inUse(db);
        why = child.Start({QStringLiteral("select"), db.File(), select, table, file->fileName(),
                           QString::number(maxColumns), QString::number(MaxMemory())},
                          fileLimit);
        if (why.isEmpty()) {
            progress.Begin(0, title);
            child.Watch([&](const QList<QByteArray>& fields) {
                const QByteArray& what = fields[0];
                if (what == "columns") {
                    for (qsizetype i = 1; i < fields.size(); ++i)
                        headings << Unescaped(fields[i]);
                } else if (what == "page" && fields.size() >= 2) {
                    pages.push_back(fields[1].toLongLong());
                    if (pages.size() > 1)
                        child.InHand(0, QStringLiteral("%1 rows read").arg(qint64(pages.size() - 1) * SelectRows::PageRows));
                } else if (what == "toomany") {
                    tooMany = true;
                } else if (what == "failed" && fields.size() >= 2) {
                    why = Unescaped(fields[1]);
                } else if (what == "read" && fields.size() >= 2) {
                    rows = fields[1].toInt();
                    for (qsizetype i = 2; i < fields.size(); ++i)
                        longest.push_back(fields[i].toInt());
                } else if (what == "limit" && fields.size() >= 2) {
                    child.SetLimit(fields[1]);
                }
            });
        }
    }
    if (child.Stopped()) {
        result.end = SelectResult::End::Stopped;
    } else if (tooMany) {
        result.end = SelectResult::End::TooManyFields;
        result.columns = int(headings.size());
    } else if (rows >= 0 && why.isEmpty()) {
        result.end = SelectResult::End::Filled;
        result.rows = std::make_shared<const SelectRows>(std::move(file), headings, std::move(longest), rows,
                                                         std::move(pages));
    } else {
        if (why.isEmpty())
            why = EndedText(child.Limit(), true, fileLimit);
        db.Report(ShownText::Visible(why));
    }
    // The document's closing was asked while the select ran: it closes now.
    if (db.ClosePending())
        db.CloseDB();
    return result;
}

} // namespace Exchange
