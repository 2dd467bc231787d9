#include "exchange/Submission.h"

#include "core/ChangeNotices.h"
#include "core/ShownText.h"
#include "core/Globals.h"
#include "core/RowStream.h"
#include "exchange/RecordExport.h"
#include "model/Propeller.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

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

// The ids a select of myid gives, the stream ended before the caller goes on.
std::vector<int> Ids(ClassDB& db, const QString& select, const QVariantList& params)
{
    std::vector<int> ids;
    RowStream row(db, select, params);
    while (row.Next())
        ids.push_back(row.Int(0));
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

MarkedLines WriteMarked(ClassDB& db, QTextStream& out)
{
    MarkedLines lines;
    for (const Sent& s : SentTables) {
        const QString table = Name(s.table);
        const std::vector<int> ids = Ids(
            db, QStringLiteral("select myid from ") + table + QStringLiteral(" where tbs=? order by myid"),
            {Schema::Tbs::Marked});
        if (ids.empty())
            continue;
        // Row by row, so that exactly the rows counted here are written and later marked sent.
        for (int id : ids) {
            DB2CSV(db, table, QStringLiteral("Select * from ") + table + QStringLiteral(" where myid=")
                                  + QString::number(id),
                   Schema::Tbs::SentLine, out, NoProgress::Shared(), &lines.altered);
            lines.written.emplace_back(s.table, id);
            if (s.table == T::Motors)
                for (int drive : Ids(db, QStringLiteral("select myid from DriveSets where mot_id=? and tbs=? order by myid"),
                                     {id, Schema::Tbs::Marked}))
                    lines.written.emplace_back(T::DriveSets, drive);
        }
        lines.total += int(ids.size());
        lines.body += QString::number(ids.size()) + QLatin1String(s.label) + QLatin1Char('\n');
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

QString WriteUpdateFile(ClassDB& db, const QString& path, MarkedLines& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("%1 cannot be written: %2").arg(QFileInfo(path).fileName(), file.errorString());
    {
        QTextStream out(&file);
        lines = WriteMarked(db, out);
        out.flush();
    }
    if (!lines.altered.isEmpty()) {
        file.cancelWriting();
        return AlteredTextsMessage(lines.altered);
    }
    // The rows of an earlier export are submitted now and nowhere else but in its file.
    if (lines.total == 0) {
        file.cancelWriting();
        return QStringLiteral("No entries are marked for submission: nothing was written, and \"%1\" is unchanged.")
            .arg(QFileInfo(path).fileName());
    }
    if (!file.commit())
        return QStringLiteral("%1 cannot be written: %2").arg(QFileInfo(path).fileName(), file.errorString());
    return {};
}

}
