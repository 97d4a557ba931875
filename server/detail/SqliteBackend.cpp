// SQLite back end: a file in WAL mode; named parameters bound as they are.
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>

#include "server/detail/Backends.h"
#include "server/detail/StatementCache.h"
#include "server/detail/ValueConversion.h"

namespace server::detail {
namespace {

using db::FieldType;

constexpr int kBusyTimeoutMs = 5000;

// The database's error in words a clerk can act on, with SQLite's own text.
[[noreturn]] void ThrowSqliteError(int code, const std::string& text) {
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            ThrowDatabaseError("La base de datos está ocupada por otro usuario y no se liberó en " +
                               std::to_string(kBusyTimeoutMs / 1000) + " s; vuelva a intentarlo (" +
                               text + ")");
        case SQLITE_FULL:
            ThrowDatabaseError("La base de datos o el disco están llenos (" + text + ")");
        default:
            ThrowDatabaseError(text);
    }
}

[[noreturn]] void ThrowSqliteError(sqlite3* db) {
    ThrowSqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

struct Slot {
    int index = 0;
    rtl::String name;  // without the leading ':'
};

struct Column {
    rtl::String name;
    DeclaredType declared;  // Unknown: typed by the first non-null value
};

struct Statement {
    sqlite3_stmt* handle = nullptr;
    std::vector<Slot> slots;
    std::vector<Column> columns;
    ~Statement() { sqlite3_finalize(handle); }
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

rtl::String ColumnText(sqlite3_stmt* s, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    int n = sqlite3_column_bytes(s, col);
    return Utf16(std::string_view(text == nullptr ? "" : text, static_cast<size_t>(n)));
}

rtl::Blob ColumnBlob(sqlite3_stmt* s, int col) {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s, col));
    int n = sqlite3_column_bytes(s, col);
    return data == nullptr ? rtl::Blob() : rtl::Blob(data, data + n);
}

[[noreturn]] void BadValue(const Column& c, sqlite3_stmt* s, int col) {
    std::string msg = "Valor no válido en la columna ";
    AppendUtf8(msg, c.name);
    msg += ": '";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    msg += text == nullptr ? "" : text;
    msg += '\'';
    ThrowDatabaseError(msg);
}

rtl::Variant ReadTyped(sqlite3_stmt* s, int col, const Column& c) {
    const int storage = sqlite3_column_type(s, col);
    if (storage == SQLITE_NULL) {
        return rtl::Variant(rtl::Null{});
    }
    switch (c.declared.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt: {
            int64_t v = 0;
            if (storage == SQLITE_INTEGER) {
                v = sqlite3_column_int64(s, col);
            } else {
                double d = 0;
                bool whole = false;
                if (storage == SQLITE_FLOAT) {
                    d = sqlite3_column_double(s, col);
                    whole = std::trunc(d) == d && std::fabs(d) < 9.2e18;
                } else if (storage == SQLITE_TEXT) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
                    if (ParseInt64(t, v)) {
                        return IntegerValue(c.declared.type, v, c.name);
                    }
                }
                if (!whole) {
                    BadValue(c, s, col);
                }
                v = static_cast<int64_t>(d);
            }
            return IntegerValue(c.declared.type, v, c.name);
        }
        case FieldType::Float: {
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
                return rtl::Variant(sqlite3_column_double(s, col));
            }
            double d = 0;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            if (storage != SQLITE_TEXT || !ParseDouble(t, d)) {
                BadValue(c, s, col);
            }
            return rtl::Variant(d);
        }
        case FieldType::DateTime: {
            rtl::DateTime dt;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            if (storage != SQLITE_TEXT || !ParseDateTime(t, dt)) {
                BadValue(c, s, col);
            }
            return rtl::Variant(dt);
        }
        case FieldType::Blob:
            return rtl::Variant(ColumnBlob(s, col));
        case FieldType::Boolean:
            return rtl::Variant(sqlite3_column_int64(s, col) != 0);
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::Unknown:
            break;
    }
    return rtl::Variant(ColumnText(s, col));
}

rtl::Variant ReadUntyped(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER:
            return rtl::Variant(static_cast<int64_t>(sqlite3_column_int64(s, col)));
        case SQLITE_FLOAT:
            return rtl::Variant(sqlite3_column_double(s, col));
        case SQLITE_BLOB:
            return rtl::Variant(ColumnBlob(s, col));
        case SQLITE_NULL:
            return rtl::Variant(rtl::Null{});
        default:
            return rtl::Variant(ColumnText(s, col));
    }
}

// A column without a declared type takes the type of its first non-null
// value; integers mixed with reals become reals, anything mixed with text
// becomes text.
FieldType SettleUntyped(db::DataPacket& packet, size_t col) {
    FieldType type = FieldType::Unknown;
    bool sawReal = false;
    bool sawText = false;
    for (const auto& row : packet.rows) {
        const auto& raw = row[col].Raw();
        FieldType t = FieldType::Unknown;
        if (std::holds_alternative<int64_t>(raw)) {
            t = FieldType::LargeInt;
        } else if (std::holds_alternative<double>(raw)) {
            t = FieldType::Float;
            sawReal = true;
        } else if (std::holds_alternative<rtl::String>(raw)) {
            t = FieldType::String;
            sawText = true;
        } else if (std::holds_alternative<rtl::Blob>(raw)) {
            t = FieldType::Blob;
        }
        if (type == FieldType::Unknown) {
            type = t;
        }
    }
    if (type == FieldType::Unknown) {
        return FieldType::Float;
    }
    if (type == FieldType::LargeInt && sawReal) {
        type = FieldType::Float;
    }
    if (type != FieldType::String && type != FieldType::Blob && sawText) {
        type = FieldType::String;
    }
    packet.rows.Rewrite([&](db::PackedRows::Row& row) {
        rtl::Variant& v = row[col];
        const auto& raw = v.Raw();
        if (type == FieldType::Float) {
            if (const auto* i = std::get_if<int64_t>(&raw)) {
                v = rtl::Variant(static_cast<double>(*i));
            }
        } else if (type == FieldType::String && !v.IsNull() &&
                   !std::holds_alternative<rtl::String>(raw)) {
            std::string text;
            if (const auto* i = std::get_if<int64_t>(&raw)) {
                text = std::to_string(*i);
            } else if (const auto* d = std::get_if<double>(&raw)) {
                AppendDouble(text, *d);
            } else if (const auto* b = std::get_if<rtl::Blob>(&raw)) {
                text.assign(b->begin(), b->end());
            }
            v = rtl::Variant(Utf16(text));
        }
    });
    return type;
}

class SqliteBulkWriter final : public BulkWriter {
  public:
    SqliteBulkWriter(sqlite3* db, sqlite3_stmt* stmt, std::vector<db::FieldType> types)
        : db_(db), stmt_(stmt), types_(std::move(types)), bound_(types_.size()) {}
    ~SqliteBulkWriter() override { sqlite3_finalize(stmt_); }

    void Add(std::span<const rtl::Variant> row) override {
        ResetGuard reset{stmt_};
        for (size_t k = 0; k < types_.size(); ++k) {
            static const rtl::Variant kMissing;
            BindValue(u"", types_[k], k < row.size() ? row[k] : kMissing, bound_[k]);
            Bind(static_cast<int>(k + 1), bound_[k]);
        }
        if (sqlite3_step(stmt_) != SQLITE_DONE) {
            ThrowSqliteError(db_);
        }
    }
    void Finish() override {}

    void Bind(int index, const BoundValue& v);

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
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
    if (BindOne(stmt_, index, v) != SQLITE_OK) {
        ThrowSqliteError(db_);
    }
}

class SqliteBackend final : public Backend {
  public:
    SqliteBackend(sqlite3* db, size_t capacity) : db_(db), cache_(capacity, nullptr) {}
    ~SqliteBackend() override {
        cache_.Clear();
        sqlite3_close_v2(db_);
    }

    Dialect GetDialect() const override { return Dialect::SQLite; }

    db::DataPacket Query(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        CheckTransaction();
        Statement& st = Prepared(sql);
        ResetGuard reset{st.handle};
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
        while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
            for (size_t c = 0; c < n; ++c) {
                const Column& col = st.columns[c];
                const int i = static_cast<int>(c);
                row[c] = col.declared.type == FieldType::Unknown ? ReadUntyped(st.handle, i)
                                                                 : ReadTyped(st.handle, i, col);
            }
            packet.rows.push_back(row);
        }
        if (rc != SQLITE_DONE) {
            ThrowSqliteError(db_);
        }
        for (size_t c = 0; c < n; ++c) {
            auto& info = packet.columns[c];
            if (info.type == FieldType::Unknown) {
                info.type = SettleUntyped(packet, c);
            }
        }
        return packet;
    }

    int64_t Execute(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        CheckTransaction();
        Statement& st = Prepared(sql);
        ResetGuard reset{st.handle};
        BindAll(st, params);
        int rc;
        while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            ThrowSqliteError(db_);
        }
        return sqlite3_changes64(db_);
    }

    int64_t ExecuteUncached(std::string_view sql) override {
        CheckTransaction();
        sqlite3_stmt* s = PrepareSingle(sql, 0);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(s, sqlite3_finalize);
        if (sqlite3_bind_parameter_count(s) > 0) {
            ThrowDatabaseError("La sentencia tiene parámetros sin valor");
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            ThrowSqliteError(db_);
        }
        return sqlite3_changes64(db_);
    }

    void ExecuteScript(std::string_view sql) override {
        CheckTransaction();
        std::string text(sql);
        char* err = nullptr;
        if (const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
            rc != SQLITE_OK) {
            std::string msg = err != nullptr ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            ThrowSqliteError(rc, msg);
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
    void Commit() override {
        CheckTransaction();
        begun_ = false;
        ExecuteScript("COMMIT");
    }
    void Rollback() override {
        begun_ = false;
        if (InTransaction()) {
            ExecuteScript("ROLLBACK");
        }
    }
    bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }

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
        sqlite3_stmt* s = PrepareSingle(sql, SQLITE_PREPARE_PERSISTENT);
        return std::make_unique<SqliteBulkWriter>(
            db_, s, std::vector<db::FieldType>(types.begin(), types.end()));
    }

    size_t CachedStatementCount() const override { return cache_.Size(); }
    size_t StatementCacheCapacity() const override { return cache_.Capacity(); }

  private:
    sqlite3_stmt* PrepareSingle(std::string_view sql, unsigned flags) {
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &s, &tail) !=
            SQLITE_OK) {
            ThrowSqliteError(db_);
        }
        if (s == nullptr) {
            ThrowDatabaseError("La sentencia SQL está vacía");
        }
        // `tail` points into our text, which is not NUL-terminated in general.
        std::string rest(tail, sql.data() + sql.size());
        if (!OnlyBlanksAndComments(rest.c_str())) {
            sqlite3_finalize(s);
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
        const int nparams = sqlite3_bind_parameter_count(st->handle);
        for (int i = 1; i <= nparams; ++i) {
            const char* name = sqlite3_bind_parameter_name(st->handle, i);
            Slot slot;
            slot.index = i;
            if (name != nullptr && name[0] != '\0') {
                slot.name = Utf16(name + 1);
            }
            st->slots.push_back(std::move(slot));
        }
        const int ncols = sqlite3_column_count(st->handle);
        for (int c = 0; c < ncols; ++c) {
            Column col;
            col.name = Utf16(sqlite3_column_name(st->handle, c));
            const char* decl = sqlite3_column_decltype(st->handle, c);
            col.declared = MapDeclaredType(decl == nullptr ? "" : decl);
            st->columns.push_back(std::move(col));
        }
        return *cache_.Insert(sql, std::move(st));
    }

    void BindAll(Statement& st, std::span<const db::ParamValue> params) {
        if (bound_.size() < st.slots.size()) {
            bound_.resize(st.slots.size());
        }
        bool positional = false;
        for (const auto& p : params) {
            positional = positional || p.name.empty();
        }
        for (size_t k = 0; k < st.slots.size(); ++k) {
            const Slot& slot = st.slots[k];
            const db::ParamValue* match = nullptr;
            if (positional) {
                match = k < params.size() ? &params[k] : nullptr;
            } else {
                for (const auto& p : params) {
                    rtl::StringView name = p.name;
                    if (!name.empty() && name.front() == u':') {
                        name.remove_prefix(1);
                    }
                    if (SameNameNoCase(name, slot.name)) {
                        match = &p;
                        break;
                    }
                }
            }
            if (match == nullptr) {
                ThrowDatabaseError("Falta el valor del parámetro " + Utf8(slot.name));
            }
            BindParam(*match, bound_[k]);
            if (BindOne(st.handle, slot.index, bound_[k]) != SQLITE_OK) {
                ThrowSqliteError(db_);
            }
        }
    }

    // SQLite ends a transaction by itself on some errors (a full disk, an
    // I/O error): what follows must fail, not run outside it.
    void CheckTransaction() const {
        if (begun_ && sqlite3_get_autocommit(db_) != 0) {
            ThrowDatabaseError(
                "La base de datos deshizo la transacción por un error anterior: no se guardó "
                "nada de ella");
        }
    }

    sqlite3* db_;
    bool begun_ = false;  // a transaction of Begin, not yet committed or rolled back
    StatementCache<Statement> cache_;
    std::vector<BoundValue> bound_;
};

}  // namespace

std::unique_ptr<Backend> OpenSqlite(const std::string& path, OpenMode mode, size_t cacheCapacity) {
    if (path.empty()) {
        ThrowConnectionError("No se indicó el archivo de la base de datos SQLite");
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (mode == OpenMode::Create) {
        flags |= SQLITE_OPEN_CREATE;
    } else {
        // Opening would fail anyway; this names the real cause.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            ThrowConnectionError("No existe la base de datos SQLite: " + path);
        }
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = "No se pudo abrir la base de datos SQLite " + path + ": " +
                          (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        ThrowConnectionError(msg);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    char* err = nullptr;
    // Reading the journal mode also proves that the file is a database.
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                      &err);
    if (rc != SQLITE_OK) {
        std::string msg = "No se pudo abrir la base de datos SQLite " + path + ": " +
                          (err != nullptr ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        sqlite3_close_v2(db);
        ThrowConnectionError(msg);
    }
    return std::make_unique<SqliteBackend>(db, cacheCapacity);
}

}  // namespace server::detail
