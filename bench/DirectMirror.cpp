#include "DirectMirror.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "Fixtures.h"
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
const char kExistsSql[] =
    "SELECT * FROM NM_UNDIE \r\n"
    " WHERE COD_EMPR = :P_COD_EMPR  \r\n"
    "      AND COD_EMPL  = :P_COD_EMPL  \r\n"
    "      AND NRO_CONT = :P_NRO_CONT  \r\n"
    "      AND COD_UNDI  = :P_COD_UNDI\r\n";

}  // namespace

// ---------------------------------------------------------------------------
// Literal texts, built as the module builds its statements.

std::string NumberLiteral(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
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

std::string StoredTotalSql(const Contract& c) {
    return "SELECT SUM(POR_UNDI) AS POR_UNDI FROM NM_UNDIE WHERE " + ContractCondition(c);
}

// ---------------------------------------------------------------------------
// The direct paths: the same queries through sqlite3 or libpq, into a grid
// kept as plain strings.

void LoadGrid(DirectBackend& b, const Contract& c, DirectGrid& grid) {
    for (auto& p : grid.percents) {
        p = "0";
    }
    b.UnitRows(c, [&](int unit, const std::string& percent) {
        const std::string text = std::to_string(unit);
        for (size_t r = 0; r < grid.units.size(); ++r) {
            if (grid.units[r] == text) {
                grid.percents[r] = percent;
            }
        }
    });
    grid.total = GeneralText(b.StoredTotal(StoredTotalSql(c))) + " %";
}

namespace {

long double ParsePercent(const std::string& text) {
    char* end = nullptr;
    const long double v = std::strtold(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        throw std::runtime_error("'" + text + "' is not a number");
    }
    return v;
}

}  // namespace

void SaveGrid(DirectBackend& b, const Contract& c, DirectGrid& grid) {
    long double total = 0;
    for (const auto& p : grid.percents) {
        total += ParsePercent(p);
    }
    if (total != 100) {
        throw std::runtime_error("the split does not add up to 100");
    }
    for (size_t r = 0; r < grid.units.size(); ++r) {
        const int unit = std::stoi(grid.units[r]);
        const bool stored = b.UnitStored(c, unit);
        const long double p = ParsePercent(grid.percents[r]);
        const std::string where =
            " WHERE " + ContractCondition(c) + " AND COD_UNDI = " + std::to_string(unit);
        if (p == 0) {
            if (stored) {
                b.Execute("DELETE FROM NM_UNDIE" + where);
            }
        } else if (stored) {
            b.Execute("UPDATE NM_UNDIE SET POR_UNDI = " + NumberLiteral(static_cast<double>(p)) +
                      where);
        } else {
            throw std::logic_error("the benchmark's contract should have every unit stored");
        }
    }
    LoadGrid(b, c, grid);
}

namespace {

std::string ColumnText(sqlite3_stmt* s, int col) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return t == nullptr ? std::string()
                        : std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, col)));
}

class SqliteDirect final : public DirectBackend {
  public:
    explicit SqliteDirect(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        // The application server's own connection settings.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        employee_ = Prepare(kEmployeeSql);
        unitRows_ = Prepare(kUnitRowsSql);
        exists_ = Prepare(kExistsSql);
    }
    ~SqliteDirect() override {
        for (sqlite3_stmt* s : {employee_, unitRows_, exists_}) {
            sqlite3_finalize(s);
        }
        sqlite3_close_v2(db_);
    }

    std::string Employee(const Contract& c) override {
        sqlite3_reset(employee_);
        sqlite3_bind_int(employee_, 1, kCompany);
        sqlite3_bind_double(employee_, 2, c.employee);
        std::string name;
        while (Step(employee_)) {
            ReadRow(employee_);
            name = ColumnText(employee_, 1) + " " + ColumnText(employee_, 3);
        }
        return name;
    }

    void UnitRows(const Contract& c,
                  const std::function<void(int, const std::string&)>& row) override {
        sqlite3_reset(unitRows_);
        sqlite3_bind_int(unitRows_, 1, kCompany);
        sqlite3_bind_double(unitRows_, 2, c.employee);
        sqlite3_bind_text(unitRows_, 3, c.number.data(), static_cast<int>(c.number.size()),
                          SQLITE_STATIC);
        while (Step(unitRows_)) {
            ReadRow(unitRows_);
            const int unit = sqlite3_column_int(unitRows_, 6);
            row(unit, sqlite3_column_type(unitRows_, 7) == SQLITE_NULL
                          ? std::string()
                          : GeneralText(sqlite3_column_double(unitRows_, 7)));
        }
    }

    double StoredTotal(const std::string& sql) override {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        double total = 0;
        if (Step(s) && sqlite3_column_type(s, 0) != SQLITE_NULL) {
            total = sqlite3_column_double(s, 0);
        }
        sqlite3_finalize(s);
        return total;
    }

    bool UnitStored(const Contract& c, int unit) override {
        sqlite3_reset(exists_);
        sqlite3_bind_int(exists_, 1, kCompany);
        sqlite3_bind_double(exists_, 2, c.employee);
        sqlite3_bind_text(exists_, 3, c.number.data(), static_cast<int>(c.number.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(exists_, 4, unit);
        bool found = false;
        while (Step(exists_)) {
            ReadRow(exists_);
            found = true;
        }
        sqlite3_reset(exists_);
        return found;
    }

    void Execute(const std::string& sql) override {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        while (Step(s)) {
        }
        sqlite3_finalize(s);
    }

  private:
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return s;
    }
    // Every column, as a result set must: texts are copied out.
    void ReadRow(sqlite3_stmt* s) {
        for (int col = 0; col < sqlite3_column_count(s); ++col) {
            switch (sqlite3_column_type(s, col)) {
                case SQLITE_INTEGER:
                    read_ += static_cast<size_t>(sqlite3_column_int64(s, col));
                    break;
                case SQLITE_FLOAT:
                    read_ += sqlite3_column_double(s, col) > 0;
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    read_ += ColumnText(s, col).size();
            }
        }
    }
    bool Step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return false;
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
    sqlite3_stmt* employee_ = nullptr;
    sqlite3_stmt* unitRows_ = nullptr;
    sqlite3_stmt* exists_ = nullptr;
    size_t read_ = 0;  // keeps the column reads from being optimised away
};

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
        PrepareNamed("exists", kExistsSql);
    }
    ~PgDirect() override { PQfinish(conn_); }

    std::string Employee(const Contract& c) override {
        const std::string company = std::to_string(kCompany);
        const std::string employee = NumberLiteral(c.employee);
        const char* values[] = {company.c_str(), employee.c_str()};
        PgResult r(PQexecPrepared(conn_, "employee", 2, values, nullptr, nullptr, 0));
        Check(r, PGRES_TUPLES_OK);
        std::string name;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            name = std::string(PQgetvalue(r.get(), i, 1)) + " " + PQgetvalue(r.get(), i, 3);
            ReadAll(r.get(), i);
        }
        return name;
    }

    void UnitRows(const Contract& c,
                  const std::function<void(int, const std::string&)>& row) override {
        const std::string company = std::to_string(kCompany);
        const std::string employee = NumberLiteral(c.employee);
        const char* values[] = {company.c_str(), employee.c_str(), c.number.c_str()};
        PgResult r(PQexecPrepared(conn_, "unit_rows", 3, values, nullptr, nullptr, 0));
        Check(r, PGRES_TUPLES_OK);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            ReadAll(r.get(), i);
            const int unit = std::atoi(PQgetvalue(r.get(), i, 6));
            row(unit, PQgetisnull(r.get(), i, 7)
                          ? std::string()
                          : GeneralText(std::strtod(PQgetvalue(r.get(), i, 7), nullptr)));
        }
    }

    double StoredTotal(const std::string& sql) override {
        PgResult r(PQexec(conn_, sql.c_str()));
        Check(r, PGRES_TUPLES_OK);
        if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) {
            return 0;
        }
        return std::strtod(PQgetvalue(r.get(), 0, 0), nullptr);
    }

    bool UnitStored(const Contract& c, int unit) override {
        const std::string company = std::to_string(kCompany);
        const std::string employee = NumberLiteral(c.employee);
        const std::string unitText = std::to_string(unit);
        const char* values[] = {company.c_str(), employee.c_str(), c.number.c_str(),
                                unitText.c_str()};
        PgResult r(PQexecPrepared(conn_, "exists", 4, values, nullptr, nullptr, 0));
        Check(r, PGRES_TUPLES_OK);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            ReadAll(r.get(), i);
        }
        return PQntuples(r.get()) > 0;
    }

    void Execute(const std::string& sql) override {
        Check(PgResult(PQexec(conn_, sql.c_str())), PGRES_COMMAND_OK);
    }

  private:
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
