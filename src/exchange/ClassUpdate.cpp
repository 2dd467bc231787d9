#include "exchange/ClassUpdate.h"

#include "exchange/TextLines.h"

#include "app/Globals.h"
#include "app/RowStream.h"
#include "model/Motor.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <numbers>

namespace Exchange {

using Schema::TableId;

namespace {

// A failure that ends the merge of the file: its transaction is undone.
struct Failure {
    QString why;
};

size_t Index(TableId table) { return static_cast<size_t>(table); }

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The named tables a first pass maps, and whether their merge passes over rows whose
// name begins with a blank (the built-in rows).
bool Mapped(TableId t)
{
    return t != TableId::MData && t != TableId::Versioninfo;
}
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
};

ClassUpdate::ClassUpdate(ClassDB& db, NameConflicts& conflicts, int defaultTbs)
    : db_(db), conflicts_(conflicts), defaultTbs_(defaultTbs)
{
}

void ClassUpdate::Protocol(const QString& line)
{
    if (protocol)
        protocol(line);
}

void ClassUpdate::Fail(const QString& why) { throw Failure{why}; }

bool ClassUpdate::DoUpdate(const QString& file, Progress& progress)
{
    for (auto& map : maps_)
        map.clear();
    for (auto& names : byName_)
        names.clear();
    byNameRead_.fill(false);
    nextId_.fill(0);
    pending_.clear();
    points_.clear();
    motorId_ = motorFileId_ = 0;
    unknownLines_ = 0;
    fileName_ = QFileInfo(file).fileName();
    lineNumber_ = 0;

    if (!TextLines::FileReader(file).IsOpen()) {
        messages << QStringLiteral("%1 cannot be read.").arg(fileName_);
        return false;
    }
    const int countNew = count_new, countMod = count_mod;
    ClassDB::ErrorCollector collector(db_);
    bool merged = false;
    QString failure;
    {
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
            const int lines = ScanFile(file);
            if (lines > 0 && !ImportFile(file, lines, progress))
                Fail(QString());
            if (!batch.Commit())
                Fail(db_.LastError());
            merged = true;
        } catch (const Failure& f) {
            failure = f.why;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!merged)
            batch.Rollback();
    }
    if (merged) {
        messages << collector.messages;
        if (unknownLines_ > 0)
            messages << QStringLiteral("%1: %2 lines name no table of the database and were passed over.")
                            .arg(fileName_)
                            .arg(unknownLines_);
        return true;
    }
    count_new = countNew;
    count_mod = countMod;
    QString text = lineNumber_ > 0 ? QStringLiteral("%1, line %2: ").arg(fileName_).arg(lineNumber_)
                                   : fileName_ + QStringLiteral(": ");
    if (!failure.isEmpty())
        text += failure + QLatin1Char(' ');
    else if (!collector.messages.isEmpty())
        text += collector.messages.last() + QLatin1Char(' ');
    messages << text + QStringLiteral("The file was not merged; the database is as it was.");
    return false;
}

namespace {

// Splits a line into its format and fields; false for a line no table of the
// description takes (passed over).
bool Parse(const QByteArray& bytes, QStringList& fields, int& format)
{
    const QString text = QString::fromUtf8(bytes);
    fields = text.split(QLatin1Char(';'));
    format = 1;
    if (Is(fields[0], "v32"))
        format = 3;
    else if (Is(fields[0], "v31"))
        format = 2;
    if (format > 1)
        fields.removeFirst();
    return !fields.isEmpty();
}

} // namespace

int ClassUpdate::ScanFile(const QString& file)
{
    TextLines::FileReader reader(file);
    QByteArray bytes;
    bool tooLong = false;
    int count = 0;
    while (reader.Next(bytes, tooLong, MaxLine)) {
        ++count;
        Line line;
        if (tooLong || !Parse(bytes, line.fields, line.format))
            continue;
        const auto id = Schema::IdOf(line.fields[0]);
        if (!id || !Mapped(*id))
            continue;
        line.table = *id;
        line.described = &Schema::Of(*id);
        if (line.format == 3) {
            Scan32Row(line);
        } else {
            // Rows of older formats have no counterpart, but a reference to them waits
            // for their merge.
            Map(*id).emplace(Whole(line.Field("myid")), 0);
        }
    }
    return count;
}

void ClassUpdate::Scan32Row(const Line& line)
{
    const TableId t = line.table;
    auto& names = byName_[Index(t)];
    const QStringList sizes = SizeColumns(t);
    if (!byNameRead_[Index(t)]) {
        byNameRead_[Index(t)] = true;
        QString select = QStringLiteral("select myid, Name");
        for (const QString& c : sizes)
            select += QStringLiteral(", ") + c;
        RowStream row(db_, select + QStringLiteral(" from ") + Schema::NameOf(t) + QStringLiteral(" order by myid"));
        while (row.Next()) {
            QList<double> values;
            for (int c = 0; c < sizes.size(); ++c)
                values << row.Double(2 + c);
            names.emplace(Key(row.Text(1), values), row.Int(0));  // the first row of a name wins
        }
    }
    QList<double> values;
    for (const QString& c : sizes)
        values << Number(line.Field(c.toLatin1().constData()));
    const auto found = names.find(Key(line.Field("Name"), values));
    Map(t)[Whole(line.Field("myid"))] = found == names.end() ? 0 : found->second;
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
    while (reader.Next(bytes, tooLong, MaxLine)) {
        ++lineNumber_;
        if (progress.Cancelled())
            Fail(QStringLiteral("Stopped."));
        if (tooLong) {
            messages << QStringLiteral("%1, line %2: the line is too long and was passed over.")
                            .arg(fileName_)
                            .arg(lineNumber_);
        } else {
            Line line;
            if (Parse(bytes, line.fields, line.format))
                MergeLine(line);
        }
        progress.Step(lineNumber_, QString());
    }
    StoreMData();
    ResolvePending();
    return true;
}

void ClassUpdate::MergeLine(Line& line)
{
    const QString table = line.fields[0].trimmed();
    const auto id = Schema::IdOf(table);
    if (!id || *id == TableId::Versioninfo) {
        if (!table.isEmpty() && !Is(table, "Versioninfo") && !Is(table, "TolvaData"))
            ++unknownLines_;
        return;
    }
    line.table = *id;
    line.described = &Schema::Of(*id);
    const qsizetype values = line.fields.size() - 1;
    const auto expected = static_cast<qsizetype>(line.described->columns.size());
    if (values > expected) {
        // A value holding ";" shifts every later value: the row cannot be read.
        messages << QStringLiteral("%1, line %2: %3 values where %4 has %5; the line was passed over.")
                        .arg(fileName_)
                        .arg(lineNumber_)
                        .arg(values)
                        .arg(table)
                        .arg(expected);
        if (*id == TableId::Motors) {
            StoreMData();
            motorId_ = 0;
        }
        return;
    }
    switch (*id) {
    case TableId::Motors:
        StoreMData();
        motorFileId_ = Whole(line.Field("myid"));
        motorName_ = line.Field("Name");
        motorId_ = ImportNamed(*id, line);
        break;
    case TableId::MData:
        ImportMData(line);
        break;
    case TableId::DriveSets:
        ImportDrive(line);
        break;
    default:
        ImportNamed(*id, line);
        break;
    }
}

int ClassUpdate::Translate(TableId refers, int fileId, int fallback, bool& waits) const
{
    const IdMap& map = maps_[Index(refers)];
    const auto found = map.find(fileId);
    if (found == map.end())
        return fallback;
    if (found->second > 0)
        return found->second;
    // A row of the file not merged yet: set when it is.
    waits = true;
    return fallback;
}

DatabaseRecord ClassUpdate::RowOf(TableId table, const Line& line, int tbs, std::vector<Pending>& waiting)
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
        } else if (Is(name, "match")) {
            record.AppendNew(name, Whole(field) == 1 ? 1 : 0);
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

bool ClassUpdate::Identical(TableId table, const DatabaseRecord& incoming, int id, DatabaseRecord& existing)
{
    existing.Clear();
    db_.GetRecord(Schema::NameOf(table), existing, id);
    return ContentIdentical(table, incoming, existing);
}

ConflictAnswer ClassUpdate::AskConflict(TableId table, DatabaseRecord& incoming, const DatabaseRecord& existing)
{
    for (;;) {
        const ConflictAnswer answer = conflicts_.Ask(table, existing, incoming);
        if (answer != ConflictAnswer::Rename)
            return answer;
        const QString name = incoming.Text(QStringLiteral("Name"));
        if (db_.GetID(QStringLiteral("select myid from %1 where name=?").arg(Schema::NameOf(table)), {name}) == 0)
            return answer;
    }
}

int ClassUpdate::ImportNamed(TableId table, const Line& line)
{
    const QString name = line.Field("Name");
    if (SkipsBlankNames(table) && name.startsWith(QLatin1Char(' ')))
        return 0;
    const int fileState = Whole(line.Field("tbs"));
    const int fileId = Whole(line.Field("myid"));
    int id = Map(table).count(fileId) ? Map(table)[fileId] : 0;
    if (fileState != 7 && fileState != 8 && id != 0)
        return 0;
    std::vector<Pending> waiting;
    DatabaseRecord incoming = RowOf(table, line, fileState > 1 ? defaultTbs_ : fileState, waiting);
    DatabaseRecord existing;
    ConflictAnswer answer = ConflictAnswer::Discard;
    if (compareAll && id > 0) {
        if (Identical(table, incoming, id, existing))
            return 0;
        if (AskConflict(table, incoming, existing) == ConflictAnswer::Rename)
            id = 0;
    }
    int existingState = 0;
    if (id > 0)
        existingState = db_.GetEntry(Schema::NameOf(table), QStringLiteral("tbs"), id).toInt();
    if (id > 0 && existingState < Schema::Tbs::Submitted && !Identical(table, incoming, id, existing)) {
        answer = AskConflict(table, incoming, existing);
        if (answer == ConflictAnswer::Rename)
            id = 0;
    }
    const bool write = id == 0 || answer != ConflictAnswer::Discard
                       || (existingState == Schema::Tbs::Submitted && fileState == 8)
                       || existingState == Schema::Tbs::Received || existingState == Schema::Tbs::ReceivedLatest;
    if (!write)
        return 0;
    if (id == 0) {
        ++count_new;
    } else {
        ++count_mod;
        // The user's bookmark of the stored row stays.
        if (Schema::Of(table).Find(QStringLiteral("match")))
            incoming.Column(QStringLiteral("match"),
                            db_.GetEntry(Schema::NameOf(table), QStringLiteral("match"), id).toInt());
    }
    id = Write(table, incoming, id);
    for (Pending& p : waiting) {
        p.row = id;
        pending_.push_back(p);
    }
    Map(table)[fileId] = id;

    const QString stored = incoming.Text(QStringLiteral("Name"));
    switch (table) {
    case TableId::Batteries: Protocol(QStringLiteral("  Battery ") + stored); break;
    case TableId::ESC: Protocol(QStringLiteral("  ESC ") + stored); break;
    case TableId::Gear:
        Protocol(QStringLiteral("  Gearbox %1 %2:1").arg(stored, Globals::Str(incoming.Double(QStringLiteral("ratG")))));
        break;
    case TableId::Props: {
        QString full = Globals::Str(incoming.Double(QStringLiteral("Dia"))) + QLatin1Char('x')
                       + Globals::Str(incoming.Double(QStringLiteral("Pitch"))) + QLatin1Char(' ') + stored;
        if (incoming.Int(QStringLiteral("Folder")) == 1)
            full += QLatin1Char(' ') + Globals::Str(incoming.Double(QStringLiteral("Hub"))) + QStringLiteral("mm");
        Protocol(QStringLiteral("  Propeller ") + full);
        break;
    }
    case TableId::Stators: Protocol(QStringLiteral("  Stator ") + stored); break;
    case TableId::Motors: Protocol(QStringLiteral("  Motor ") + stored); break;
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
    int& next = nextId_[Index(table)];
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
            messages << QStringLiteral("%1, line %2: motor %3 has more than %4 measured points; the first %4 are taken.")
                            .arg(fileName_)
                            .arg(lineNumber_)
                            .arg(motorName_)
                            .arg(Auswertung::MaxPoints);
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

void ClassUpdate::StoreMData()
{
    const std::vector<Point> points = std::move(points_);
    points_.clear();
    tooManyPoints_ = false;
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
        messages << QStringLiteral("%1: motor %2 has no speed constant; its one measured point was not evaluated.")
                        .arg(fileName_, m.Name);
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
        m.a.Om[i] = p.n * std::numbers::pi / 30;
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
        messages << QStringLiteral("%1: the measured points of motor %2 give no fit; the motor keeps the file's constants.")
                        .arg(fileName_, m.Name);
        return;
    }
    if (!m.StoreEvaluation())
        Fail(db_.LastError());
    for (const auto& [k, fileId] : waitingProps)
        pending_.push_back({TableId::MData, m.a.id[static_cast<size_t>(k)], "prop_id", TableId::Props, fileId});
}

void ClassUpdate::ImportDrive(const Line& line)
{
    if (line.format != 3)
        return;
    const int fileState = Whole(line.Field("tbs"));
    const int fileId = Whole(line.Field("myid"));
    const TableId table = TableId::DriveSets;
    int id = Map(table).count(fileId) ? Map(table)[fileId] : 0;
    if (fileState != 7 && fileState != 8 && id != 0)
        return;
    std::vector<Pending> waiting;
    DatabaseRecord incoming = RowOf(table, line, fileState > 1 ? defaultTbs_ : fileState, waiting);
    // A drive belongs to its motor: without one merged or stored it is not taken.
    const auto& motors = Map(TableId::Motors);
    const auto motor = motors.find(Whole(line.Field("mot_id")));
    if (motor == motors.end() || motor->second <= 0) {
        messages << QStringLiteral("%1, line %2: drive %3 names no motor of the file; it was passed over.")
                        .arg(fileName_)
                        .arg(lineNumber_)
                        .arg(line.Field("Name"));
        return;
    }
    incoming.Column(QStringLiteral("mot_id"), motor->second);
    std::erase_if(waiting, [](const Pending& p) { return p.refers == TableId::Motors; });
    if (id > 0)
        incoming.Column(QStringLiteral("match"), db_.GetEntry(Schema::NameOf(table), QStringLiteral("match"), id).toInt());
    id = Write(table, incoming, id);
    for (Pending& p : waiting) {
        p.row = id;
        pending_.push_back(p);
    }
}

void ClassUpdate::ResolvePending()
{
    std::vector<Pending> still;
    for (const Pending& p : pending_) {
        const IdMap& map = maps_[Index(p.refers)];
        const auto found = map.find(p.fileId);
        if (found == map.end() || found->second <= 0) {
            still.push_back(p);
            continue;
        }
        if (!db_.Execute(QStringLiteral("update %1 set %2=? where myid=?")
                             .arg(Schema::NameOf(p.table), QLatin1String(p.column)),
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
            update.protocol(QStringLiteral("Processing ") + QFileInfo(file).fileName() + QStringLiteral(" ..."));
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
