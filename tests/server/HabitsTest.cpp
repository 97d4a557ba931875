// The server's habits, each defined once: which value a parameter takes,
// the transaction of a scope, and handles that close themselves.
#include <gtest/gtest.h>
#include <libpq-events.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "server/Backend.h"
#include "server/BackendTransaction.h"
#include "server/detail/PgHandles.h"
#include "server/detail/SqliteHandles.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

using namespace testsupport;
using server::DemoSize;
using testdb::Kind;
using testdb::TestDatabase;

// Gives each test an empty database of the engine named by the parameter and one open backend on
// it. Nothing carries over from one test to the next.
class Habits : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db_ = TestDatabase::Create(GetParam(), DemoSize::Empty);
        backend_ = server::OpenBackend(db_->Params());
    }

    std::unique_ptr<TestDatabase> db_;
    // Declared after the database, so it is destroyed first: the connection closes before the
    // database it points to goes.
    std::unique_ptr<server::Backend> backend_;
};

// Both back ends bind by the same rule.
TEST_P(Habits, ParametersTakeTheirValueByNameOrElseByPosition) {
    // The text has three placeholders but two parameters, as :A stands twice. Positions therefore
    // count distinct names: the values 5 and 6 give the row 5, 6, 5.
    const String sql = u"SELECT :A AS a, :Segundo AS b, :A AS c";
    struct Case {
        const char* what;
        std::vector<db::ParamValue> params;
        std::vector<int64_t> row;  // a, b, c; empty: an error naming `missing`
        const char* missing = "";
    };
    // The mixed case tells the two rules apart. Segundo = 7 beside a nameless 8 must give 7, 8, 7;
    // if the name still counted, 7 would land in column b.
    const Case cases[] = {
        {"by name",
         {P("A", FieldType::Integer, 1), P("Segundo", FieldType::Integer, 2)},
         {1, 2, 1}},
        {"names in any order, case and with ':'",
         {P(":SEGUNDO", FieldType::Integer, 2), P("a", FieldType::Integer, 1)},
         {1, 2, 1}},
        {"values nobody asked for are left alone",
         {P("Z", FieldType::Integer, 9), P("A", FieldType::Integer, 1),
          P("Segundo", FieldType::Integer, 2)},
         {1, 2, 1}},
        {"no names: by position",
         {P("", FieldType::Integer, 5), P("", FieldType::Integer, 6)},
         {5, 6, 5}},
        {"one value without a name makes them all positional",
         {P("Segundo", FieldType::Integer, 7), P("", FieldType::Integer, 8)},
         {7, 8, 7}},
        {"a name missing", {P("A", FieldType::Integer, 1)}, {}, "Segundo"},
        {"too few positions", {P("", FieldType::Integer, 1)}, {}, "Segundo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const db::DataPacket packet = backend_->Query(sql, c.params);
            // A query that answers where an error was due stops the test here, so the loop below
            // never compares a row with a case that has none.
            ASSERT_TRUE(c.missing[0] == '\0') << "no error";
            ASSERT_EQ(packet.rows.size(), 1u);
            for (size_t k = 0; k < c.row.size(); ++k) {
                EXPECT_EQ(packet.rows[0].at(k).AsInt64(), c.row[k]) << k;
            }
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_NE(c.missing[0], '\0') << e.what();
            // The whole message is compared, and the name in it is spelled as in the SQL text.
            EXPECT_EQ(std::string(e.what()),
                      std::string("Falta el valor del parámetro ") + c.missing);
        }
    }
}

// Thrown only by the case bodies. Its fixed text lets the test tell the scope's own error from one
// the database raised.
struct Failure : std::runtime_error {
    Failure() : std::runtime_error("lo que falló dentro") {}
};

// What a scope leaves behind: its own row (unit 1), the row of an enclosing
// transaction (unit 0), the error that left it, whether a transaction runs.
TEST_P(Habits, ATransactionRollsBackUnlessCommittedAndReportsTheScopesOwnFailure) {
    // Each case empties the table, may open an outer transaction with row 0, runs its body under a
    // second guard, and then checks the error, the transaction state and the rows, in that order.
    // The outer transaction must be settled before the rows are read, since only what was
    // committed counts.
    server::Backend& b = *backend_;
    auto insert = [&](int unit) {
        b.ExecuteUncached("INSERT INTO NM_CUDIS (cod_empr, cod_unid, nom_unid) VALUES (1, " +
                          std::to_string(unit) + ", 'u')");
    };
    const std::string inner = Failure().what();
    struct Case {
        const char* what;
        bool enclosed;  // inside a transaction of the caller, committed after
        std::function<void(server::BackendTransaction&)> body;
        std::optional<std::vector<int64_t>> remains;  // nullopt: whatever the database did
        std::string raises;                           // "*": any error
        std::optional<bool> inside;                   // a transaction runs after the scope
    };
    // The insert comes before the throw so that there is a row for the guard to undo.
    auto failing = [&](server::BackendTransaction&) {
        insert(1);
        throw Failure();
    };
    // The transaction is gone before the guard rolls back.
    auto endedUnderAnError = [&](server::BackendTransaction&) {
        insert(1);
        // The script ends the transaction without telling the guard. Failure is then in flight
        // when the guard's destructor runs, and a rollback error raised there must not take its
        // place.
        b.ExecuteScript("ROLLBACK");
        throw Failure();
    };
    auto endedThenRolledBack = [&](server::BackendTransaction& t) {
        insert(1);
        b.ExecuteScript("ROLLBACK");
        // No other error is in flight here, so the failed rollback is the news itself and has to
        // reach the caller. The case accepts any text for it.
        t.Rollback();
    };
    // In the bodies written with a comma, the insert is complete before the guard is called. The
    // enclosed cases expect row 0 as well, because the outer transaction is committed after the
    // body.
    const Case cases[] = {
        {"committed", false, [&](server::BackendTransaction& t) { insert(1), t.Commit(); },
         std::vector<int64_t>{1}, "", false},
        {"left without a commit", false, [&](server::BackendTransaction&) { insert(1); },
         std::vector<int64_t>{}, "", false},
        {"left by an error", false, failing, std::vector<int64_t>{}, inner, false},
        {"rolled back", false, [&](server::BackendTransaction& t) { insert(1), t.Rollback(); },
         std::vector<int64_t>{}, "", false},
        {"kept open for the client", false,
         [&](server::BackendTransaction& t) { insert(1), t.KeepOpen(); }, std::vector<int64_t>{1},
         "", true},
        {"a part committed", true, [&](server::BackendTransaction& t) { insert(1), t.Commit(); },
         std::vector<int64_t>{0, 1}, "", true},
        {"a part left by an error: only it is undone", true, failing, std::vector<int64_t>{0},
         inner, true},
        {"a rollback that fails under an error: the scope's error is reported", true,
         endedUnderAnError, std::nullopt, inner, std::nullopt},
        {"an explicit rollback that fails raises", true, endedThenRolledBack, std::nullopt, "*",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs outside any transaction, which the assertion near the end of the previous round
        // made sure of, so the deletion stands by itself.
        b.ExecuteUncached("DELETE FROM NM_CUDIS");
        // An optional, so that the outer guard outlives the inner one and can be committed or
        // dropped by hand below.
        std::optional<server::BackendTransaction> outer;
        if (c.enclosed) {
            outer.emplace(b);
            insert(0);
        }
        std::string raised;
        try {
            // The guard lives inside the try block. Its destructor has therefore finished, by
            // normal exit or by unwinding, before the error is stored and any check is made.
            server::BackendTransaction t(b);
            EXPECT_EQ(t.Nested(), c.enclosed);
            c.body(t);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        if (c.raises == "*") {
            EXPECT_FALSE(raised.empty());
        } else {
            // With nothing thrown the text stays empty, so an expected "" means no error at all.
            EXPECT_EQ(raised, c.raises);
        }
        // Unset for the two cases that end the transaction by script; there the state is not
        // checked.
        if (c.inside) {
            EXPECT_EQ(b.InTransaction(), *c.inside);
        }
        if (outer && c.remains) {
            outer->Commit();
        } else if (outer) {
            outer.reset();  // what is left of it is rolled back
        } else if (c.inside == true) {
            // Only the case kept open for the client comes here: its guard is gone, so the backend
            // itself commits. Without this the rollback below would take row 1 away. An unset
            // value never equals true.
            b.Commit();
        }
        // Also called when no transaction is running, as after the plain committed case, and must
        // not raise then.
        b.Rollback();
        ASSERT_FALSE(b.InTransaction());
        if (c.remains) {
            std::vector<int64_t> units;
            // Sorted, because the result is compared with the expected list element by element.
            for (const auto& r : b.Query(u"SELECT cod_unid FROM NM_CUDIS ORDER BY 1", {}).rows) {
                units.push_back(r[0].AsInt64());
            }
            EXPECT_EQ(units, *c.remains);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Habits, ::testing::Values(Kind::SQLite, Kind::PostgreSQL),
                         [](const auto& info) {
                             return std::string(testdb::KindName(info.param));
                         });

// Each handle closes what it holds when it goes; `open` makes one and
// returns a check that is true while the resource still lives.
struct HandleCase {
    // Becomes the end of the test's name, so gtest allows only letters, digits and underscores,
    // and no name twice.
    const char* name;
    Kind needs;
    // Besides returning the check, the function must fill the optional with the act that lets the
    // handle go.
    std::function<std::function<bool()>(std::optional<std::function<void()>>&)> open;
};

// Counts the live sessions with this process id and returns the number as text, "1" or "0". It has
// to ask through a connection other than the one observed.
std::string ServerPid(server::Backend& admin, int pid) {
    return Utf8(admin
                    .Query(u"SELECT CAST(COUNT(*) AS TEXT) FROM pg_stat_activity WHERE pid = :P",
                           std::vector<db::ParamValue>{P("P", FieldType::Integer, pid)})
                    .rows.at(0)
                    .at(0)
                    .AsString());
}

// Opens a connection with libpq alone, so that a bare handle can own it. The last argument lets
// dbname carry a whole connection string. The arrays end in a null and point into the strings
// above them, which must live until the call returns. The caller owns the result, even when
// connecting failed.
PGconn* ConnectPg() {
    const db::ConnectionParams p = *testdb::PostgresFromEnvironment();
    const std::string uri = Utf8(p.server);
    const std::string user = Utf8(p.user);
    const std::string password = Utf8(p.password);
    const char* keys[] = {"dbname", "user", "password", nullptr};
    const char* values[] = {uri.c_str(), user.c_str(), password.c_str(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

// Shared by the callback and the PgResult case, which sets it to zero just before its query.
int destroyedResults = 0;
// libpq calls this for every event of a registered connection and its results; only the
// destruction of a result counts. Zero would report failure and, for the register event, make the
// registration itself fail.
int CountDestroyed(PGEventId event, void*, void*) {
    if (event == PGEVT_RESULTDESTROY) {
        ++destroyedResults;
    }
    return 1;
}

class Handles : public ::testing::TestWithParam<HandleCase> {};

TEST_P(Handles, CloseWhatTheyHoldWhenTheyGo) {
    REQUIRE_BACKEND(GetParam().needs);
    std::optional<std::function<void()>> drop;
    const std::function<bool()> alive = GetParam().open(drop);
    ASSERT_TRUE(drop.has_value());
    // Shows that the check can say true; one that was false from the start would otherwise pass
    // the rest of the test.
    EXPECT_TRUE(alive()) << "open before it goes";
    (*drop)();
    // Asked once at once, so a handle that closes immediately costs no waiting. After that the
    // loop asks up to 100 times, 50 ms apart, about 5 seconds in all.
    bool gone = !alive();
    // A server ends its session a moment after the client leaves.
    for (int i = 0; i < 100 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gone = !alive();
    }
    EXPECT_TRUE(gone) << "still open after its handle went";
}

const HandleCase kHandles[] = {
    {"SqliteConnection", Kind::SQLite,
     [](std::optional<std::function<void()>>& drop) -> std::function<bool()> {
         // A shared in-memory database lives as long as a connection to it.
         const std::string name =
             "file:handles_" + std::to_string(getpid()) + "?mode=memory&cache=shared";
         const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
         sqlite3* raw = nullptr;
         sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
         // Behind a shared_ptr because std::function needs a callable it can copy, and every copy
         // must reach the same handle.
         auto held = std::make_shared<server::detail::SqliteConnection>(raw);
         // The table is the mark. Once the last connection closes, a probe opens a new, empty
         // database of that name and the SELECT on t fails.
         sqlite3_exec(raw, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
         drop = [held] { held->reset(); };
         return [name, flags] {
             sqlite3* probe = nullptr;
             sqlite3_open_v2(name.c_str(), &probe, flags, nullptr);
             // Closes the probe after each check; left open, it would keep the shared database
             // alive itself.
             server::detail::SqliteConnection own(probe);
             return sqlite3_exec(probe, "SELECT x FROM t", nullptr, nullptr, nullptr) == SQLITE_OK;
         };
     }},
    {"SqliteStatement", Kind::SQLite,
     [](std::optional<std::function<void()>>& drop) -> std::function<bool()> {
         sqlite3* raw = nullptr;
         sqlite3_open(":memory:", &raw);
         auto db = std::make_shared<server::detail::SqliteConnection>(raw);
         sqlite3_stmt* s = nullptr;
         sqlite3_prepare_v2(raw, "SELECT 1", -1, &s, nullptr);
         auto held = std::make_shared<server::detail::SqliteStatement>(s);
         drop = [held] { held->reset(); };
         // With a null start, sqlite3_next_stmt returns the first statement still prepared on the
         // connection, or null if there is none. The check holds the connection, so it stays open
         // after the statement goes.
         return [db] { return sqlite3_next_stmt(db->get(), nullptr) != nullptr; };
     }},
    {"PgConnection", Kind::PostgreSQL,
     [](std::optional<std::function<void()>>& drop) -> std::function<bool()> {
         auto held = std::make_shared<server::detail::PgConnection>(ConnectPg());
         // Read now, since the handle is empty once dropped. A failed connection gives 0, which
         // the check treats as not alive, so the test fails instead of passing for nothing.
         const int pid = PQbackendPID(held->get());
         std::shared_ptr<server::Backend> admin =
             server::OpenBackend(*testdb::PostgresFromEnvironment());
         drop = [held] { held->reset(); };
         return [admin, pid] { return pid != 0 && ServerPid(*admin, pid) == "1"; };
     }},
    {"PgResult", Kind::PostgreSQL,
     [](std::optional<std::function<void()>>& drop) -> std::function<bool()> {
         auto conn = std::make_shared<server::detail::PgConnection>(ConnectPg());
         // Must come before the query: a result reports events only to procedures registered when
         // it was made.
         PQregisterEventProc(conn->get(), CountDestroyed, "contador", nullptr);
         destroyedResults = 0;
         auto held = std::make_shared<server::detail::PgResult>(PQexec(conn->get(), "SELECT 1"));
         drop = [held] { held->reset(); };
         // Holding the connection keeps it open past the drop, so the event counted comes from
         // clearing the result alone.
         return [conn] { return destroyedResults == 0; };
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Handles, ::testing::ValuesIn(kHandles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
