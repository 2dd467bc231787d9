#include "core/EngineFunctions.h"


#include <sqlite3.h>

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <cstring>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
        if (!db_ && sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                   != SQLITE_OK) {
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

// The functions taken over: printf and format, whose text the length limit cuts off
// (the engine's answer to that is NULL, as for a text it wrote nothing of).
struct Function {
    const char* name;
};
const Function TakenOver[] = {{"printf"}, {"format"}};

// Whether the format repeats a character (%c with a precision, as the engine reads it:
// digits, or an argument for "*", its sign dropped) more often than `limit` bytes hold.
// Such a text is too long whatever else the format holds, and the engine would go on
// appending the character long after it has cut the text off (minutes of processor time
// for a precision of 2e9).
bool RepeatsBeyond(const unsigned char* format, int argc, sqlite3_value** argv, int limit)
{
    int next = 1;   // the argument the next conversion takes
    for (const unsigned char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        if (*++p == '%')
            continue;
        while (*p && std::strchr("-+ #!0,", *p))
            ++p;
        if (*p == '*') {
            ++next;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        qint64 precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                precision = next < argc ? qAbs(sqlite3_value_int64(argv[next])) : 0;
                ++next;
                ++p;
            } else {
                quint32 digits = 0;
                while (*p >= '0' && *p <= '9')
                    digits = digits * 10 + quint32(*p++ - '0');
                precision = digits & 0x7fffffff;
            }
        }
        while (*p == 'l')
            ++p;
        if (!*p)
            break;
        if (*p == 'c' && precision > limit)
            return true;
        if (*p != 'n')   // the only conversion that takes no argument
            ++next;
    }
    return false;
}

// printf and format: the engine's own, and an error where the limit cut the text.
void Printf(sqlite3_context* context, const char* name, int argc, sqlite3_value** argv)
{
    const unsigned char* format = argc >= 1 ? sqlite3_value_text(argv[0]) : nullptr;
    if (!format)
        return;   // NULL, as the engine's
    const int limit = LimitOf(context);
    if (RepeatsBeyond(format, argc, argv, limit)) {
        sqlite3_result_error_toobig(context);
        return;
    }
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

// Every function taken over.
void Call(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const Function& function = *static_cast<const Function*>(sqlite3_user_data(context));
    Printf(context, function.name, argc, argv);
}

// The engine's own scalar functions of these names: each with its number of arguments
// and the flags the engine gives it.
std::vector<std::tuple<const Function*, int, int>> EnginesOwn(sqlite3* connection,
                                                              std::span<const Function> functions)
{
    std::vector<std::tuple<const Function*, int, int>> found;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(connection, "select name, narg, flags from pragma_function_list where builtin and type='s'",
                           -1, &list, nullptr)
        == SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
            for (const Function& f : functions)
                if (name && qstricmp(name, f.name) == 0)
                    found.emplace_back(&f, sqlite3_column_int(list, 1), sqlite3_column_int(list, 2));
        }
    sqlite3_finalize(list);
    return found;
}

// Registers `function` for `arguments` with the engine's `flags` (those a function may be
// given).
int Register(sqlite3* connection, const Function& function, int arguments, int flags)
{
    const int kept = flags & (SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY | SQLITE_INNOCUOUS);
    return sqlite3_create_function_v2(connection, function.name, arguments, SQLITE_UTF8 | kept,
                                      const_cast<Function*>(&function), Call, nullptr, nullptr, nullptr);
}

} // namespace

bool Install(sqlite3* connection)
{
    const auto found = EnginesOwn(connection, TakenOver);
    bool done = !found.empty();
    for (const auto& [function, arguments, flags] : found)
        done = Register(connection, *function, arguments, flags) == SQLITE_OK && done;
    return done;
}

}
