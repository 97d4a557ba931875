// PostgreSQL back end through libpq: named parameters rewritten to $n,
// statements prepared once per text, results read in text format with
// float digits that read back exactly.
#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <string>
#include <variant>

#include "server/ParamRewrite.h"
#include "server/detail/Backends.h"
#include "server/detail/StatementCache.h"
#include "server/detail/ValueConversion.h"

namespace server::detail {
namespace {

using db::FieldType;

// Type OIDs of the built-in types we read and bind (pg_type.dat).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

// Waits are bounded like SQLite's busy timeout: a lock another session
// holds, or a statement that runs away, fail with a message instead of
// freezing the clerk's window.
constexpr int kLockTimeoutS = 5;
constexpr int kStatementTimeoutS = 60;

const std::string& SessionSetup() {
    static const std::string setup =
        "SET extra_float_digits = 3; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
        "SET client_min_messages = warning; SET lock_timeout = '" +
        std::to_string(kLockTimeoutS) + "s'; SET statement_timeout = '" +
        std::to_string(kStatementTimeoutS) + "s'";
    return setup;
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

enum class Decode : uint8_t { Int, Float, Bool, Text, DateTime, Bytea };

struct Column {
    rtl::String name;
    FieldType type = FieldType::String;
    int size = 0;
    Decode decode = Decode::Text;
};

struct Statement {
    std::string name;  // the server-side prepared statement, empty until prepared
    std::string text;  // with $n
    std::vector<rtl::String> paramNames;
    std::vector<Oid> oids;
    bool described = false;
    std::vector<Column> columns;
};

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

Column Describe(const PGresult* r, int c) {
    Column col;
    col.name = Utf16(PQfname(r, c));
    const Oid type = PQftype(r, c);
    const int mod = PQfmod(r, c);
    switch (type) {
        case kInt2:
            col.type = FieldType::SmallInt;
            col.decode = Decode::Int;
            break;
        case kInt4:
            col.type = FieldType::Integer;
            col.decode = Decode::Int;
            break;
        case kInt8:
        case kOid:
            col.type = FieldType::LargeInt;
            col.decode = Decode::Int;
            break;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            col.type = FieldType::Float;
            col.decode = Decode::Float;
            break;
        case kBool:
            col.type = FieldType::Boolean;
            col.decode = Decode::Bool;
            break;
        case kDate:
        case kTimestamp:
        case kTimestamptz:
            col.type = FieldType::DateTime;
            col.decode = Decode::DateTime;
            break;
        case kBytea:
            col.type = FieldType::Blob;
            col.decode = Decode::Bytea;
            break;
        case kBpchar:
            col.type = FieldType::FixedChar;
            col.size = mod >= 4 ? mod - 4 : 0;
            break;
        case kChar:
            col.type = FieldType::FixedChar;
            col.size = 1;
            break;
        case kVarchar:
            col.size = mod >= 4 ? mod - 4 : 0;
            break;
        case kName:
            col.size = 63;
            break;
        default:  // text and everything else travels as text
            break;
    }
    return col;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

rtl::Blob DecodeBytea(const char* text, int len) {
    rtl::Blob out;
    if (len >= 2 && text[0] == '\\' && text[1] == 'x') {
        out.reserve(static_cast<size_t>(len - 2) / 2);
        for (int i = 2; i + 1 < len; i += 2) {
            out.push_back(static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        }
        return out;
    }
    // The escape format, in case a server still sends it.
    size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
    if (raw != nullptr) {
        out.assign(raw, raw + n);
        PQfreemem(raw);
    }
    return out;
}

[[noreturn]] void BadValue(const Column& c, const char* text) {
    std::string msg = "Valor no válido en la columna ";
    AppendUtf8(msg, c.name);
    msg += ": '";
    msg += text;
    msg += '\'';
    ThrowDatabaseError(msg);
}

rtl::Variant DecodeValue(const Column& c, const char* text, int len) {
    switch (c.decode) {
        case Decode::Int: {
            int64_t v = 0;
            auto res = std::from_chars(text, text + len, v);
            if (res.ec != std::errc() || res.ptr != text + len) {
                BadValue(c, text);
            }
            return IntegerValue(c.type, v, c.name);
        }
        case Decode::Float: {
            double d = 0;
            if (!ParseDouble(std::string_view(text, static_cast<size_t>(len)), d)) {
                BadValue(c, text);
            }
            return rtl::Variant(d);
        }
        case Decode::Bool:
            return rtl::Variant(text[0] == 't');
        case Decode::DateTime: {
            rtl::DateTime dt;
            if (!ParseDateTime(std::string_view(text, static_cast<size_t>(len)), dt)) {
                BadValue(c, text);
            }
            return rtl::Variant(dt);
        }
        case Decode::Bytea:
            return rtl::Variant(DecodeBytea(text, len));
        case Decode::Text:
            break;
    }
    return rtl::Variant(Utf16(std::string_view(text, static_cast<size_t>(len))));
}

// One-line message: libpq's texts carry newlines and tabs.
std::string OneLine(std::string s) {
    for (char& c : s) {
        if (c == '\n' || c == '\t' || c == '\r') {
            c = ' ';
        }
    }
    size_t end = s.find_last_not_of(' ');
    s.erase(end == std::string::npos ? 0 : end + 1);
    size_t pos;
    while ((pos = s.find("  ")) != std::string::npos) {
        s.erase(pos, 1);
    }
    return s;
}

void NoNotices(void*, const char*) {}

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
    void AppendEscaped(std::string_view text);

    PgBackend& owner_;
    std::string copySql_;
    std::vector<db::FieldType> types_;
    std::string buffer_;
    BoundValue bound_;
};

class PgBackend final : public Backend {
  public:
    PgBackend(PGconn* conn, std::string password, std::string uriPassword, size_t capacity)
        : conn_(conn),
          password_(std::move(password)),
          uriPassword_(std::move(uriPassword)),
          cache_(capacity, [this](Statement& st) { Deallocate(st); }) {
        PQsetNoticeProcessor(conn_, NoNotices, nullptr);
    }
    ~PgBackend() override {
        cache_.Clear();
        PQfinish(conn_);
    }

    Dialect GetDialect() const override { return Dialect::PostgreSQL; }

    db::DataPacket Query(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        Statement* stp = nullptr;
        Result r = Run(sql, params, stp);
        Statement& st = *stp;
        const int nrows = PQntuples(r.get());
        const int ncols = PQnfields(r.get());
        if (!st.described) {
            st.columns.clear();
            for (int c = 0; c < ncols; ++c) {
                st.columns.push_back(Describe(r.get(), c));
            }
            st.described = true;
        }
        db::DataPacket packet;
        packet.columns.resize(static_cast<size_t>(ncols));
        for (int c = 0; c < ncols; ++c) {
            auto& info = packet.columns[static_cast<size_t>(c)];
            info.name = st.columns[static_cast<size_t>(c)].name;
            info.type = st.columns[static_cast<size_t>(c)].type;
            info.size = st.columns[static_cast<size_t>(c)].size;
        }
        packet.rows.reserve(static_cast<size_t>(nrows));
        std::vector<rtl::Variant> row(static_cast<size_t>(ncols));
        for (int i = 0; i < nrows; ++i) {
            for (int c = 0; c < ncols; ++c) {
                row[static_cast<size_t>(c)] =
                    PQgetisnull(r.get(), i, c)
                        ? rtl::Variant(rtl::Null{})
                        : DecodeValue(st.columns[static_cast<size_t>(c)], PQgetvalue(r.get(), i, c),
                                      PQgetlength(r.get(), i, c));
            }
            packet.rows.push_back(row);
        }
        return packet;
    }

    int64_t Execute(rtl::StringView sql, std::span<const db::ParamValue> params) override {
        Statement* st = nullptr;
        Result r = Run(sql, params, st);
        return AffectedRows(r.get());
    }

    int64_t ExecuteUncached(std::string_view sql) override {
        EnsureConnected();
        // The extended protocol takes exactly one statement.
        std::string text(sql);
        Result r(PQexecParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
        Check(r.get());
        return AffectedRows(r.get());
    }

    void ExecuteScript(std::string_view sql) override {
        EnsureConnected();
        std::string text(sql);
        Result r(PQexec(conn_, text.c_str()));
        Check(r.get());
    }

    void Begin() override {
        ExecuteScript("BEGIN");
        inTransaction_ = true;
    }
    void Commit() override {
        if (!inTransaction_) {
            ThrowDatabaseError("No hay una transacción que confirmar");
        }
        // A failed statement leaves the transaction aborted, and COMMIT
        // would then roll back without an error.
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
            Rollback();
            ThrowDatabaseError("La transacción había fallado y se deshizo: no se guardó nada");
        }
        EnsureConnected();
        inTransaction_ = false;
        Result r(PQexec(conn_, "COMMIT"));
        Check(r.get());
        if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
            ThrowDatabaseError("El servidor deshizo la transacción: no se guardó nada");
        }
    }
    void Rollback() override {
        const bool open = inTransaction_;
        inTransaction_ = false;
        // On a lost connection the server has rolled back already.
        if (open && PQstatus(conn_) == CONNECTION_OK &&
            PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            Result r(PQexec(conn_, "ROLLBACK"));
            Check(r.get());
        }
    }
    bool InTransaction() const override { return inTransaction_; }

    void LockForTransaction(std::string_view key) override {
        // Advisory locks are the database's: the schema keeps the data of
        // one installation apart from another's.
        const db::ParamValue p{u"CLAVE", FieldType::Integer, rtl::Variant(LockNumber(key))};
        Query(
            u"SELECT 1 AS bloqueo FROM (SELECT pg_advisory_xact_lock("
            u"hashtext(current_schema()), :CLAVE)) AS espera",
            std::span<const db::ParamValue>(&p, 1));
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
        if (PQstatus(conn_) == CONNECTION_BAD) {
            cache_.Clear();
            ThrowConnectionError("Se perdió la conexión con el servidor PostgreSQL: " + msg);
        }
        const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string sqlState = state != nullptr ? state : "";
        if (sqlState == "55P03") {  // lock_not_available: the lock timeout
            ThrowDatabaseError("Otro usuario tiene bloqueados estos datos y no los liberó en " +
                               std::to_string(kLockTimeoutS) + " s; vuelva a intentarlo (" + msg +
                               ")");
        }
        if (sqlState == "57014") {  // query_canceled: the statement timeout
            ThrowDatabaseError("La consulta tardó más de " + std::to_string(kStatementTimeoutS) +
                               " s y el servidor la canceló (" + msg + ")");
        }
        ThrowDatabaseError(msg);
    }

    std::string ErrorText(const PGresult* r) const {
        std::string msg;
        const char* primary =
            r != nullptr ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        if (primary != nullptr && PQstatus(conn_) != CONNECTION_BAD) {
            msg = primary;
            if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) {
                msg += " (";
                msg += detail;
                msg += ')';
            }
        } else {
            msg = PQerrorMessage(conn_);
        }
        return Secret(OneLine(std::move(msg)));
    }

    std::string Secret(std::string msg) const {
        return Scrub(Scrub(std::move(msg), password_), uriPassword_);
    }

    // One complete COPY ... FROM STDIN of `data` (COPY text format).
    void CopyIn(const std::string& copySql, const std::string& data) {
        EnsureConnected();
        Result start(PQexec(conn_, copySql.c_str()));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
            Check(start.get());
            ThrowDatabaseError("COPY no disponible");
        }
        const bool sent = PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1 &&
                          PQputCopyEnd(conn_, nullptr) == 1;
        std::string failure;
        while (PGresult* r = PQgetResult(conn_)) {
            Result owned(r);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.empty()) {
                failure = ErrorText(r);
            }
        }
        if (!sent && failure.empty()) {
            failure = Secret(OneLine(PQerrorMessage(conn_)));
        }
        if (!failure.empty()) {
            if (PQstatus(conn_) == CONNECTION_BAD) {
                cache_.Clear();
                ThrowConnectionError("Se perdió la conexión con el servidor PostgreSQL: " +
                                     failure);
            }
            ThrowDatabaseError(failure);
        }
    }

  private:
    static int64_t AffectedRows(const PGresult* r) {
        const char* n = PQcmdTuples(const_cast<PGresult*>(r));
        return n == nullptr || *n == '\0' ? 0 : std::atoll(n);
    }

    void EnsureConnected() {
        if (PQstatus(conn_) == CONNECTION_OK) {
            return;
        }
        // What the transaction wrote is gone with the connection; going on
        // would store the rest without it.
        if (inTransaction_) {
            ThrowConnectionError(
                "Se perdió la conexión con PostgreSQL en medio de una transacción: no se guardó "
                "nada de ella");
        }
        cache_.Clear();
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK) {
            ThrowConnectionError("No se pudo restablecer la conexión con PostgreSQL: " +
                                 Secret(OneLine(PQerrorMessage(conn_))));
        }
        Result r(PQexec(conn_, SessionSetup().c_str()));
        Check(r.get());
    }

    void Deallocate(Statement& st) {
        if (st.name.empty() || PQstatus(conn_) != CONNECTION_OK ||
            PQtransactionStatus(conn_) == PQTRANS_INERROR) {
            return;
        }
        std::string sql = "DEALLOCATE " + st.name;
        Result r(PQexec(conn_, sql.c_str()));
        st.name.clear();
    }

    // Binds `params` to the statement of `sql` (prepared on first use, or
    // again when a parameter's type changed) and runs it.
    Result Run(rtl::StringView sql, std::span<const db::ParamValue> params, Statement*& used) {
        EnsureConnected();
        Statement* st = cache_.Find(sql);
        if (st == nullptr) {
            auto fresh = std::make_unique<Statement>();
            PositionalSql rewritten = RewriteNamedParameters(Utf8(sql));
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
        bool positional = false;
        for (const auto& p : params) {
            positional = positional || p.name.empty();
        }
        for (size_t k = 0; k < n; ++k) {
            const db::ParamValue* match = nullptr;
            if (positional) {
                match = k < params.size() ? &params[k] : nullptr;
            } else {
                for (const auto& p : params) {
                    rtl::StringView name = p.name;
                    if (!name.empty() && name.front() == u':') {
                        name.remove_prefix(1);
                    }
                    if (SameNameNoCase(name, st->paramNames[k])) {
                        match = &p;
                        break;
                    }
                }
            }
            if (match == nullptr) {
                ThrowDatabaseError("Falta el valor del parámetro " + Utf8(st->paramNames[k]));
            }
            Encode(*match, k);
        }
        if (st->name.empty() || st->oids != oids_) {
            Prepare(sql, *st);
        }
        Result r(PQexecPrepared(conn_, st->name.c_str(), static_cast<int>(n), values_.data(),
                                lengths_.data(), formats_.data(), 0));
        Check(r.get());
        used = st;
        return r;
    }

    // Numbers, dates, blobs and flags travel with their type, so that a
    // comparison such as "smallint_column > 0.5" means what it says; text
    // goes untyped and takes the type of what it is compared with.
    static Oid TypeOid(FieldType type) {
        switch (type) {
            case FieldType::SmallInt:
                return kInt2;
            case FieldType::Integer:
                return kInt4;
            case FieldType::LargeInt:
                return kInt8;
            case FieldType::Float:
                return kFloat8;
            case FieldType::DateTime:
                return kTimestamp;
            case FieldType::Blob:
                return kBytea;
            case FieldType::Boolean:
                return kBool;
            case FieldType::String:
            case FieldType::FixedChar:
            case FieldType::Unknown:
                break;
        }
        return 0;
    }

    void Encode(const db::ParamValue& p, size_t k) {
        using Kind = BoundValue::Kind;
        BoundValue& v = bound_[k];
        BindParam(p, v);
        oids_[k] = TypeOid(v.type);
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

    void Prepare(rtl::StringView sql, Statement& st) {
        if (!st.name.empty()) {
            Deallocate(st);
        }
        std::string name = "rrhh_" + std::to_string(++nextStatement_);
        Result r(PQprepare(conn_, name.c_str(), st.text.c_str(), static_cast<int>(oids_.size()),
                           oids_.data()));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            std::string msg = ErrorText(r.get());
            bool lost = PQstatus(conn_) == CONNECTION_BAD;
            cache_.Erase(sql);
            if (lost) {
                cache_.Clear();
                ThrowConnectionError("Se perdió la conexión con el servidor PostgreSQL: " + msg);
            }
            ThrowDatabaseError(msg);
        }
        st.name = std::move(name);
        st.oids = oids_;
        st.described = false;
    }

    PGconn* conn_;
    bool inTransaction_ = false;
    std::string password_;
    std::string uriPassword_;
    StatementCache<Statement> cache_;
    uint64_t nextStatement_ = 0;
    std::vector<BoundValue> bound_;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::vector<Oid> oids_;

    friend class PgBulkWriter;
};

void PgBulkWriter::AppendEscaped(std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                buffer_ += "\\\\";
                break;
            case '\t':
                buffer_ += "\\t";
                break;
            case '\n':
                buffer_ += "\\n";
                break;
            case '\r':
                buffer_ += "\\r";
                break;
            default:
                buffer_ += c;
        }
    }
}

void PgBulkWriter::Add(std::span<const rtl::Variant> row) {
    using Kind = BoundValue::Kind;
    for (size_t k = 0; k < types_.size(); ++k) {
        if (k > 0) {
            buffer_ += '\t';
        }
        static const rtl::Variant kMissing;
        BindValue(u"", types_[k], k < row.size() ? row[k] : kMissing, bound_);
        switch (bound_.kind) {
            case Kind::Null:
                buffer_ += "\\N";
                break;
            case Kind::Int:
                buffer_ += std::to_string(bound_.i);
                break;
            case Kind::Double:
                AppendDouble(buffer_, bound_.d);
                break;
            case Kind::Bool:
                buffer_ += bound_.i != 0 ? 't' : 'f';
                break;
            case Kind::Text:
            case Kind::DateTime:
                AppendEscaped(bound_.text);
                break;
            case Kind::Blob: {
                static constexpr char kHex[] = "0123456789abcdef";
                buffer_ += "\\\\x";
                const uint8_t* data = bound_.blob != nullptr
                                          ? bound_.blob->data()
                                          : reinterpret_cast<const uint8_t*>(bound_.text.data());
                size_t size = bound_.blob != nullptr ? bound_.blob->size() : bound_.text.size();
                for (size_t i = 0; i < size; ++i) {
                    buffer_ += kHex[data[i] >> 4];
                    buffer_ += kHex[data[i] & 15];
                }
                break;
            }
        }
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

std::unique_ptr<Backend> OpenPostgres(const db::ConnectionParams& params, size_t cacheCapacity) {
    const std::string uri = Utf8(params.server);
    const std::string user = Utf8(params.user);
    const std::string password = Utf8(params.password);

    // A password written into the URI is still kept out of every message.
    std::string uriPassword;
    if (PQconninfoOption* opts = PQconninfoParse(uri.c_str(), nullptr)) {
        for (PQconninfoOption* o = opts; o->keyword != nullptr; ++o) {
            if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr) {
                uriPassword = o->val;
            }
        }
        PQconninfoFree(opts);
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

    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (conn == nullptr) {
        ThrowConnectionError("No se pudo conectar con PostgreSQL: memoria insuficiente");
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string msg = Scrub(Scrub(OneLine(PQerrorMessage(conn)), password), uriPassword);
        PQfinish(conn);
        ThrowConnectionError("No se pudo conectar con PostgreSQL: " + msg);
    }
    PGresult* r = PQexec(conn, SessionSetup().c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::string msg = Scrub(Scrub(OneLine(PQerrorMessage(conn)), password), uriPassword);
        PQclear(r);
        PQfinish(conn);
        ThrowConnectionError("No se pudo preparar la sesión de PostgreSQL: " + msg);
    }
    PQclear(r);
    return std::make_unique<PgBackend>(conn, password, uriPassword, cacheCapacity);
}

}  // namespace server::detail
