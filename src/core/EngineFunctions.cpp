#include "core/EngineFunctions.h"

#include "core/EngineFiles.h"
#include "core/EngineMemory.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QScopeGuard>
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
// each call is a select of the function over the bound arguments. Its clock is the
// document's (EngineFiles): a "now" held for a statement is held here too.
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
    sqlite3_stmt* Run(const char* name, int argc, sqlite3_value** argv, bool marked, int limit, int& rc,
                      int pattern = -1)
    {
        sqlite3_stmt* statement = Statement(name, argc, marked);
        if (!statement) {
            rc = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
            return nullptr;
        }
        for (int i = 0; i < argc; ++i)
            sqlite3_bind_value(statement, i + 1, argv[i]);
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, limit);
        if (pattern >= 0)
            sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, pattern);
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
        if (!db_
            && sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, EngineFiles::Name())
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
int PatternLimitOf(sqlite3_context* context)
{
    return sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}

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

// What a function taken over does before the engine's own.
enum class Kind {
    Plain,    // nothing more
    Printf,   // printf, format: widths and precisions bounded, a text cut off an error
    Trim,     // trim with a set: the set's working memory and the call's work bounded
    Instr,    // instr: done here as the engine does it (the program searches every drive's
              // name with it, which a call on another connection would make slower)
};
struct Function {
    const char* name;
    Kind kind = Kind::Plain;
    bool clock = false;   // reads the clock ("now"): never a constant of a statement
};

// The functions taken over, and why each: the work of one call grows with its values.
// Those whose work grows as the product of two values (the text and what is looked for
// in it) take the longest of a script's statements: a tenth of a second and more at a
// script's longest value and pattern. Each of the others takes up to a millisecond
// there, and many of them in one row's expression would hold the window as long.
// Not taken over: char (its 127 arguments at most), unicode, typeof and the numbers'
// functions (a constant's work); zeroblob (it writes nothing until another function
// reads it); substr and length (they read their value once, as a comparison or a number
// read from a text does, which a statement's bound of instructions answers for; the
// program's own searches call them for every drive); coalesce, ifnull, iif, nullif, likely and their kin (the engine computes
// them inline, and only the arguments it needs); the JSON functions (their results
// carry a mark for each other that a value handed to another connection loses; an
// update script may not call them); changes, last_insert_rowid and total_changes (they
// tell of the calling connection).
const Function TakenOver[] = {
    // The text times what is looked for in it.
    {"instr", Kind::Instr}, {"replace"}, {"glob"},
    {"trim", Kind::Trim}, {"ltrim", Kind::Trim}, {"rtrim", Kind::Trim},
    // As long as the field widths and precisions (the longest value at most).
    {"printf", Kind::Printf}, {"format", Kind::Printf},
    // As long as the format and the modifiers (tens of ms at the longest value).
    {"date", Kind::Plain, true}, {"time", Kind::Plain, true}, {"datetime", Kind::Plain, true},
    {"julianday", Kind::Plain, true}, {"unixepoch", Kind::Plain, true}, {"strftime", Kind::Plain, true},
    {"timediff", Kind::Plain, true},
    // As long as the value (or values) read or made, and slower a byte than a comparison.
    {"upper"}, {"lower"}, {"hex"}, {"unhex"}, {"quote"}, {"soundex"}, {"randomblob"}, {"concat"}, {"concat_ws"},
};
// LIKE, as glob; only while a script runs (ScriptCalls).
const Function Like{"like"};

// The work in hand of this thread, asked before each call (Looking).
thread_local Looking::Watch* watching = nullptr;

} // namespace

struct Looking::Watch {
    sqlite3* connection;
    const std::function<bool()>* look;
    bool asking = false;
    Watch* outer;
};

namespace {

// The look before a call: true when the call may go on; else the call has failed.
bool LookedAt(sqlite3_context* context)
{
    Looking::Watch* watch = watching;
    if (!watch || watch->asking || watch->connection != sqlite3_context_db_handle(context))
        return true;
    watch->asking = true;
    const bool stop = (*watch->look)();
    watch->asking = false;
    if (!stop)
        return true;
    sqlite3_result_error(context, "interrupted", -1);
    sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    return false;
}

// printf and format: bounded before the work, and an error where the limit cut the text.
void Printf(sqlite3_context* context, const char* name, int argc, sqlite3_value** argv)
{
    const unsigned char* format = argc >= 1 ? sqlite3_value_text(argv[0]) : nullptr;
    if (!format)
        return;   // NULL, as the engine's
    const int limit = LimitOf(context);
    if (const QString why = BeyondLimit(format, argc, argv, limit); !why.isEmpty()) {
        sqlite3_result_error(context, why.toUtf8().constData(), -1);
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

// The engine's working memory for each character of a trim set.
constexpr qint64 TrimBytesPerCharacter = sizeof(char*) + sizeof(unsigned);
// A trim call's work: a set of this share of the longest pattern over the longest value.
// (Each character of the text against each of the set costs the engine a comparison of
// its own, some times a pattern's step: so a call takes no longer than a LIKE's.)
constexpr int TrimWorkShare = 4;

// Characters as the engine counts them: one per lead byte, up to the first NUL when
// `toNul`, else over all `bytes`.
qint64 Characters(const unsigned char* z, qint64 bytes, bool toNul)
{
    qint64 characters = 0;
    for (const unsigned char* end = z + bytes; toNul ? *z != 0 : z < end; ++characters)
        if (*z++ >= 0xc0)
            while ((toNul || z < end) && (*z & 0xc0) == 0x80)
                ++z;
    return characters;
}

// trim, ltrim and rtrim with a set: a set too large for the working memory named, and a
// call whose work (each character of the text against the whole set, at worst) is more
// than a LIKE pattern's of the longest length over the longest value (TrimWorkShare).
QString TrimRefusal(sqlite3_context* context, const char* name, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return {};
    const unsigned char* set = sqlite3_value_text(argv[1]);
    if (!set)
        return {};
    const qint64 limit = LimitOf(context);
    const qint64 characters = Characters(set, 0, true);
    if (characters * TrimBytesPerCharacter > limit)
        return QStringLiteral("%1: the set of characters to remove holds %2 characters, more than the %3 it may hold "
                              "here (the engine takes %4 bytes of working memory for each, and %5 bytes at most for "
                              "a value)")
            .arg(QString::fromUtf8(name))
            .arg(characters)
            .arg(limit / TrimBytesPerCharacter)
            .arg(TrimBytesPerCharacter)
            .arg(limit);
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const qint64 length = text ? Characters(text, sqlite3_value_bytes(argv[0]), false) : 0;
    const qint64 work = limit * std::max(1, PatternLimitOf(context) / TrimWorkShare);
    if (characters > 0 && length > work / characters)
        return QStringLiteral("%1: removing a set of %2 characters from a text of %3 is more work than one call may "
                              "do here (the characters of the text times those of the set may be %4 at most, a set "
                              "of %5 over the longest value of %6 bytes)")
            .arg(QString::fromUtf8(name))
            .arg(characters)
            .arg(length)
            .arg(work)
            .arg(std::max(1, PatternLimitOf(context) / TrimWorkShare))
            .arg(limit);
    return {};
}

// instr(X, Y) as the engine computes it: where Y first stands in X, counted from 1 in
// characters of a text (bytes when both are bytes; a text and bytes are both read as
// text), 0 when nowhere, 1 for an empty Y, NULL when either is NULL.
void Instr(sqlite3_context* context, sqlite3_value** argv)
{
    const int typeHaystack = sqlite3_value_type(argv[0]), typeNeedle = sqlite3_value_type(argv[1]);
    if (typeHaystack == SQLITE_NULL || typeNeedle == SQLITE_NULL)
        return;
    int nHaystack = sqlite3_value_bytes(argv[0]);
    int nNeedle = sqlite3_value_bytes(argv[1]);
    int n = 1;
    sqlite3_value* copyHaystack = nullptr;
    sqlite3_value* copyNeedle = nullptr;
    const auto done = qScopeGuard([&] {
        sqlite3_value_free(copyHaystack);
        sqlite3_value_free(copyNeedle);
    });
    if (nNeedle > 0) {
        const unsigned char* haystack = nullptr;
        const unsigned char* needle = nullptr;
        bool isText = true;
        if (typeHaystack == SQLITE_BLOB && typeNeedle == SQLITE_BLOB) {
            haystack = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
            needle = static_cast<const unsigned char*>(sqlite3_value_blob(argv[1]));
            isText = false;
        } else if (typeHaystack != SQLITE_BLOB && typeNeedle != SQLITE_BLOB) {
            haystack = sqlite3_value_text(argv[0]);
            needle = sqlite3_value_text(argv[1]);
        } else {
            // Bytes and a text: both read as text, from copies (the arguments stay as they are).
            copyHaystack = sqlite3_value_dup(argv[0]);
            haystack = copyHaystack ? sqlite3_value_text(copyHaystack) : nullptr;
            if (!haystack) {
                sqlite3_result_error_nomem(context);
                return;
            }
            nHaystack = sqlite3_value_bytes(copyHaystack);
            copyNeedle = sqlite3_value_dup(argv[1]);
            needle = copyNeedle ? sqlite3_value_text(copyNeedle) : nullptr;
            if (!needle) {
                sqlite3_result_error_nomem(context);
                return;
            }
            nNeedle = sqlite3_value_bytes(copyNeedle);
        }
        if (!needle || (nHaystack > 0 && !haystack)) {
            sqlite3_result_error_nomem(context);
            return;
        }
        const unsigned char first = needle[0];
        while (nNeedle <= nHaystack && (haystack[0] != first || std::memcmp(haystack, needle, size_t(nNeedle)) != 0)) {
            ++n;
            do {
                --nHaystack;
                ++haystack;
            } while (isText && (haystack[0] & 0xc0) == 0x80);
        }
        if (nNeedle > nHaystack)
            n = 0;
    }
    sqlite3_result_int(context, n);
}

// Every function taken over: the look, its own bounds, then the engine's own function.
void Call(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (!LookedAt(context))
        return;
    const Function& function = *static_cast<const Function*>(sqlite3_user_data(context));
    if (function.kind == Kind::Instr && argc == 2) {
        Instr(context, argv);
        return;
    }
    if (function.kind == Kind::Printf) {
        Printf(context, function.name, argc, argv);
        return;
    }
    if (function.kind == Kind::Trim && argc == 2) {
        if (const QString why = TrimRefusal(context, function.name, argv); !why.isEmpty()) {
            sqlite3_result_error(context, why.toUtf8().constData(), -1);
            return;
        }
    }
    int rc = SQLITE_OK;
    sqlite3_stmt* statement =
        OwnFunctions().Run(function.name, argc, argv, false, LimitOf(context), rc, PatternLimitOf(context));
    if (!statement) {
        Failed(context, rc);
        return;
    }
    sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    sqlite3_reset(statement);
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
// given); a function that reads the clock is never a constant.
int Register(sqlite3* connection, const Function& function, int arguments, int flags)
{
    int kept = flags & (SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY | SQLITE_INNOCUOUS);
    if (function.clock)
        kept &= ~SQLITE_DETERMINISTIC;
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

Looking::Looking(sqlite3* connection, const std::function<bool()>& look)
    : watch_(new Watch{connection, &look, false, watching})
{
    watching = watch_;
}

Looking::~Looking()
{
    watching = watch_->outer;
    delete watch_;
}

ScriptCalls::ScriptCalls(sqlite3* connection) : connection_(connection)
{
    // The engine lets a function be replaced only while no statement of the connection runs.
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection, nullptr); s; s = sqlite3_next_stmt(connection, s))
        if (sqlite3_stmt_busy(s))
            return;
    const auto found = EnginesOwn(connection, std::span<const Function>(&Like, 1));
    taken_ = !found.empty();
    for (const auto& [function, arguments, flags] : found)
        taken_ = Register(connection, *function, arguments, flags) == SQLITE_OK && taken_;
}

ScriptCalls::~ScriptCalls()
{
    // The engine's own LIKE is put in place again by its setting of letter case (the
    // default: letter case ignored, as before).
    if (taken_)
        sqlite3_exec(connection_, "pragma case_sensitive_like=off", nullptr, nullptr, nullptr);
}

}
