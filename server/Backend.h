// The database behind the application server: one connection to SQLite or
// PostgreSQL, with statements prepared once per text and kept in a bounded
// cache. Not thread-safe: one back end serves one connection's requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/Exceptions.h"

namespace server {

enum class Dialect : uint8_t { SQLite, PostgreSQL };

// A PostgreSQL server that wants a password: none reached it (libpq's
// PQconnectionNeedsPassword), or the one it got was refused
// (PQconnectionUsedPassword). The login asks the user on this, never on the
// wording of the message, which follows the server's language.
class RRHH_API EPasswordRequired : public rtl::EConnectionError {
  public:
    EPasswordRequired(rtl::String message, bool refused);
    ~EPasswordRequired() override;
    // True: a password was sent and the connection still failed.
    bool Refused() const { return refused_; }

  private:
    bool refused_;
};

// Loads many rows into one table (demo data). Values follow the column types
// given when the writer was made.
class RRHH_API BulkWriter {
  public:
    virtual ~BulkWriter() = default;
    virtual void Add(std::span<const rtl::Variant> row) = 0;
    // Sends what is buffered and reports the first error.
    virtual void Finish() = 0;
};

class RRHH_API Backend {
  public:
    virtual ~Backend() = default;

    virtual Dialect GetDialect() const = 0;

    // Runs one statement with named parameters (":CODEMPR") and returns its
    // rows. Raises rtl::EDatabaseError with the database's message, or
    // rtl::EConnectionError when the connection is lost (the next call
    // reconnects).
    virtual db::DataPacket Query(rtl::StringView sql, std::span<const db::ParamValue> params) = 0;
    // Several queries answered together: PostgreSQL sends them in one
    // round trip (a pipeline), SQLite runs them one after the other. The
    // first failure is raised.
    struct QueryRequest {
        rtl::StringView sql;
        std::span<const db::ParamValue> params;
    };
    virtual std::vector<db::DataPacket> QueryMany(std::span<const QueryRequest> requests);
    // The same for a statement without rows; returns the rows it touched.
    virtual int64_t Execute(rtl::StringView sql, std::span<const db::ParamValue> params) = 0;
    // One statement without parameters, not kept in the cache: texts built
    // with literals differ at every call.
    virtual int64_t ExecuteUncached(std::string_view sql) = 0;
    // Statements of our own (DDL, transaction control), no parameters.
    virtual void ExecuteScript(std::string_view sql) = 0;

    // A request of the application server begins. The first statement of a
    // request, when it runs outside a transaction and finds the connection
    // lost (a server restarted since the last request, a standby promoted),
    // is run once more on a new connection: nothing of it was half done.
    virtual void BeginRequest() {}

    // A transaction on this connection (server::Transaction holds one for
    // a scope). A lost connection inside one is an error, never a silent
    // reconnection: the statements after it would run outside the
    // transaction. Commit raises when it fails or the transaction had
    // already failed; the transaction is over either way (rolled back),
    // except when the connection is lost while the commit runs: then it
    // raises rtl::ECommitOutcomeUnknown, and only the data read again tells.
    // Rollback does nothing outside one.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Inside a transaction: waits until no other session's transaction
    // holds `key`, then holds it until this one ends (bounded by the lock
    // timeout). Transactions about the same data take the same key.
    virtual void LockForTransaction(std::string_view key) = 0;
    // A transaction for reads only, one snapshot for several queries (SQLite;
    // PostgreSQL reads each statement's committed data and needs none).
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;

    // `table` as the connection resolves it (a view counts).
    virtual bool TableExists(std::string_view table) = 0;
    // The tables and views of the database (SQLite) or of the schema new
    // tables go to (PostgreSQL), without the database's own.
    virtual std::vector<std::string> TableNames() = 0;

    // A database the user may only read: writes are refused before they
    // reach it.
    virtual bool ReadOnly() const = 0;
    // Why, in a few words for the refusal of a save ("el archivo o su
    // carpeta no admiten escritura para este usuario"); empty when writable.
    virtual std::string WhyReadOnly() const { return {}; }
    // Which database this is, for messages ("el archivo /datos/nomina.db");
    // never holds a password.
    virtual std::string Describe() const = 0;

    // `table` and `columns` are our own identifiers, never client text.
    virtual std::unique_ptr<BulkWriter> BulkInsert(std::string_view table,
                                                   std::span<const std::string_view> columns,
                                                   std::span<const db::FieldType> types) = 0;

    virtual size_t CachedStatementCount() const = 0;
    virtual size_t StatementCacheCapacity() const = 0;
};

// The refusal of a save on a database that may only be read: "No se puede
// guardar: <what> solo se puede leer (<why>)".
RRHH_API std::string ReadOnlyRefusal(std::string_view what, std::string_view why);

enum class OpenMode : uint8_t {
    Existing,  // the SQLite file must exist
    Create,    // the SQLite file is created when missing
};

constexpr size_t kDefaultStatementCacheCapacity = 64;
// How long one statement may run: PostgreSQL cancels it (statement_timeout),
// SQLite interrupts it. Nothing of the module's takes that long.
constexpr std::chrono::milliseconds kStatementTimeout{60000};

// protocol "sqlite" (or empty): server is the file path. protocol
// "postgresql": server is a URI without password; user and password come
// from the parameters (or PGPASSWORD / ~/.pgpass). Raises
// rtl::EConnectionError when it cannot connect; the message never holds the
// password. A statement that runs past `statementTimeout` fails with a
// message that says so.
RRHH_API std::unique_ptr<Backend> OpenBackend(
    const db::ConnectionParams& params, OpenMode mode = OpenMode::Existing,
    size_t statementCacheCapacity = kDefaultStatementCacheCapacity,
    std::chrono::milliseconds statementTimeout = kStatementTimeout);

}  // namespace server
