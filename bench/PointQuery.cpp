// One-row parameterized query (the employee query on BI_EMPLE by company and
// employee), opened again and again through dataset, connection and server,
// against the same query done with the back end's own API.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "bench/Bench.h"
#include "bench/Postgres.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/RemoteServer.h"
#include "platform/rtl/Exceptions.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/ParamRewrite.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"

namespace bench {
namespace {

// The same text serves every path: SQLite takes the :name parameters as they stand, and the direct
// PostgreSQL path rewrites them first. The direct SQLite loop reads columns by position, so a
// change in the select list must be followed there.
const rtl::String kQryBiEmple =
    u"SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE\r\n"
    u" FROM     BI_EMPLE\r\n"
    u" WHERE  COD_EMPR = :P_COD_EMPR\r\n"
    u"       AND COD_EMPL = :P_COD_EMPL \r\n";

// Used both to fill the database and to name the fill figure, so the two agree.
server::DemoSize SizeFor(const Context& ctx) {
    return ctx.quick ? server::DemoSize::Small : server::DemoSize::Large;
}

// The connection a host form owns, reduced to reaching the registered server.
class Connection : public db::TCustomRemoteServer {
  public:
    explicit Connection(db::ConnectionParams params)
        : db::TCustomRemoteServer(nullptr), params_(std::move(params)) {}

  protected:
    std::unique_ptr<db::AppServer> DoConnect() override {
        // Finds the server by its identifiers, so server::RegisterServers has to run before the
        // connection is first opened; ServerPaths does that in its constructor.
        return db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName,
                                      params_);
    }

  private:
    db::ConnectionParams params_;
};

// An employee in the middle of company 1.
double SomeEmployee(const db::ConnectionParams& params) {
    auto b = server::OpenBackend(params);
    auto p = b->Query(u"SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 ORDER BY COD_EMPL", {});
    if (p.rows.empty()) {
        throw std::runtime_error("no employees");
    }
    // The rows are ordered by code, so the middle index gives the middle employee: with 5 rows,
    // index 2.
    return p.rows[p.rows.size() / 2][0].AsDouble();
}

// The point query through db::AppServer alone and through a client dataset
// on a connection, ready to be timed next to the direct one.
class ServerPaths {
  public:
    ServerPaths(const db::ConnectionParams& params, double empl)
        : connection_(params), dataset_(nullptr), empl_(empl) {
        server::RegisterServers();
        // This server is used directly by ThroughServer; the dataset reaches its own through
        // connection_.
        server_ =
            db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName, params);
        // Built once and reused by every ThroughServer call, with the same types as the dataset's
        // parameters below.
        values_ = {{u"P_COD_EMPR", db::FieldType::SmallInt, rtl::Variant(int32_t{1})},
                   {u"P_COD_EMPL", db::FieldType::Float, rtl::Variant(empl)}};
        dataset_.SetRemoteServer(&connection_);
        dataset_.SetProviderName(u"DtsPBiEmple");
        dataset_.SetCommandText(kQryBiEmple);
        // The parameters may already exist once the command text is set, so they are created only
        // if missing. The first one stands for both in this test.
        if (dataset_.Params().FindParam(u"P_COD_EMPR") == nullptr) {
            dataset_.Params().CreateParam(db::FieldType::SmallInt, u"P_COD_EMPR",
                                          db::ParamType::Input);
            dataset_.Params().CreateParam(db::FieldType::Float, u"P_COD_EMPL",
                                          db::ParamType::Input);
        }
    }
    // Closes the dataset while the connection it points to still exists.
    ~ServerPaths() { dataset_.Close(); }

    void ThroughServer() {
        auto packet = server_->GetRecords(u"DtsPBiEmple", kQryBiEmple, values_);
        rows_ += packet.rows.size();
    }
    void ThroughDataset() {
        // Closing first makes the Open below run the query again with the values just set.
        dataset_.Close();
        dataset_.Params().ParamByName(u"P_COD_EMPR").SetAsSmallInt(1);
        dataset_.Params().ParamByName(u"P_COD_EMPL").SetAsFloat(empl_);
        dataset_.Open();
        rows_ += static_cast<size_t>(dataset_.RecordCount());
    }
    size_t Rows() const { return rows_; }

  private:
    // Declared before dataset_, which holds its address, so that it is destroyed after it.
    Connection connection_;
    db::TClientDataSet dataset_;
    std::unique_ptr<db::AppServer> server_;
    std::vector<db::ParamValue> values_;
    double empl_;
    // The sum over both paths, read by TimePaths to tell that rows came back at all.
    size_t rows_ = 0;
};

// Median time of one query on each path, in microseconds.
struct Measured {
    double direct;
    double server;
    double dataset;
};

// Times the caller's direct query against the two server paths. `directRows` is a reference to the
// counter that `direct` itself raises, so its value means something only after the timing has run.
template <class Direct>
Measured TimePaths(const Context& ctx, const db::ConnectionParams& params, double empl,
                   Direct&& direct, size_t& directRows) {
    ServerPaths paths(params, empl);
    // The order of this list fixes the order of the results: t[0] is direct, t[1] the server, t[2]
    // the dataset.
    auto t = InterleavedMedianMicros(PointTiming(ctx), {direct, [&] { paths.ThroughServer(); },
                                                        [&] { paths.ThroughDataset(); }});
    // A query that finds nothing would still give times, but for different work, so it is refused.
    if (directRows == 0 || paths.Rows() == 0) {
        throw std::runtime_error("the point query found no row");
    }
    return {t[0], t[1], t[2]};
}

void PrintPaths(const Context& ctx, const std::string& prefix, const Measured& m) {
    ctx.Print(prefix + "_point_query_direct_us", m.direct);
    ctx.Print(prefix + "_point_query_server_us", m.server);
    ctx.Print(prefix + "_point_query_dataset_us", m.dataset);
    // How many times the direct cost the full path takes: 30 us against 10 us prints 3.
    ctx.Print(prefix + "_point_query_ratio", m.dataset / m.direct);
}

void SqlitePointQuery(Context& ctx) {
    const std::string file = ctx.workDir + "/point.db";
    const double fill = Seconds([&] { server::CreateFreshSqliteDatabase(file, SizeFor(ctx)); });
    ctx.Print(std::string("sqlite_fill_") + server::DemoSizeName(SizeFor(ctx)) + "_s", fill);
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    // Looked up before the timing, so every path asks for the same existing employee.
    const double empl = SomeEmployee(params);

    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock; the handle is local and must stay
    // in one thread at a time.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql = rtl::ToUtf8(kQryBiEmple);
    // Prepared once, outside the timed part, so the direct figure covers binding and stepping but
    // not parsing. The persistent flag tells SQLite that the statement will be kept and reused.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    // Looked up by name, so the binding does not depend on the order of the parameters in the
    // text.
    const int iEmpr = sqlite3_bind_parameter_index(st, ":P_COD_EMPR");
    const int iEmpl = sqlite3_bind_parameter_index(st, ":P_COD_EMPL");
    size_t found = 0;
    auto direct = [&] {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset comes first.
        sqlite3_reset(st);
        sqlite3_bind_int(st, iEmpr, 1);
        sqlite3_bind_double(st, iEmpl, empl);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Read every column, as a result set must.
            found += static_cast<size_t>(sqlite3_column_int(st, 0));
            // Each comparison adds 0 or 1. The total is no row count: a row of company 1 with all
            // other columns filled adds 5. It only has to be above zero when a row was found.
            found += sqlite3_column_bytes(st, 1) > 0;
            found += sqlite3_column_double(st, 2) > 0;
            found += sqlite3_column_bytes(st, 3) > 0;
            found += sqlite3_column_bytes(st, 4) > 0;
        }
    };
    const Measured m = TimePaths(ctx, params, empl, direct, found);
    // The statement is finalized before its connection is closed.
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    PrintPaths(ctx, "sqlite", m);
}

void PgPointQuery(Context& ctx) {
    const auto server = PostgresFromEnvironment();
    if (!server) {
        return;  // no server configured: no PostgreSQL figures
    }
    const db::ConnectionParams& admin = *server;
    PgSchema schema(admin, "rrhh_bench_");
    const double fill = Seconds([&] { server::CreateDatabase(schema.Params(), SizeFor(ctx)); });
    ctx.Print(std::string("pg_fill_") + server::DemoSizeName(SizeFor(ctx)) + "_s", fill);
    const double empl = SomeEmployee(schema.Params());

    const std::string conninfo = rtl::ToUtf8(schema.Params().server);
    const std::string user = rtl::ToUtf8(admin.user);
    const std::string password = rtl::ToUtf8(admin.password);
    const char* keys[] = {"dbname", "user", "password", nullptr};
    const char* vals[] = {conninfo.c_str(), user.c_str(), password.c_str(), nullptr};
    // The last argument, 1, lets libpq expand the dbname value as a whole connection string. The
    // user and password come after it in the arrays, so they take precedence over any in that
    // string.
    PGconn* conn = PQconnectdbParams(keys, vals, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error(msg);
    }
    // Asks for floating-point values in text with enough digits to read back exactly. Even this
    // result has to be cleared.
    PQclear(PQexec(conn, "SET extra_float_digits = 3"));
    // PostgreSQL knows numbered parameters only, so the named ones are rewritten before preparing.
    // The values are later sent by position, company first and employee second, as they appear in
    // the query.
    const auto rewritten = server::RewriteNamedParameters(rtl::ToUtf8(kQryBiEmple));
    PGresult* prep = PQprepare(conn, "point", rewritten.text.c_str(), 2, nullptr);
    if (PQresultStatus(prep) != PGRES_COMMAND_OK) {
        std::string msg = PQerrorMessage(conn);
        PQclear(prep);
        PQfinish(conn);
        throw std::runtime_error(msg);
    }
    PQclear(prep);
    char emplText[32];
    // 17 significant digits bring any double back unchanged, while a whole code such as 1234 still
    // prints as plain 1234.
    std::snprintf(emplText, sizeof emplText, "%.17g", empl);
    const char* values[] = {"1", emplText};
    size_t found = 0;
    auto direct = [&] {
        // The values are sent as null-terminated text, so no lengths or formats are given, and the
        // final 0 asks for text results.
        PGresult* r = PQexecPrepared(conn, "point", 2, values, nullptr, nullptr, 0);
        for (int i = 0; i < PQntuples(r); ++i) {
            for (int c = 0; c < PQnfields(r); ++c) {
                // Adds 1 for each non-empty field, so a row with all five columns filled adds 5; a
                // null has length 0 and adds nothing.
                found += PQgetlength(r, i, c) > 0;
            }
        }
        PQclear(r);
    };
    const Measured m = TimePaths(ctx, schema.Params(), empl, direct, found);
    PQfinish(conn);
    PrintPaths(ctx, "pg", m);
}

// These objects are constructed before main runs, each passing on its figure's name and function.
const RegisterFigure kSqlite("sqlite_point_query", SqlitePointQuery);
const RegisterFigure kPg("pg_point_query", PgPointQuery);

}  // namespace
}  // namespace bench
