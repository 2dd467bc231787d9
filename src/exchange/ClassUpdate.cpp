#include "exchange/ClassUpdate.h"
#include "core/ShownText.h"

#include "exchange/TextLines.h"

#include "core/Globals.h"
#include "core/RowStream.h"
#include "model/Gearbox.h"
#include "model/Motor.h"
#include "model/Propeller.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace Exchange {

using Schema::TableId;

namespace {

// A failure that ends the merge of the file: its transaction is undone.
struct Failure {
    QString why;
};

size_t Index(TableId table) { return static_cast<size_t>(table); }

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The tables whose rows the merge takes; a line of any other table is passed over.
bool Merged(TableId t)
{
    switch (t) {
    case TableId::Batteries:
    case TableId::ESC:
    case TableId::Gear:
    case TableId::Stators:
    case TableId::Props:
    case TableId::Motors:
    case TableId::MData:
    case TableId::DriveSets: return true;
    default: return false;
    }
}
// The tables whose rows the first pass matches with stored rows: the named ones.
bool Matched(TableId t) { return Merged(t) && t != TableId::MData; }
// Whether the merge passes over rows whose name begins with a blank (the built-in rows).
bool SkipsBlankNames(TableId t)
{
    return t == TableId::Batteries || t == TableId::ESC || t == TableId::Gear || t == TableId::Stators;
}

// A number of a record line: its leading number, 0 when there is none or it is not finite.
double Number(const QString& field)
{
    const double v = Globals::Val(field);
    return std::isfinite(v) ? v : 0.0;
}
int Whole(const QString& field) { return Globals::ToInt(Number(field)); }

// Whether a field holds a number as a whole: a finite one in the form a record line
// writes ([sign] digits [. digits] [e [sign] digits]), or nothing (read as 0).
bool IsNumberText(const QString& field)
{
    return field.trimmed().isEmpty() || Globals::ValWhole(field).has_value();
}

// Whether a field holds a time as a record line writes it ("yyyy-MM-dd HH:mm:ss"; the
// forms Globals::ParseSqlDateTime also reads: the date alone, without seconds, a "T").
bool IsTimeText(const QString& field)
{
    const QString t = field.trimmed();
    const auto number = [&t](qsizetype at, qsizetype length) {
        int n = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            if (i >= t.size() || t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
                return -1;
            n = n * 10 + (t[i].unicode() - '0');
        }
        return n;
    };
    if ((t.size() != 10 && t.size() != 16 && t.size() != 19) || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return false;
    if (!QDate::isValid(number(0, 4), number(5, 2), number(8, 2)))
        return false;
    if (t.size() == 10)
        return true;
    if (t[10] != QLatin1Char(' ') && !(t[10] == QLatin1Char('T') && t.size() == 19))
        return false;
    if (t[13] != QLatin1Char(':') || (t.size() == 19 && t[16] != QLatin1Char(':')))
        return false;
    return QTime::isValid(number(11, 2), number(14, 2), t.size() == 19 ? number(17, 2) : 0);
}

// A bookmark may also be written as a word.
bool IsFlagWord(const QString& field) { return Is(field.trimmed(), "True") || Is(field.trimmed(), "False"); }
bool IsTime(const Schema::Column& c) { return !Schema::IsWhole(c) && !Schema::IsNumber(c) && !Schema::IsText(c); }

// A text of the file as the protocol quotes it.
QString Quoted(const QString& text)
{
    const QString shown = text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// What identifies a stored row for the first pass besides its name.
QStringList SizeColumns(TableId t)
{
    if (t == TableId::Gear)
        return {QStringLiteral("ratG")};
    if (t == TableId::Props)
        return {QStringLiteral("Dia"), QStringLiteral("Pitch"), QStringLiteral("Hub")};
    return {};
}

QString Key(const QString& name, const QList<double>& sizes)
{
    QString key = name;
    for (double d : sizes)
        key += QChar(0x1f) + Globals::Str(d);
    return key;
}

// The column naming the row a row of the table belongs to (a drive's motor); none for the others.
const Schema::Column* OwnerColumn(TableId t)
{
    for (const Schema::Column& c : Schema::Of(t).columns)
        if (c.reference == Schema::Reference::Owner)
            return &c;
    return nullptr;
}

// A row of the file: its myid and its name (and size). The same row may come more than
// once (a speed controller after every motor that uses it).
QString RowKey(int fileId, const QString& key) { return QString::number(fileId) + QChar(0x1e) + key; }

// The values a row of the table is written with, as one text: two rows of equal texts
// store the same. The key, the state, the bookmark (a stored row keeps its own), the
// time of the last change and the columns a record line does not carry take no part,
// nor the columns `skip` names.
QString Signature(TableId table, const DatabaseRecord& r, const std::function<bool(const Schema::Column&)>& skip = {})
{
    QString text;
    for (const Schema::Column& c : Schema::Of(table).columns) {
        const QString name = QLatin1String(c.name);
        if (Is(name, "myid") || Is(name, "tbs") || Is(name, "match") || c.exportText || IsTime(c) || (skip && skip(c)))
            continue;
        if (Schema::IsWhole(c))
            text += QString::number(r.Int(name));
        else if (Schema::IsNumber(c))
            text += Globals::Str(r.Double(name));
        else
            text += r.Text(name);
        text += QChar(0x1f);
    }
    return text;
}

// The motor constants that the evaluation of `points` measured points derives, which a
// merged motor therefore does not keep from its line: with one point the loss constants,
// with more also the speed constant and the resistances.
bool DerivedFromPoints(const Schema::Column& c, size_t points)
{
    const QString name = QLatin1String(c.name);
    if (points == 0)
        return false;
    if (points == 1)
        return Is(name, "MvK") || Is(name, "kL");
    return c.fitted || Is(name, "Rm") || Is(name, "K");
}

} // namespace

struct ClassUpdate::Line {
    QStringList fields;  // fields[0] is the table name
    int format = 1;      // 3 "v32;", 2 "v31;", 1 untagged
    TableId table = TableId::Versioninfo;
    const Schema::Table* described = nullptr;

    // The value of a column; empty when the line is too short.
    QString Field(const char* column) const
    {
        const auto& columns = described->columns;
        for (size_t i = 0; i < columns.size(); ++i)
            if (Is(QLatin1String(columns[i].name), column))
                return fields.value(static_cast<qsizetype>(i) + 1);
        return {};
    }
    QString Field(size_t column) const { return fields.value(static_cast<qsizetype>(column) + 1); }
    // The row's state as the file gives it, decided by its text: a whole number's text
    // ("4", "-0", "7.0") is that state, an empty field 0. Any other ("0.5", "1.9", "1e0",
    // "0.99999999999999999999", which reads as the number 1) is none of the states the
    // merge tells apart: the row is a received one, as of any state but 0, 1, 7 and 8.
    int State() const
    {
        static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+(\\.0*)?$"));
        const QString state = Field("tbs").trimmed();
        if (state.isEmpty())
            return Schema::Tbs::Own;
        return whole.match(state).hasMatch() ? Whole(state) : Schema::Tbs::ReceivedLatest;
    }
    // What identifies the row besides its myid: its name (and size).
    QString Identity() const
    {
        QList<double> values;
        for (const QString& c : SizeColumns(table))
            values << Number(Field(c.toLatin1().constData()));
        return Key(Field("Name"), values);
    }
};

ClassUpdate::ClassUpdate(ClassDB& db, NameConflicts& conflicts, int defaultTbs)
    : db_(db), conflicts_(conflicts), defaultTbs_(defaultTbs), tables_(Schema::Tables().size())
{
}

void ClassUpdate::Protocol(const QString& line)
{
    // A file's lines are shown as text: a control byte of a name is shown escaped.
    if (holding_)
        heldLines_ << ShownText::Visible(line);
    else if (protocol)
        protocol(ShownText::Visible(line));
}

void ClassUpdate::RowLine(const QString& line)
{
    if (++rowLines_ <= NamedRows)
        Protocol(line);
}

void ClassUpdate::Tell(const QString& message) { messages << ShownText::Visible(message); }

void ClassUpdate::Fail(const QString& why) { throw Failure{why}; }

void ClassUpdate::FailOnReadError(const TextLines::FileReader& reader)
{
    // A file read in part is not merged in part.
    if (!reader.Error().isEmpty())
        Fail(QStringLiteral("%1 could not be read to its end (%2)").arg(fileName_, reader.Error()));
}

bool ClassUpdate::DoUpdate(const QString& file, Progress& progress, const std::function<QString()>& beforeCommit)
{
    tables_.assign(Schema::Tables().size(), TableState());
    pending_.clear();
    ownedLater_.clear();
    points_.clear();
    held_.reset();
    motorId_ = motorFileId_ = 0;
    passedOver_ = 0;
    rowLines_ = 0;
    heldLines_.clear();
    fileName_ = QFileInfo(file).fileName();
    lineNumber_ = 0;
    failedBecause.clear();

    if (!TextLines::FileReader(file).IsOpen()) {
        failedBecause = QStringLiteral("the file cannot be read");
        const QString text = QStringLiteral("%1 cannot be read.").arg(fileName_);
        Tell(text);
        Protocol(text);
        return false;
    }
    // The rows' lines wait for the end of the file's transaction: rows it undoes were
    // never merged.
    holding_ = true;
    const int countNew = count_new, countMod = count_mod;
    // What the merge tells of the file's rows holds only if the file lasts.
    const qsizetype toldBefore = messages.size();
    ClassDB::ErrorCollector collector(db_);
    bool merged = false;
    QString failure;
    // The whole-file checks of a document just opened may still run: the merge's first
    // write awaits them, and Stop is heard meanwhile.
    if (!db_.AwaitChecks([&progress] { return progress.Cancelled(); }).has_value()) {
        failure = QStringLiteral("Stopped.");
    } else {
        // Stop is heard within a statement that runs long too (a table read whole, the
        // states of every row turned), and while another program's lock is waited for.
        std::optional<ClassDB::StopWithinStatements> stoppable;
        stoppable.emplace(db_, [&progress] { return progress.Cancelled(); });
        const ClassDB::LooksWithinReads reads(db_, progress, ClassDB::BusyWork::Merge);
        ClassDB::Batch batch(db_);
        try {
            // What the latest update brought is now an earlier update.
            // A table made on demand may be missing from the document.
            for (const Schema::Table& t : Schema::Tables())
                if (turnLatest && t.Find(QStringLiteral("Name")) && t.Find(QStringLiteral("tbs"))
                    && (!t.onDemand || db_.HasTable(QLatin1String(t.name))))
                    if (!db_.Execute(QStringLiteral("update %1 set tbs=? where tbs=?").arg(QLatin1String(t.name)),
                                     {Schema::Tbs::Received, Schema::Tbs::ReceivedLatest}))
                        Fail(db_.LastError());
            const int lines = ScanFile(file, progress);
            if (lines > 0 && !ImportFile(file, lines, progress))
                Fail(QString());
            // What fails from here on is the file's, not a line's.
            lineNumber_ = 0;
            // The last look before the commit: a statement Stop ended on the way undoes the file.
            if (progress.Cancelled())
                Fail(QStringLiteral("Stopped."));
            if (beforeCommit)
                if (const QString why = beforeCommit(); !why.isEmpty())
                    Fail(why);
            // The commit hears Stop: one heard before the file's rows reach the document's
            // file undoes the file; one heard as the commit ends comes too late for it.
            stoppable.reset();
            switch (batch.CommitHearing(progress, ClassDB::BusyWork::Merge, std::max(lines, 0), true)) {
            case ClassDB::Batch::Stored::Stopped: Fail(QStringLiteral("Stopped."));
            case ClassDB::Batch::Stored::Failed: Fail(db_.LastError());
            case ClassDB::Batch::Stored::Committed: break;
            }
            merged = true;
        } catch (const Failure& f) {
            failure = f.why;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        // A statement Stop ended failed with the engine's words: Stop is the cause.
        if (!merged && stoppable && stoppable->Stopped())
            failure = QStringLiteral("Stopped.");
        stoppable.reset();
        if (!merged) {
            // Another program's lock is named as such, as the document's other messages
            // name it, not in the engine's words (told before the rollback, which ends it).
            const QString raw = !failure.isEmpty() ? failure : collector.messages.value(collector.messages.size() - 1);
            if (db_.LockedByAnotherProgram(raw))
                failure = db_.Cause(raw);
            batch.Rollback();
        }
    }
    holding_ = false;
    if (merged) {
        for (const QString& m : collector.messages)
            Tell(m);
        if (protocol)
            for (const QString& line : std::exchange(heldLines_, {}))
                protocol(line);
        if (rowLines_ > NamedRows)
            Protocol(QStringLiteral("%1: %2 more rows were merged; the protocol names the first %3.")
                         .arg(fileName_)
                         .arg(rowLines_ - NamedRows)
                         .arg(NamedRows));
        return true;
    }
    heldLines_.clear();
    count_new = countNew;
    count_mod = countMod;
    // Of a file undone, the cause alone is told: its rows were never merged.
    messages.erase(messages.begin() + toldBefore, messages.end());
    QString text = lineNumber_ > 0 ? QStringLiteral("%1, line %2: ").arg(fileName_).arg(lineNumber_)
                                   : fileName_ + QStringLiteral(": ");
    // The cause, a sentence of its own ("The database is open read-only.").
    QString cause = !failure.isEmpty() ? failure : collector.messages.isEmpty() ? QString() : collector.messages.last();
    failedBecause = ShownText::Visible(cause.trimmed());
    while (failedBecause.endsWith(QLatin1Char('.')))
        failedBecause.chop(1);
    if (lineNumber_ > 0)
        failedBecause = QStringLiteral("line %1").arg(lineNumber_)
                        + (failedBecause.isEmpty() ? QString() : QStringLiteral(": ") + failedBecause);
    if (!cause.isEmpty()) {
        if (!cause.endsWith(QLatin1Char('.')) && !cause.endsWith(QLatin1Char('!')) && !cause.endsWith(QLatin1Char('?')))
            cause += QLatin1Char('.');
        text += cause + QLatin1Char(' ');
    }
    text += QStringLiteral("The file was not merged; the database is as it was.");
    Tell(text);
    Protocol(text);
    return false;
}

ClassUpdate::LineKind ClassUpdate::Take(const QByteArray& bytes, bool tooLong, Line& line, QString& why) const
{
    if (tooLong) {
        why = QStringLiteral("the line is too long");
        return LineKind::PassedOver;
    }
    if (bytes.trimmed().isEmpty())
        return LineKind::Blank;
    line.fields = QString::fromUtf8(bytes).split(QLatin1Char(';'));
    line.format = 1;
    if (Is(line.fields[0], "v32"))
        line.format = 3;
    else if (Is(line.fields[0], "v31"))
        line.format = 2;
    if (line.format > 1)
        line.fields.removeFirst();
    const QString table = line.fields.value(0).trimmed();
    const auto id = Schema::IdOf(table);
    if (!id) {
        why = table.isEmpty() ? QStringLiteral("the line names no table")
                              : Quoted(table) + QStringLiteral(" is no table of an update file");
        return LineKind::PassedOver;
    }
    if (!Merged(*id)) {
        why = QStringLiteral("the merge takes no rows of table ") + Schema::NameOf(*id);
        return LineKind::PassedOver;
    }
    line.table = *id;
    line.described = &Schema::Of(*id);
    // A line ended by ";" (one empty field after its last value) is read without it.
    const auto columns = static_cast<qsizetype>(line.described->columns.size());
    if (line.fields.size() == columns + 2 && line.fields.last().trimmed().isEmpty())
        line.fields.removeLast();
    why = Refusal(line);
    return why.isEmpty() ? LineKind::Merged : LineKind::PassedOver;
}

QString ClassUpdate::Refusal(const Line& line) const
{
    const auto& columns = line.described->columns;
    const qsizetype values = line.fields.size() - 1;
    const auto expected = static_cast<qsizetype>(columns.size());
    // A NUL byte ends a text for the engine's own text functions (the name search's LIKE,
    // length, instr) and for whatever takes a text as a C string: a name holding one
    // would be searched, shown and written on cut off at it.
    for (qsizetype f = 1; f < line.fields.size(); ++f)
        if (line.fields[f].contains(QChar(0)))
            return (values == expected ? QStringLiteral("the value of column %1").arg(QLatin1String(columns[static_cast<size_t>(f - 1)].name))
                                       : QStringLiteral("a value"))
                   + QStringLiteral(" holds a NUL byte, which no name or text of the program may hold");
    if (values != expected)
        // Too many: a value holding ";" shifts every later value. Too few: a line cut off.
        return QStringLiteral("%1 values where %2 has %3")
            .arg(values)
            .arg(QLatin1String(line.described->name))
            .arg(expected);
    for (size_t i = 0; i < columns.size(); ++i) {
        const Schema::Column& c = columns[i];
        if (c.exportText)
            continue;
        const QString field = line.Field(i);
        const QString name = QLatin1String(c.name);
        if (Is(name, "Name") && field.trimmed().isEmpty())
            return QStringLiteral("the name is empty");
        if ((Schema::IsWhole(c) || Schema::IsNumber(c)) && !IsNumberText(field) && !(Is(name, "match") && IsFlagWord(field)))
            return QStringLiteral("%1 in column %2 is no number").arg(Quoted(field), name);
        if (i == 0 || c.refers != nullptr) {
            // An id reaches its row only as the whole number it is: the row's own from 1,
            // a reference from 0 (none).
            const double id = Globals::ValWhole(field).value_or(0);
            const int least = i == 0 ? 1 : 0;
            if (id != std::floor(id) || id < least || id > std::numeric_limits<int>::max())
                return QStringLiteral("the id %1 in column %2 is out of range (a whole number from %3 to %4)")
                    .arg(Quoted(field), name)
                    .arg(least)
                    .arg(std::numeric_limits<int>::max());
        }
        if (IsTime(c) && !field.trimmed().isEmpty() && !IsTimeText(field))
            return QStringLiteral("%1 in column %2 is no time").arg(Quoted(field), name);
    }
    return {};
}

QString ClassUpdate::GivenBefore(const Line& line)
{
    if (!Matched(line.table))
        return {};
    // What the line holds but its state: a related row written again after each row that
    // uses it holds the same.
    QStringList values = line.fields.mid(1);
    const auto& columns = line.described->columns;
    for (size_t i = columns.size(); i-- > 0;)
        if (Is(QLatin1String(columns[i].name), "tbs") && static_cast<qsizetype>(i) < values.size())
            values.removeAt(static_cast<qsizetype>(i));
    const int fileId = Whole(line.Field("myid"));
    const QString held = values.join(QChar(0x1f));
    const auto [given, first] = State(line.table).given.try_emplace(fileId, held);
    if (first || given->second == held)
        return {};
    return QStringLiteral("the id %1 was given to another row of %2 on an earlier line")
        .arg(QString::number(fileId), Schema::NameOf(line.table));
}

void ClassUpdate::PassOver(const QString& why)
{
    if (++passedOver_ <= NamedPassedOver)
        Protocol(QStringLiteral("%1, line %2: %3; the line was passed over.")
                     .arg(fileName_, QString::number(lineNumber_), why));
}

int ClassUpdate::ScanFile(const QString& file, Progress& progress)
{
    TextLines::FileReader reader(file);
    // The first pass reads the whole file before a line is merged: its progress is
    // counted in kilobytes of the file, and Stop ends it too.
    progress.Begin(reader.SizeKilobytes(), QStringLiteral("Reading ") + fileName_ + QStringLiteral(" ..."));
    QByteArray bytes;
    bool tooLong = false;
    int count = 0;
    QString why;
    while (reader.Next(bytes, tooLong, MaxLine)) {
        ++count;
        if (progress.Cancelled())
            Fail(QStringLiteral("Stopped."));
        progress.Step(reader.TakenKilobytes(), QString());
        Line line;
        if (Take(bytes, tooLong, line, why) != LineKind::Merged || !Matched(line.table))
            continue;
        // Another row of an id already given is not taken: references reach the first.
        if (!GivenBefore(line).isEmpty())
            continue;
        if (line.format == 3) {
            Scan32Row(line);
        } else {
            // Rows of older formats have no counterpart, but a reference to them waits
            // for their merge.
            Map(line.table).emplace(Whole(line.Field("myid")), 0);
        }
    }
    FailOnReadError(reader);
    ClaimTheRest();
    return count;
}

void ClassUpdate::Scan32Row(const Line& line)
{
    const TableId t = line.table;
    TableState& s = State(t);
    const QStringList sizes = SizeColumns(t);
    // A row that belongs to another (a drive to its motor) matches the rows of its owner only.
    const Schema::Column* owner = OwnerColumn(t);
    if (!s.read) {
        s.read = true;
        QString select = QStringLiteral("select myid, tbs, Name");
        for (const QString& c : sizes)
            select += QStringLiteral(", ") + c;
        if (owner)
            select += QStringLiteral(", ") + QLatin1String(owner->name);
        // Room for every row at once: growing a table of half a million names would hold up
        // the window while it is rebuilt.
        if (RowStream rows(db_, QStringLiteral("select count(*) from ") + Schema::NameOf(t)); rows.Next() && rows.Int(0) > 0)
            s.stored.reserve(size_t(rows.Int(0)));
        RowStream row(db_, select + QStringLiteral(" from ") + Schema::NameOf(t) + QStringLiteral(" order by myid"));
        while (row.Next()) {
            QList<double> values;
            for (int c = 0; c < sizes.size(); ++c)
                values << row.Double(3 + c);
            QString key = Key(row.Text(2), values);
            if (owner)
                key += QChar(0x1d) + QString::number(row.Int(3 + static_cast<int>(sizes.size())));
            s.stored[key].rows.emplace_back(row.Int(0), row.Int(1));
        }
        // A table read in part would take rows stored for new ones.
        if (row.Failed())
            Fail(db_.LastError());
    }
    if (owner) {
        // An owner that waits for its match: the row waits with it.
        const TableState& owners = State(*Schema::IdOf(QLatin1String(owner->refers)));
        if (owners.laterIds.count(Whole(line.Field(owner->name)))) {
            ownedLater_.emplace_back(t, line.fields);
            return;
        }
    }
    const int fileId = Whole(line.Field("myid"));
    const QString rowKey = RowKey(fileId, line.Identity());
    const auto [match, fresh] = s.matched.try_emplace(rowKey, 0);
    if (fresh) {
        QString key = line.Identity();
        int ownerId = 1;
        if (owner) {
            bool waits = false;
            ownerId = Translate(*Schema::IdOf(QLatin1String(owner->refers)), Whole(line.Field(owner->name)), 0, waits);
            key += QChar(0x1d) + QString::number(ownerId);
        }
        // The rows of an owner new to the document are new.
        match->second = ownerId > 0 ? Claim(line, key, rowKey) : 0;
    }
    Map(t)[fileId] = match->second;
}

const DatabaseRecord& ClassUpdate::StoredRow(TableId table, int id)
{
    auto& rows = State(table).rows;
    auto found = rows.find(id);
    if (found == rows.end()) {
        found = rows.emplace(id, DatabaseRecord()).first;
        db_.GetRecord(Schema::NameOf(table), found->second, id);
    }
    return found->second;
}

int ClassUpdate::Claim(const Line& line, const QString& key, const QString& rowKey)
{
    const TableId t = line.table;
    TableState& s = State(t);
    const auto found = s.stored.find(key);
    if (found == s.stored.end())
        return 0;
    Candidates& candidates = found->second;
    int chosen = 0;
    if (candidates.rows.size() == 1) {
        if (!s.claimed.count(candidates.rows[0].first))
            chosen = candidates.rows[0].first;
    } else {
        // Of several, the row that holds what the line holds; references to rows later
        // in the file, or to rows it does not carry, are not known yet and take no part.
        // Without one, the line is matched once every line has taken its own.
        std::vector<Pending> waiting;
        QStringList unknown;
        const DatabaseRecord incoming = RowOf(t, line, 0, waiting, unknown);
        for (const Pending& p : waiting)
            unknown << QLatin1String(p.column);
        chosen = 0;
        if (unknown.isEmpty()) {
            if (!candidates.indexed) {
                candidates.indexed = true;
                for (const auto& row : candidates.rows)
                    candidates.byValues[Signature(t, StoredRow(t, row.first))].push_back(row.first);
            }
            const auto values = candidates.byValues.find(Signature(t, incoming));
            if (values != candidates.byValues.end())
                for (int id : values->second)
                    if (!s.claimed.count(id)) {
                        chosen = id;
                        break;
                    }
        } else {
            const auto skip = [&unknown](const Schema::Column& c) {
                return unknown.contains(QLatin1String(c.name), Qt::CaseInsensitive);
            };
            const QString values = Signature(t, incoming, skip);
            for (const auto& row : candidates.rows)
                if (!s.claimed.count(row.first) && Signature(t, StoredRow(t, row.first), skip) == values) {
                    chosen = row.first;
                    break;
                }
        }
        if (chosen == 0) {
            s.later.push_back({rowKey, key, Whole(line.Field("myid"))});
            s.laterIds.insert(s.later.back().fileId);
        }
    }
    if (chosen)
        s.claimed.insert(chosen);
    return chosen;
}

int ClassUpdate::FirstFree(const TableState& s, const Candidates& candidates)
{
    // A received row before the user's own, else the first free one.
    int first = 0;
    for (const auto& [id, tbs] : candidates.rows) {
        if (s.claimed.count(id))
            continue;
        if (tbs >= Schema::Tbs::Submitted)
            return id;
        if (first == 0)
            first = id;
    }
    return first;
}

void ClassUpdate::ClaimTheRest()
{
    const auto claim = [this] {
        for (TableState& s : tables_) {
            for (const LaterClaim& c : s.later) {
                const int chosen = FirstFree(s, s.stored[c.key]);
                if (chosen)
                    s.claimed.insert(chosen);
                s.matched[c.rowKey] = chosen;
                s.map[c.fileId] = chosen;
            }
            s.later.clear();
            s.laterIds.clear();
        }
    };
    claim();
    // The rows whose owners were matched just now.
    for (const auto& [table, fields] : std::exchange(ownedLater_, {})) {
        Line line;
        line.fields = fields;
        line.format = 3;
        line.table = table;
        line.described = &Schema::Of(table);
        Scan32Row(line);
    }
    claim();
}

bool ClassUpdate::ImportFile(const QString& file, int lines, Progress& progress)
{
    TextLines::FileReader reader(file);
    if (!reader.IsOpen())
        return false;
    progress.Begin(lines, QStringLiteral("Processing ") + fileName_ + QStringLiteral(" ..."));
    QByteArray bytes;
    bool tooLong = false;
    lineNumber_ = 0;
    QString why;
    while (reader.Next(bytes, tooLong, MaxLine)) {
        ++lineNumber_;
        if (progress.Cancelled())
            Fail(QStringLiteral("Stopped."));
        Line line;
        LineKind kind = Take(bytes, tooLong, line, why);
        if (kind == LineKind::Merged) {
            why = GivenBefore(line);
            if (!why.isEmpty())
                kind = LineKind::PassedOver;
        }
        switch (kind) {
        case LineKind::Blank: break;
        case LineKind::Merged: MergeLine(line); break;
        case LineKind::PassedOver:
            PassOver(why);
            // The points that follow a motor passed over are not its.
            if (line.described == &Schema::Of(TableId::Motors)) {
                StoreMData();
                motorId_ = 0;
            }
            break;
        }
        progress.Step(lineNumber_, QString());
    }
    FailOnReadError(reader);
    StoreMData();
    ResolvePending();
    if (passedOver_ > NamedPassedOver)
        Protocol(QStringLiteral("%1: %2 lines in all were passed over.").arg(fileName_, QString::number(passedOver_)));
    return true;
}

void ClassUpdate::MergeLine(Line& line)
{
    switch (line.table) {
    case TableId::Motors:
        StoreMData();
        motorFileId_ = Whole(line.Field("myid"));
        motorName_ = line.Field("Name");
        motorId_ = ImportNamed(line.table, line);
        break;
    case TableId::MData:
        ImportMData(line);
        break;
    case TableId::DriveSets:
        ImportDrive(line);
        break;
    default:
        ImportNamed(line.table, line);
        break;
    }
}

int ClassUpdate::Translate(TableId refers, int fileId, int fallback, bool& waits) const
{
    const IdMap& map = tables_[Index(refers)].map;
    const auto found = map.find(fileId);
    if (found == map.end())
        return fallback;
    if (found->second > 0)
        return found->second;
    // A row of the file not merged yet: set when it is.
    waits = true;
    return fallback;
}

DatabaseRecord ClassUpdate::RowOf(TableId table, const Line& line, int tbs, std::vector<Pending>& waiting,
                                  QStringList& uncarried)
{
    DatabaseRecord record;
    const auto& columns = line.described->columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Schema::Column& c = columns[i];
        const QString name = QLatin1String(c.name);
        const QString field = c.exportText ? QLatin1String(c.exportText) : line.Field(i);
        if (i == 0)
            continue;  // myid: the stored row's or a new one
        if (Is(name, "tbs")) {
            record.AppendNew(name, tbs);
        } else if (c.refers != nullptr) {
            const TableId refers = *Schema::IdOf(QLatin1String(c.refers));
            bool waits = false;
            const int fileRef = Whole(field);
            record.AppendNew(name, Translate(refers, fileRef, Schema::DefaultReference(QLatin1String(c.refers)), waits));
            if (waits)
                waiting.push_back({table, 0, c.name, refers, fileRef});
            else if (fileRef != 0 && !tables_[Index(refers)].map.count(fileRef))
                uncarried << name;
        } else if (Is(name, "match")) {
            record.AppendNew(name, Whole(field) == 1 || Is(field.trimmed(), "True") ? 1 : 0);
        } else if (Schema::IsWhole(c)) {
            record.AppendNew(name, Whole(field));
        } else if (Schema::IsNumber(c)) {
            record.AppendNew(name, Number(field));
        } else if (Schema::IsText(c)) {
            record.AppendNew(name, field);
        } else {
            // The time of the last change: the file's, else now.
            const QDateTime time = Globals::ParseSqlDateTime(field);
            record.AppendNew(name, Globals::SqlDateTime(time.isValid() ? time : QDateTime::currentDateTime()));
        }
    }
    return record;
}

int ClassUpdate::StateOf(int fileState) const
{
    // The user's own and marked rows stay so; every other state is the merge's.
    return fileState == Schema::Tbs::Own || fileState == Schema::Tbs::Marked ? fileState : defaultTbs_;
}

bool ClassUpdate::TakeState(TableId table, int id, const DatabaseRecord& incoming, const DatabaseRecord& existing)
{
    const int state = incoming.Int(QStringLiteral("tbs"));
    if (existing.Int(QStringLiteral("tbs")) == state)
        return false;
    if (!db_.Execute(QStringLiteral("update %1 set tbs=? where myid=?").arg(Schema::NameOf(table)), {state, id}))
        Fail(db_.LastError());
    return true;
}

void ClassUpdate::KeepUncarried(DatabaseRecord& incoming, const DatabaseRecord& existing, const QStringList& uncarried)
{
    for (const QString& column : uncarried)
        incoming.Column(column, existing.Value(column));
}

bool ClassUpdate::Identical(TableId table, const DatabaseRecord& incoming, int id, DatabaseRecord& existing)
{
    existing.Clear();
    db_.GetRecord(Schema::NameOf(table), existing, id);
    return ContentIdentical(table, incoming, existing);
}

ConflictAnswer ClassUpdate::AskConflict(TableId table, DatabaseRecord& incoming, const DatabaseRecord& existing)
{
    const QString fileName = incoming.Text(QStringLiteral("Name"));
    for (;;) {
        const ConflictAnswer answer = conflicts_.Ask(table, existing, incoming);
        if (answer != ConflictAnswer::Rename) {
            // A name given to an earlier question of this row is no longer asked for.
            incoming.Column(QStringLiteral("Name"), fileName);
            return answer;
        }
        if (!NameTaken(db_, table, incoming.Text(QStringLiteral("Name"))))
            return answer;
    }
}

int ClassUpdate::ImportNamed(TableId table, const Line& line)
{
    const QString name = line.Field("Name");
    if (SkipsBlankNames(table) && name.startsWith(QLatin1Char(' ')))
        return 0;
    const int fileState = line.State();
    const int fileId = Whole(line.Field("myid"));
    TableState& s = State(table);
    const QString rowKey = RowKey(fileId, line.Identity());
    // A row the file brought before (a speed controller after each motor that uses it)
    // is merged once.
    if (s.settled.count(rowKey))
        return 0;
    const auto match = s.matched.find(rowKey);
    int id = match == s.matched.end() ? 0 : match->second;
    if (fileState != 7 && fileState != 8 && id != 0)
        return 0;
    std::vector<Pending> waiting;
    QStringList uncarried;
    DatabaseRecord incoming = RowOf(table, line, StateOf(fileState), waiting, uncarried);
    DatabaseRecord existing;
    ConflictAnswer answer = ConflictAnswer::Discard;
    bool asked = false;
    if (compareAll && id > 0) {
        if (Identical(table, incoming, id, existing))
            return 0;
        asked = true;
        if (AskConflict(table, incoming, existing) == ConflictAnswer::Rename)
            id = 0;
    }
    int existingState = 0;
    if (id > 0)
        existingState = db_.GetEntry(Schema::NameOf(table), QStringLiteral("tbs"), id).toInt();
    if (id > 0 && existingState < Schema::Tbs::Submitted && !Identical(table, incoming, id, existing)) {
        asked = true;
        answer = AskConflict(table, incoming, existing);
        if (answer == ConflictAnswer::Rename)
            id = 0;
    }
    const bool write = id == 0 || answer != ConflictAnswer::Discard
                       || (existingState == Schema::Tbs::Submitted && fileState == 8)
                       || existingState == Schema::Tbs::Received || existingState == Schema::Tbs::ReceivedLatest;
    if (!write) {
        if (asked)
            s.settled.insert(rowKey);
        return 0;
    }
    if (id > 0) {
        if (existing.Size() == 0)
            db_.GetRecord(Schema::NameOf(table), existing, id);
        KeepUncarried(incoming, existing, uncarried);
    }
    if (id > 0 && waiting.empty()) {
        // A stored row that would be written with the values it holds stays as it is.
        if (table == TableId::Motors) {
            // The constants follow from the motor's points, which come after it.
            const auto constants = [](const Schema::Column& c) { return DerivedFromPoints(c, Auswertung::MaxPoints); };
            if (Signature(table, incoming, constants) == Signature(table, existing, constants)) {
                held_ = HeldMotor{incoming, existing, id, fileId, rowKey};
                return id;
            }
        } else if (Signature(table, incoming) == Signature(table, existing)) {
            s.settled.insert(rowKey);
            TakeState(table, id, incoming, existing);
            return id;
        }
    }
    return WriteRow(table, incoming, id, fileId, rowKey, waiting);
}

int ClassUpdate::WriteRow(TableId table, DatabaseRecord& record, int id, int fileId, const QString& rowKey,
                          std::vector<Pending>& waiting)
{
    if (id == 0) {
        ++count_new;
    } else {
        ++count_mod;
        // The user's bookmark of the stored row stays.
        if (Schema::Of(table).Find(QStringLiteral("match")))
            record.Column(QStringLiteral("match"), db_.GetEntry(Schema::NameOf(table), QStringLiteral("match"), id).toInt());
    }
    id = Write(table, record, id);
    for (Pending& p : waiting) {
        p.row = id;
        pending_.push_back(p);
    }
    Map(table)[fileId] = id;
    State(table).matched[rowKey] = id;
    State(table).settled.insert(rowKey);

    const QString stored = record.Text(QStringLiteral("Name"));
    switch (table) {
    case TableId::Batteries: RowLine(QStringLiteral("  Battery ") + stored); break;
    case TableId::ESC: RowLine(QStringLiteral("  ESC ") + stored); break;
    case TableId::Gear:
        RowLine(QStringLiteral("  Gearbox ") + Gearbox::ShownName(stored, record.Double(QStringLiteral("ratG"))));
        break;
    case TableId::Props:
        RowLine(QStringLiteral("  Propeller ")
                + Propeller::ShownName(stored, record.Double(QStringLiteral("Dia")),
                                       record.Double(QStringLiteral("Pitch")), true,
                                       record.Int(QStringLiteral("Folder")) == 1, record.Double(QStringLiteral("Hub"))));
        break;
    case TableId::Stators: RowLine(QStringLiteral("  Stator ") + stored); break;
    case TableId::Motors: RowLine(QStringLiteral("  Motor ") + stored); break;
    default: break;
    }
    return id;
}

int ClassUpdate::Write(TableId table, DatabaseRecord& record, int id)
{
    const Schema::Table& t = Schema::Of(table);
    const QString name = QLatin1String(t.name);
    QVariantList values;
    QStringList columns;
    for (size_t i = 1; i < t.columns.size(); ++i) {
        columns << QLatin1String(t.columns[i].name);
        values << record.Value(columns.last());
    }
    if (id > 0) {
        values << id;
        if (!db_.Execute(QStringLiteral("update %1 set %2=? where myid=?").arg(name, columns.join(QStringLiteral("=?,"))),
                         values))
            Fail(db_.LastError());
        return id;
    }
    int& next = State(table).nextId;
    if (next == 0) {
        RowStream row(db_, QStringLiteral("select max(myid) from ") + name);
        const qint64 last = row.Next() ? row.Value(0).toLongLong() : 0;
        if (row.Failed())
            Fail(db_.LastError());
        if (last >= std::numeric_limits<int>::max())
            Fail(QStringLiteral("Table %1 has no further id.").arg(name));
        next = static_cast<int>(std::max<qint64>(last, 0)) + 1;
    }
    if (next == std::numeric_limits<int>::max())
        Fail(QStringLiteral("Table %1 has no further id.").arg(name));
    values.prepend(next);
    QString marks = QStringLiteral("?");
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks += QStringLiteral(",?");
    if (!db_.Execute(QStringLiteral("insert into %1 (myid,%2) values (%3)").arg(name, columns.join(QLatin1Char(',')), marks),
                     values))
        Fail(db_.LastError());
    return next++;
}

void ClassUpdate::ImportMData(const Line& line)
{
    if (motorId_ == 0 || Whole(line.Field("motor_id")) != motorFileId_)
        return;
    if (points_.size() >= static_cast<size_t>(Auswertung::MaxPoints)) {
        if (!tooManyPoints_)
            Tell(QStringLiteral("%1, line %2: motor %3 has more than %4 measured points; the first %4 are taken.")
                     .arg(fileName_, QString::number(lineNumber_), motorName_,
                          QString::number(Auswertung::MaxPoints)));
        tooManyPoints_ = true;
        return;
    }
    Point p;
    p.U = Number(line.Field("U"));
    p.I = Number(line.Field("I"));
    p.n = Number(line.Field("n"));
    p.noLoad = Whole(line.Field("IsNoLoad")) == 1;
    p.propFileId = Whole(line.Field("prop_id"));
    p.Alt = Number(line.Field("Alt"));
    p.Temp = Number(line.Field("Temp"));
    points_.push_back(p);
}

namespace {

// A motor's point rows, in the order its points take them (Motor::DB2A, Motor::A2DB).
const QString PointRows = QStringLiteral(" from MData where motor_id=? order by myid, rowid");

} // namespace

bool ClassUpdate::PointsStored(int motorId, const std::vector<Point>& points) const
{
    RowStream row(db_, QStringLiteral("select U, n, I, IsNoLoad, prop_id, Alt, Temp") + PointRows, {motorId});
    size_t k = 0;
    for (; row.Next(); ++k) {
        if (k >= points.size())
            return false;
        const Point& p = points[k];
        bool waits = false;
        const int prop = p.noLoad ? 0 : Translate(TableId::Props, p.propFileId, 0, waits);
        if (waits || row.Double(0) != p.U || row.Double(1) != p.n || row.Double(2) != p.I
            || (row.Int(3) == 1) != p.noLoad || row.Int(4) != prop
            || row.Int(5) != Globals::ToInt(std::round(p.Alt)) || row.Double(6) != p.Temp)
            return false;
    }
    return !row.Failed() && k == points.size();
}

void ClassUpdate::StoreMData()
{
    std::vector<Point> points = std::move(points_);
    points_.clear();
    tooManyPoints_ = false;
    if (held_) {
        HeldMotor held = std::move(*held_);
        held_.reset();
        const size_t n = points.size();
        const auto derived = [n](const Schema::Column& c) { return DerivedFromPoints(c, n); };
        if (Signature(TableId::Motors, held.record, derived) == Signature(TableId::Motors, held.existing, derived)
            && (n == 0 || PointsStored(held.id, points))) {
            State(TableId::Motors).settled.insert(held.rowKey);
            if (TakeState(TableId::Motors, held.id, held.record, held.existing) && n > 0
                && !db_.Execute(QStringLiteral("update MData set tbs=? where motor_id=?"),
                                {held.record.Int(QStringLiteral("tbs")), held.id}))
                Fail(db_.LastError());
            return;
        }
        std::vector<Pending> none;
        WriteRow(TableId::Motors, held.record, held.id, held.fileId, held.rowKey, none);
    }
    if (motorId_ == 0 || points.empty())
        return;
    // The motor's speed controller and gearbox may have come after it.
    ResolvePending();
    Motor m(&db_);
    if (m.DB2M(motorId_) != motorId_)
        return;
    motorName_ = m.Name;
    const int n = static_cast<int>(points.size());
    if (m.Kv <= 0 && n < 2) {
        Tell(QStringLiteral("%1: motor %2 has no speed constant; its one measured point was not evaluated.")
                 .arg(fileName_, m.Name));
        return;
    }
    if (m.mesc_id > 0 && m.esc.DB2ESC(m.mesc_id) != m.mesc_id)
        m.mesc_id = 0;
    m.SetRLoss(m.mesc_id > 0 ? &m.esc : nullptr);
    m.ke = m.Kv > 0 ? 30 / std::numbers::pi / m.Kv : 0;
    m.R = n < 2 ? 1.5 * m.Rm + 0.003 : m.Rm;
    m.a.ClearPoints();
    std::vector<std::pair<int, int>> waitingProps;  // (point, file id of its propeller)
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<size_t>(k);
        const Point& p = points[i];
        m.a.Um[i] = p.U;
        m.a.Im[i] = p.I;
        m.a.SetSpeedRpm(i, p.n);   // the row takes the file's speed as written
        m.a.IsNoLoad[i] = p.noLoad;
        bool waits = false;
        m.a.prop_id[i] = Translate(TableId::Props, p.propFileId, 0, waits);
        if (waits && !p.noLoad)
            waitingProps.emplace_back(k, p.propFileId);
        m.a.Alt[i] = p.Alt;
        m.a.Temp[i] = p.Temp;
        m.a.tbs[i] = defaultTbs_;
        if (m.a.Om[i] > 0)
            ++m.a.mpt_rpm;
    }
    m.a.mpt = n;
    m.a.motor_id = motorId_;
    m.meas = n;
    if (!m.EvaluatePoints()) {
        Tell(QStringLiteral("%1: the measured points of motor %2 give no fit; the motor keeps the file's constants.")
                 .arg(fileName_, m.Name));
        return;
    }
    if (!m.StoreEvaluation())
        Fail(db_.LastError());
    if (waitingProps.empty())
        return;
    // A point's row takes the propeller that comes later in the file.
    std::vector<qint64> rows;
    {
        RowStream row(db_, QStringLiteral("select rowid") + PointRows, {motorId_});
        while (row.Next())
            rows.push_back(row.Value(0).toLongLong());
        if (row.Failed())
            Fail(db_.LastError());
    }
    for (const auto& [k, fileId] : waitingProps)
        if (static_cast<size_t>(k) < rows.size())
            pending_.push_back({TableId::MData, rows[static_cast<size_t>(k)], "prop_id", TableId::Props, fileId, true});
}

void ClassUpdate::ImportDrive(const Line& line)
{
    if (line.format != 3)
        return;
    const int fileState = line.State();
    const int fileId = Whole(line.Field("myid"));
    const TableId table = TableId::DriveSets;
    TableState& s = State(table);
    const QString rowKey = RowKey(fileId, line.Identity());
    if (s.settled.count(rowKey))
        return;
    const auto match = s.matched.find(rowKey);
    int id = match == s.matched.end() ? 0 : match->second;
    if (fileState != 7 && fileState != 8 && id != 0)
        return;
    std::vector<Pending> waiting;
    QStringList uncarried;
    DatabaseRecord incoming = RowOf(table, line, StateOf(fileState), waiting, uncarried);
    // A drive belongs to its motor: without one merged or stored it is not taken.
    const auto& motors = Map(TableId::Motors);
    const auto motor = motors.find(Whole(line.Field("mot_id")));
    if (motor == motors.end() || motor->second <= 0) {
        PassOver(QStringLiteral("drive %1 names no motor of the file").arg(Quoted(line.Field("Name"))));
        return;
    }
    incoming.Column(QStringLiteral("mot_id"), motor->second);
    std::erase_if(waiting, [](const Pending& p) { return p.refers == TableId::Motors; });
    bool besideOwn = false;
    if (id > 0) {
        DatabaseRecord existing;
        db_.GetRecord(Schema::NameOf(table), existing, id);
        DatabaseRecord kept = incoming;
        KeepUncarried(kept, existing, uncarried);
        if (waiting.empty() && Signature(table, kept) == Signature(table, existing)) {
            s.settled.insert(rowKey);
            // The user's own drive stays the user's; another takes the state a write gives.
            if (existing.Int(QStringLiteral("tbs")) >= Schema::Tbs::Submitted)
                TakeState(table, id, incoming, existing);
            return;
        }
        if (existing.Int(QStringLiteral("tbs")) < Schema::Tbs::Submitted) {
            // The user's own drive stays; the received one is added beside it.
            id = 0;
            besideOwn = true;
        } else {
            incoming = kept;
            incoming.Column(QStringLiteral("match"), existing.Int(QStringLiteral("match")));
        }
    }
    id = Write(table, incoming, id);
    s.matched[rowKey] = id;
    s.settled.insert(rowKey);
    for (Pending& p : waiting) {
        p.row = id;
        pending_.push_back(p);
    }
    if (besideOwn)
        RowLine(QStringLiteral("  Drive %1: added beside your own drive of this name, which stays as it is")
                    .arg(incoming.Text(QStringLiteral("Name"))));
}

void ClassUpdate::ResolvePending()
{
    std::vector<Pending> still;
    for (const Pending& p : pending_) {
        const IdMap& map = tables_[Index(p.refers)].map;
        const auto found = map.find(p.fileId);
        if (found == map.end() || found->second <= 0) {
            still.push_back(p);
            continue;
        }
        if (!db_.Execute(QStringLiteral("update %1 set %2=? where %3=?")
                             .arg(Schema::NameOf(p.table), QLatin1String(p.column),
                                  p.byRowid ? QStringLiteral("rowid") : QStringLiteral("myid")),
                         {found->second, p.row}))
            Fail(db_.LastError());
    }
    pending_ = std::move(still);
}

bool MergeUpdateFiles(ClassUpdate& update, const QStringList& files, Progress& progress)
{
    bool all = true;
    for (const QString& file : files) {
        if (progress.Cancelled()) {
            all = false;
            break;
        }
        if (update.protocol)
            update.protocol(QStringLiteral("Processing ") + ShownText::Visible(QFileInfo(file).fileName())
                            + QStringLiteral(" ..."));
        if (!update.DoUpdate(file, progress)) {
            all = false;
            break;
        }
    }
    if (update.protocol) {
        update.protocol(QString());
        update.protocol(QStringLiteral("New entries: ") + QString::number(update.count_new));
        update.protocol(QStringLiteral("Entries changed: ") + QString::number(update.count_mod));
    }
    return all;
}

} // namespace Exchange
