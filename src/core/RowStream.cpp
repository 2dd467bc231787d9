// A statement run step by step (RowStream.h): it takes the document's kept prepared
// statement of its text, binds the values and reads the current row's columns.

#include "core/RowStream.h"

#include "core/ClassDB.h"
#include "core/ClassDBText.h"
#include "core/DatabaseRecord.h"
#include "core/Globals.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using ClassDBText::U8;

namespace {

// Binds the values to the statement's marks in order; the engine's result code.
int Bind(sqlite3_stmt* st, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(st, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(st, index, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                // Never store an infinite or undefined number.
                rc = std::isfinite(d) ? sqlite3_bind_double(st, index, d) : sqlite3_bind_null(st, index);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const std::string text =
                    U8(v.typeId() == QMetaType::QDateTime ? Globals::SqlDateTime(v.toDateTime()) : v.toString());
                rc = sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

RowStream::RowStream(ClassDB& db, const QString& sql, const QVariantList& params, bool report)
    : db_(db), sql_(sql), report_(report)
{
    db_.lastError_.clear();
    db_.lastCode_ = 0;
    if (!db_.base_) {
        failed_ = true;
        db_.lastError_ = QStringLiteral("No database is open");
        db_.lastCode_ = SQLITE_MISUSE;
        if (report_)
            db_.Report(db_.lastError_);
        return;
    }
    // Nothing runs beside a statement that lets the window's events run.
    if (db_.InUseByRunningStatement()) {
        failed_ = true;
        return;
    }
    int rc = SQLITE_OK;
    statement_ = db_.StreamPrepared(sql, rc);
    if (!statement_) {
        Fail(rc);
        return;
    }
    st_ = static_cast<ClassDB::StreamStatement*>(statement_.get())->statement;
    if (st_ != nullptr)  // none for a text without a statement (blank, or a comment)
        Run(params);
}

RowStream::~RowStream()
{
    if (st_ != nullptr && db_.eventsWithin_ == 0)
        sqlite3_reset(st_);  // a kept statement holds nothing between runs
}

void RowStream::Rerun(const QVariantList& params)
{
    if (st_ == nullptr)
        return;
    failed_ = false;
    Run(params);
}

void RowStream::Run(const QVariantList& params)
{
    sqlite3_reset(st_);  // its result is the last step's, reported then
    sqlite3_clear_bindings(st_);
    const int rc = Bind(st_, params);
    if (rc != SQLITE_OK)
        Fail(rc);
}

bool RowStream::Next()
{
    if (failed_ || st_ == nullptr)
        return false;
    if (db_.InUseByRunningStatement()) {
        failed_ = true;
        return false;
    }
    const int rc = sqlite3_step(st_);
    movedGeneration_ = db_.generation_;
    movedChanges_ = db_.Changes();
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        Fail(rc);
    return false;
}

void RowStream::Fail(int code)
{
    failed_ = true;
    db_.Failed(SQLite::Exception(db_.base_->getHandle(), code));
    if (report_)
        db_.ReportFailure();
    db_.streams_.erase(sql_);  // a statement that failed is not kept; this stream holds it to its end
}

bool RowStream::Unchanged() const
{
    // A rollback changes rows without counting as a change: it moves the generation on.
    return db_.generation_ == movedGeneration_ && db_.Changes() == movedChanges_;
}

void RowStream::WrittenBehind()
{
    movedGeneration_ = db_.generation_;
    movedChanges_ = db_.Changes();
}

int RowStream::Columns() const { return st_ != nullptr ? sqlite3_column_count(st_) : 0; }

QString RowStream::ColumnName(int column) const { return QString::fromUtf8(sqlite3_column_name(st_, column)); }

RowStream::Class RowStream::Type(int column) const { return static_cast<Class>(sqlite3_column_type(st_, column)); }
static_assert(RowStream::Integer == SQLITE_INTEGER && RowStream::Float == SQLITE_FLOAT
              && RowStream::TextClass == SQLITE_TEXT && RowStream::Blob == SQLITE_BLOB && RowStream::Null == SQLITE_NULL);

QVariant RowStream::Value(int column) const
{
    switch (sqlite3_column_type(st_, column)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qint64>(sqlite3_column_int64(st_, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st_, column));
    case SQLITE_TEXT: {
        // The whole text, by its length: a NUL byte inside does not end it.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(st_, column)));
    }
    case SQLITE_BLOB: {
        const void* blob = sqlite3_column_blob(st_, column);
        return QVariant(QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(st_, column)));
    }
    default: return QVariant();
    }
}

// The typed reads take the column's value once (each column call of the engine looks
// the column up again); the conversions are those of the column calls.
int RowStream::Int(int column) const
{
    sqlite3_value* v = sqlite3_column_value(st_, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_value_int64(v), INT32_MIN, INT32_MAX));
    case SQLITE_FLOAT: return Globals::ToInt(sqlite3_value_double(v));
    case SQLITE_NULL: return 0;
    default: return DatabaseRecord::IntOf(Value(column));
    }
}

double RowStream::Double(int column) const
{
    sqlite3_value* v = sqlite3_column_value(st_, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return 0.0;
    default: return DatabaseRecord::DoubleOf(Value(column));
    }
}

QString RowStream::Text(int column) const
{
    sqlite3_value* v = sqlite3_column_value(st_, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(text, sqlite3_value_bytes(v));
    }
    case SQLITE_NULL: return {};
    default: return DatabaseRecord::TextOf(Value(column));
    }
}
