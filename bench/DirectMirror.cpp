#include "bench/DirectMirror.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>

#include "bench/Fixtures.h"
#include "platform/rtl/SysUtils.h"
#include "server/Backend.h"
#include "server/ParamRewrite.h"

namespace bench {
namespace {

// The module's own query texts, line ends included.
const char kEmployeeSql[] =
    "SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE\r\n"
    " FROM     BI_EMPLE\r\n"
    " WHERE  COD_EMPR = :P_COD_EMPR\r\n"
    "       AND COD_EMPL = :P_COD_EMPL \r\n";
const char kUnitRowsSql[] =
    "SELECT *  FROM NM_UNDIE\r\n"
    " WHERE COD_EMPR = :CODEMPR\r\n"
    "  AND COD_EMPL = :CODEMPL\r\n"
    "  AND NRO_CONT = :NROCONT\r\n"
    " ORDER BY COD_UNDI\r\n";
// The stored total and the save's statements, with parameters in place of
// the module's literals.
const char kTotalSql[] =
    "SELECT SUM(POR_UNDI) AS POR_UNDI FROM NM_UNDIE WHERE COD_EMPR = :E AND COD_EMPL = :C AND "
    "NRO_CONT = :N";
const char kUpdateSql[] =
    "UPDATE NM_UNDIE SET POR_UNDI = :P WHERE COD_EMPR = :E AND COD_EMPL = :C AND NRO_CONT = :N "
    "AND COD_UNDI = :U";
const char kDeleteSql[] =
    "DELETE FROM NM_UNDIE WHERE COD_EMPR = :E AND COD_EMPL = :C AND NRO_CONT = :N AND COD_UNDI "
    "= :U";
const char kInsertSql[] =
    "INSERT INTO NM_UNDIE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, "
    "POR_UNDI) VALUES (:US, :H, 'A', :E, :C, :N, :U, :P)";
const char kHistorySql[] =
    "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, POR_NUEV, "
    "HIS_TIPO, HIS_USUA, HIS_HORA) VALUES (:E, :C, :N, :U, :A, :P, :T, :US, :H)";
const char kUser[] = "bench";

// The date and time a save stamps its rows with, as the server stores them.
std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string C(double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

double FromC(const char* text) {
    double v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

}  // namespace

std::string NumberLiteral(double value) {
    return C(value);
}

std::string TextLiteral(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

std::string ContractCondition(const Contract& c) {
    return "COD_EMPR = " + std::to_string(kCompany) +
           " AND COD_EMPL = " + NumberLiteral(c.employee) +
           " AND NRO_CONT = " + TextLiteral(c.number);
}

// ---------------------------------------------------------------------------
// The grid.

void LoadGrid(DirectBackend& b, const Contract& c, DirectGrid& grid) {
    for (auto& p : grid.percents) {
        p = "0";
    }
    double total = 0;
    b.Load(c, grid.loaded, total);
    for (const StoredRow& row : grid.loaded) {
        const std::string text = std::to_string(row.unit);
        const std::string percent = row.percent ? GeneralText(*row.percent) : std::string();
        for (size_t r = 0; r < grid.units.size(); ++r) {
            if (grid.units[r] == text) {
                grid.percents[r] = percent;
            }
        }
    }
    grid.total = GeneralText(total) + " %";
}

void SaveGrid(DirectBackend& b, const Contract& c, DirectGrid& grid) {
    std::vector<double> percents;
    percents.reserve(grid.percents.size());
    long double total = 0;
    for (const auto& text : grid.percents) {
        const long double p = rtl::StrToFloat(rtl::FromUtf8(text));
        percents.push_back(static_cast<double>(p));
        total += p;
    }
    if (total != 100) {
        throw std::runtime_error("the split does not add up to 100");
    }
    std::map<int, std::optional<double>> stored;
    for (const StoredRow& row : grid.loaded) {
        stored[row.unit] = row.percent;
    }
    std::vector<UnitChange> changes;
    for (size_t r = 0; r < grid.units.size(); ++r) {
        const int unit = std::stoi(grid.units[r]);
        const double p = percents[r];
        const auto found = stored.find(unit);
        if (p == 0) {
            if (found != stored.end()) {
                changes.push_back({unit, 'E', found->second, std::nullopt});
                stored.erase(found);
            }
        } else if (found == stored.end()) {
            changes.push_back({unit, 'A', std::nullopt, p});
            stored.emplace(unit, p);
        } else if (found->second != p) {
            changes.push_back({unit, 'M', found->second, p});
            found->second = p;
        }
    }
    b.Save(c, grid.loaded, changes, !b.HistoryByTrigger());
    LoadGrid(b, c, grid);
}

namespace {

// ---------------------------------------------------------------------------
// sqlite3

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    ~SqliteStatement() { sqlite3_finalize(s_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Reset() {
        sqlite3_reset(s_);
        return *this;
    }
    void Bind(int i, int v) { sqlite3_bind_int(s_, i, v); }
    void Bind(int i, double v) { sqlite3_bind_double(s_, i, v); }
    void Bind(int i, const std::optional<double>& v) {
        v ? Bind(i, *v) : static_cast<void>(sqlite3_bind_null(s_, i));
    }
    void Bind(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    void BindContract(const Contract& c) {
        Bind(Index(":E"), kCompany);
        Bind(Index(":C"), c.employee);
        Bind(Index(":N"), c.number);
    }
    int Index(const char* name) const { return sqlite3_bind_parameter_index(s_, name); }
    bool Step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return false;
    }
    void Run() {
        while (Step()) {
        }
    }
    sqlite3_stmt* get() const { return s_; }

  private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

std::string ColumnText(sqlite3_stmt* s, int col) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return t == nullptr ? std::string()
                        : std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, col)));
}

// Every column, as a result set must hold them: texts copied out.
size_t ReadRow(sqlite3_stmt* s) {
    size_t read = 0;
    for (int col = 0; col < sqlite3_column_count(s); ++col) {
        switch (sqlite3_column_type(s, col)) {
            case SQLITE_INTEGER:
                read += static_cast<size_t>(sqlite3_column_int64(s, col));
                break;
            case SQLITE_FLOAT:
                read += sqlite3_column_double(s, col) > 0;
                break;
            case SQLITE_NULL:
                break;
            default:
                read += ColumnText(s, col).size();
        }
    }
    return read;
}

class SqliteDirect final : public DirectBackend {
  public:
    explicit SqliteDirect(const std::string& file) {
        // The program's own connection tells its settings.
        std::string pragmas;
        {
            db::ConnectionParams params;
            params.protocol = u"sqlite";
            params.server = rtl::FromUtf8(file);
            auto program = server::OpenBackend(params);
            for (const char* pragma : {"journal_mode", "synchronous"}) {
                const auto packet =
                    program->Query(rtl::FromUtf8(std::string("PRAGMA ") + pragma), {});
                pragmas += std::string("PRAGMA ") + pragma + " = " +
                           rtl::ToUtf8(packet.rows[0][0].AsString()) + ";";
            }
        }
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        sqlite3_busy_timeout(db_, 5000);
        Exec(pragmas.c_str());
        employee_ = std::make_unique<SqliteStatement>(db_, kEmployeeSql);
        unitRows_ = std::make_unique<SqliteStatement>(db_, kUnitRowsSql);
        total_ = std::make_unique<SqliteStatement>(db_, kTotalSql);
    }
    ~SqliteDirect() override {
        for (auto* s : {&employee_, &unitRows_, &total_, &update_, &delete_, &insert_, &history_}) {
            s->reset();
        }
        sqlite3_close_v2(db_);
    }

    std::string Employee(const Contract& c) override {
        SqliteStatement& s = employee_->Reset();
        s.Bind(1, kCompany);
        s.Bind(2, c.employee);
        std::string name;
        while (s.Step()) {
            read_ += ReadRow(s.get());
            name = ColumnText(s.get(), 1) + " " + ColumnText(s.get(), 3);
        }
        return name;
    }

    void Load(const Contract& c, std::vector<StoredRow>& rows, double& total) override {
        ReadRows(c, rows);
        SqliteStatement& t = total_->Reset();
        t.BindContract(c);
        total = t.Step() && sqlite3_column_type(t.get(), 0) != SQLITE_NULL
                    ? sqlite3_column_double(t.get(), 0)
                    : 0;
        t.Reset();
    }

    void Save(const Contract& c, const std::vector<StoredRow>& expected,
              const std::vector<UnitChange>& changes, bool history) override {
        Exec("BEGIN IMMEDIATE");
        try {
            std::vector<StoredRow> now;
            ReadRows(c, now);
            if (now != expected) {
                throw std::runtime_error("the stored split changed since the load");
            }
            const std::string stamp = Now();
            for (const UnitChange& ch : changes) {
                SqliteStatement& s = ch.kind == 'E'   ? Lazy(delete_, kDeleteSql)
                                     : ch.kind == 'A' ? Lazy(insert_, kInsertSql)
                                                      : Lazy(update_, kUpdateSql);
                s.Reset();
                s.BindContract(c);
                s.Bind(s.Index(":U"), ch.unit);
                if (ch.kind != 'E') {
                    s.Bind(s.Index(":P"), ch.after);
                }
                if (ch.kind == 'A') {
                    s.Bind(s.Index(":US"), std::string(kUser));
                    s.Bind(s.Index(":H"), stamp);
                }
                s.Run();
                if (history) {
                    SqliteStatement& h = Lazy(history_, kHistorySql).Reset();
                    h.BindContract(c);
                    h.Bind(h.Index(":U"), ch.unit);
                    h.Bind(h.Index(":A"), ch.before);
                    h.Bind(h.Index(":P"), ch.after);
                    const std::string kind(1, ch.kind);
                    h.Bind(h.Index(":T"), kind);
                    h.Bind(h.Index(":US"), std::string(kUser));
                    h.Bind(h.Index(":H"), stamp);
                    h.Run();
                }
            }
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void Execute(const std::string& sql) override { Exec(sql.c_str()); }

    int64_t Count(const std::string& sql) override {
        SqliteStatement s(db_, sql.c_str());
        return s.Step() ? sqlite3_column_int64(s.get(), 0) : 0;
    }

    bool AskHistoryByTrigger() override {
        return Count(
                   "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                   "upper(tbl_name) = 'NM_UNDIE'") > 0;
    }

  private:
    void ReadRows(const Contract& c, std::vector<StoredRow>& rows) {
        rows.clear();
        SqliteStatement& s = unitRows_->Reset();
        s.Bind(1, kCompany);
        s.Bind(2, c.employee);
        s.Bind(3, c.number);
        while (s.Step()) {
            read_ += ReadRow(s.get());
            StoredRow row{sqlite3_column_int(s.get(), 6), std::nullopt};
            if (sqlite3_column_type(s.get(), 7) != SQLITE_NULL) {
                row.percent = sqlite3_column_double(s.get(), 7);
            }
            rows.push_back(row);
        }
        s.Reset();
    }
    // Statements on the history table are prepared once it exists.
    SqliteStatement& Lazy(std::unique_ptr<SqliteStatement>& s, const char* sql) {
        if (!s) {
            s = std::make_unique<SqliteStatement>(db_, sql);
        }
        return *s;
    }
    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err != nullptr ? err : "sqlite3_exec failed";
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }

    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteStatement> employee_, unitRows_, total_, update_, delete_, insert_,
        history_;
    size_t read_ = 0;  // keeps the column reads from being optimised away
};

// ---------------------------------------------------------------------------
// libpq: statements prepared once, the steps of a load or a save sent
// together in a pipeline, one round trip each.

class PgResult {
  public:
    explicit PgResult(PGresult* r) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return r_; }

  private:
    PGresult* r_;
};

using PgValues = std::vector<std::optional<std::string>>;

class PgDirect final : public DirectBackend {
  public:
    PgDirect(const std::string& conninfo, const std::string& user, const std::string& password) {
        const char* keys[] = {"dbname", "user", "password", nullptr};
        const char* vals[] = {conninfo.c_str(), user.c_str(), password.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, vals, 1);
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error(msg);
        }
        Check(PgResult(PQexec(conn_, "SET extra_float_digits = 3")), PGRES_COMMAND_OK);
        PrepareNamed("employee", kEmployeeSql);
        PrepareNamed("unit_rows", kUnitRowsSql);
        PrepareNamed("total", kTotalSql);
        PrepareNamed("update", kUpdateSql);
        PrepareNamed("delete", kDeleteSql);
        PrepareNamed("insert", kInsertSql);
        PrepareNamed("lock",
                     "SELECT pg_advisory_xact_lock(hashtext(CAST(CAST(to_regclass('nm_contr') AS "
                     "oid) AS text)), :K)");
    }
    ~PgDirect() override { PQfinish(conn_); }

    std::string Employee(const Contract& c) override {
        PgResult r(Exec("employee", {std::to_string(kCompany), C(c.employee)}));
        Check(r, PGRES_TUPLES_OK);
        std::string name;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            name = std::string(PQgetvalue(r.get(), i, 1)) + " " + PQgetvalue(r.get(), i, 3);
            ReadAll(r.get(), i);
        }
        return name;
    }

    void Load(const Contract& c, std::vector<StoredRow>& rows, double& total) override {
        const PgValues key = ContractValues(c);
        Send("unit_rows", key);
        Send("total", key);
        Sync([&](int step, PGresult* r) {
            if (step == 0) {
                Rows(r, rows);
            } else {
                total = PQntuples(r) == 0 || PQgetisnull(r, 0, 0) ? 0 : FromC(PQgetvalue(r, 0, 0));
            }
        });
    }

    void Save(const Contract& c, const std::vector<StoredRow>& expected,
              const std::vector<UnitChange>& changes, bool history) override {
        if (history && !historyPrepared_) {
            PrepareNamed("history", kHistorySql);
            historyPrepared_ = true;
        }
        const PgValues key = ContractValues(c);
        std::vector<StoredRow> now;
        SendText("BEGIN");
        Send("lock", {std::to_string(kLockKey)});
        Send("unit_rows", key);
        Sync([&](int step, PGresult* r) {
            if (step == 2) {
                Rows(r, now);
            }
        });
        if (now != expected) {
            Check(PgResult(PQexec(conn_, "ROLLBACK")), PGRES_COMMAND_OK);
            throw std::runtime_error("the stored split changed since the load");
        }
        const std::string stamp = Now();
        auto number = [](const std::optional<double>& v) {
            return v ? std::optional<std::string>(C(*v)) : std::nullopt;
        };
        for (const UnitChange& ch : changes) {
            PgValues v = key;
            v.emplace_back(std::to_string(ch.unit));
            if (ch.kind == 'E') {
                Send("delete", v);
            } else if (ch.kind == 'A') {
                Send("insert",
                     {std::string(kUser), stamp, key[0], key[1], key[2], v[3], number(ch.after)});
            } else {
                Send("update", {number(ch.after), key[0], key[1], key[2], v[3]});
            }
            if (history) {
                v.push_back(number(ch.before));
                v.push_back(number(ch.after));
                v.emplace_back(std::string(1, ch.kind));
                v.emplace_back(std::string(kUser));
                v.emplace_back(stamp);
                Send("history", v);
            }
        }
        SendText("COMMIT");
        Sync([](int, PGresult*) {});
    }

    void Execute(const std::string& sql) override {
        Check(PgResult(PQexec(conn_, sql.c_str())), PGRES_COMMAND_OK);
    }

    int64_t Count(const std::string& sql) override {
        PgResult r(PQexec(conn_, sql.c_str()));
        Check(r, PGRES_TUPLES_OK);
        return PQntuples(r.get()) == 0 ? 0 : std::atoll(PQgetvalue(r.get(), 0, 0));
    }

    // The history trigger of the database's own rules, enabled.
    bool AskHistoryByTrigger() override {
        return Count(
                   "SELECT COUNT(*) FROM pg_trigger WHERE tgname = 'nm_undie_historial' AND "
                   "tgenabled IN ('O', 'A') AND tgrelid = to_regclass('nm_undie')") > 0;
    }

  private:
    static constexpr int kLockKey = 4242;

    static PgValues ContractValues(const Contract& c) {
        return {std::to_string(kCompany), C(c.employee), c.number};
    }
    PGresult* Exec(const char* name, const std::vector<std::string>& values) {
        std::vector<const char*> v;
        for (const auto& s : values) {
            v.push_back(s.c_str());
        }
        return PQexecPrepared(conn_, name, static_cast<int>(v.size()), v.data(), nullptr, nullptr,
                              0);
    }
    // Queues a prepared statement of the pipeline.
    void Send(const char* name, const PgValues& values) {
        Enter();
        std::vector<const char*> v;
        for (const auto& s : values) {
            v.push_back(s ? s->c_str() : nullptr);
        }
        if (PQsendQueryPrepared(conn_, name, static_cast<int>(v.size()), v.data(), nullptr, nullptr,
                                0) != 1) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
        ++queued_;
    }
    void SendText(const char* sql) {
        Enter();
        if (PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
        ++queued_;
    }
    void Enter() {
        if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
    }
    // Sends the queued statements and hands each one's result to `each` in
    // order; the first failure is raised once the pipeline is read.
    void Sync(const std::function<void(int, PGresult*)>& each) {
        if (PQpipelineSync(conn_) != 1) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
        std::string failure;
        for (int step = 0; step < queued_; ++step) {
            while (PGresult* raw = PQgetResult(conn_)) {
                PgResult r(raw);
                const ExecStatusType s = PQresultStatus(raw);
                if (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK) {
                    if (failure.empty()) {
                        each(step, raw);
                    }
                } else if (failure.empty()) {
                    failure = PQresultErrorMessage(raw);
                    if (failure.empty()) {
                        failure = "a statement of the pipeline did not run";
                    }
                }
            }
        }
        queued_ = 0;
        PgResult sync(PQgetResult(conn_));  // the sync's own result
        if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
            throw std::runtime_error("the pipeline did not end with its sync");
        }
        PQexitPipelineMode(conn_);
        if (!failure.empty()) {
            if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
                PQclear(PQexec(conn_, "ROLLBACK"));
            }
            throw std::runtime_error(failure);
        }
    }
    void Rows(PGresult* r, std::vector<StoredRow>& rows) {
        rows.clear();
        for (int i = 0; i < PQntuples(r); ++i) {
            ReadAll(r, i);
            StoredRow row{std::atoi(PQgetvalue(r, i, 6)), std::nullopt};
            if (!PQgetisnull(r, i, 7)) {
                row.percent = FromC(PQgetvalue(r, i, 7));
            }
            rows.push_back(row);
        }
    }
    void PrepareNamed(const char* name, const char* sql) {
        const auto rewritten = server::RewriteNamedParameters(sql);
        Check(PgResult(PQprepare(conn_, name, rewritten.text.c_str(), 0, nullptr)),
              PGRES_COMMAND_OK);
    }
    void Check(const PgResult& r, ExecStatusType wanted) const {
        if (PQresultStatus(r.get()) != wanted) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
    }
    void ReadAll(PGresult* r, int row) {
        for (int col = 0; col < PQnfields(r); ++col) {
            read_ += static_cast<size_t>(PQgetlength(r, row, col));
        }
    }

    PGconn* conn_ = nullptr;
    int queued_ = 0;
    bool historyPrepared_ = false;
    size_t read_ = 0;
};

}  // namespace

std::unique_ptr<DirectBackend> OpenSqliteDirect(const std::string& file) {
    return std::make_unique<SqliteDirect>(file);
}

std::unique_ptr<DirectBackend> OpenPgDirect(const std::string& conninfo, const std::string& user,
                                            const std::string& password) {
    return std::make_unique<PgDirect>(conninfo, user, password);
}

}  // namespace bench
