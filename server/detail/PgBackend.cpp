// PostgreSQL back end through libpq: named parameters rewritten to $n,
// statements prepared once per text, results read in text format with
// float digits that read back exactly.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "server/ParamRewrite.h"
#include "server/detail/Backends.h"
#include "server/detail/ParamMatch.h"
#include "server/detail/PgConninfo.h"
#include "server/detail/PgHandles.h"
#include "server/detail/PgLockWatch.h"
#include "server/detail/PgTypes.h"
#include "server/detail/StatementCache.h"
#include "server/detail/ValueConversion.h"

namespace server::detail {
namespace {

using db::FieldType;

// Waits are bounded like SQLite's busy timeout: a lock another session
// holds, or a statement that runs away, fail with a message instead of
// freezing the clerk's window.
constexpr int kLockTimeoutS = 5;

// standard_conforming_strings: the module's literals double their quotes
// and take a backslash as a character (LIKE ... ESCAPE '\'); a database or
// role with it off would read a backslash as an escape and end a literal
// early.
std::string SessionSetup(std::chrono::milliseconds statementTimeout) {
    return "SET standard_conforming_strings = on; SET extra_float_digits = 3; "
           "SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
           "SET client_min_messages = warning; SET lock_timeout = '" +
           std::to_string(kLockTimeoutS) +
           "s'; SET statement_timeout = " + std::to_string(statementTimeout.count());
}

// FNV-1a folded to 32 bits: the advisory lock number of a transaction key
// within its schema. Two keys that collide only make their transactions
// wait for each other.
int32_t LockNumber(std::string_view key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) {
        h = (h ^ c) * 1099511628211ull;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
}

struct Statement {
    std::string name;  // the server-side prepared statement, empty until prepared
    std::string text;  // with $n
    std::vector<rtl::String> paramNames;
    std::vector<Oid> oids;
    bool described = false;
    std::vector<PgColumn> columns;
};

void NoNotices(void*, const char*) {}

// What reaches the server of `conn` as its user again.
std::vector<std::pair<std::string, std::string>> ConnectionOptions(PGconn* conn) {
    std::vector<std::pair<std::string, std::string>> options;
    PQconninfoOption* all = PQconninfo(conn);
    for (const PQconninfoOption* o = all; o != nullptr && o->keyword != nullptr; ++o) {
        if (o->val != nullptr && *o->val != '\0') {
            options.emplace_back(o->keyword, o->val);
        }
    }
    PQconninfoFree(all);
    return options;
}

// libpq reads a text up to its first NUL: what follows would be dropped
// without a word.
void RefuseNul(std::string_view sql) {
    if (sql.find('\0') != std::string_view::npos) {
        ThrowDatabaseError("La sentencia SQL tiene un carácter nulo: no se ejecutó");
    }
}

class PgBackend;

// Rows are kept as COPY text and sent in chunks, each chunk a COPY of its
// own: a connection runs one COPY at a time, and several writers may be
// open together.
class PgBulkWriter final : public BulkWriter {
  public:
    PgBulkWriter(PgBackend& owner, std::string copySql, std::vector<db::FieldType> types)
        : owner_(owner), copySql_(std::move(copySql)), types_(std::move(types)) {
        buffer_.reserve(kFlushAt + 4096);
    }
    void Add(std::span<const rtl::Variant> row) override;
    void Finish() override { Flush(); }

  private:
    static constexpr size_t kFlushAt = 4 << 20;
    void Flush();

    PgBackend& owner_;
    std::string copySql_;
    std::vector<db::FieldType> types_;
    std::string buffer_;
    BoundValue bound_;
};

class PgBackend final : public Backend {
  public:
    PgBackend(PgConnection connection, Secrets secrets, size_t capacity,
              std::chrono::milliseconds statementTimeout)
        : connection_(std::move(connection)),
          secrets_(std::move(secrets)),
          cache_(capacity, [this](Statement& st) { Deallocate(st); }),
          lockWaits_(ConnectionOptions(connection_.get())),
          statementTimeout_(statementTimeout) {
        PQsetNoticeProcessor(conn(), NoNotices, nullptr);
    }
    // The cached statements are forgotten before the connection closes.
    ~PgBackend() override { cache_.Clear(); }

    Dialect GetDialect() const override { return Dialect::PostgreSQL; }

    db::DataPacket Query(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        db::DataPacket packet;
        Statement* st = nullptr;
        Run(sql, params, st, &packet);
        return packet;
    }

    std::vector<db::DataPacket> QueryMany(std::span<const QueryRequest> requests) override {
        return OnceMoreIfLost([&] { return QueryManyOnce(requests); });
    }

    std::vector<db::DataPacket> QueryManyOnce(std::span<const QueryRequest> requests) {
        if (requests.size() < 2) {
            return Backend::QueryMany(requests);
        }
        EnsureConnected();
        if (requests.size() > cache_.Capacity()) {
            return Backend::QueryMany(requests);
        }
        // First every statement made (a statement the cache drops is
        // deallocated, which a pipeline cannot do), then each bound in turn
        // and sent before any answer is read.
        std::vector<bool> prepare;
        for (const QueryRequest& q : requests) {
            prepare.push_back(NeedsPrepare(Ready(q.sql, q.params)));
        }
        struct Sent {
            rtl::StringView sql;
            Statement* statement;
            std::string preparing;  // the name being prepared, if any
            std::vector<Oid> oids;  // the types it is prepared with
        };
        std::vector<Sent> sent;
        std::vector<db::DataPacket> packets(requests.size());
        std::vector<Answer> answers;
        const auto watch = WatchLockWaits();
        EnterPipeline();
        SendPendingBegin(answers);
        for (size_t i = 0; i < requests.size(); ++i) {
            Statement& st = Ready(requests[i].sql, requests[i].params);
            std::string preparing;
            if (prepare[i]) {
                preparing = SendPrepare(st, answers);
            }
            SendExec(st);
            answers.push_back({&st, &packets[i]});
            sent.push_back({requests[i].sql, &st, std::move(preparing), oids_});
        }
        std::vector<PgResult> results = FinishPipeline(answers);
        size_t at = 0;
        if (beginSent_) {
            beginSent_ = false;
            Check(results[at++].get());
        }
        for (const Sent& one : sent) {
            if (!one.preparing.empty()) {
                Prepared(one.sql, *one.statement, one.preparing, one.oids, results[at++].get());
            }
            Check(results[at++].get());
        }
        return packets;
    }

    int64_t Execute(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        Statement* st = nullptr;
        PgResult r = Run(sql, params, st);
        return AffectedRows(r.get());
    }

    int64_t ExecuteUncached(std::string_view sql) override {
        RefuseNul(sql);
        // The extended protocol takes exactly one statement.
        const std::string text(sql);
        PgResult r = OnceMoreIfLost([&] {
            EnsureConnected();
            const auto watch = WatchLockWaits();
            FlushBegin();
            PgResult attempt(
                PQexecParams(conn(), text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
            Check(attempt.get());
            return attempt;
        });
        return AffectedRows(r.get());
    }

    void ExecuteScript(std::string_view sql) override {
        RefuseNul(sql);
        OnceMoreIfLost([&] {
            EnsureConnected();
            // A script may hold several statements: the BEGIN goes first in it.
            const std::string text =
                beginPending_ ? "BEGIN; " + std::string(sql) : std::string(sql);
            beginPending_ = false;
            const auto watch = WatchLockWaits();
            PgResult r(PQexec(conn(), text.c_str()));
            Check(r.get());
            return true;
        });
    }

    void BeginRequest() override { firstOfRequest_ = true; }

    // The BEGIN goes with the transaction's first statement, in the same
    // round trip.
    void Begin() override {
        EnsureConnected();
        beginPending_ = true;
        inTransaction_ = true;
    }
    void Commit() override {
        firstOfRequest_ = false;
        if (!inTransaction_) {
            ThrowDatabaseError("No hay una transacción que confirmar");
        }
        if (beginPending_) {  // nothing was sent: nothing to commit
            beginPending_ = false;
            inTransaction_ = false;
            return;
        }
        // A failed statement leaves the transaction aborted, and COMMIT
        // would then roll back without an error.
        if (PQstatus(conn()) == CONNECTION_OK && PQtransactionStatus(conn()) == PQTRANS_INERROR) {
            Rollback();
            ThrowDatabaseError("La transacción había fallado y se deshizo: no se guardó nada");
        }
        EnsureConnected();
        inTransaction_ = false;
        PgResult r(PQexec(conn(), "COMMIT"));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQstatus(conn()) == CONNECTION_BAD) {
            // The server may have committed before the connection went: only
            // reading the data again tells.
            cache_.Clear();
            throw rtl::ECommitOutcomeUnknown(
                Utf16("Se perdió la conexión con el servidor PostgreSQL mientras confirmaba la "
                      "transacción, que pudo quedar guardada o no (" +
                      ErrorText(r.get()) + ")"));
        }
        Check(r.get());
        if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
            ThrowDatabaseError("El servidor deshizo la transacción: no se guardó nada");
        }
    }
    void Rollback() override {
        const bool open = inTransaction_ && !beginPending_;
        inTransaction_ = false;
        beginPending_ = false;
        firstOfRequest_ = false;
        // On a lost connection the server has rolled back already.
        if (open && PQstatus(conn()) == CONNECTION_OK &&
            PQtransactionStatus(conn()) != PQTRANS_IDLE) {
            PgResult r(PQexec(conn(), "ROLLBACK"));
            Check(r.get());
        }
    }
    bool InTransaction() const override { return inTransaction_; }
    // Each statement reads what was committed before it: a transaction around
    // reads would only add round trips.
    void BeginRead() override {}
    void EndRead() override {}

    void LockForTransaction(std::string_view key) override {
        // Advisory locks are the database's: the contracts table keeps the
        // data of one installation apart from another's, and the owner and
        // the clerks (whose search path starts with a schema of views) name
        // the same one.
        const db::ParamValue p{u"CLAVE", FieldType::Integer, rtl::Variant(LockNumber(key))};
        Query(
            u"SELECT 1 AS bloqueo FROM (SELECT pg_advisory_xact_lock(hashtext(CAST(CAST("
            u"to_regclass('nm_contr') AS oid) AS text)), :CLAVE)) AS espera",
            std::span<const db::ParamValue>(&p, 1));
    }

    std::vector<std::string> TableNames() override {
        std::vector<std::string> names;
        for (const auto& row :
             Query(u"SELECT CAST(relname AS TEXT) AS name FROM pg_class WHERE relnamespace = "
                   u"CAST(current_schema() AS regnamespace) AND relkind IN ('r', 'p', 'v', 'm', "
                   u"'f') ORDER BY 1",
                   {})
                 .rows) {
            names.push_back(Utf8(row[0].AsString()));
        }
        return names;
    }

    bool ReadOnly() const override { return false; }
    std::string Describe() const override {
        return secrets_.Scrub("la base de datos PostgreSQL " + std::string(PQdb(conn())));
    }

    bool TableExists(std::string_view table) override {
        db::ParamValue p{u"NAME", FieldType::String, rtl::Variant(Utf16(table))};
        auto packet = Query(u"SELECT to_regclass(:NAME) IS NOT NULL AS found",
                            std::span<const db::ParamValue>(&p, 1));
        return !packet.rows.empty() && packet.rows[0][0] == rtl::Variant(true);
    }

    std::unique_ptr<BulkWriter> BulkInsert(std::string_view table,
                                           std::span<const std::string_view> columns,
                                           std::span<const db::FieldType> types) override {
        std::string sql =
            "COPY " + std::string(table) + " (" + ColumnList(columns) + ") FROM STDIN";
        return std::make_unique<PgBulkWriter>(
            *this, std::move(sql), std::vector<db::FieldType>(types.begin(), types.end()));
    }

    size_t CachedStatementCount() const override { return cache_.Size(); }
    size_t StatementCacheCapacity() const override { return cache_.Capacity(); }

    // Raises the error of a failed result; a lost connection becomes a
    // connection error and forgets the statements prepared on it.
    void Check(const PGresult* r) {
        ExecStatusType s = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN) {
            return;
        }
        std::string msg = ErrorText(r);
        if (PQstatus(conn()) == CONNECTION_BAD) {
            ThrowLost(msg);
        }
        const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string sqlState = state != nullptr ? state : "";
        if (sqlState == "55P03") {  // lock_not_available: the lock timeout
            const std::string holders = lockWaits_.Holders();
            ThrowDatabaseError("Otro usuario" + (holders.empty() ? "" : " (" + holders + ")") +
                               " tiene bloqueados estos datos y no los liberó en " +
                               std::to_string(kLockTimeoutS) + " s; vuelva a intentarlo (" + msg +
                               ")");
        }
        if (sqlState == "57014") {  // query_canceled: the statement timeout
            ThrowDatabaseError("La consulta tardó más de " + DurationText(statementTimeout_) +
                               " y el servidor la canceló (" + msg + ")");
        }
        ThrowDatabaseError(msg);
    }

    std::string ErrorText(const PGresult* r) const {
        std::string msg;
        const char* primary =
            r != nullptr ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        if (primary != nullptr && PQstatus(conn()) != CONNECTION_BAD) {
            msg = primary;
            if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) {
                msg += " (";
                msg += detail;
                msg += ')';
            }
        } else {
            msg = PQerrorMessage(conn());
        }
        return secrets_.Scrub(OneLine(std::move(msg)));
    }

    // One complete COPY ... FROM STDIN of `data` (COPY text format).
    void CopyIn(const std::string& copySql, const std::string& data) {
        firstOfRequest_ = false;  // rows sent twice would be stored twice
        EnsureConnected();
        FlushBegin();
        PgResult start(PQexec(conn(), copySql.c_str()));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
            Check(start.get());
            ThrowDatabaseError("COPY no disponible");
        }
        const bool sent = PQputCopyData(conn(), data.data(), static_cast<int>(data.size())) == 1 &&
                          PQputCopyEnd(conn(), nullptr) == 1;
        std::string failure;
        while (PGresult* r = PQgetResult(conn())) {
            PgResult owned(r);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.empty()) {
                failure = ErrorText(r);
            }
        }
        if (!sent && failure.empty()) {
            failure = secrets_.Scrub(OneLine(PQerrorMessage(conn())));
        }
        if (!failure.empty()) {
            if (PQstatus(conn()) == CONNECTION_BAD) {
                ThrowLost(failure);
            }
            ThrowDatabaseError(failure);
        }
    }

  private:
    PGconn* conn() const { return connection_.get(); }

    // A statement found the connection gone: the statements prepared on it
    // are gone too.
    [[noreturn]] void ThrowLost(const std::string& words) {
        cache_.Clear();
        lost_ = true;
        ThrowConnectionError("Se perdió la conexión con el servidor PostgreSQL: " + words);
    }

    // Runs `attempt` (one statement, or the statements of one pipeline).
    // The first of a request, when no statement of a transaction has reached
    // the server yet, runs once more on a new connection if it found the old
    // one lost: nothing of it can have been half done. A connection that
    // cannot be made again is not tried twice.
    template <class Attempt>
    auto OnceMoreIfLost(Attempt&& attempt) -> decltype(attempt()) {
        const bool again = firstOfRequest_ && (!inTransaction_ || beginPending_);
        const bool beginWasPending = beginPending_;
        firstOfRequest_ = false;
        lost_ = false;
        if (!again) {
            return attempt();
        }
        try {
            return attempt();
        } catch (const rtl::EConnectionError&) {
            if (!lost_) {
                throw;
            }
        }
        lost_ = false;
        beginPending_ = beginWasPending;  // its BEGIN went with the lost connection
        beginSent_ = false;
        return attempt();
    }

    // Around every statement that may wait for another session's lock.
    LockWaitWatcher::Scope WatchLockWaits() {
        return lockWaits_.Watch(PQbackendPID(conn()), inTransaction_);
    }

    static int64_t AffectedRows(const PGresult* r) {
        const char* n = PQcmdTuples(const_cast<PGresult*>(r));
        return n == nullptr || *n == '\0' ? 0 : std::atoll(n);
    }

    void EnsureConnected() {
        if (PQstatus(conn()) == CONNECTION_OK) {
            return;
        }
        // What the transaction wrote is gone with the connection; going on
        // would store the rest without it. A transaction whose BEGIN is not
        // sent yet has nothing on the server.
        if (inTransaction_ && !beginPending_) {
            ThrowConnectionError(
                "Se perdió la conexión con PostgreSQL en medio de una transacción: no se guardó "
                "nada de ella");
        }
        cache_.Clear();
        PQreset(conn());
        if (PQstatus(conn()) != CONNECTION_OK) {
            ThrowConnectionError("No se pudo restablecer la conexión con PostgreSQL: " +
                                 secrets_.Scrub(OneLine(PQerrorMessage(conn()))));
        }
        PgResult r(PQexec(conn(), SessionSetup(statementTimeout_).c_str()));
        Check(r.get());
    }

    void Deallocate(Statement& st) {
        if (st.name.empty() || PQstatus(conn()) != CONNECTION_OK ||
            PQtransactionStatus(conn()) == PQTRANS_INERROR) {
            return;
        }
        std::string sql = "DEALLOCATE " + st.name;
        PgResult r(PQexec(conn(), sql.c_str()));
        st.name.clear();
    }

    // The statement of `sql` (made on first use) with `params` bound.
    Statement& Ready(rtl::StringView sql, std::span<const db::ParamValue> params) {
        Statement* st = cache_.Find(sql);
        if (st == nullptr) {
            auto fresh = std::make_unique<Statement>();
            const std::string text = Utf8(sql);
            RefuseNul(text);
            PositionalSql rewritten = RewriteNamedParameters(text);
            fresh->text = std::move(rewritten.text);
            for (const auto& n : rewritten.names) {
                fresh->paramNames.push_back(Utf16(n));
            }
            st = cache_.Insert(sql, std::move(fresh));
        }
        const size_t n = st->paramNames.size();
        if (bound_.size() < n) {
            bound_.resize(n);
        }
        values_.assign(n, nullptr);
        lengths_.assign(n, 0);
        formats_.assign(n, 0);
        oids_.assign(n, 0);
        MatchParameters(st->paramNames, params, matched_);
        for (size_t k = 0; k < n; ++k) {
            Encode(*matched_[k], k);
        }
        return *st;
    }
    // Prepared on first use, or again when a parameter's type changed.
    bool NeedsPrepare(Statement& st) {
        if (st.name.empty() || st.oids != oids_) {
            if (!st.name.empty()) {
                Deallocate(st);
            }
            return true;
        }
        return false;
    }

    // Binds `params` to the statement of `sql` and runs it; a statement to
    // prepare and a BEGIN still to send go in the same round trip. With
    // `rows`, its rows are read one at a time and packed into it as they
    // come (libpq's single-row mode, which a pipeline keeps to its query).
    PgResult Run(rtl::StringView sql, std::span<const db::ParamValue> params, Statement*& used,
                 db::DataPacket* rows = nullptr) {
        return OnceMoreIfLost([&] {
            if (rows != nullptr) {
                *rows = db::DataPacket();  // nothing of a lost attempt
            }
            return RunOnce(sql, params, used, rows);
        });
    }

    PgResult RunOnce(rtl::StringView sql, std::span<const db::ParamValue> params, Statement*& used,
                     db::DataPacket* rows) {
        EnsureConnected();
        const auto watch = WatchLockWaits();
        Statement& st = Ready(sql, params);
        used = &st;
        const bool prepare = NeedsPrepare(st);
        if (rows == nullptr && !prepare && !beginPending_) {
            PgResult r(PQexecPrepared(conn(), st.name.c_str(), static_cast<int>(oids_.size()),
                                      values_.data(), lengths_.data(), formats_.data(), 0));
            Check(r.get());
            return r;
        }
        std::vector<Answer> answers;
        EnterPipeline();
        SendPendingBegin(answers);
        std::string preparing;
        if (prepare) {
            preparing = SendPrepare(st, answers);
        }
        SendExec(st);
        answers.push_back({&st, rows});
        std::vector<PgResult> results = FinishPipeline(answers);
        size_t at = 0;
        if (beginSent_) {
            beginSent_ = false;
            Check(results[at++].get());
        }
        if (prepare) {
            Prepared(sql, st, preparing, oids_, results[at++].get());
        }
        Check(results[at].get());
        return std::move(results[at]);
    }

    // ---- libpq's pipeline mode: statements sent together, read in order.

    // What one statement of a pipeline answers: its rows go to `packet`,
    // described by `statement`; without a packet only its status counts.
    struct Answer {
        Statement* statement = nullptr;
        db::DataPacket* packet = nullptr;
    };

    void EnterPipeline() {
        if (PQenterPipelineMode(conn()) != 1) {
            ThrowDatabaseError(secrets_.Scrub(OneLine(PQerrorMessage(conn()))));
        }
    }
    void SendFailed() {
        const std::string msg = secrets_.Scrub(OneLine(PQerrorMessage(conn())));
        PQexitPipelineMode(conn());
        if (PQstatus(conn()) == CONNECTION_BAD) {
            ThrowLost(msg);
        }
        ThrowDatabaseError(msg);
    }
    void SendPendingBegin(std::vector<Answer>& answers) {
        if (!beginPending_) {
            return;
        }
        beginPending_ = false;
        if (PQsendQueryParams(conn(), "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
            SendFailed();
        }
        beginSent_ = true;
        answers.emplace_back();
    }
    std::string SendPrepare(Statement& st, std::vector<Answer>& answers) {
        std::string name = "rrhh_" + std::to_string(++nextStatement_);
        if (PQsendPrepare(conn(), name.c_str(), st.text.c_str(), static_cast<int>(oids_.size()),
                          oids_.data()) != 1) {
            SendFailed();
        }
        st.name = name;        // what the execution that follows names
        st.described = false;  // its rows are described by the answer
        answers.emplace_back();
        return name;
    }
    void SendExec(const Statement& st) {
        if (PQsendQueryPrepared(conn(), st.name.c_str(), static_cast<int>(oids_.size()),
                                values_.data(), lengths_.data(), formats_.data(), 0) != 1) {
            SendFailed();
        }
    }
    // Sends the pipeline and reads the answer of each statement sent: the
    // result that ends it (a statement after a failed one reports itself
    // aborted); the rows of a statement with a packet are packed one by one
    // as they arrive, each freed once packed.
    std::vector<PgResult> FinishPipeline(std::span<const Answer> answers) {
        if (PQpipelineSync(conn()) != 1) {
            SendFailed();
        }
        const size_t steps = answers.size();
        std::vector<PgResult> results;
        results.reserve(steps);
        for (const Answer& answer : answers) {
            if (answer.packet != nullptr) {
                PQsetSingleRowMode(conn());
            }
            PgResult last;
            bool described = false;
            while (PGresult* raw = PQgetResult(conn())) {
                PgResult r(raw);
                const ExecStatusType status = PQresultStatus(raw);
                if (answer.packet != nullptr &&
                    (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK)) {
                    if (!described) {
                        Describe(raw, *answer.statement, *answer.packet);
                        described = true;
                    }
                    AppendRows(raw, *answer.statement, *answer.packet);
                }
                if (status != PGRES_SINGLE_TUPLE && last.get() == nullptr) {
                    last = std::move(r);
                }
            }
            if (last.get() == nullptr) {  // the connection failed
                break;
            }
            results.push_back(std::move(last));
        }
        if (results.size() == steps) {
            PgResult sync(PQgetResult(conn()));
            PQexitPipelineMode(conn());
        } else {
            PQexitPipelineMode(conn());
            while (results.size() < steps) {
                results.emplace_back(nullptr);
            }
        }
        return results;
    }
    // The answer to a prepare sent in a pipeline, with the parameter types
    // it was sent with (a pipeline's later statements bind others).
    void Prepared(rtl::StringView sql, Statement& st, const std::string& name,
                  const std::vector<Oid>& oids, PGresult* r) {
        if (r == nullptr || PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::string msg = ErrorText(r);
            st.name.clear();
            cache_.Erase(sql);
            if (PQstatus(conn()) == CONNECTION_BAD) {
                ThrowLost(msg);
            }
            ThrowDatabaseError(msg);
        }
        st.name = name;
        st.oids = oids;
    }
    // A BEGIN still to send goes alone, for the statements that cannot join
    // a pipeline.
    void FlushBegin() {
        if (beginPending_) {
            beginPending_ = false;
            PgResult r(PQexec(conn(), "BEGIN"));
            Check(r.get());
        }
    }

    // The packet's columns as the statement's result describes them.
    void Describe(const PGresult* r, Statement& st, db::DataPacket& packet) {
        const int ncols = PQnfields(r);
        if (!st.described) {
            st.columns.clear();
            for (int c = 0; c < ncols; ++c) {
                st.columns.push_back(DescribeColumn(r, c));
            }
            st.described = true;
        }
        packet.columns.resize(static_cast<size_t>(ncols));
        for (int c = 0; c < ncols; ++c) {
            auto& info = packet.columns[static_cast<size_t>(c)];
            info.name = st.columns[static_cast<size_t>(c)].name;
            info.type = st.columns[static_cast<size_t>(c)].type;
            info.size = st.columns[static_cast<size_t>(c)].size;
        }
    }
    void AppendRows(const PGresult* r, const Statement& st, db::DataPacket& packet) {
        const int nrows = PQntuples(r);
        const int ncols = PQnfields(r);
        row_.resize(static_cast<size_t>(ncols));
        for (int i = 0; i < nrows; ++i) {
            for (int c = 0; c < ncols; ++c) {
                row_[static_cast<size_t>(c)] =
                    PQgetisnull(r, i, c) ? rtl::Variant(rtl::Null{})
                                         : DecodeValue(st.columns[static_cast<size_t>(c)],
                                                       PQgetvalue(r, i, c), PQgetlength(r, i, c));
            }
            packet.rows.push_back(row_);
        }
    }

    void Encode(const db::ParamValue& p, size_t k) {
        using Kind = BoundValue::Kind;
        BoundValue& v = bound_[k];
        BindParam(p, v);
        oids_[k] = ParameterOid(v.type);
        switch (v.kind) {
            case Kind::Null:
                return;
            case Kind::Int:
                v.text = std::to_string(v.i);
                break;
            case Kind::Double:
                v.text.clear();
                AppendDouble(v.text, v.d);
                break;
            case Kind::Bool:
                v.text = v.i != 0 ? "t" : "f";
                break;
            case Kind::DateTime:
            case Kind::Text:
                // Text travels up to its first NUL, and PostgreSQL keeps no
                // NUL in text: the rest would be lost without a word.
                if (v.text.find('\0') != std::string::npos) {
                    ThrowDatabaseError("El valor del parámetro " + Utf8(p.name) +
                                       " tiene un carácter nulo, que PostgreSQL no guarda");
                }
                break;
            case Kind::Blob:
                formats_[k] = 1;
                if (v.blob != nullptr) {
                    values_[k] = reinterpret_cast<const char*>(v.blob->data());
                    lengths_[k] = static_cast<int>(v.blob->size());
                } else {
                    values_[k] = v.text.data();
                    lengths_[k] = static_cast<int>(v.text.size());
                }
                return;
        }
        values_[k] = v.text.c_str();
        lengths_[k] = static_cast<int>(v.text.size());
    }

    PgConnection connection_;  // PQreset keeps the handle
    bool inTransaction_ = false;
    bool beginPending_ = false;    // Begin ran, its BEGIN not sent yet
    bool beginSent_ = false;       // the BEGIN of the pipeline being read
    bool firstOfRequest_ = false;  // the next statement is its request's first
    bool lost_ = false;            // the last statement found the connection gone
    Secrets secrets_;
    StatementCache<Statement> cache_;
    uint64_t nextStatement_ = 0;
    std::vector<const db::ParamValue*> matched_;
    std::vector<BoundValue> bound_;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::vector<Oid> oids_;
    std::vector<rtl::Variant> row_;  // the row being packed
    LockWaitWatcher lockWaits_;
    const std::chrono::milliseconds statementTimeout_;

    friend class PgBulkWriter;
};

void PgBulkWriter::Add(std::span<const rtl::Variant> row) {
    for (size_t k = 0; k < types_.size(); ++k) {
        if (k > 0) {
            buffer_ += '\t';
        }
        static const rtl::Variant kMissing;
        BindValue(u"", types_[k], k < row.size() ? row[k] : kMissing, bound_);
        AppendCopyField(buffer_, bound_);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) {
        Flush();
    }
}

void PgBulkWriter::Flush() {
    if (buffer_.empty()) {
        return;
    }
    owner_.CopyIn(copySql_, buffer_);
    buffer_.clear();
}

}  // namespace

std::unique_ptr<Backend> OpenPostgres(const db::ConnectionParams& params, size_t cacheCapacity,
                                      std::chrono::milliseconds statementTimeout) {
    const std::string uri = Utf8(params.server);
    const std::string user = Utf8(params.user);
    const std::string password = Utf8(params.password);
    // The command line is no place for a password: it is visible to every
    // user of the machine. The text is not repeated.
    if (CarriesPassword(uri)) {
        ThrowConnectionError(
            "La dirección del servidor PostgreSQL lleva una contraseña y no se usó: quítela de la "
            "dirección y escríbala en el diálogo de inicio de sesión, o póngala en PGPASSWORD o "
            "en ~/.pgpass");
    }

    std::vector<const char*> keys;
    std::vector<const char*> values;
    auto add = [&](const char* k, const std::string& v) {
        if (!v.empty()) {
            keys.push_back(k);
            values.push_back(v.c_str());
        }
    };
    add("dbname", uri);  // expanded: a URI or key=value text
    add("user", user);
    add("password", password);
    static const std::string kEncoding = "UTF8";
    static const std::string kApplication = "rrhh";
    add("client_encoding", kEncoding);
    add("fallback_application_name", kApplication);
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PgConnection conn(PQconnectdbParams(keys.data(), values.data(), 1));
    if (conn == nullptr) {
        ThrowConnectionError("No se pudo conectar con PostgreSQL: memoria insuficiente");
    }
    // Every password the connection may have seen, masked by value in
    // whatever libpq or the server says: the dialog's, PGPASSWORD's and the
    // one libpq took from ~/.pgpass.
    Secrets secrets;
    secrets.Add(password);
    if (const char* env = std::getenv("PGPASSWORD")) {
        secrets.Add(env);
    }
    if (const char* used = PQpass(conn.get())) {
        secrets.Add(used);
    }
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        const std::string message = "No se pudo conectar con PostgreSQL: " +
                                    secrets.Scrub(OneLine(PQerrorMessage(conn.get())));
        // libpq knows whether the server asked for a password; its words
        // are in the server's language.
        if (PQconnectionNeedsPassword(conn.get()) != 0) {
            throw EPasswordRequired(Utf16(message), false);
        }
        if (PQconnectionUsedPassword(conn.get()) != 0) {
            throw EPasswordRequired(Utf16(message), true);
        }
        ThrowConnectionError(message);
    }
    PgResult r(PQexec(conn.get(), SessionSetup(statementTimeout).c_str()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        ThrowConnectionError("No se pudo preparar la sesión de PostgreSQL: " +
                             secrets.Scrub(OneLine(PQerrorMessage(conn.get()))));
    }
    return std::make_unique<PgBackend>(std::move(conn), std::move(secrets), cacheCapacity,
                                       statementTimeout);
}

}  // namespace server::detail
