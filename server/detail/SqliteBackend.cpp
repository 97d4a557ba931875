// SQLite back end: a file in WAL mode; named parameters bound as they are.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <variant>

#include "platform/rtl/Exceptions.h"
#include "server/detail/Backends.h"
#include "server/detail/ParamMatch.h"
#include "server/detail/SqliteFunctions.h"
#include "server/detail/SqliteHandles.h"
#include "server/detail/SqliteValues.h"
#include "server/detail/StatementCache.h"
#include "server/detail/ValueConversion.h"

namespace server::detail {
namespace {

using db::FieldType;

constexpr int kBusyTimeoutMs = 5000;

// Waits for a lock another connection holds, up to kBusyTimeoutMs, trying
// again every millisecond or two at uneven times. SQLite's own waits grow to
// 100 ms: among many writers, one could sleep through every moment the lock
// was free and be refused while the others saved. A connection waits on one
// thing at a time, so the start of its wait can be the thread's.
int WaitWhileBusy(void*, int tries) {
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point started;
    thread_local std::minstd_rand jitter(std::random_device{}());
    const Clock::time_point now = Clock::now();
    if (tries == 0) {
        started = now;
    }
    if (now - started >= std::chrono::milliseconds(kBusyTimeoutMs)) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(250 + jitter() % 1500));
    return 1;
}

// Why a database opened read-only may not be written, as a save's refusal
// gives it: "No se puede guardar: el archivo ... solo se puede leer (why)".
constexpr char kNotWritable[] = "el archivo o su carpeta no admiten escritura para este usuario";
constexpr char kDiskFull[] =
    "su disco está lleno: libere espacio y vuelva a abrir el programa para guardar";
constexpr char kNoLongerWritable[] =
    "el archivo o su disco dejaron de admitir escritura mientras estaba abierto";

// The file or its log may no longer be written (made immutable, its mount
// turned read-only): SQLite, which opened them before, reports an I/O error.
bool StoppedTakingWrites(const std::string& path) {
    for (const std::string& file : {path, path + "-wal"}) {
        if (access(file.c_str(), W_OK) != 0 &&
            (errno == EROFS || errno == EPERM || errno == EACCES)) {
            return true;
        }
    }
    return false;
}

// The database's error in words a clerk can act on, naming the file, with
// SQLite's own text; empty for the errors of a statement (its own text says
// it all).
std::string Explained(const std::string& path, int code, const std::string& text) {
    const std::string original = " (" + text + ")";
    if ((code & 0xFF) == SQLITE_IOERR && StoppedTakingWrites(path)) {
        return ReadOnlyRefusal("el archivo " + path, kNoLongerWritable) + original;
    }
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "La base de datos " + path +
                   " está ocupada por otro usuario y no se liberó en " +
                   std::to_string(kBusyTimeoutMs / 1000) + " s; vuelva a intentarlo" + original;
        case SQLITE_FULL:
            return "La base de datos " + path + " o su disco están llenos" + original;
        case SQLITE_CANTOPEN:
            return "No se pudo abrir la base de datos " + path + original;
        case SQLITE_READONLY:
            return "La base de datos " + path + " solo se puede leer" + original;
        case SQLITE_NOTADB:
            return "El archivo " + path + " no es una base de datos SQLite" + original;
        case SQLITE_CORRUPT:
            return "La base de datos " + path + " está dañada" + original;
        case SQLITE_IOERR:
            return "No se pudo leer o escribir la base de datos " + path + original;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "No hay permiso para usar la base de datos " + path + original;
        default:
            return {};
    }
}

// The write-ahead log stays bounded under steady readers. SQLite's own
// checkpoint (every 1000 pages) copies what no reader still needs but
// restarts the log only when no reader is in it, which busy readers never
// allow; past kWalRestartPages the committing writer waits (busy timeout)
// for the readers to reach the newest data and truncates the log.
constexpr int kWalCheckpointPages = 1000;
constexpr int kWalRestartPages = 4096;  // about 16 MB of 4 KiB pages
constexpr int64_t kJournalSizeLimit = 16 << 20;

int CheckpointAfterCommit(void*, sqlite3* db, const char* schema, int pages) {
    if (pages >= kWalRestartPages) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    } else if (pages >= kWalCheckpointPages) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

[[noreturn]] void ThrowSqliteError(const std::string& path, int code, const std::string& text) {
    const std::string explained = Explained(path, code, text);
    ThrowDatabaseError(explained.empty() ? text : explained);
}

[[noreturn]] void ThrowSqliteError(const std::string& path, sqlite3* db) {
    ThrowSqliteError(path, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Opening fails as a connection does.
[[noreturn]] void ThrowOpenError(const std::string& path, int code, const std::string& text) {
    const std::string explained = Explained(path, code, text);
    ThrowConnectionError(
        explained.empty() ? "No se pudo abrir la base de datos " + path + ": " + text : explained);
}

[[noreturn]] void ThrowOpenError(const std::string& path, sqlite3* db) {
    ThrowOpenError(path, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// SQLite reads a text up to its first NUL: what follows would be dropped
// without a word.
void RefuseNul(std::string_view sql) {
    if (sql.find('\0') != std::string_view::npos) {
        ThrowDatabaseError("La sentencia SQL tiene un carácter nulo: no se ejecutó");
    }
}

struct Statement {
    SqliteStatement handle;
    std::vector<rtl::String> paramNames;  // parameter k is bound at k + 1
    std::vector<SqliteColumn> columns;
};

// Finishes a statement run whatever happens, so that a later run of the
// same cached statement starts clean and its locks are released.
struct ResetGuard {
    sqlite3_stmt* s;
    ~ResetGuard() { sqlite3_reset(s); }
};

bool OnlyBlanksAndComments(const char* p) {
    while (*p != '\0') {
        if (static_cast<unsigned char>(*p) <= 32 || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p != '\0' && *p != '\n') {
                ++p;
            }
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (end == nullptr) {
                return true;
            }
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

class SqliteBulkWriter final : public BulkWriter {
  public:
    SqliteBulkWriter(const std::string& path, sqlite3* db, SqliteStatement stmt,
                     std::vector<db::FieldType> types)
        : path_(path),
          db_(db),
          stmt_(std::move(stmt)),
          types_(std::move(types)),
          bound_(types_.size()) {}

    void Add(std::span<const rtl::Variant> row) override {
        ResetGuard reset{stmt_.get()};
        for (size_t k = 0; k < types_.size(); ++k) {
            static const rtl::Variant kMissing;
            BindValue(u"", types_[k], k < row.size() ? row[k] : kMissing, bound_[k]);
            Bind(static_cast<int>(k + 1), bound_[k]);
        }
        if (sqlite3_step(stmt_.get()) != SQLITE_DONE) {
            ThrowSqliteError(path_, db_);
        }
    }
    void Finish() override {}

    void Bind(int index, const BoundValue& v);

  private:
    const std::string& path_;
    sqlite3* db_;
    SqliteStatement stmt_;
    std::vector<db::FieldType> types_;
    std::vector<BoundValue> bound_;
};

int BindOne(sqlite3_stmt* s, int index, const BoundValue& v) {
    using Kind = BoundValue::Kind;
    switch (v.kind) {
        case Kind::Null:
            return sqlite3_bind_null(s, index);
        case Kind::Int:
        case Kind::Bool:
            return sqlite3_bind_int64(s, index, v.i);
        case Kind::Double:
            return sqlite3_bind_double(s, index, v.d);
        case Kind::Text:
        case Kind::DateTime:
            return sqlite3_bind_text(s, index, v.text.data(), static_cast<int>(v.text.size()),
                                     SQLITE_STATIC);
        case Kind::Blob: {
            const void* data =
                v.blob != nullptr ? v.blob->data() : static_cast<const void*>(v.text.data());
            size_t size = v.blob != nullptr ? v.blob->size() : v.text.size();
            if (size == 0) {
                return sqlite3_bind_zeroblob(s, index, 0);
            }
            return sqlite3_bind_blob(s, index, data, static_cast<int>(size), SQLITE_STATIC);
        }
    }
    return SQLITE_MISUSE;
}

void SqliteBulkWriter::Bind(int index, const BoundValue& v) {
    if (BindOne(stmt_.get(), index, v) != SQLITE_OK) {
        ThrowSqliteError(path_, db_);
    }
}

// How often a running statement looks at its clock, in virtual-machine
// steps: often enough to stop within a blink, rarely enough to cost nothing.
constexpr int kStepsBetweenLooks = 10000;

class SqliteBackend final : public Backend {
  public:
    // `readOnly`: why the file may not be written, empty when it may.
    SqliteBackend(std::string path, SqliteConnection db, std::string readOnly, size_t capacity,
                  std::chrono::milliseconds statementTimeout)
        : path_(std::move(path)),
          db_(std::move(db)),
          readOnly_(std::move(readOnly)),
          cache_(capacity, nullptr),
          statementTimeout_(statementTimeout) {
        sqlite3_progress_handler(db_.get(), kStepsBetweenLooks, &SqliteBackend::PastDeadline, this);
    }
    // The cached statements are finalized before the connection closes.
    ~SqliteBackend() override { cache_.Clear(); }

    Dialect GetDialect() const override { return Dialect::SQLite; }

    db::DataPacket Query(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        CheckTransaction();
        const TimeLimit limit(*this);
        Statement& st = Prepared(sql);
        sqlite3_stmt* s = st.handle.get();
        ResetGuard reset{s};
        BindAll(st, params);
        db::DataPacket packet;
        const size_t n = st.columns.size();
        packet.columns.resize(n);
        for (size_t c = 0; c < n; ++c) {
            packet.columns[c].name = st.columns[c].name;
            packet.columns[c].type = st.columns[c].declared.type;
            packet.columns[c].size = st.columns[c].declared.size;
        }
        int rc;
        std::vector<rtl::Variant> row(n);
        try {
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                for (size_t c = 0; c < n; ++c) {
                    const SqliteColumn& col = st.columns[c];
                    const int i = static_cast<int>(c);
                    row[c] = col.declared.type == FieldType::Unknown ? ReadUntyped(s, i)
                                                                     : ReadTyped(s, i, col);
                }
                packet.rows.push_back(row);
            }
            if (rc == SQLITE_DONE) {
                for (size_t c = 0; c < n; ++c) {
                    auto& info = packet.columns[c];
                    if (info.type == FieldType::Unknown) {
                        info.type = SettleUntyped(packet, c);
                    }
                }
            }
        } catch (const rtl::EDatabaseError& e) {
            // A value the file should not hold: the user must know which file.
            ThrowDatabaseError("La base de datos " + path_ +
                               " está dañada o la escribió otro programa: " + Utf8(e.Message()));
        }
        if (rc != SQLITE_DONE) {
            Fail();
        }
        return packet;
    }

    int64_t Execute(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        CheckTransaction();
        const TimeLimit limit(*this);
        Statement& st = Prepared(sql);
        ResetGuard reset{st.handle.get()};
        BindAll(st, params);
        return StepToEnd(st.handle.get());
    }

    int64_t ExecuteUncached(std::string_view sql) override {
        CheckTransaction();
        const TimeLimit limit(*this);
        SqliteStatement s = PrepareSingle(sql, 0);
        if (sqlite3_bind_parameter_count(s.get()) > 0) {
            ThrowDatabaseError("La sentencia tiene parámetros sin valor");
        }
        return StepToEnd(s.get());
    }

    void ExecuteScript(std::string_view sql) override {
        CheckTransaction();
        RefuseNul(sql);
        const TimeLimit limit(*this);
        std::string text(sql);
        char* err = nullptr;
        if (const int rc = sqlite3_exec(db(), text.c_str(), nullptr, nullptr, &err);
            rc != SQLITE_OK) {
            std::string msg = err != nullptr ? err : sqlite3_errmsg(db());
            sqlite3_free(err);
            Fail(rc, msg);
        }
    }

    // IMMEDIATE takes the write lock at once: two writers then wait on the
    // busy timeout instead of failing on a lock upgrade, and a transaction
    // reads what no other writer can change before it ends.
    void Begin() override {
        ExecuteScript("BEGIN IMMEDIATE");
        begun_ = true;
    }
    // The write lock of Begin already keeps every other writer out.
    void LockForTransaction(std::string_view /*key*/) override {}
    // DEFERRED: a shared lock and one snapshot from the first read on.
    void BeginRead() override { ExecuteScript("BEGIN DEFERRED"); }
    void EndRead() override {
        if (InTransaction()) {
            ExecuteScript("COMMIT");
        }
    }
    void Commit() override {
        CheckTransaction();
        begun_ = false;
        try {
            ExecuteScript("COMMIT");
        } catch (const rtl::Exception&) {
            // A COMMIT that failed may leave the transaction open (a busy
            // reader): it is over either way.
            if (InTransaction()) {
                sqlite3_exec(db(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw;
        }
    }
    void Rollback() override {
        begun_ = false;
        if (InTransaction()) {
            ExecuteScript("ROLLBACK");
        }
    }
    bool InTransaction() const override { return sqlite3_get_autocommit(db()) == 0; }

    std::vector<std::string> TableNames() override {
        std::vector<std::string> names;
        for (const auto& row : Query(u"SELECT name FROM sqlite_master WHERE type IN ('table', "
                                     u"'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                     u"ORDER BY name",
                                     {})
                                   .rows) {
            names.push_back(Utf8(row[0].AsString()));
        }
        return names;
    }

    bool ReadOnly() const override { return !readOnly_.empty(); }
    std::string WhyReadOnly() const override { return readOnly_; }
    std::string Describe() const override { return "el archivo " + path_; }

    bool TableExists(std::string_view table) override {
        db::ParamValue p{u"NAME", FieldType::String, rtl::Variant(Utf16(table))};
        auto packet = Query(
            u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :NAME COLLATE NOCASE",
            std::span<const db::ParamValue>(&p, 1));
        return !packet.rows.empty();
    }

    std::unique_ptr<BulkWriter> BulkInsert(std::string_view table,
                                           std::span<const std::string_view> columns,
                                           std::span<const db::FieldType> types) override {
        std::string sql =
            "INSERT INTO " + std::string(table) + " (" + ColumnList(columns) + ") VALUES (";
        for (size_t k = 0; k < columns.size(); ++k) {
            sql += k > 0 ? ", ?" : "?";
        }
        sql += ')';
        return std::make_unique<SqliteBulkWriter>(
            path_, db(), PrepareSingle(sql, SQLITE_PREPARE_PERSISTENT),
            std::vector<db::FieldType>(types.begin(), types.end()));
    }

    size_t CachedStatementCount() const override { return cache_.Size(); }
    size_t StatementCacheCapacity() const override { return cache_.Capacity(); }

  private:
    sqlite3* db() const { return db_.get(); }

    using Clock = std::chrono::steady_clock;
    // The statements run inside it are interrupted past the timeout; none
    // is outside one (a bulk load's rows run as long as they take).
    class TimeLimit {
      public:
        explicit TimeLimit(SqliteBackend& backend)
            : backend_(backend), nested_(backend.deadline_ != Clock::time_point::max()) {
            if (!nested_) {
                backend_.deadline_ = Clock::now() + backend_.statementTimeout_;
            }
        }
        ~TimeLimit() {
            if (!nested_) {
                backend_.deadline_ = Clock::time_point::max();
            }
        }
        TimeLimit(const TimeLimit&) = delete;
        TimeLimit& operator=(const TimeLimit&) = delete;

      private:
        SqliteBackend& backend_;
        const bool nested_;  // inside another limit, whose clock runs on
    };
    static int PastDeadline(void* self) {
        return Clock::now() > static_cast<SqliteBackend*>(self)->deadline_ ? 1 : 0;
    }

    // The error of SQLite's last call; an interruption is only ever the
    // time limit's.
    [[noreturn]] void Fail() { Fail(sqlite3_extended_errcode(db()), sqlite3_errmsg(db())); }
    [[noreturn]] void Fail(int code, const std::string& text) {
        if ((code & 0xFF) == SQLITE_INTERRUPT) {
            ThrowDatabaseError("La consulta tardó más de " + DurationText(statementTimeout_) +
                               " en la base de datos " + path_ + " y se interrumpió (" + text +
                               ")");
        }
        ThrowSqliteError(path_, code, text);
    }

    int64_t StepToEnd(sqlite3_stmt* s) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            Fail();
        }
        return sqlite3_changes64(db());
    }

    SqliteStatement PrepareSingle(std::string_view sql, unsigned flags) {
        RefuseNul(sql);
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v3(db(), sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
        SqliteStatement s(raw);
        if (rc != SQLITE_OK) {
            Fail();
        }
        if (s == nullptr) {
            ThrowDatabaseError("La sentencia SQL está vacía");
        }
        // `tail` points into our text, which is not NUL-terminated in general.
        std::string rest(tail, sql.data() + sql.size());
        if (!OnlyBlanksAndComments(rest.c_str())) {
            ThrowDatabaseError("Se esperaba una sola sentencia SQL");
        }
        return s;
    }

    Statement& Prepared(rtl::StringView sql) {
        if (Statement* st = cache_.Find(sql)) {
            return *st;
        }
        auto st = std::make_unique<Statement>();
        st->handle = PrepareSingle(Utf8(sql), SQLITE_PREPARE_PERSISTENT);
        sqlite3_stmt* s = st->handle.get();
        const int nparams = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= nparams; ++i) {
            const char* name = sqlite3_bind_parameter_name(s, i);
            st->paramNames.push_back(name != nullptr && name[0] != '\0' ? Utf16(name + 1)
                                                                        : rtl::String());
        }
        const int ncols = sqlite3_column_count(s);
        for (int c = 0; c < ncols; ++c) {
            SqliteColumn col;
            col.name = Utf16(sqlite3_column_name(s, c));
            const char* decl = sqlite3_column_decltype(s, c);
            col.declared = MapDeclaredType(decl == nullptr ? "" : decl);
            st->columns.push_back(std::move(col));
        }
        return *cache_.Insert(sql, std::move(st));
    }

    void BindAll(Statement& st, std::span<const db::ParamValue> params) {
        MatchParameters(st.paramNames, params, matched_);
        if (bound_.size() < matched_.size()) {
            bound_.resize(matched_.size());
        }
        for (size_t k = 0; k < matched_.size(); ++k) {
            BindParam(*matched_[k], bound_[k]);
            if (BindOne(st.handle.get(), static_cast<int>(k + 1), bound_[k]) != SQLITE_OK) {
                Fail();
            }
        }
    }

    // SQLite ends a transaction by itself on some errors (a full disk, an
    // I/O error): what follows must fail, not run outside it.
    void CheckTransaction() const {
        if (begun_ && sqlite3_get_autocommit(db()) != 0) {
            ThrowDatabaseError(
                "La base de datos deshizo la transacción por un error anterior: no se guardó "
                "nada de ella");
        }
    }

    std::string path_;
    SqliteConnection db_;
    std::string readOnly_;
    bool begun_ = false;  // a transaction of Begin, not yet committed or rolled back
    StatementCache<Statement> cache_;
    std::vector<const db::ParamValue*> matched_;
    std::vector<BoundValue> bound_;
    const std::chrono::milliseconds statementTimeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
};

// A text SQLite reads as a file name in a URI.
std::string UriPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

SqliteConnection OpenFile(const std::string& path, const std::string& name, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    SqliteConnection db(raw);
    if (rc != SQLITE_OK) {
        ThrowOpenError(path, rc, db != nullptr ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
    }
    sqlite3_busy_handler(db.get(), WaitWhileBusy, nullptr);
    // Whoever has the file may have written its schema: SQL of the file
    // runs no function with side effects, and no statement writes the
    // schema's own tables or damages the file on purpose.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    RegisterSqlFunctions(db.get());
    return db;
}

// `table` empty: any table.
bool HoldsTable(sqlite3* db, const char* table) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND (?1 = '' OR name = ?1)", -1, &raw,
        nullptr);
    SqliteStatement s(raw);
    sqlite3_bind_text(s.get(), 1, table, -1, SQLITE_STATIC);
    return s != nullptr && sqlite3_step(s.get()) == SQLITE_ROW;
}
bool HoldsTables(sqlite3* db) {
    return HoldsTable(db, "");
}

// Rows of `sql` (one text column) run on `db`; a failure refuses the file.
std::vector<std::string> SchemaTexts(const std::string& path, sqlite3* db, const char* sql,
                                     const char* argument = nullptr) {
    std::vector<std::string> out;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    SqliteStatement s(raw);
    if (rc == SQLITE_OK && argument != nullptr) {
        rc = sqlite3_bind_text(s.get(), 1, argument, -1, SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s.get(), 0);
            out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
    }
    // A schema that cannot be read is no schema to trust.
    if (rc != SQLITE_DONE) {
        ThrowOpenError(path, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    }
    return out;
}

// Triggers, views and generated columns run what the file says on the
// module's reads and saves; the module makes none, so each one is another's:
// "disparador x", "vista y", "columna generada T.c".
std::vector<std::string> ForeignObjects(const std::string& path, sqlite3* db) {
    std::vector<std::string> found = SchemaTexts(
        path, db,
        "SELECT CASE type WHEN 'trigger' THEN 'disparador ' ELSE 'vista ' END || name FROM "
        "sqlite_master WHERE type IN ('trigger', 'view')");
    for (const std::string& table :
         SchemaTexts(path, db, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
        for (const std::string& column :
             SchemaTexts(path, db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden IN (2, 3)",
                         table.c_str())) {
            found.push_back("columna generada " + table + "." + column);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Reading the schema proves that the file is a database SQLite can read.
int Probe(sqlite3* db) {
    return sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

// The last failure was the disk's lack of room: SQLite says so, or an I/O
// error (the shared-memory file could not grow) on a disk without a
// megabyte left.
bool OutOfSpace(sqlite3* db, const std::string& path) {
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    if (code == SQLITE_FULL) {
        return true;
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    struct statvfs disk {};
    return code == SQLITE_IOERR && statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 &&
           static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < (1u << 20);
}

// No commit waits in the file's log for a checkpoint: the file alone holds
// every stored row.
bool LogIsEmpty(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path + "-wal", ec);
    return ec ? !std::filesystem::exists(path + "-wal", ec) : size == 0;
}

}  // namespace

std::unique_ptr<Backend> OpenSqlite(const std::string& path, OpenMode mode, size_t cacheCapacity,
                                    std::chrono::milliseconds statementTimeout) {
    if (path.empty()) {
        ThrowConnectionError("No se indicó el archivo de la base de datos SQLite");
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    std::error_code ec;
    if (mode == OpenMode::Create) {
        flags |= SQLITE_OPEN_CREATE;
        // Payroll data is the user's only: SQLite gives a file it makes
        // 0644, and its -wal and -shm files the database file's mode.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    } else {
        // Opening would fail anyway, or make a database of an empty file;
        // this names the real cause.
        if (!std::filesystem::exists(path, ec)) {
            ThrowConnectionError("No existe la base de datos SQLite: " + path);
        }
        if (std::filesystem::is_regular_file(path, ec) &&
            std::filesystem::file_size(path, ec) == 0 && !ec) {
            ThrowConnectionError("El archivo " + path +
                                 " está vacío: no es una base de datos de nómina");
        }
    }
    // A file the user may only read opens read-only (SQLite falls back by
    // itself).
    SqliteConnection db = OpenFile(path, path, flags);
    std::string readOnly = sqlite3_db_readonly(db.get(), "main") == 1 ? kNotWritable : "";
    int rc = Probe(db.get());
    // A WAL database whose shared-memory file cannot be made (a read-only
    // mount, a full disk) is read as a file nobody changes while the
    // program runs; on a full disk only when its log holds nothing that
    // only that file's recovery could read.
    if (rc != SQLITE_OK && readOnly.empty() && OutOfSpace(db.get(), path) && LogIsEmpty(path)) {
        readOnly = kDiskFull;
    }
    if (rc != SQLITE_OK && !readOnly.empty()) {
        db = OpenFile(
            path, UriPath(path) + "?immutable=1",
            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE);
        rc = Probe(db.get());
    }
    if (rc != SQLITE_OK) {
        ThrowOpenError(path, db.get());
    }
    // Refused before anything is written to the file.
    if (const std::vector<std::string> foreign = ForeignObjects(path, db.get()); !foreign.empty()) {
        std::string list;
        for (const std::string& object : foreign) {
            list += (list.empty() ? "" : ", ") + object;
        }
        ThrowConnectionError("El archivo " + path +
                             " no es una base de datos de nómina: tiene objetos que el programa "
                             "no crea (" +
                             list + ")");
    }
    // Readers and a writer work side by side in WAL mode; another program's
    // file is left as it is (the mode is written into the file). A save the
    // clerk is told is stored has reached the disk: the log is synced at
    // every commit, not only at checkpoints.
    if (readOnly.empty() && ((mode == OpenMode::Create && !HoldsTables(db.get())) ||
                             HoldsTable(db.get(), "NM_UNDIE"))) {
        const std::string pragmas =
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
            "PRAGMA journal_size_limit=" +
            std::to_string(kJournalSizeLimit) + ";";
        rc = sqlite3_exec(db.get(), pragmas.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            ThrowOpenError(path, db.get());
        }
        sqlite3_wal_hook(db.get(), CheckpointAfterCommit, nullptr);
    }
    return std::make_unique<SqliteBackend>(path, std::move(db), std::move(readOnly), cacheCapacity,
                                           statementTimeout);
}

}  // namespace server::detail
