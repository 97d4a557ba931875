// What only one back end has: SQLite files and PostgreSQL connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

using namespace testsupport;
using testdb::Kind;
using testdb::TestDatabase;

TEST(SqliteConnection, MissingFileIsAnErrorAndIsNotCreated) {
    const auto path = std::filesystem::temp_directory_path() / "rrhh_no_such_db" / "none.db";
    db::ConnectionParams params;
    params.server = rtl::FromUtf8(path.string());
    server::RegisterServers();
    try {
        db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName, params);
        ADD_FAILURE() << "no error";
    } catch (const rtl::EConnectionError& e) {
        EXPECT_NE(std::string(e.what()).find("none.db"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqliteConnection, FileIsInWriteAheadLogMode) {
    auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Empty);
    server::QNmUndieDmr dmr(server::OpenBackend(db->Params()));
    auto mode = dmr.GetRecords(u"DtsPTemporal", u"PRAGMA journal_mode", {});
    EXPECT_EQ(mode.rows.at(0).at(0).AsString(), u"wal");
    // FULL: the log reaches the disk at every commit, not at checkpoints only.
    auto synchronous = dmr.GetRecords(u"DtsPTemporal", u"PRAGMA synchronous", {});
    EXPECT_EQ(synchronous.rows.at(0).at(0).AsInt64(), 2);
}

TEST(SqliteConnection, FailedCreationLeavesNoFileBehind) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("rrhh_create_test_" + std::to_string(::getpid()));
    const auto path = folder / "sub" / "rrhh.db";
    std::filesystem::remove_all(folder);
    db::ConnectionParams params;
    params.server = rtl::FromUtf8(path.string());
    server::CreateDatabase(params, server::DemoSize::Empty);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A second creation refuses and keeps the existing file.
    EXPECT_THROW(server::CreateDatabase(params, server::DemoSize::Small), rtl::EDatabaseError);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

// SQLite stores what it is given; reading it back must not wrap.
TEST(SqliteConnection, StoredValueOutOfItsDeclaredRangeIsAnError) {
    auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Empty);
    server::QNmUndieDmr dmr(server::OpenBackend(db->Params()));
    dmr.GetBackend().ExecuteUncached(
        "INSERT INTO NM_CUDIS (cod_empr, cod_unid, nom_unid) VALUES (70000, 77, 'x')");
    try {
        dmr.GetRecords(u"DtsPTemporal", u"SELECT cod_empr FROM NM_CUDIS", {});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("70000"), std::string::npos) << e.what();
    }
}

// A file that holds what it should not (a damaged page, or values another
// program wrote): every message names the file.
TEST(SqliteConnection, EveryMessageOfADamagedFileNamesTheFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> damage;
        std::string says;
    };
    auto writes = [](const char* sql) {
        return [sql](const std::string& path) {
            db::ConnectionParams p;
            p.server = rtl::FromUtf8(path);
            server::OpenBackend(p)->ExecuteUncached(sql);
        };
    };
    const Case cases[] = {
        {"a time that is no time", writes("UPDATE NM_UNDIE SET ACT_HORA = 'ayer a las tres'"),
         "Valor no válido en la columna ACT_HORA"},
        {"a percentage that is no number", writes("UPDATE NM_UNDIE SET POR_UNDI = 'mucho'"),
         "Valor no válido en la columna POR_UNDI"},
        {"a company beyond its type", writes("UPDATE NM_UNDIE SET COD_EMPR = 70000"),
         "Valor fuera de rango en la columna COD_EMPR"},
        {"a damaged page",
         [](const std::string& path) {
             db::ConnectionParams p;
             p.server = rtl::FromUtf8(path);
             std::streamoff at = 0;
             {
                 auto backend = server::OpenBackend(p);
                 const auto pageOf = [&](const char16_t* sql) {
                     return backend->Query(sql, {}).rows.at(0).at(0).AsInt64();
                 };
                 at = (pageOf(u"SELECT rootpage FROM sqlite_master WHERE name = 'NM_UNDIE'") - 1) *
                      pageOf(u"PRAGMA page_size");
             }
             // The table's first page no longer says what kind of page it is.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(at);
             file.write("\x42\x42\x42\x42\x42\x42\x42\x42", 8);
         },
         "está dañada"},
    };
    server::RegisterServers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Small);
        const std::string path = Utf8(db->Params().server);
        c.damage(path);
        try {
            auto dmr = db::CreateRemoteServer(server::kNmUndieServerGuid,
                                              server::kNmUndieServerName, db->Params());
            dmr->GetRecords(u"DtsPNmUndie", u"SELECT * FROM NM_UNDIE", {});
            ADD_FAILURE() << "read without an error";
        } catch (const rtl::EDatabaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

// SQLite's own errors in the clerk's words, naming the file, with SQLite's
// text after them; the file's own SQL is not trusted, and a statement is
// never left to run without end.
TEST(SqliteConnection, LockedFullAndUnopenableFilesAreNamedInSpanish) {
    auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Empty);
    const std::string path = Utf8(db->Params().server);
    auto backend = server::OpenBackend(db->Params());
    auto other = server::OpenBackend(db->Params());
    const std::string insert = "INSERT INTO NM_CUDIS (cod_empr, cod_unid, nom_unid) VALUES (1, ";
    auto error = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const rtl::Exception& e) {
            return rtl::ToUtf8(e.Message());
        }
        return std::string("no error");
    };
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string says;
    };
    const Case cases[] = {
        {"locked by another writer",
         [&] {
             other->Begin();
             const std::string m = error([&] { backend->ExecuteUncached(insert + "1, 'x')"); });
             other->Rollback();
             return m;
         },
         "La base de datos " + path +
             " está ocupada por otro usuario y no se liberó en 5 s; vuelva a intentarlo "
             "(database is locked)"},
        {"the schema written by a statement",
         [&] {
             return error([&] {
                 backend->ExecuteScript(
                     "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE "
                     "NM_UNDIE (x)' WHERE name = 'NM_UNDIE'");
             });
         },
         "table sqlite_master may not be modified"},
        {"a statement past the time limit",
         [&] {
             auto limited = server::OpenBackend(db->Params(), server::OpenMode::Existing,
                                                server::kDefaultStatementCacheCapacity,
                                                std::chrono::milliseconds(200));
             return error([&] {
                 limited->Query(
                     u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
                     u"r) SELECT COUNT(*) FROM r",
                     {});
             });
         },
         "La consulta tardó más de 200 ms en la base de datos " + path +
             " y se interrumpió (interrupted)"},
        {"full",
         [&] {
             backend->ExecuteUncached("PRAGMA max_page_count = 8");
             return error(
                 [&] { backend->ExecuteUncached(insert + "2, printf('%.*c', 100000, 'x'))"); });
         },
         "La base de datos " + path + " o su disco están llenos (database or disk is full)"},
        {"a folder instead of a file",
         [&] {
             db::ConnectionParams folder = db->Params();
             folder.server = rtl::FromUtf8(std::filesystem::path(path).parent_path().string());
             return error([&] { server::OpenBackend(folder); });
         },
         "No se pudo abrir la base de datos " + std::filesystem::path(path).parent_path().string() +
             " (unable to open database file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.says);
    }
}

// A database the user may only read opens read-only: it is read, and the
// server refuses every write with a clear message before trying it.
TEST(SqliteConnection, AReadOnlyDatabaseIsReadAndEveryWriteIsRefused) {
    auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Small);
    const std::string path = Utf8(db->Params().server);
    const int64_t rows = server::OpenBackend(db->Params())
                             ->Query(u"SELECT COUNT(*) FROM NM_UNDIE", {})
                             .rows.at(0)
                             .at(0)
                             .AsInt64();
    {
        testdb::ReadOnlyAccess readOnly(path);
        server::RegisterServers();
        auto dmr = db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName,
                                          db->Params());
        EXPECT_EQ(dmr->GetRecords(u"DtsPTemporal", u"SELECT COUNT(*) FROM NM_UNDIE", {})
                      .rows[0][0]
                      .AsInt64(),
                  rows);
        const std::string refusal = "No se puede guardar: el archivo " + path +
                                    " solo se puede leer (el archivo o su carpeta no admiten "
                                    "escritura para este usuario)";
        try {
            dmr->StartTransaction(u"contrato");
            ADD_FAILURE() << "a transaction started";
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_EQ(rtl::ToUtf8(e.Message()), refusal);
        }
        EXPECT_FALSE(dmr->InTransaction());
        Variant sql = Variant::Array({Variant(String(u"DELETE FROM NM_UNDIE"))});
        Variant ignored;
        Variant errorText{String()};
        std::vector<Variant*> args = {&sql, &ignored, &errorText};
        EXPECT_EQ(dmr->Invoke(u"EjecutarSQL", args).AsInt32(), 1);
        EXPECT_EQ(rtl::ToUtf8(errorText.AsString()), refusal);
        db::Delta delta;
        delta.columns = {{u"cod_empr", FieldType::SmallInt},
                         {u"cod_unid", FieldType::Integer},
                         {u"nom_unid", FieldType::FixedChar, 40}};
        db::DeltaRecord rec;
        rec.newValues = {Variant(int32_t{9}), Variant(int32_t{9}), Variant(String(u"nueva"))};
        delta.records.push_back(rec);
        EXPECT_THROW(dmr->ApplyUpdates(u"DtsPNmUndie", {}, delta, 0), rtl::EDatabaseError);
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    EXPECT_EQ(server::OpenBackend(db->Params())
                  ->Query(u"SELECT COUNT(*) FROM NM_UNDIE", {})
                  .rows.at(0)
                  .at(0)
                  .AsInt64(),
              rows);
}

// A password in the connection text is refused before anything connects,
// and the text is not repeated.
TEST(PostgresUri, APasswordInTheTextIsRefusedWithoutRepeatingIt) {
    const std::string refusal =
        "La dirección del servidor PostgreSQL lleva una contraseña y no se usó: quítela de la "
        "dirección y escríbala en el diálogo de inicio de sesión, o póngala en PGPASSWORD o en "
        "~/.pgpass";
    struct Case {
        std::string uri;
        bool refused;
    };
    const Case cases[] = {
        {"postgresql://ana:Top%ZZSecret@/nomina?host=/nada", true},
        {"postgresql://ana:Top%41Secret@db.example/nomina", true},
        {"postgres://ana:TopSecret@[::1]:5432,otro:5433/nomina", true},
        {"postgresql:///nomina?host=/nada&password=TopSecret", true},
        {"postgresql:///nomina?host=/nada&pass%77ord=TopSecret", true},
        {"postgresql:///nomina?dbname=postgresql%3A%2F%2Fana%3ATopSecret%40h%2Fdb", true},
        {"host=/nada dbname=nomina password=TopSecret", true},
        {"host=/nada password = 'Top \' Secret'", true},
        {"dbname='postgresql://ana:TopSecret@h/db'", true},
        {"host=/nada password='TopSecret", true},
        // No password: libpq is asked (and finds no server).
        {"postgresql://ana@/nomina?host=/nada-rrhh", false},
        {"postgresql://ana:@/nomina?host=/nada-rrhh", false},
        {"host=/nada-rrhh dbname=passwords", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        db::ConnectionParams params;
        params.protocol = u"postgresql";
        params.server = rtl::FromUtf8(c.uri);
        try {
            server::OpenBackend(params);
            ADD_FAILURE() << "connected";
        } catch (const rtl::EConnectionError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message == refusal, c.refused) << message;
            for (const char* secret : {"TopSecret", "Top%", "ZZSecret", "41Secret", "Secret'"}) {
                EXPECT_EQ(message.find(secret), std::string::npos) << message;
            }
        }
    }
}

class PostgresConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(Kind::PostgreSQL);
        params_ = *testdb::PostgresFromEnvironment();
    }
    db::ConnectionParams params_;
};

TEST_F(PostgresConnection, WrongPasswordIsRefusedWithoutShowingIt) {
    db::ConnectionParams wrong = params_;
    wrong.password = u"Wr0ng-Secret-Passw0rd";
    server::RegisterServers();
    try {
        db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName, wrong);
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const rtl::EConnectionError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.find("Wr0ng-Secret-Passw0rd"), std::string::npos) << msg;
        EXPECT_NE(msg.find("password authentication failed"), std::string::npos) << msg;
    }
}

// A session the server ends (a restart, an administrator) is made again for
// the next request, whose first statement runs once more on it; inside a
// transaction the loss is an error, never a silent new session.
TEST_F(PostgresConnection, ALostSessionIsMadeAgainOutsideATransactionAndReportedInsideOne) {
    server::QNmUndieDmr dmr(server::OpenBackend(params_));
    const String probe = u"SELECT pg_backend_pid() AS pid";
    auto pid = [&] {
        return dmr.GetRecords(u"DtsPTemporal", probe, {}).rows.at(0).at(0).AsInt32();
    };
    auto other = server::OpenBackend(params_);
    auto terminate = [&](int32_t backend) {
        std::vector<db::ParamValue> p = {P("PID", FieldType::Integer, backend)};
        other->Query(u"SELECT pg_terminate_backend(:PID)", p);
        for (int i = 0; i < 100; ++i) {
            auto alive = other->Query(u"SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :PID", p);
            if (alive.rows[0][0].AsInt64() == 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };

    const int32_t first = pid();
    terminate(first);
    const int32_t second = pid();
    EXPECT_NE(second, first) << "the request went through on a new session";

    dmr.StartTransaction(u"contrato");
    terminate(second);
    try {
        dmr.GetRecords(u"DtsPTemporal", probe, {});
        ADD_FAILURE() << "the lost transaction went unnoticed";
    } catch (const rtl::EConnectionError& e) {
        EXPECT_NE(std::string(e.what()).find("Se perdió la conexión"), std::string::npos)
            << e.what();
    }
    dmr.Rollback();
    EXPECT_FALSE(dmr.InTransaction());
    EXPECT_NE(pid(), second);
}

// Rows are read one at a time: whatever read came before, each answer is
// whole, a zero-row answer keeps its columns, and an error after some rows
// is an error and leaves the connection usable.
TEST_F(PostgresConnection, EveryReadIsWholeWhateverReadCameBefore) {
    auto backend = server::OpenBackend(params_);
    auto numbers = [](const db::DataPacket& packet) {
        std::vector<std::string> out;
        for (const auto& row : packet.rows) {
            out.push_back(rtl::ToUtf8(row[0].AsString()));
        }
        return out;
    };
    const String five = u"SELECT g AS n FROM generate_series(1, 5) AS g";
    const String words = u"SELECT 'x' || g AS t FROM generate_series(1, 2) AS g";
    for (int round = 0; round < 2; ++round) {  // the second with every text prepared
        SCOPED_TRACE(round);
        EXPECT_EQ(numbers(backend->Query(five, {})),
                  (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        const server::Backend::QueryRequest both[] = {{five, {}}, {words, {}}};
        const auto packets = backend->QueryMany(both);
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(numbers(packets[0]), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        EXPECT_EQ(numbers(packets[1]), (std::vector<std::string>{"x1", "x2"}));
        backend->Begin();  // its BEGIN goes with the read
        EXPECT_EQ(numbers(backend->Query(words, {})), (std::vector<std::string>{"x1", "x2"}));
        backend->Rollback();
    }
    const db::DataPacket none =
        backend->Query(u"SELECT g AS n FROM generate_series(1, 0) AS g", {});
    EXPECT_TRUE(none.rows.empty());
    ASSERT_EQ(none.columns.size(), 1u);
    EXPECT_EQ(none.columns[0].name, u"n");
    // Rows 1 and 2 arrive before the division by zero of row 3.
    EXPECT_THROW(backend->Query(u"SELECT 10 / (3 - g) AS n FROM generate_series(1, 5) AS g", {}),
                 rtl::EDatabaseError);
    EXPECT_EQ(numbers(backend->Query(five, {})),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

}  // namespace
