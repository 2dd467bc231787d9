/*
 * Keeps one SQLite database document: creates it, or opens it after checking it, and reads and
 * writes its rows by their myid. Most SQL text goes through Run for statements and Select for
 * queries; both turn an exception of the engine into a plain result and leave the reason in
 * lastError_ and lastCode_. A write by id takes Changes before it and calls Forget after it, so
 * that the rows GetRecordKept holds in memory are dropped for that table, while raising
 * generation_ drops the whole store. Batch makes several writes one action and may be nested: the
 * outermost one normally holds the transaction, inner ones hold savepoints, and batchBroken_ stops
 * the remaining writes once the transaction is lost. IsOpen becomes true at the end of the checks
 * in OpenDB.
 */
#include "ClassDB.h"

#include "BuildInfo.h"
#include "Globals.h"
#include "Prefs.h"
#include "Schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

// The definition texts and table lists, as the table description gives them.
const QString ClassDB::DefBatteries = Schema::Definition(QStringLiteral("Batteries"));
const QString ClassDB::DefESC = Schema::Definition(QStringLiteral("ESC"));
const QString ClassDB::DefMotors = Schema::Definition(QStringLiteral("Motors"));
const QString ClassDB::DefMData = Schema::Definition(QStringLiteral("MData"));
const QString ClassDB::DefDriveSets = Schema::Definition(QStringLiteral("DriveSets"));
const QString ClassDB::DefGear = Schema::Definition(QStringLiteral("Gear"));
const QString ClassDB::DefProps = Schema::Definition(QStringLiteral("Props"));
const QString ClassDB::DefStators = Schema::Definition(QStringLiteral("Stators"));
const QString ClassDB::DefVersioninfo = Schema::Definition(QStringLiteral("Versioninfo"));

// OpenDB compares the columns of these tables with their definitions and looks in them for ids out
// of range; one table that differs refuses the document.
const QStringList ClassDB::CheckedTables = Schema::CheckedTables();

// NewDB creates these tables, and CheckOpenedFile takes their names as the program's own: an
// object with such a name has to be an ordinary table.
const QStringList ClassDB::AllTables = Schema::AllTables();

namespace {

// Compared with what GetFields returns, so it has to keep that form: name, one blank, type, and a
// comma without a blank after it.
const QString OldVersionLayout = QStringLiteral("version VarChar,myid Integer");

QString DefinitionOf(const QString& table) { return Schema::Definition(table); }

// An identifier as SQL text. Names come from the program's own lists; quoting
// keeps even an unexpected name from changing what a statement does.
QString Q(const QString& name)
{
    QString n = name;
    // A quote within the name is doubled: a"b becomes "a""b", which the engine reads as one
    // identifier.
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// The engine takes its texts as UTF-8, which is what toStdString gives.
std::string U8(const QString& s) { return s.toStdString(); }

// The rows whose myid is a number: the engine ranks any text above every number, so
// one row with an id like '' would otherwise be the largest.
const QString NumericIds = QStringLiteral(" where myid <= 1e308");

// Binds the values in their order to the parameters of the statement. The list counts from 0 and
// the engine from 1, so params[0] goes to parameter 1. A value without a parameter makes bind
// throw, which the callers catch as a failed statement.
void Bind(SQLite::Statement& st, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int index = i + 1;
        // A null of whatever type, an empty date for instance, is stored as NULL and not as text
        // or 0.
        if (v.isNull() || !v.isValid()) {
            st.bind(index);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            // Integers of each width are stored as 64-bit numbers, and a Bool as 0 or 1.
            st.bind(index, static_cast<int64_t>(v.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (std::isfinite(d))
                st.bind(index, d);
            else
                st.bind(index);  // never store an infinite or undefined number
            break;
        }
        case QMetaType::QDateTime:
            // The engine has no date type of its own, so a date is stored as text in the form
            // Globals::SqlDateTime gives.
            st.bind(index, U8(Globals::SqlDateTime(v.toDateTime())));
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // This bind copies the bytes, so the local array may end before the statement runs.
            st.bind(index, b.constData(), static_cast<int>(b.size()));
            break;
        }
        default:
            // A type that QVariant cannot turn into text arrives here as an empty string, not as
            // an error.
            st.bind(index, U8(v.toString()));
            break;
        }
    }
}

// Whether a statement changes the database (a statement that fails to compile is
// left to fail where it runs).
bool StatementWrites(sqlite3* handle, const std::string& sql)
{
    // Compiles the statement without running it and asks the engine whether it would write.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || st == nullptr) {
        sqlite3_finalize(st);
        return false;
    }
    // The engine counts plain BEGIN, COMMIT, ROLLBACK and the savepoint statements as read-only,
    // so a batch that lost its transaction can still be ended through Run. BEGIN IMMEDIATE counts
    // as a write.
    const bool writes = sqlite3_stmt_readonly(st) == 0;
    sqlite3_finalize(st);
    return writes;
}

// Goes by the type of the stored value, not by the declared type of the column, so one column may
// give different types from row to row. Integers come as qint64 and NULL as an invalid QVariant.
QVariant ValueOf(const SQLite::Column& c)
{
    switch (c.getType()) {
    case SQLITE_INTEGER: return QVariant(static_cast<qint64>(c.getInt64()));
    case SQLITE_FLOAT: return QVariant(c.getDouble());
    case SQLITE_TEXT: return QVariant(QString::fromUtf8(c.getText()));
    case SQLITE_BLOB:
        // Copies the bytes: the engine's own memory for a column holds good just until the next
        // step.
        return QVariant(QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes()));
    default: return QVariant();
    }
}

// Brings a declared type to the spelling of the definition texts, so that "int" and "INTEGER" both
// pass the comparison in OpenDB. A type not listed here, "varchar(20)" for instance, gives
// "unknown" and so differs from a definition that says VarChar.
QString TypeName(const QString& declared)
{
    const QString t = declared.trimmed().toLower();
    if (t == QLatin1String("smallint")) return QStringLiteral("SmallInt");
    if (t == QLatin1String("integer") || t == QLatin1String("int")) return QStringLiteral("Integer");
    if (t == QLatin1String("varchar")) return QStringLiteral("VarChar");
    if (t == QLatin1String("double") || t == QLatin1String("real") || t == QLatin1String("float"))
        return QStringLiteral("Double");
    if (t == QLatin1String("date")) return QStringLiteral("Date");
    if (t == QLatin1String("time")) return QStringLiteral("Time");
    if (t == QLatin1String("timestamp")) return QStringLiteral("TimeStamp");
    if (t == QLatin1String("boolean")) return QStringLiteral("Boolean");
    if (t == QLatin1String("binary")) return QStringLiteral("Binary");
    if (t == QLatin1String("string") || t == QLatin1String("text")) return QStringLiteral("String");
    if (t == QLatin1String("blob")) return QStringLiteral("Blob");
    return QStringLiteral("unknown");
}

// Entries count from 1: entry 2 of "Name VarChar,myid Integer" is "myid Integer". An entry below 1
// or past the end is empty.
QString Entry(const QString& definition, int entry)
{
    if (entry < 1)
        return {};
    return definition.split(QLatin1Char(',')).value(entry - 1);
}

} // namespace

namespace {

ClassDB::ErrorSink& DefaultErrorSink()
{
    // Made at the first call, so the sink can be set or read while other static objects are still
    // being built.
    static ClassDB::ErrorSink sink;
    return sink;
}

} // namespace

// Takes a copy of the default sink: a default set later does not reach objects that exist already.
ClassDB::ClassDB() : errorSink_(DefaultErrorSink()) {}

// Uses Close and not CloseDB, so a transaction still open is not committed; the engine rolls it
// back as the connection ends.
ClassDB::~ClassDB() { Close(); }

void ClassDB::SetDefaultErrorSink(ErrorSink sink) { DefaultErrorSink() = std::move(sink); }

// Returns the sink used until now, so that the caller can put it back, as ErrorCollector does.
ClassDB::ErrorSink ClassDB::SetErrorSink(ErrorSink sink)
{
    std::swap(errorSink_, sink);
    return sink;
}

ClassDB::ErrorCollector::ErrorCollector(ClassDB& db) : db_(db)
{
    // The sink holds the address of this collector, and the destructor puts back the one found
    // here. The collector therefore has to end before the database object does, and nested
    // collectors have to end in the reverse of their order.
    before_ = db_.SetErrorSink([this](const QString& message) { messages << message; });
}

ClassDB::ErrorCollector::~ErrorCollector() { db_.SetErrorSink(std::move(before_)); }

// For failures: the message also becomes lastError_, which callers may read after the call.
void ClassDB::Report(const QString& message)
{
    lastError_ = message;
    Tell(message);
}

// Passes a message on without making it the last error, as for the read-only notice of OpenDB,
// which has succeeded by then. Without a sink the message is dropped.
void ClassDB::Tell(const QString& message)
{
    if (errorSink_)
        errorSink_(message);
}

// Ends the connection without a commit. lastError_ has to stay as it is: NewDB sets it before
// closing, and RefuseOpen may be handed lastError_ itself by reference and reports it after this
// call.
void ClassDB::Close()
{
    // Raised and not set back to 0, so that it cannot match a keptGeneration_ remembered from the
    // document before.
    ++generation_;
    kept_.clear();
    statements_.clear();  // before the connection they belong to
    // This is a prepared statement too and has to go before base_.
    dataVersion_.reset();
    base_.reset();
    open_ = false;
    readOnly_ = false;
    batchDepth_ = 0;
    batchBroken_ = false;
}

void ClassDB::Failed(const std::exception& e)
{
    lastError_ = QString::fromUtf8(e.what());
    const auto* engine = dynamic_cast<const SQLite::Exception*>(&e);
    // The low byte of an engine code is its primary code: SQLITE_BUSY_SNAPSHOT (517) becomes 5,
    // SQLITE_BUSY, so callers compare with primary codes alone. An exception from elsewhere counts
    // as SQLITE_ERROR.
    lastCode_ = engine ? (engine->getErrorCode() & 0xff) : SQLITE_ERROR;
}

// The cheap question asked before a statement: just when it says yes does Run compile the text one
// more time to see whether it writes. It has no side effects; MayWrite repeats the conditions and
// sets the error. A nonzero autocommit means that no transaction is open, which within a batch
// means that it was lost.
bool ClassDB::WritesMayBeRefused() const
{
    return readOnly_
        || (base_ && batchDepth_ > 0 && (batchBroken_ || sqlite3_get_autocommit(base_->getHandle()) != 0));
}

// Called by Run for a statement known to write, with base_ set. A refusal fills lastError_ and
// lastCode_ but is not reported.
bool ClassDB::MayWrite()
{
    if (readOnly_) {
        lastError_ = QStringLiteral("The database is open read-only");
        lastCode_ = SQLITE_READONLY;
        return false;
    }
    // A batch whose transaction could not begin, or that the engine ended after an
    // error, must not let its remaining writes run (and commit) on their own.
    if (batchDepth_ > 0 && (batchBroken_ || sqlite3_get_autocommit(base_->getHandle()) != 0)) {
        // Remembered until the outermost batch ends, so that a transaction begun later by other
        // means does not let the rest of the action through.
        batchBroken_ = true;
        lastError_ = QStringLiteral("The change was not saved: its transaction has ended");
        lastCode_ = SQLITE_ABORT;
        return false;
    }
    return true;
}

// The connection exists already while OpenDB runs its checks, so base_ alone does not tell. NewDB
// leaves open_ unset: a document it made has to go through OpenDB before this is true.
bool ClassDB::IsOpen() const { return base_ != nullptr && open_; }

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

bool ClassDB::Execute(const QString& sql, const QVariantList& params, bool report)
{
    // A plain insert, update or delete changes rows of its own table only (the
    // count of changed rows tells when triggers changed others); any other statement
    // may change anything: every kept row is read again.
    static const QRegularExpression plainWrite(
        QStringLiteral("^\\s*(?:insert\\s+into|update|delete\\s+from)\\s+\"?([A-Za-z_][A-Za-z0-9_]*)\"?[\\s(]"),
        QRegularExpression::CaseInsensitiveOption);
    // "update Motors set Name=?" matches and captures Motors; "create index ..." or "insert or
    // replace into ..." does not and takes the careful way below.
    const QRegularExpressionMatch match = plainWrite.match(sql);
    if (!match.hasMatch()) {
        ++generation_;
        return Run(sql, params, report);
    }
    // Taken before the statement, since Forget compares the growth of this count with the rows the
    // statement itself changed.
    const qint64 before = Changes();
    if (!Run(sql, params, report))
        return false;
    Forget(match.captured(1), before);
    return true;
}

// Runs a statement to its end and drops the rows it may return. On success it leaves the kept rows
// alone, so a caller whose statement changes rows has to call Forget or raise generation_ itself;
// Execute does this for general statements. With report false a failure is left in lastError_ for
// the caller to word.
bool ClassDB::Run(const QString& sql, const QVariantList& params, bool report)
{
    lastError_.clear();
    lastCode_ = 0;
    if (!base_) {
        lastError_ = QStringLiteral("No database is open");
        lastCode_ = SQLITE_MISUSE;
        if (report)
            Report(lastError_);
        return false;
    }
    try {
        const std::string text = U8(sql);
        // Refused writes fail quietly: the caller sees the result, the file is not touched.
        if (WritesMayBeRefused() && StatementWrites(base_->getHandle(), text) && !MayWrite())
            return false;
        SQLite::Statement st(*base_, text);
        Bind(st, params);
        // The engine does its work while it is stepped, so the loop is needed even for a statement
        // that returns nothing.
        while (st.executeStep()) {
        }
        return true;
    } catch (const std::exception& e) {
        ++generation_;  // a failed statement may have rolled changes back
        Failed(e);
        if (report)
            Report(lastError_);
        return false;
    }
}

// Reads the whole result into memory, so the RecordSet does not depend on the statement and stays
// usable across later writes. No value means that the query failed; a query that finds nothing
// gives a RecordSet already at its end. Callers rely on this difference.
std::optional<RecordSet> ClassDB::Select(const QString& sql, const QVariantList& params, bool report)
{
    lastError_.clear();
    lastCode_ = 0;
    if (!base_) {
        lastError_ = QStringLiteral("No database is open");
        lastCode_ = SQLITE_MISUSE;
        if (report)
            Report(lastError_);
        return std::nullopt;
    }
    // Declared outside the try block, so that the handler can tell whether a kept statement was in
    // use.
    PreparedSelect* cached = nullptr;
    try {
        // Selects with bound values have fixed texts and run again and again (rows by
        // id): they are prepared once and kept with their column names.
        std::unique_ptr<SQLite::Statement> own;
        QStringList names;
        if (!params.isEmpty()) {
            cached = Prepared(sql);
            // A copy, since the names are moved into the result below while the kept statement
            // needs them again.
            names = cached->names;
        } else {
            own = std::make_unique<SQLite::Statement>(*base_, U8(sql));
            for (int i = 0; i < own->getColumnCount(); ++i)
                names << QString::fromUtf8(own->getColumnName(i));
        }
        SQLite::Statement& st = cached ? *cached->statement : *own;
        Bind(st, params);
        const int columns = st.getColumnCount();
        std::vector<std::vector<QVariant>> rows;
        while (st.executeStep()) {
            std::vector<QVariant> row;
            row.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i)
                row.push_back(ValueOf(st.getColumn(i)));
            rows.push_back(std::move(row));
        }
        // The engine refuses to bind values to a statement that was stepped and not reset, so the
        // next use of this text depends on it.
        if (cached)
            cached->statement->reset();
        return RecordSet(std::move(names), std::move(rows));
    } catch (const std::exception& e) {
        Failed(e);
        if (cached)
            statements_.clear();  // a statement that failed is not kept
        if (report)
            Report(lastError_);
        return std::nullopt;
    }
}

// Finds the statement by its exact text or prepares it. The pointer is good until statements_ is
// cleared, which a later call may do, so it is not to be kept beyond one Select.
ClassDB::PreparedSelect* ClassDB::Prepared(const QString& sql)
{
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        // Otherwise a parameter that gets no value this time would keep the one from the last run.
        found->second.statement->clearBindings();
        return &found->second;
    }
    // Bounds the store: at 64 texts it is emptied as a whole and fills again with those in use.
    if (statements_.size() >= 64)
        statements_.clear();
    // Goes into the store once it has compiled; a text that throws here leaves no entry behind.
    PreparedSelect prepared;
    prepared.statement = std::make_unique<SQLite::Statement>(*base_, U8(sql));
    for (int i = 0; i < prepared.statement->getColumnCount(); ++i)
        prepared.names << QString::fromUtf8(prepared.statement->getColumnName(i));
    return &statements_.emplace(sql, std::move(prepared)).first->second;
}

// Makes permanent what a transaction outside the batches holds. Within a batch it returns true
// although nothing is permanent yet, so there the result of the outermost Batch::Commit is the one
// that counts.
bool ClassDB::Commit()
{
    if (!base_)
        return false;
    if (batchDepth_ > 0)
        return true;  // the outermost batch commits
    if (sqlite3_get_autocommit(base_->getHandle()) != 0)
        return true;  // every write is permanent already
    // A transaction begun by a statement run as typed.
    if (Run(QStringLiteral("COMMIT"), {}, true))
        return true;
    // The rollback goes through Run, which clears both, and the caller is to see why the commit
    // failed.
    const QString error = lastError_;
    const int code = lastCode_;
    // After some errors the engine has rolled back by itself, after others, such as a lock held
    // elsewhere, the transaction is still open. ROLLBACK without a transaction would be an error
    // of its own.
    if (sqlite3_get_autocommit(base_->getHandle()) == 0)
        Execute(QStringLiteral("ROLLBACK"), {}, false);
    ++generation_;
    lastError_ = error;
    lastCode_ = code;
    return false;
}

// Begins in one of three ways: a transaction when none is open, a savepoint within one that is
// open, or not at all when the connection or the transaction is missing. The object exists in the
// last case too; its Commit then returns false.
ClassDB::Batch::Batch(ClassDB& db) : db_(db)
{
    const bool outermost = db_.batchDepth_ == 0;
    if (!db_.base_) {
        db_.Report(QStringLiteral("No database is open"));
        failed_ = true;
    } else if (db_.batchBroken_ || (!outermost && sqlite3_get_autocommit(db_.base_->getHandle()) != 0)) {
        failed_ = true;  // inside a batch that has lost its transaction: reported there
    } else if (outermost && sqlite3_get_autocommit(db_.base_->getHandle()) != 0) {
        // The action's transaction. It takes the write lock now, so that another
        // program's lock makes it wait (or fail) before anything is done, never at
        // its commit. A read-only document takes no write lock.
        failed_ = !db_.Run(db_.readOnly_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), {}, true);
    } else {
        // The counter gives each savepoint a name of its own, so RELEASE and ROLLBACK TO reach the
        // one meant when batches are nested.
        name_ = QStringLiteral("quarnel_batch_%1").arg(++db_.batchCounter_);
        failed_ = !db_.Run(QStringLiteral("SAVEPOINT ") + name_, {}, true);
    }
    ++db_.batchDepth_;  // after the statement that begins it, which no batch may refuse
    // An inner batch that could not begin also breaks the batches around it: their writes are
    // refused and their Commit fails too.
    if (failed_)
        db_.batchBroken_ = true;
}

// A batch left by an early return or an exception is undone. CheckVersion relies on this when its
// row cannot be written.
ClassDB::Batch::~Batch()
{
    if (!done_)
        Rollback();
}

// Returns true once the changes are permanent or, for an inner batch, once they are handed to the
// batch around it. It ends the batch in either case, so a later Rollback or the destructor does
// nothing more.
bool ClassDB::Batch::Commit()
{
    if (done_)
        return false;
    done_ = true;
    // Counted down first: ClassDB::Commit, called at the end, puts a commit off while the depth is
    // above 0.
    --db_.batchDepth_;
    const bool last = db_.batchDepth_ == 0;
    if (db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) != 0)
        db_.batchBroken_ = true;  // the engine ended the transaction after an error
    if (failed_ || db_.batchBroken_) {
        // Nothing of the action may last: what the engine has not undone yet is undone now.
        if (last) {
            // A batch that failed to begin has no transaction of its own to undo. An inner batch
            // leaves both the rollback and the broken flag to the outermost one.
            if (!failed_ && db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) == 0)
                db_.Execute(QStringLiteral("ROLLBACK"), {}, false);
            db_.batchBroken_ = false;
        }
        ++db_.generation_;
        if (db_.lastError_.isEmpty()) {
            db_.lastError_ = QStringLiteral("The change was not saved: its transaction has ended");
            db_.lastCode_ = SQLITE_ABORT;
        }
        return false;
    }
    // No savepoint name means that this batch began the transaction itself.
    if (name_.isEmpty()) {
        if (db_.Run(QStringLiteral("COMMIT"), {}, true))
            return true;
        // A commit that failed (another program's lock, a full disk) leaves nothing behind.
        const QString error = db_.lastError_;
        const int code = db_.lastCode_;
        if (db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) == 0)
            db_.Execute(QStringLiteral("ROLLBACK"), {}, false);
        ++db_.generation_;
        db_.lastError_ = error;
        db_.lastCode_ = code;
        return false;
    }
    if (!db_.Run(QStringLiteral("RELEASE ") + name_, {}, true)) {
        const QString error = db_.lastError_;
        // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE after it
        // takes it away.
        db_.Execute(QStringLiteral("ROLLBACK TO ") + name_, {}, false);
        db_.Execute(QStringLiteral("RELEASE ") + name_, {}, false);
        db_.lastError_ = error;
        return false;
    }
    // A savepoint batch can be the outermost one when a statement run as typed had begun a
    // transaction before. That transaction is then committed here as well.
    return !last || db_.Commit();
}

// Undoes this batch alone when it is a savepoint: the batch around it goes on with what was
// written before. A second call does nothing.
void ClassDB::Batch::Rollback()
{
    if (done_)
        return;
    done_ = true;
    --db_.batchDepth_;
    const bool last = db_.batchDepth_ == 0;
    // A rollback often follows a failed write, whose error the statements below would clear; it is
    // put back at the end for the caller.
    const QString error = db_.lastError_;
    const int code = db_.lastCode_;
    // Skipped when the batch did not begin or the engine has ended the transaction by itself,
    // since there is nothing left to undo.
    if (!failed_ && db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) == 0) {
        if (name_.isEmpty()) {
            db_.Execute(QStringLiteral("ROLLBACK"), {}, false);
        } else {
            db_.Execute(QStringLiteral("ROLLBACK TO ") + name_, {}, false);
            db_.Execute(QStringLiteral("RELEASE ") + name_, {}, false);
        }
    }
    ++db_.generation_;  // rows read inside the batch may be undone
    if (last)
        db_.batchBroken_ = false;
    db_.lastError_ = error;
    db_.lastCode_ = code;
}

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

bool ClassDB::CreateTable(const QString& name, const QString& definition)
{
    // Not reported: NewDB returns false, and the reason stays in lastError_.
    return Execute(QStringLiteral("create table ") + Q(name) + QLatin1Char('(') + definition + QLatin1Char(')'),
                   {}, false);
}

// Creates the tables and their first two rows as one batch, so a failure leaves none of them in
// the file. On success the connection stays in place, but IsOpen is still false.
bool ClassDB::NewDB(const QString& file)
{
    if (file.isEmpty())
        return false;
    Close();
    file_ = file;
    try {
        base_ = std::make_unique<SQLite::Database>(U8(file), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    } catch (const std::exception& e) {
        // Not reported here: the text waits in lastError_, which Close leaves alone.
        lastError_ = QString::fromUtf8(e.what());
        Close();
        return false;
    }
    {
        Batch batch(*this);
        for (const QString& table : AllTables) {
            if (!CreateTable(table, DefinitionOf(table))) {
                // The rollback has to come before Close, which sets batchDepth_ to 0: a batch
                // still pending would then count it down to -1 in its destructor.
                batch.Rollback();
                Close();
                return false;
            }
        }
        const QDateTime now = Globals::Now();
        DatabaseRecord rec;
        rec.Column(QStringLiteral("Name"), QStringLiteral(" Constant voltage"));
        rec.DateColumn(QStringLiteral("ts"), now);
        // Id 0 matches no row of the new table, so SetRecord inserts one under the first free id,
        // 1.
        if (SetRecord(QStringLiteral("Batteries"), rec, 0) == 0) {
            batch.Rollback();
            Close();
            return false;
        }
        // The record is used again: ts stays from the row before, and Insert sets myid anew.
        rec.Column(QStringLiteral("Name"), QStringLiteral(" Direct drive"));
        rec.DoubleColumn(QStringLiteral("ratG"), 1.0);
        rec.DoubleColumn(QStringLiteral("EtaG"), 1.0);
        rec.IntegerColumn(QStringLiteral("Stages"), 0);
        if (SetRecord(QStringLiteral("Gear"), rec, 0) == 0) {
            batch.Rollback();
            Close();
            return false;
        }
        if (!batch.Commit()) {
            Close();
            return false;
        }
    }
    return true;
}

namespace {

// A file of the engine begins with these 16 bytes.
const QByteArray EngineHeader("SQLite format 3\0", 16);

// Whether nothing may be written beside or into the file: the file or its folder
// is write-protected. The permission bits count even for a user who could write
// anyway (the administrator), since protecting a file says it is not to change.
bool WriteProtected(const QFileInfo& info)
{
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo folder(info.absolutePath());
    // The engine writes its journal beside the file, so a writable file in a protected folder
    // cannot be changed either. The permission tests hold when none of the three write bits is
    // set.
    return !info.isWritable() || !(info.permissions() & writeBits) || !folder.isWritable()
        || !(folder.permissions() & writeBits);
}

// The columns of a table that hold ids: myid and the references to other tables.
QStringList IdColumns(const QString& definition)
{
    // From "myid Integer,motor_id Integer,Name VarChar" this takes myid and motor_id.
    QStringList names;
    for (const QString& entry : definition.split(QLatin1Char(','))) {
        const QString name = entry.trimmed().section(QLatin1Char(' '), 0, 0);
        if (name.compare(QLatin1String("myid"), Qt::CaseInsensitive) == 0
            || name.endsWith(QLatin1String("_id"), Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

} // namespace

// Closes first and tells the user afterwards; it hands the result back, so that a check can refuse
// and return in one statement.
int ClassDB::RefuseOpen(int result, const QString& message)
{
    Close();
    Report(message);
    return result;
}

// Checks from cheap to costly: the kind of file, its header, the connection, the engine's own
// check, the structure, the ids, the indexes. Later steps rely on the earlier ones, so the order
// has to stay. A refusal leaves nothing open. Mismatch comes back without a message of its own,
// which is left to the caller.
int ClassDB::OpenDB(const QString& file)
{
    if (file.isEmpty())
        return Mismatch;
    Close();
    file_ = file;
    const QFileInfo info(file);
    const QString name = info.fileName();
    const QString notADatabase = QStringLiteral("The file \"%1\" is not a database.").arg(name);
    if (!info.exists()) {
        Report(QStringLiteral("Cannot open the database"));
        return CannotConnect;
    }
    // A pipe or a device is never handed to the engine: reading a pipe would wait
    // for a writer for ever.
    if (!info.isFile())
        return RefuseOpen(NotADatabase, notADatabase);
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            Report(QStringLiteral("Cannot open the database"));
            return CannotConnect;
        }
        // An empty file would become a database at the first write: it is none yet.
        if (in.read(EngineHeader.size()) != EngineHeader)
            return RefuseOpen(NotADatabase, notADatabase);
    }
    // Set before the connection is made: it chooses the open mode here, and later the kind of
    // transaction and whether writes are refused.
    readOnly_ = WriteProtected(info);
    try {
        // Without OPEN_CREATE a file that has vanished since the test above is an error, not a new
        // empty database.
        base_ = std::make_unique<SQLite::Database>(
            U8(file), readOnly_ ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE);
        // Another program's short write makes a statement wait instead of failing.
        base_->setBusyTimeout(BusyTimeoutMs);
    } catch (const std::exception&) {
        Close();
        Report(QStringLiteral("Cannot open the database"));
        return CannotConnect;
    }
    // Comes before the tables are looked at, so that a damaged or locked file is named as such and
    // not taken for one of another structure.
    const int checked = CheckOpenedFile();
    if (checked != Opened)
        return checked;
    for (const QString& table : CheckedTables) {
        // The whole listing is compared: a missing, added, moved or retyped column refuses the
        // document, while letter case does not count.
        if (GetFields(table).compare(DefinitionOf(table), Qt::CaseInsensitive) != 0) {
            Close();
            return Mismatch;
        }
    }
    // Ids are 32-bit numbers throughout the program: a larger one cannot have been
    // stored by it and would stand for another row.
    for (const QString& table : CheckedTables) {
        // The cast compares an id stored as text by its number as well: '' counts as 0 and passes,
        // 2147483648 is found. A NULL id is neither inside nor outside and is not found.
        QStringList outside;
        for (const QString& column : IdColumns(DefinitionOf(table)))
            outside << QStringLiteral("cast(%1 as real) not between -2147483648 and 2147483647").arg(Q(column));
        auto rs = Select(QStringLiteral("select 1 from ") + Q(table) + QStringLiteral(" where ")
                             + outside.join(QStringLiteral(" or ")) + QStringLiteral(" limit 1"),
                         {}, false);
        if (!rs)
            return RefuseOpen(EngineError, lastError_);
        if (!rs->AtEnd())
            return RefuseOpen(Damaged, QStringLiteral("The database \"%1\" is damaged: it holds record numbers "
                                                      "that this program cannot have stored. It is not opened.")
                                           .arg(name));
    }
    // The first write to the file. When another program holds it, this fails after the busy
    // timeout, and the code tells that case from other errors.
    if (!readOnly_ && !CreateIndexes()) {
        if (lastCode_ == SQLITE_BUSY || lastCode_ == SQLITE_LOCKED)
            return RefuseOpen(InUse, QStringLiteral("The database \"%1\" is in use by another program. "
                                                    "Please close it there and open it again.")
                                         .arg(name));
        return RefuseOpen(EngineError, lastError_);
    }
    // From here the document counts as open; a version row that cannot be read or converted does
    // not refuse it.
    open_ = true;
    CheckVersion();
    if (readOnly_)
        Tell(QStringLiteral("The database \"%1\" is write-protected. It opens read-only: "
                            "changes will not be saved.")
                 .arg(name));
    return Opened;
}

// Lets the engine judge the file and then looks at what it contains. The connection has to exist;
// on a refusal it is closed and the message told before this returns.
int ClassDB::CheckOpenedFile()
{
    const QString name = QFileInfo(file_).fileName();
    // Turns the code of a failed read into the matching result and message; a code without a case
    // of its own passes the engine's text on.
    const auto refuseFor = [&](int code) {
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return RefuseOpen(InUse, QStringLiteral("The database \"%1\" is in use by another program. "
                                                    "Please close it there and open it again.")
                                         .arg(name));
        if (code == SQLITE_NOTADB)
            return RefuseOpen(NotADatabase, QStringLiteral("The file \"%1\" is not a database.").arg(name));
        if (code == SQLITE_CORRUPT)
            return RefuseOpen(Damaged, QStringLiteral("The database \"%1\" is damaged and is not opened.").arg(name));
        return RefuseOpen(EngineError, lastError_);
    };
    // The engine reads the file lazily: the first read tells whether it can be read at all.
    auto tables = Select(QStringLiteral("select type, name, sql from sqlite_master"), {}, false);
    if (!tables)
        return refuseFor(lastCode_);
    // Reads through the file without comparing the indexes with their tables, which makes it
    // quicker than the engine's full check. A sound file gives the single row "ok"; other rows
    // describe damage, and no row at all is taken as damage too.
    auto check = Select(QStringLiteral("pragma quick_check"), {}, false);
    if (!check)
        return refuseFor(lastCode_);
    if (check->AtEnd() || check->ColumnValue(1).toString() != QLatin1String("ok"))
        return refuseFor(SQLITE_CORRUPT);
    // The program makes no triggers and no views: a trigger would run statements of
    // its own on the program's writes (it may delete rows or never end), and a view
    // in place of a table is no place to store rows.
    for (; !tables->AtEnd(); tables->MoveNext()) {
        const QString type = tables->ColumnValue(1).toString();
        const QString table = tables->ColumnValue(2).toString();
        const bool program = AllTables.contains(table, Qt::CaseInsensitive);
        // The engine lists a virtual table with the type "table", so its creating text is what
        // tells it apart.
        const bool virtualTable = tables->ColumnValue(3).toString().trimmed().startsWith(
            QLatin1String("create virtual"), Qt::CaseInsensitive);
        // A trigger refuses the document whatever table it belongs to. A further table or view
        // under a name that is not the program's is let pass.
        if (type == QLatin1String("trigger") || (program && (type != QLatin1String("table") || virtualTable)))
            return RefuseOpen(Foreign, QStringLiteral("The database \"%1\" was not made by this program "
                                                      "and is not opened.")
                                           .arg(name));
    }
    return Opened;
}

bool ClassDB::CreateIndexes()
{
    // Rows are found by myid, points by motor and drives by motor: without indexes
    // each lookup reads the whole table. Indexes do not change the tables. They are
    // made in one transaction, which also tells whether another program holds the file.
    if (!Run(QStringLiteral("BEGIN IMMEDIATE"), {}, false))
        return false;
    // An index that cannot be made does not refuse the document; failing to begin or to commit
    // does. With "if not exists" a later opening leaves the indexes as they are.
    for (const char* sql : {
             "create index if not exists quarnel_motors_myid on Motors(myid)",
             "create index if not exists quarnel_props_myid on Props(myid)",
             "create index if not exists quarnel_props_n100w on Props(n100W)",
             "create index if not exists quarnel_batteries_myid on Batteries(myid)",
             "create index if not exists quarnel_gear_myid on Gear(myid)",
             "create index if not exists quarnel_mdata_myid on MData(myid)",
             "create index if not exists quarnel_mdata_motor on MData(motor_id, myid)",
             "create index if not exists quarnel_esc_myid on ESC(myid)",
             "create index if not exists quarnel_stators_myid on Stators(myid)",
             "create index if not exists quarnel_drivesets_myid on DriveSets(myid)",
             "create index if not exists quarnel_drivesets_motor on DriveSets(mot_id)"})
        Execute(QString::fromLatin1(sql), {}, false);
    if (Run(QStringLiteral("COMMIT"), {}, false))
        return true;
    // OpenDB chooses its message by this code, so it has to survive the rollback.
    const QString error = lastError_;
    const int code = lastCode_;
    if (sqlite3_get_autocommit(base_->getHandle()) == 0)
        Execute(QStringLiteral("ROLLBACK"), {}, false);
    lastError_ = error;
    lastCode_ = code;
    return false;
}

// Unlike Close, commits what is still open. A commit that fails is reported and rolled back, and
// the document closes all the same.
void ClassDB::CloseDB()
{
    if (!base_)
        return;
    // Only a transaction begun by a statement run as typed can still be open.
    Commit();
    open_ = false;
    Close();
}

// ---------------------------------------------------------------------------
// Versions
// ---------------------------------------------------------------------------

void ClassDB::CheckVersion()
{
    // Knows two layouts of the table: the old one, with a single version, is converted in place,
    // and the present one is read as it is.
    if (GetFields(QStringLiteral("Versioninfo")).compare(OldVersionLayout, Qt::CaseInsensitive) == 0) {
        auto rs = GetRecordSet(QStringLiteral("select version from Versioninfo where myid=1"));
        // The single version of the old layout goes on as updversion; the other two came from the
        // preferences at that time.
        updversion = (rs && !rs->AtEnd()) ? DatabaseRecord::TextOf(rs->ColumnValue(1)) : QString();
        scrversion = Prefs::Text(Prefs::Key::scr);
        msgversion = Prefs::Text(Prefs::Key::msg);
        if (readOnly_)
            return;  // read as it is; converted when the document can be written
        // The new layout with its row, or the old one as it was.
        Batch batch(*this);
        for (const char* sql : {"Alter table Versioninfo drop version", "Alter table Versioninfo add dbversion",
                                "Alter table Versioninfo add updversion", "Alter table Versioninfo add scrversion",
                                "Alter table Versioninfo add msgversion"})
            Execute(QString::fromLatin1(sql), {}, false);
        DatabaseRecord rec;
        // The row gets the present version although the member does not, so the next opening no
        // longer finds an older one.
        rec.Column(QStringLiteral("dbversion"), QString::fromLatin1(BuildInfo::ShortVersion));
        rec.Column(QStringLiteral("updversion"), updversion);
        rec.Column(QStringLiteral("scrversion"), scrversion);
        rec.Column(QStringLiteral("msgversion"), msgversion);
        // When the row cannot be written, the batch is left without a commit, and its destructor
        // takes the new columns back with it.
        if (SetRecord(QStringLiteral("Versioninfo"), rec, 1) != 0)
            batch.Commit();
        // dbversion stays empty: a converted document counts as written by an older version.
        return;
    }
    DatabaseRecord rec;
    if (GetRecord(QStringLiteral("Versioninfo"), rec, 1) == 1) {
        dbversion = rec.Text(QStringLiteral("dbversion"));
        updversion = rec.Text(QStringLiteral("updversion"));
        scrversion = rec.Text(QStringLiteral("scrversion"));
        msgversion = rec.Text(QStringLiteral("msgversion"));
    }
}

// An empty argument keeps the value known so far. The row's dbversion becomes that of this build
// whatever the arguments are. On a read-only document the members change and the file does not.
void ClassDB::SetVersion(const QString& upd, const QString& scr, const QString& msg)
{
    DatabaseRecord rec;
    rec.Column(QStringLiteral("dbversion"), QString::fromLatin1(BuildInfo::ShortVersion));
    if (!upd.isEmpty())
        updversion = upd;
    rec.Column(QStringLiteral("updversion"), updversion);
    if (!scr.isEmpty())
        scrversion = scr;
    rec.Column(QStringLiteral("scrversion"), scrversion);
    if (!msg.isEmpty())
        msgversion = msg;
    rec.Column(QStringLiteral("msgversion"), msgversion);
    if (!readOnly_)
        SetRecord(QStringLiteral("Versioninfo"), rec, 1);
}

// Returns -1, 0 or 1, going part by part from the left. "4.10" is above "4.9", since 10 has more
// digits than 9; "4.1" equals "4.1.0", since a missing part counts as 0; "4.1b2" is above "4.1",
// since the rest "b2" comes after an empty one.
int ClassDB::CompareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    // A part: its leading digits as a number, then the rest as text.
    const auto split = [](const QString& part) {
        qsizetype digits = 0;
        // isDigit also accepts the digits of other scripts; the limit keeps to 0 to 9, whose order
        // as text is their order as numbers.
        while (digits < part.size() && part[digits].isDigit() && part[digits].unicode() < 128)
            ++digits;
        QString number = part.left(digits);
        // "007" becomes "7", while a single "0" stays. The comparison by length below needs this.
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
        return std::make_pair(number, part.mid(digits));
    };
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        auto [na, ra] = split(pa.value(i));
        auto [nb, rb] = split(pb.value(i));
        if (na.isEmpty())
            na = QStringLiteral("0");
        if (nb.isEmpty())
            nb = QStringLiteral("0");
        // Numbers of any length, without leading zeros: the longer is the larger.
        if (na.size() != nb.size())
            return na.size() < nb.size() ? -1 : 1;
        // With equal lengths the order of the texts is the order of the numbers, so no part can
        // overflow.
        if (const int c = QString::compare(na, nb); c != 0)
            return c < 0 ? -1 : 1;
        if (const int c = QString::compare(ra, rb); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Tables and columns
// ---------------------------------------------------------------------------

QString ClassDB::GetFields(const QString& table)
{
    auto rs = GetRecordSet(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
    if (!rs)
        return {};
    QString result;
    for (; !rs->AtEnd(); rs->MoveNext()) {
        if (!result.isEmpty())
            result += QLatin1Char(',');
        // Built exactly as the definition texts are, "myid Integer,Name VarChar", because OpenDB
        // and CheckVersion compare the whole text.
        result += rs->ColumnValue(1).toString() + QLatin1Char(' ') + TypeName(rs->ColumnValue(2).toString());
    }
    return result;
}

QStringList ClassDB::ColumnsOf(const QString& table)
{
    QStringList names;
    // An error and an unknown table both give an empty list, in which case Insert reports a
    // missing table.
    auto rs = Select(QStringLiteral("select name from pragma_table_info(?)"), {table}, false);
    if (rs)
        for (; !rs->AtEnd(); rs->MoveNext())
            names << rs->ColumnValue(1).toString();
    return names;
}

QString ClassDB::GetTabs()
{
    // In a like pattern "_" stands for any character. Escaped, the pattern leaves out the engine's
    // own sqlite_ tables but not one called "sqliteX".
    auto rs = GetRecordSet(QStringLiteral(
        "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by rowid"));
    if (!rs)
        return {};
    QStringList names;
    for (; !rs->AtEnd(); rs->MoveNext())
        names << rs->ColumnValue(1).toString();
    return names.join(QLatin1Char(','));
}

QString ClassDB::TabDefFromName(const QString& name)
{
    const Schema::Table* table = Schema::Find(name);
    // A table whose description does not set definitionByName gives an empty text, just like an
    // unknown one.
    return table && table->definitionByName ? table->Definition() : QString();
}

// An entry without a blank has no type, and its name counts as empty; TypeFromDef returns such an
// entry whole.
QString ClassDB::NameFromDef(const QString& definition, int entry)
{
    const QString e = Entry(definition, entry).trimmed();
    if (e.isEmpty())
        return {};
    const qsizetype blank = e.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : e.left(blank);
}

QString ClassDB::TypeFromDef(const QString& definition, int entry)
{
    QString e = Entry(definition, entry);
    if (e.isEmpty())
        return {};
    while (e.startsWith(QLatin1Char(' ')))
        e.remove(0, 1);
    const qsizetype blank = e.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return e;
    // What follows the name, without its leading blanks: "myid  Integer" gives "Integer".
    QString rest = e.mid(blank + 1);
    while (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    return rest;
}

// In "myid Integer,Name VarChar" the name "NAME" gives "VarChar". An empty entry ends the search,
// which also covers an empty listing.
QString ClassDB::TypeFromFieldname(const QString& listing, const QString& name)
{
    for (const QString& raw : listing.split(QLatin1Char(','))) {
        if (raw.isEmpty())
            return {};
        const QStringList words = raw.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty() && words[0].compare(name, Qt::CaseInsensitive) == 0)
            return words.value(1);
    }
    return {};
}

// ---------------------------------------------------------------------------
// Records by id
// ---------------------------------------------------------------------------

std::optional<RecordSet> ClassDB::GetRecordSet(const QString& sql, const QVariantList& params)
{
    return Select(sql, params, true);
}

// Returns the id when the row is there and 0 when it is missing or the read failed, so a row whose
// id is 0 cannot be told from none. A record that already holds columns keeps those the table does
// not have.
int ClassDB::GetRecord(const QString& table, DatabaseRecord& record, int id)
{
    auto rs = GetRecordSet(QStringLiteral("Select * from ") + Q(table) + QStringLiteral(" where myid=?"), {id});
    if (!rs || rs->AtEnd())
        return 0;
    // The columns of one table have distinct names: an empty record takes them as they come.
    const bool empty = record.Size() == 0;
    for (int i = 1; i <= rs->FieldCount(); ++i) {
        if (empty)
            record.AppendNew(rs->ColumnName(i), rs->ColumnValue(i));
        else
            record.Column(rs->ColumnName(i), rs->ColumnValue(i));
    }
    return id;
}

// GetRecord with a memory: a row read before is given again without asking the engine, as long as
// nothing can have changed it.
int ClassDB::GetRecordKept(const QString& table, DatabaseRecord& record, int id)
{
    if (!base_)
        return GetRecord(table, record, id);
    // Valid while no statement ran through Execute, no row changed but through the
    // writes by id of this object, which forget the rows of their table, and no other
    // program wrote to the file.
    const qint64 changes = Changes();
    // Called before the comparison, because a failure in it raises generation_ and the kept rows
    // then have to go.
    const qint64 others = OtherWrites();
    if (generation_ != keptGeneration_ || changes != knownChanges_ || others != knownOtherWrites_) {
        kept_.clear();
        keptGeneration_ = generation_;
        knownChanges_ = changes;
        knownOtherWrites_ = others;
    }
    // Forget looks for lower-case names, so the key has to use them too.
    const auto key = std::make_pair(table.toLower(), id);
    auto found = kept_.find(key);
    if (found == kept_.end()) {
        DatabaseRecord row;
        // A missing row is not remembered: it is looked up again at the next call.
        if (GetRecord(table, row, id) == 0)
            return 0;
        if (kept_.size() >= 4096)
            kept_.clear();
        found = kept_.emplace(key, std::move(row)).first;
    }
    if (record.Size() == 0) {
        record = found->second;
    } else {
        for (const QString& name : found->second.Names())
            record.Column(name, found->second.Value(name));
    }
    return id;
}

// Counts the rows changed through this connection since it was made, those changed by triggers
// included.
qint64 ClassDB::Changes() const { return base_ ? sqlite3_total_changes64(base_->getHandle()) : 0; }

// The engine's data_version changes when another connection commits to the file and stays the same
// for writes of this one. Together with Changes it covers both sources of change.
qint64 ClassDB::OtherWrites()
{
    if (!base_)
        return 0;
    try {
        if (!dataVersion_)
            dataVersion_ = std::make_unique<SQLite::Statement>(*base_, "pragma data_version");
        qint64 version = -1;
        if (dataVersion_->executeStep())
            version = dataVersion_->getColumn(0).getInt64();
        // Ends the read. A statement left standing on its row would keep the file in use.
        dataVersion_->reset();
        return version;
    } catch (const std::exception&) {
        dataVersion_.reset();
        ++generation_;  // unknown: nothing kept is sure
        return -1;
    }
}

// To be called right after the write, with the count taken before it, since the engine reports the
// changed rows of the last write alone.
void ClassDB::Forget(const QString& table, qint64 changesBefore)
{
    const qint64 own = base_ ? sqlite3_changes64(base_->getHandle()) : 0;
    // One row updated with a count of 10 before gives 11, and 11 - 10 equals the statement's own
    // 1: the rows of this table go. If a trigger changed two more rows the count is 13, 3 differs
    // from 1, and the whole store goes.
    if (changesBefore != knownChanges_ || Changes() - changesBefore != own) {
        kept_.clear();  // rows changed in other ways since: nothing kept is sure
    } else {
        const QString key = table.toLower();
        // The keys are ordered by table and then by id, so the range from the smallest to the
        // largest int is that one table.
        kept_.erase(kept_.lower_bound({key, std::numeric_limits<int>::min()}),
                    kept_.upper_bound({key, std::numeric_limits<int>::max()}));
    }
    // Makes this write a known one; otherwise GetRecordKept would take it for a foreign change and
    // drop everything.
    knownChanges_ = Changes();
}

// Updates the row with this id or inserts one, and returns the id it now has, or 0 when nothing
// was saved. The caller's record gets that id as its myid. Within a batch of the caller a failure
// undoes this record alone.
int ClassDB::SetRecord(const QString& table, DatabaseRecord& record, int id)
{
    // The update goes by rowid, so one row is written even where several share the id.
    auto found = Select(QStringLiteral("Select rowid from ") + Q(table) + QStringLiteral(" where myid=? limit 1"),
                        {id}, true);
    if (!found)
        return 0;
    Batch batch(*this);
    int result = 0;
    if (!found->AtEnd()) {
        const qint64 rowid = found->ColumnValue(1).toLongLong();
        record.IntegerColumn(QStringLiteral("myid"), id);
        const QStringList columns = ColumnsOf(table);
        QStringList sets;
        QVariantList values;
        // The update sets each column of the table, whether or not the record holds it; Insert
        // leaves out those the record lacks.
        for (const QString& column : columns) {
            sets << Q(column) + QStringLiteral("=?");
            values << record.Value(column);
        }
        // Last in the list, since the mark for the rowid is the last one in the statement.
        values << rowid;
        const qint64 before = Changes();
        if (!Run(QStringLiteral("update ") + Q(table) + QStringLiteral(" set ") + sets.join(QLatin1Char(','))
                         + QStringLiteral(" where rowid=?"),
                     values, true)) {
            batch.Rollback();
            return 0;
        }
        Forget(table, before);
        result = id;
    } else {
        // A record that names its row keeps that id when the row is missing: under a
        // new id it would take over whatever other rows refer to that one.
        result = id > 0 ? Insert(table, record, id) : InsertRec(table, record);
        if (result == 0) {
            batch.Rollback();
            return 0;
        }
    }
    if (!batch.Commit())
        return 0;
    return result;
}

// Looks up the largest id and inserts in two steps. SetRecord calls it within its batch: a
// transaction begun with BEGIN IMMEDIATE holds the write lock, so no other program can take the
// same id in between.
int ClassDB::InsertRec(const QString& table, DatabaseRecord& record)
{
    const int newId = NextId(table);
    return newId > 0 ? Insert(table, record, newId) : 0;
}

// The largest numeric id plus one: 41 gives 42, and -5 gives 1. At 2147483647 no id is left; this
// is reported, and 0 tells the caller to stop.
int ClassDB::NextId(const QString& table)
{
    auto rs = Select(QStringLiteral("Select max(myid) from ") + Q(table) + NumericIds, {}, true);
    if (!rs)
        return 0;
    const QVariant last = rs->AtEnd() ? QVariant() : rs->ColumnValue(1);
    // Ids are 32-bit: past the largest one the next would wrap to a negative id
    // or to that of another row.
    const double largest = DatabaseRecord::DoubleOf(last);
    if (largest >= double(std::numeric_limits<int>::max())) {
        Report(QStringLiteral("No new row can be added to table ") + table
               + QStringLiteral(": its ids have reached the largest possible number (")
               + QString::number(std::numeric_limits<int>::max()) + QStringLiteral(")."));
        return 0;
    }
    // The id 0 stands for "no row": a table of negative ids goes on with 1.
    return largest >= 1 ? static_cast<int>(largest) + 1 : 1;
}

int ClassDB::Insert(const QString& table, DatabaseRecord& record, int newId)
{
    record.IntegerColumn(QStringLiteral("myid"), newId);
    const QStringList columns = ColumnsOf(table);
    QStringList names, marks;
    QVariantList values;
    for (const QString& column : columns) {
        // A column the record lacks is left to its default in the table. What the record holds
        // beyond the table's columns is not written.
        if (!record.Has(column))
            continue;
        names << Q(column);
        marks << QStringLiteral("?");
        values << record.Value(column);
    }
    // The record holds at least myid by now, so no match means that ColumnsOf found no usable
    // table.
    if (names.isEmpty()) {
        Report(QStringLiteral("no such table: ") + table);
        return 0;
    }
    const qint64 before = Changes();
    if (!Run(QStringLiteral("insert into ") + Q(table) + QLatin1Char('(') + names.join(QLatin1Char(','))
                 + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
             values, true))
        return 0;
    Forget(table, before);
    return newId;
}

int ClassDB::GetLastRow(const QString& table)
{
    auto rs = Select(QStringLiteral("Select max(myid) from ") + Q(table) + NumericIds, {}, false);
    if (!rs || rs->AtEnd())
        return 0;
    return DatabaseRecord::IntOf(rs->ColumnValue(1));
}

int ClassDB::GetFirstRow(const QString& table)
{
    // Needs no filter for numbers: the engine ranks text above them, so the smallest value is a
    // number as long as there is one.
    auto rs = Select(QStringLiteral("Select min(myid) from ") + Q(table), {}, false);
    if (!rs || rs->AtEnd())
        return 0;
    return DatabaseRecord::IntOf(rs->ColumnValue(1));
}

// Returns the id to go on with, kept between the first and last rows left, or 0 after an error. Of
// rows 1 to 5, deleting 3 gives 2, deleting 1 gives 2 (the new first) and deleting 5 gives 4.
int ClassDB::DeleteRecord(const QString& table, int id)
{
    const qint64 before = Changes();
    if (!Run(QStringLiteral("Delete from ") + Q(table) + QStringLiteral(" where myid=?"), {id}, true))
        return 0;
    Forget(table, before);
    const int first = GetFirstRow(table);
    return std::min(GetLastRow(table), std::max(first, id - 1));
}

// Tells three cases apart: an invalid value after an error, 0 when no row has the id, and
// otherwise the stored value, which may itself be NULL.
QVariant ClassDB::GetEntry(const QString& table, const QString& column, int id)
{
    auto rs = GetRecordSet(QStringLiteral("select ") + Q(column) + QStringLiteral(" from ") + Q(table)
                               + QStringLiteral(" where myid=?"),
                           {id});
    if (!rs)
        return {};
    if (rs->AtEnd())
        return QVariant(qint64(0));
    return rs->ColumnValue(1);
}

// True means that the statement ran: an id without a row changes nothing and still gives true.
bool ClassDB::SetEntry(const QString& table, const QString& column, int id, const QVariant& value)
{
    const qint64 before = Changes();
    if (!Run(QStringLiteral("update ") + Q(table) + QStringLiteral(" set ") + Q(column) + QStringLiteral("=? where myid=?"),
             {value, id}, true))
        return false;
    Forget(table, before);
    return true;
}

// The query has to return a column named myid; its first row counts, and 0 stands for none or an
// error.
int ClassDB::GetID(const QString& sql, const QVariantList& params)
{
    auto rs = GetRecordSet(sql, params);
    if (!rs || rs->AtEnd())
        return 0;
    return rs->Int(QStringLiteral("myid"));
}

// Counts the rows the query returns, without keeping them. A query that itself says count(*)
// returns one row and so gives 1.
int ClassDB::Count(const QString& sql, const QVariantList& params)
{
    lastError_.clear();
    if (!base_)
        return 0;
    try {
        SQLite::Statement st(*base_, U8(sql));
        Bind(st, params);
        int n = 0;
        while (st.executeStep())
            ++n;
        return n;
    } catch (const std::exception& e) {
        Failed(e);
        Report(lastError_);
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Scripts and export
// ---------------------------------------------------------------------------

void ClassDB::ExecScript(const QString& file, Progress& progress)
{
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        Report(Globals::FileErrorText(Globals::FileErrorFromErrno(in.exists() ? EACCES : ENOENT, file)));
        return;
    }
    // Scripts are read as Mac Roman text, not as UTF-8.
    const QString text = Globals::FromMacRoman(in.readAll());
    in.close();
    // The pair comes first in the pattern, so that "\r\n" is one line end and not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList statements = text.split(lineEnd);
    // Each line is one statement, so a statement cannot run over several lines. Empty lines are
    // dropped here and do not count in the progress.
    statements.removeAll(QString());
    const int total = static_cast<int>(statements.size());
    progress.Begin(total, QFileInfo(file).fileName());
    for (int i = 0; i < total; ++i) {
        // Ending early does not undo the lines that have already run.
        if (progress.Cancelled())
            return;
        const QString& line = statements[i];
        progress.Step(i, line);
        // A line that fails is reported and the script goes on with the next. Outside a batch the
        // commit ends a transaction as soon as a line opens one, so each line stands for itself.
        if (Execute(line, {}, true))
            Commit();
    }
    progress.Step(total, QStringLiteral("Done"));
}

QString ClassDB::CsvSafe(const QString& text)
{
    // A record line has no escapes: ";" would shift the fields and a line end
    // would split the line, so they become "," and a blank.
    QString t = text;
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    // Has to come before the single characters: "a;b\r\nc" becomes "a,b c" with one blank.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

namespace {

// Text for an integer column. The engine may hold another type there: a fraction loses its
// decimals (12.7 gives 12), and an absent, blank or infinite value gives an empty field.
QString IntegerText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    // Integers go straight to text, since a double would round large ones.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toLongLong());
    const QString t = DatabaseRecord::TextOf(v);
    if (t.trimmed().isEmpty())
        return {};
    const double d = DatabaseRecord::DoubleOf(v);
    return std::isfinite(d) ? QString::number(static_cast<qint64>(d)) : QString();
}

QString DoubleText(const QVariant& v)
{
    // An absent value stays an empty field and does not become 0.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return {};
    return Globals::Str(DatabaseRecord::DoubleOf(v));
}

} // namespace

// Writes one line for each row of the select and after it the lines of its related rows, by
// calling itself for their tables. The select has to return myid. Cancelling stops between rows;
// lines already written stay in the output.
void ClassDB::DB2CSV(const QString& table, const QString& select, int tbs, QTextStream& out, Progress& progress)
{
    auto rs = GetRecordSet(select);
    if (!rs)
        return;
    // Types come from the table as it is in the file, while fixed texts and related groups come
    // from the description, which a table may lack.
    const QString listing = GetFields(table);
    const Schema::Table* described = Schema::Find(table);
    const std::span<const Schema::Related> related =
        described ? described->related : std::span<const Schema::Related>();
    // Per related group of a row: the id that selects its rows (myid, or the row's own column).
    std::vector<int> relatedIds(related.size());
    progress.Begin(rs->RecordCount(), table);
    int written = 0;
    for (; !rs->AtEnd() && !progress.Cancelled(); rs->MoveNext()) {
        QString line = QStringLiteral("v32;") + table;
        int myid = 0;
        // Cleared for each row, so that a reference of the row before is not followed again.
        std::fill(relatedIds.begin(), relatedIds.end(), 0);
        for (int i = 1; i <= rs->FieldCount(); ++i) {
            const QString name = rs->ColumnName(i);
            const QVariant v = rs->ColumnValue(i);
            QString value;
            // The first field after the table name is the row's myid, whatever the first column
            // holds: "v32;Motors;7;...".
            if (i == 1) {
                myid = rs->Int(QStringLiteral("myid"));
                value = QString::number(myid);
            } else if (name.compare(QLatin1String("tbs"), Qt::CaseInsensitive) == 0) {
                // The stored tbs is replaced by the caller's value; related rows get the value
                // passed in the call below.
                value = QString::number(tbs);
            } else {
                // Remembers the ids this row refers to while its columns pass by; they are needed
                // once its line is written.
                for (size_t r = 0; r < related.size(); ++r)
                    if (related[r].way == Schema::Related::Referred
                        && name.compare(QLatin1String(related[r].column), Qt::CaseInsensitive) == 0)
                        relatedIds[r] = DatabaseRecord::IntOf(v);
                const Schema::Column* column = described ? described->Find(name) : nullptr;
                const QString type = TypeFromFieldname(listing, name).toLower();
                // A fixed text of the description goes before the stored value, whatever the
                // column's type.
                if (column && column->exportText) {
                    value = QLatin1String(column->exportText);
                } else if (type == QLatin1String("smallint") || type == QLatin1String("integer")) {
                    value = IntegerText(v);
                } else if (type == QLatin1String("double")) {
                    value = DoubleText(v);
                } else if (type == QLatin1String("timestamp")) {
                    const QDateTime dt = Globals::ParseSqlDateTime(DatabaseRecord::TextOf(v));
                    // Written anew in the one form of SqlDateTime; a text that is no date gives an
                    // empty field.
                    value = dt.isValid() ? Globals::SqlDateTime(dt) : QString();
                } else {
                    value = CsvSafe(DatabaseRecord::TextOf(v));
                }
            }
            line += QLatin1Char(';') + value;
        }
        out << line << '\n';
        // The related rows, group by group; none of them has related rows of this table.
        for (size_t r = 0; r < related.size(); ++r) {
            const Schema::Related& group = related[r];
            const QString other = QLatin1String(group.table);
            QString where;
            // Referring rows hold this row's id in a column of their own. For a referred row this
            // row holds the id, and it is followed when it is above the group's limit.
            if (group.way == Schema::Related::Referring)
                where = QLatin1String(group.column) + QLatin1Char('=') + QString::number(myid);
            else if (relatedIds[r] > group.above)
                where = QStringLiteral("myid=") + QString::number(relatedIds[r]);
            else
                continue;
            DB2CSV(other, QStringLiteral("Select * from ") + other + QStringLiteral(" where ") + where, 6, out);
        }
        // Counts the rows of this select; related rows are not part of the total given to Begin.
        progress.Step(++written, QString::number(myid));
    }
}
