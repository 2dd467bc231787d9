// The engine's functions a document's connection takes over answer as the engine's own
// do (on a plain connection), for values drawn from the whole of what they may be given:
// texts with characters of every length and bytes that are no character, bytes with and
// without NUL, numbers, NULL and empty values; a bounded number of cases.
//
// The number of cases and the seed come from the environment for longer runs:
//   QUARNEL_FUNCTION_CASES=100000 QUARNEL_FUNCTION_SEED=7 test_core --gtest_filter='EngineFunctions.*'

#include "core/ClassDB.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QRandomGenerator>
#include <sqlite3.h>

namespace {

class EngineFunctions : public QuarnelTest {
protected:
    void SetUp() override
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(TempPath("x.qxd")));
        ASSERT_EQ(db.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
        ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(plain); }

    // What `sql` gives with `values` bound on `connection`: the result's kind and bytes,
    // or the error.
    static QByteArray Answer(sqlite3* connection, const QByteArray& sql, const std::vector<QByteArray>& values,
                             const std::vector<int>& kinds)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            return "prepare: " + QByteArray(sqlite3_errmsg(connection));
        for (size_t i = 0; i < values.size(); ++i) {
            const int at = int(i) + 1;
            switch (kinds[i]) {
            case SQLITE_NULL: sqlite3_bind_null(statement, at); break;
            case SQLITE_INTEGER: sqlite3_bind_int64(statement, at, values[i].toLongLong()); break;
            case SQLITE_FLOAT: sqlite3_bind_double(statement, at, values[i].toDouble()); break;
            case SQLITE_BLOB:
                sqlite3_bind_blob(statement, at, values[i].constData(), int(values[i].size()), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_text(statement, at, values[i].constData(), int(values[i].size()), SQLITE_TRANSIENT);
                break;
            }
        }
        QByteArray answer;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const int type = sqlite3_column_type(statement, 0);
            answer = QByteArray::number(type) + ':';
            if (type == SQLITE_FLOAT) {
                const double d = sqlite3_column_double(statement, 0);
                answer += QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
            } else if (type != SQLITE_NULL) {
                const void* bytes = sqlite3_column_blob(statement, 0);
                answer += QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(statement, 0));
            }
        } else {
            answer = "error: " + QByteArray(sqlite3_errmsg(connection));
        }
        sqlite3_finalize(statement);
        return answer;
    }

    ClassDB db;
    sqlite3* plain = nullptr;
};

class Values {
public:
    explicit Values(quint32 seed) : random_(seed) {}
    int Below(int n) { return int(random_.bounded(n)); }

    // Bytes of a text: characters of one to four bytes, a lone continuation byte, a
    // lead byte without its continuation, a NUL now and then.
    QByteArray Text(int most)
    {
        static const char* pieces[] = {"a", "b", "A", "%", "_", "x", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                       "\x80", "\xC3", "\xE2\x82", "\xFF", " ", "0", "1", ".", "-"};
        QByteArray text;
        const int n = Below(most + 1);
        for (int i = 0; i < n; ++i)
            text += Below(40) == 0 ? QByteArray(1, '\0') : QByteArray(pieces[Below(int(std::size(pieces)))]);
        return text;
    }
    // A value of any kind, with its bytes drawn from `near` now and then (so that one is
    // found in another).
    std::pair<QByteArray, int> Value(const QByteArray& near = {})
    {
        switch (Below(9)) {
        case 0: return {{}, SQLITE_NULL};
        case 1: return {QByteArray::number(Below(2000) - 1000), SQLITE_INTEGER};
        case 2: return {QByteArray::number(double(Below(20000)) / 7.0, 'g', 17), SQLITE_FLOAT};
        case 3: return {Text(6), SQLITE_BLOB};
        case 4:
        case 5:
            if (!near.isEmpty()) {
                const int from = Below(int(near.size()));
                return {near.mid(from, 1 + Below(int(near.size()) - from)), Below(4) == 0 ? SQLITE_BLOB : SQLITE_TEXT};
            }
            [[fallthrough]];
        default: return {Text(12), SQLITE_TEXT};
        }
    }

private:
    QRandomGenerator random_;
};

TEST_F(EngineFunctions, TakenOverFunctionsAnswerAsTheEnginesOwn)
{
    const int cases = qEnvironmentVariableIsSet("QUARNEL_FUNCTION_CASES")
                          ? qEnvironmentVariableIntValue("QUARNEL_FUNCTION_CASES")
                          : 4000;
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QUARNEL_FUNCTION_SEED", &seeded));
    Values draw(seeded ? seed : 20261216u);
    // Each with the number of its values.
    const std::pair<const char*, int> calls[] = {
        {"select instr(?1, ?2)", 2},       {"select instr(?2, ?1)", 2},     {"select replace(?1, ?2, ?3)", 3},
        {"select ?1 glob ?2", 2},          {"select trim(?1, ?2)", 2},      {"select ltrim(?1)", 1},
        {"select rtrim(?1, ?2)", 2},       {"select upper(?1)", 1},         {"select lower(?1)", 1},
        {"select hex(?1)", 1},             {"select quote(?1)", 1},         {"select soundex(?1)", 1},
        {"select printf('%s|%5.2f|%d|%.3s|%q', ?1, ?2, ?3, ?1, ?2)", 3},     {"select format('%-8s%%', ?1)", 1},
        {"select date(?1, ?2)", 2},        {"select julianday('2024-02-29 10:11:12', ?1)", 1},
        {"select strftime(?1, '2001-02-03 04:05:06')", 1},                   {"select instr(?1, ?1 || ?2)", 2},
    };
    int found = 0;
    for (int c = 0; c < cases; ++c) {
        const auto& [sql, count] = calls[draw.Below(int(std::size(calls)))];
        std::vector<QByteArray> values;
        std::vector<int> kinds;
        for (int v = 0; v < count; ++v) {
            const auto [value, kind] = draw.Value(values.empty() ? QByteArray() : values.front());
            values.push_back(value);
            kinds.push_back(kind);
        }
        const QByteArray own = Answer(db.base()->getHandle(), sql, values, kinds);
        const QByteArray engine = Answer(plain, sql, values, kinds);
        ASSERT_EQ(own, engine) << sql << " of " << values[0].toHex().toStdString()
                               << (count > 1 ? " and " + values[1].toHex().toStdString() : std::string());
        found += own.startsWith("1:") && own != "1:0" ? 1 : 0;
    }
    EXPECT_GT(found, 0) << "some values are found in others";
}

}
