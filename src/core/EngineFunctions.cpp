#include "core/EngineFunctions.h"

#include "core/EngineMemory.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace EngineFunctions {

namespace {

// The engine's own functions, on a connection of this thread's that holds nothing:
// each call is a select of the function over the bound arguments.
class Builtins {
public:
    Builtins() = default;
    Builtins(const Builtins&) = delete;
    Builtins& operator=(const Builtins&) = delete;
    ~Builtins()
    {
        for (auto& [key, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    // Runs `name` over the arguments (the first with "x" in front when `marked`) under
    // the longest value `limit`: the statement on its one row, or nothing with `rc` set.
    // The caller resets it.
    sqlite3_stmt* Run(const char* name, int argc, sqlite3_value** argv, bool marked, int limit, int& rc)
    {
        sqlite3_stmt* statement = Statement(name, argc, marked);
        if (!statement) {
            rc = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
            return nullptr;
        }
        for (int i = 0; i < argc; ++i)
            sqlite3_bind_value(statement, i + 1, argv[i]);
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, limit);
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            return statement;
        rc = sqlite3_reset(statement);
        if (rc == SQLITE_OK)
            rc = SQLITE_ERROR;
        return nullptr;
    }
    QString Error() const { return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString(); }

private:
    sqlite3_stmt* Statement(const char* name, int argc, bool marked)
    {
        const auto key = std::make_tuple(std::string(name), argc, marked);
        if (const auto found = statements_.find(key); found != statements_.end())
            return found->second;
        // What this connection holds lasts beyond the statement that first needed it.
        EngineMemory::Bound::Paused notTheStatements;
        if (!db_ && sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return nullptr;
        }
        QByteArray sql = QByteArray("select ") + name + (marked ? "('x'||?1" : "(?1");
        for (int i = 2; i <= argc; ++i)
            sql += ",?" + QByteArray::number(i);
        sql += ')';
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK)
            return nullptr;
        statements_[key] = statement;
        return statement;
    }

    sqlite3* db_ = nullptr;
    std::map<std::tuple<std::string, int, bool>, sqlite3_stmt*> statements_;
};

Builtins& OwnFunctions()
{
    thread_local Builtins builtins;
    return builtins;
}

int LimitOf(sqlite3_context* context) { return sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1); }

// Hands the failure of an own function's run on to the caller's statement.
void Failed(sqlite3_context* context, int rc)
{
    if (rc == SQLITE_NOMEM)
        sqlite3_result_error_nomem(context);
    else if (rc == SQLITE_TOOBIG)
        sqlite3_result_error_toobig(context);
    else
        sqlite3_result_error(context, OwnFunctions().Error().toUtf8().constData(), -1);
}

// The first width or precision of a format that goes beyond `limit`, as the engine
// reads them (a "*" takes the next argument; a number written larger than 31 bits
// wraps as it does there), with what it bounds; empty when there is none. Only those
// of fields the engine writes count: it stops at a conversion it does not know.
QString BeyondLimit(const unsigned char* format, int argc, sqlite3_value** argv, qint64 limit)
{
    int used = 1;   // the arguments after the format
    const auto next = [&]() -> int {
        return used < argc ? static_cast<int>(sqlite3_value_int64(argv[used++])) : 0;
    };
    const auto digits = [](const unsigned char*& p, unsigned char& c) {
        quint32 n = 0;
        while (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            c = *++p;
        }
        return static_cast<qint64>(n & 0x7fffffff);
    };
    for (const unsigned char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        unsigned char c = *++p;
        if (c == 0)
            break;
        qint64 width = 0, precision = -1;
        bool done = false;
        do {
            switch (c) {
            case '-': case '+': case ' ': case '#': case '!': case '0': case ',':
                break;
            case 'l':
                c = *++p;
                if (c == 'l')
                    c = *++p;
                done = true;
                break;
            case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                width = digits(p, c);
                if (c != '.' && c != 'l')
                    done = true;
                else
                    --p;
                break;
            case '*': {
                const int w = next();
                width = w < 0 ? (w >= -2147483647 ? -qint64(w) : 0) : w;
                if (p[1] != '.' && p[1] != 'l') {
                    c = *++p;
                    done = true;
                }
                break;
            }
            case '.':
                c = *++p;
                if (c == '*') {
                    const int w = next();
                    precision = w < 0 ? (w >= -2147483647 ? -qint64(w) : -1) : w;
                    c = *++p;
                } else {
                    precision = digits(p, c);
                }
                if (c == 'l')
                    --p;
                else
                    done = true;
                break;
            default:
                done = true;
                break;
            }
        } while (!done && (c = *++p) != 0);
        // What the conversion does: takes an argument (and the precision counts for the
        // digits or copies it writes), writes "%" or nothing, or ends the text.
        static const char takes[] = "dgcouxXfeEGiprsqQwz";
        static const char cut[] = "sqQwz";   // the precision only cuts the argument short
        if (c == 0 || (!std::strchr(takes, c) && c != '%' && c != 'n'))
            break;
        if (c == 'n')
            continue;   // writes nothing, not even its width
        if (width > limit)
            return QStringLiteral("printf: the width %1 of a field is more than the longest value a statement may "
                                  "make here (%2 bytes)")
                .arg(width)
                .arg(limit);
        if (precision > limit && !std::strchr(cut, c))
            return QStringLiteral("printf: the precision %1 of a field is more than the longest value a statement "
                                  "may make here (%2 bytes)")
                .arg(precision)
                .arg(limit);
        if (std::strchr(takes, c))
            ++used;
    }
    return {};
}

// printf and format: bounded before the work, and an error where the limit cut the text.
void Printf(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const unsigned char* format = argc >= 1 ? sqlite3_value_text(argv[0]) : nullptr;
    if (!format)
        return;   // NULL, as the engine's
    const int limit = LimitOf(context);
    if (const QString why = BeyondLimit(format, argc, argv, limit); !why.isEmpty()) {
        sqlite3_result_error(context, why.toUtf8().constData(), -1);
        return;
    }
    const char* name = static_cast<const char*>(sqlite3_user_data(context));
    Builtins& own = OwnFunctions();
    int rc = SQLITE_OK;
    sqlite3_stmt* statement = own.Run(name, argc, argv, false, limit, rc);
    if (!statement) {
        Failed(context, rc);
        return;
    }
    const bool empty = sqlite3_column_type(statement, 0) == SQLITE_NULL;
    if (!empty)
        sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    sqlite3_reset(statement);
    if (!empty)
        return;
    // NULL is the engine's answer for a text it wrote nothing of, and for one it cut off:
    // with a character in front the first is that character.
    statement = own.Run(name, argc, argv, true, limit + 1, rc);
    if (!statement) {
        Failed(context, rc);
        return;
    }
    const bool cutOff = sqlite3_column_type(statement, 0) == SQLITE_NULL;
    sqlite3_reset(statement);
    if (cutOff)
        sqlite3_result_error_toobig(context);
}

// The engine's working memory for each character of a trim set.
constexpr qint64 TrimBytesPerCharacter = sizeof(char*) + sizeof(unsigned);

// trim, ltrim and rtrim with a set: a set too large for the working memory named.
void Trim(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const int limit = LimitOf(context);
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        if (const unsigned char* set = sqlite3_value_text(argv[1])) {
            // Characters as the engine counts them: up to the first NUL, one per lead byte.
            qint64 characters = 0;
            for (const unsigned char* z = set; *z; ++characters)
                if (*z++ >= 0xc0)
                    while ((*z & 0xc0) == 0x80)
                        ++z;
            if (characters * TrimBytesPerCharacter > limit) {
                const QString why = QStringLiteral("%1: the set of characters to remove holds %2 characters, more "
                                                   "than the %3 it may hold here (the engine takes %4 bytes of "
                                                   "working memory for each, and %5 bytes at most for a value)")
                                        .arg(QString::fromUtf8(static_cast<const char*>(sqlite3_user_data(context))))
                                        .arg(characters)
                                        .arg(limit / TrimBytesPerCharacter)
                                        .arg(TrimBytesPerCharacter)
                                        .arg(limit);
                sqlite3_result_error(context, why.toUtf8().constData(), -1);
                return;
            }
        }
    }
    int rc = SQLITE_OK;
    sqlite3_stmt* statement = OwnFunctions().Run(static_cast<const char*>(sqlite3_user_data(context)), argc, argv,
                                                 false, limit, rc);
    if (!statement) {
        Failed(context, rc);
        return;
    }
    sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    sqlite3_reset(statement);
}

} // namespace

bool Install(sqlite3* connection)
{
    static const char* const printfs[] = {"printf", "format"};
    static const char* const trims[] = {"trim", "ltrim", "rtrim"};
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    bool done = true;
    for (const char* name : printfs)
        done = sqlite3_create_function_v2(connection, name, -1, flags, const_cast<char*>(name), Printf, nullptr,
                                          nullptr, nullptr)
                   == SQLITE_OK
               && done;
    for (const char* name : trims)
        done = sqlite3_create_function_v2(connection, name, 2, flags, const_cast<char*>(name), Trim, nullptr, nullptr,
                                          nullptr)
                   == SQLITE_OK
               && done;
    return done;
}

}
