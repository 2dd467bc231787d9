#include "exchange/Submission.h"

#include "core/ChangeNotices.h"
#include "core/ShownText.h"
#include "core/Globals.h"
#include "core/RowStream.h"
#include "core/Threads.h"
#include "exchange/RecordExport.h"
#include "model/Propeller.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace Exchange {

using T = Schema::TableId;

namespace {

// The tables of a submission, in the order they are written and counted.
struct Sent {
    T table;
    const char* label;   // of the mail's body
};
constexpr Sent SentTables[] = {
    {T::Batteries, " Battery"}, {T::ESC, " ESC"},       {T::Gear, " Gearbox"},
    {T::Props, " Propeller"},   {T::Stators, " Stator"}, {T::Motors, " Motor"},
};

QString Name(T table) { return Schema::NameOf(table); }

// The ids a select of myid gives, the stream ended before the caller goes on. With
// `looks`, Stop is looked at every so many rows (the progress told it has reached
// nothing more), and within the statement as well (a table read whole and sorted before
// its first row comes); the reading ends once it is pressed, the engine's word of the
// statement Stop ended being no message.
std::vector<int> Ids(ClassDB& db, const QString& select, const QVariantList& params, Progress* looks = nullptr)
{
    constexpr size_t RowsBetweenLooks = 8192;
    std::vector<int> ids;
    QStringList told;
    {
        std::optional<ClassDB::ErrorCollector> errors;
        std::optional<ClassDB::LooksWithinStatements> within;
        if (looks) {
            errors.emplace(db);
            within.emplace(db, *looks, ClassDB::BusyWork::Store);
        }
        RowStream row(db, select, params);
        while (row.Next()) {
            ids.push_back(row.Int(0));
            if (looks && ids.size() % RowsBetweenLooks == 0) {
                looks->Step(0, QString());
                if (looks->Cancelled())
                    break;
            }
        }
        if (errors && !within->Stopped() && !looks->Cancelled())
            told = errors->messages;
    }
    for (const QString& message : told)
        db.Report(message);
    return ids;
}

// One write of the marks: a statement and the table it changes.
struct Update {
    T table;
    QString sql;
    QVariantList params;
};

// Runs the writes as one transaction and then announces the tables they changed;
// false (nothing changed, the engine's message in the error sink) on a failure.
bool RunAndAnnounce(ClassDB& db, const std::vector<Update>& updates)
{
    QSet<int> tables;
    {
        ClassDB::Batch batch(db);
        for (const Update& u : updates) {
            if (!db.Execute(u.sql, u.params))
                return false;
            tables.insert(int(u.table));
        }
        if (!batch.Commit())
            return false;
    }
    for (int t : tables)
        emit ChangeNotices::Instance().TableChanged(&db, static_cast<T>(t));
    return true;
}

// What is written of `file` brought onto the disk, with a look at Stop every
// ClassDB::StopPollMs meanwhile (the progress told its last step again, which draws and
// hears Stop): 0 when done, else the system's error number; none once Stop was heard.
std::optional<int> SyncedWithLooks(QFileDevice& file, Progress& progress)
{
    return Threads::SyncedWithLooks(
        file,
        [&progress] {
            progress.Step(std::numeric_limits<int>::max(), QString());
            return progress.Cancelled();
        },
        std::chrono::milliseconds(ClassDB::StopPollMs));
}

} // namespace

QString GearboxLabel(const QString& name, int ratio)
{
    return (name.isEmpty() ? QStringLiteral("Standard") : name) + QLatin1Char(' ') + QString::number(ratio)
           + QStringLiteral(":1");
}

QString PropellerLabel(double dia, double pitch, double hub, bool folder, const QString& name)
{
    const bool sized = Globals::ToInt(dia) > 0;
    return Propeller::ShownName(name, dia, pitch, sized, sized && folder, hub);
}

std::vector<UnsentRow> UnsentRows(ClassDB& db, bool* complete)
{
    const struct {
        T table;
        const char* order;
        const char* kind;
    } listed[] = {
        {T::Batteries, " order by Name", "Battery"}, {T::ESC, " order by Name", "ESC"},
        {T::Motors, " order by Name", "Motor"},      {T::Gear, " order by ratG", "Gearbox"},
        {T::Props, " order by Dia,Pitch,Hub,Name", "Propeller"},
        {T::Stators, "", "Stator"},
    };
    std::vector<UnsentRow> rows;
    if (complete)
        *complete = true;
    for (const auto& l : listed) {
        auto rs = db.GetRecordSet(QStringLiteral("Select * from ") + Name(l.table)
                                      + QStringLiteral(" where tbs<?") + QLatin1String(l.order),
                                  {Schema::Tbs::Submitted});
        if (!rs) {
            if (complete)
                *complete = false;
            break;
        }
        for (; !rs->AtEnd(); rs->MoveNext()) {
            UnsentRow row{l.table, rs->Int(QStringLiteral("myid")), QLatin1String(l.kind), {},
                          rs->Int(QStringLiteral("tbs")) == Schema::Tbs::Marked};
            const QString name = ShownText::Isolated(rs->Text(QStringLiteral("Name")));
            if (l.table == T::Gear)
                row.label = GearboxLabel(name, rs->Int(QStringLiteral("ratG")));
            else if (l.table == T::Props)
                row.label = PropellerLabel(rs->Double(QStringLiteral("Dia")), rs->Double(QStringLiteral("Pitch")),
                                           rs->Double(QStringLiteral("Hub")), rs->Int(QStringLiteral("Folder")) != 0,
                                           name);
            else
                row.label = name;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

bool SetMarks(ClassDB& db, const std::vector<RowRef>& rows, bool marked, bool withDrives)
{
    const int tbs = marked ? Schema::Tbs::Marked : Schema::Tbs::Own;
    std::vector<Update> updates;
    for (const auto& [table, id] : rows) {
        updates.push_back({table, QStringLiteral("update ") + Name(table) + QStringLiteral(" set tbs=? where myid=?"),
                           {tbs, id}});
        if (withDrives && table == T::Motors)
            updates.push_back({T::DriveSets, QStringLiteral("update DriveSets set tbs=? where mot_id=?"), {tbs, id}});
    }
    return RunAndAnnounce(db, updates);
}

int MarkedCount(ClassDB& db)
{
    int marked = 0;
    for (const Sent& s : SentTables)
        marked += db.Count(QStringLiteral("select myid from ") + Name(s.table) + QStringLiteral(" where tbs=?"),
                           {Schema::Tbs::Marked});
    return marked;
}

MarkedLines WriteMarked(ClassDB& db, QTextStream& out, Progress& progress)
{
    MarkedLines lines;
    const QString headline = QStringLiteral("Exportiere Daten in Update-Datei ...");
    // The marked rows are found first, with looks at Stop as their tables are read (a bar
    // without an end meanwhile).
    progress.Begin(0, headline);
    std::vector<std::vector<int>> marked;
    int total = 0;
    for (const Sent& s : SentTables) {
        marked.push_back(Ids(db, QStringLiteral("select myid from ") + Name(s.table)
                                     + QStringLiteral(" where tbs=? order by myid"),
                             {Schema::Tbs::Marked}, &progress));
        total += int(marked.back().size());
        if (progress.Cancelled()) {
            lines.stopped = true;
            return lines;
        }
    }
    progress.Begin(total, headline);
    int reached = 0;
    for (size_t t = 0; t < std::size(SentTables) && !lines.stopped; ++t) {
        const Sent& s = SentTables[t];
        const QString table = Name(s.table);
        const QString select = QStringLiteral("Select * from ") + table + QStringLiteral(" where myid=?");
        int written = 0;
        // Row by row, so that exactly the rows counted here are written and later marked sent.
        for (int id : marked[t]) {
            if (progress.Cancelled()) {
                lines.stopped = true;
                break;
            }
            DB2CSV(db, table, select, Schema::Tbs::SentLine, out, NoProgress::Shared(), &lines.altered, {id});
            lines.written.emplace_back(s.table, id);
            if (s.table == T::Motors)
                for (int drive : Ids(db, QStringLiteral("select myid from DriveSets where mot_id=? and tbs=? order by myid"),
                                     {id, Schema::Tbs::Marked}))
                    lines.written.emplace_back(T::DriveSets, drive);
            ++written;
            progress.Step(++reached, table);
        }
        if (written == 0)
            continue;
        lines.total += written;
        lines.body += QString::number(written) + QLatin1String(s.label) + QLatin1Char('\n');
    }
    return lines;
}

bool MarkSent(ClassDB& db, const std::vector<RowRef>& rows)
{
    std::vector<Update> updates;
    for (const auto& [table, id] : rows)
        updates.push_back({table, QStringLiteral("update ") + Name(table) + QStringLiteral(" set tbs=? where myid=? and tbs=?"),
                           {Schema::Tbs::Submitted, id, Schema::Tbs::Marked}});
    return RunAndAnnounce(db, updates);
}

bool MarkSent(ClassDB& db)
{
    std::vector<Update> updates;
    for (T table : {T::Batteries, T::ESC, T::Gear, T::Props, T::Motors, T::Stators, T::DriveSets})
        updates.push_back({table, QStringLiteral("update ") + Name(table) + QStringLiteral(" set tbs=? where tbs=?"),
                           {Schema::Tbs::Submitted, Schema::Tbs::Marked}});
    return RunAndAnnounce(db, updates);
}

QString AttachmentName(const QString& address, int number)
{
    QString prefix;
    for (const QChar c : address) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                          || c == QLatin1Char('_');
        if (keep)
            prefix += c;
    }
    return prefix.left(4) + QStringLiteral("%1.csv").arg(qBound(0, number, 9999), 4, 10, QLatin1Char('0'));
}

QString NextUpdateFileName(const QString& updVersion)
{
    const int serial = Globals::ToInt(Globals::Val(updVersion.mid(3, 4))) + 1;
    return QStringLiteral("up2%1.csv").arg(qMax(serial, 1), 4, 10, QLatin1Char('0'));
}

QString AlteredTextsMessage(const QStringList& altered)
{
    QStringList shown = altered.mid(0, 10);
    if (altered.size() > 10)
        shown << QStringLiteral("...");
    return QStringLiteral("These entries hold a \";\" or a line break in a text, which an update file cannot carry:\n")
           + shown.join(QLatin1Char('\n'))
           + QStringLiteral("\nPlease replace them in the entries' windows; nothing was written.");
}

ExportOutcome ExportUpdateFile(ClassDB& db, const QString& path, Progress& progress)
{
    ExportOutcome outcome;
    const QString name = QFileInfo(path).fileName();
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Text)) {
        outcome.error = QStringLiteral("%1 cannot be written: %2").arg(name, file->errorString());
        return outcome;
    }
    // The rows written and their marks are read and written in one transaction: the marks
    // recorded are those of exactly the rows written, and a write of an event the progress
    // lets run waits for its end.
    ClassDB::ErrorCollector errors(db);
    // The marks stay in memory until the commit, which hears Stop.
    const ClassDB::WritesAtCommit atCommit(db);
    const ClassDB::LooksWithinReads reads(db, progress, ClassDB::BusyWork::Store);
    ClassDB::Batch batch(db);
    MarkedLines& lines = outcome.lines;
    {
        QTextStream out(file.get());
        lines = WriteMarked(db, out, progress);
        out.flush();
    }
    const auto notWritten = [&](const QString& why) {
        // The file written so far goes without holding up the window.
        Threads::GiveUpWriting(std::move(file));
        batch.Rollback();
        outcome.error = why;
        return outcome;
    };
    if (lines.stopped) {
        outcome.stopped = true;
        return notWritten({});
    }
    // A row that could not be read would be missing from the file.
    if (!errors.messages.isEmpty())
        return notWritten(QStringLiteral("%1 was not written: %2").arg(name, errors.Cause()));
    if (!lines.altered.isEmpty())
        return notWritten(AlteredTextsMessage(lines.altered));
    // The rows of an earlier export are submitted now and nowhere else but in its file.
    if (lines.total == 0)
        return notWritten(
            QStringLiteral("No entries are marked for submission: nothing was written, and \"%1\" is unchanged.").arg(name));
    if (file->error() != QFileDevice::NoError)
        return notWritten(QStringLiteral("%1 cannot be written: %2").arg(name, file->errorString()));
    // The rows written recorded as submitted; a row no longer marked stays as it is.
    progress.Begin(int(lines.written.size()), QStringLiteral("Vermerke Einträge als übermittelt ..."));
    std::map<T, std::unique_ptr<ClassDB::KeptWrite>> marks;
    QSet<int> tables;
    int reached = 0;
    for (const auto& [table, id] : lines.written) {
        if (progress.Cancelled()) {
            outcome.stopped = true;
            return notWritten({});
        }
        auto& mark = marks[table];
        if (!mark)
            mark = std::make_unique<ClassDB::KeptWrite>(
                db, QStringLiteral("update ") + Name(table) + QStringLiteral(" set tbs=? where myid=? and tbs=?"));
        if (!mark->Run({Schema::Tbs::Submitted, id, Schema::Tbs::Marked}))
            return notWritten(QStringLiteral("\"%1\" was not written: the entries could not be recorded as submitted "
                                             "(%2). They are still marked.")
                                  .arg(name, errors.Cause()));
        tables.insert(int(table));
        progress.Step(++reached, Name(table));
    }
    marks.clear();
    // The file on the disk before it takes its place (a sync of a large file on a busy disk
    // takes a while): Stop is heard meanwhile.
    const std::optional<int> synced = SyncedWithLooks(*file, progress);
    if (!synced || progress.Cancelled()) {
        outcome.stopped = true;
        return notWritten({});
    }
    if (*synced != 0)
        return notWritten(QStringLiteral("%1 cannot be written: %2").arg(name, QString::fromLocal8Bit(std::strerror(*synced))));
    if (!file->commit()) {
        batch.Rollback();
        outcome.error = QStringLiteral("%1 cannot be written: %2").arg(name, file->errorString());
        return outcome;
    }
    // The file is in place: a commit that fails leaves its rows marked, to go out again.
    // A Stop heard while the marks are written came as the export ended (the caller says so).
    if (batch.CommitHearing(progress, ClassDB::BusyWork::Store, reached, false) != ClassDB::Batch::Stored::Committed) {
        outcome.notRecorded = errors.Cause();
        return outcome;
    }
    for (int t : tables)
        outcome.changed.push_back(static_cast<T>(t));
    return outcome;
}

}
