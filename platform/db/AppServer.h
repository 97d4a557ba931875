// The interface of the application server as the client datasets see it:
// providers that answer a command text with a data packet, that apply a
// change log, and late-bound methods called by name. A dataset never knows
// which database answers it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/db/FieldType.h"
#include "platform/db/PackedRows.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

namespace db {

struct RRHH_API ColumnInfo {
    rtl::String name;  // as the database reports it (PostgreSQL folds to lower case)
    FieldType type = FieldType::Unknown;
    int size = 0;  // characters for text, 0 otherwise
};

// The rows a provider returns. Values are typed as the column says:
// SmallInt/Integer -> int32, LargeInt -> int64, Float -> double,
// String/FixedChar -> String, DateTime -> DateTime, Blob -> Blob,
// Boolean -> bool, SQL NULL -> Null. The rows are packed: rows[i] unpacks
// one, rows.push_back packs one.
struct RRHH_API DataPacket {
    std::vector<ColumnInfo> columns;
    PackedRows rows;
};

// A parameter as it travels to the server. A parameter with an empty value
// travels as SQL NULL.
struct RRHH_API ParamValue {
    rtl::String name;
    FieldType type = FieldType::Unknown;
    rtl::Variant value;
};

enum class UpdateKind : uint8_t { Modify, Insert, Delete };

// One record of a change log: the values before (Modify/Delete) and after
// (Modify/Insert), one per column of the delta.
struct RRHH_API DeltaRecord {
    UpdateKind kind = UpdateKind::Insert;
    std::vector<rtl::Variant> oldValues;
    std::vector<rtl::Variant> newValues;
    std::vector<bool> changed;  // per column, for Modify
};

struct RRHH_API Delta {
    std::vector<ColumnInfo> columns;  // the dataset's data fields
    std::vector<DeltaRecord> records;
};

struct RRHH_API UpdateError {
    int recordIndex = 0;  // into Delta::records
    rtl::String message;
};

struct RRHH_API ApplyResult {
    int errorCount = 0;
    std::vector<UpdateError> errors;
};

class RRHH_API AppServer {
  public:
    virtual ~AppServer() = default;

    // Runs `commandText` (SQL with named parameters such as :CODEMPR) on the
    // provider, or the provider's own query when it has one and ignores the
    // client's text. Raises rtl::EDatabaseError with the database's message.
    virtual DataPacket GetRecords(rtl::StringView provider, rtl::StringView commandText,
                                  std::span<const ParamValue> params) = 0;

    // Several GetRecords answered together (on PostgreSQL in one round
    // trip); the first failure is raised. By default one after the other.
    struct RecordsRequest {
        rtl::StringView provider;
        rtl::StringView commandText;
        std::span<const ParamValue> params;
    };
    virtual std::vector<DataPacket> GetRecordsMany(std::span<const RecordsRequest> requests);

    // Applies a change log through a provider. Stops after more than
    // `maxErrors` errors (-1: no limit) and then applies nothing: the whole
    // log is rolled back. Failed records are reported, not raised.
    virtual ApplyResult ApplyUpdates(rtl::StringView provider, rtl::StringView commandText,
                                     const Delta& delta, int maxErrors) = 0;

    // A late-bound method call by name; arguments are passed by reference
    // and may be written. Raises rtl::EDatabaseError for an unknown method.
    virtual rtl::Variant Invoke(rtl::StringView method, std::span<rtl::Variant*> args) = 0;

    // One transaction over the requests that follow on this connection:
    // what they write is stored at Commit, all of it, or not at all.
    // `lockKey` names what the transaction is about: two transactions with
    // the same key never overlap, the second waits (bounded by the server's
    // lock timeout, then an error). Raises rtl::EDatabaseError when one is
    // already running, rtl::EConnectionError when the server is gone.
    virtual void StartTransaction(rtl::StringView lockKey) = 0;
    // Inside the transaction: holds one more key, waiting as above, until
    // the transaction ends (a transaction about many contracts).
    virtual void LockInTransaction(rtl::StringView lockKey) = 0;
    // Raises when the commit fails; the transaction is over either way.
    virtual void Commit() = 0;
    // Does nothing when no transaction runs.
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // The reads of one user action: between Start and End they share one
    // snapshot of the data (on SQLite one read transaction, not one per
    // query). Scopes nest. A write (an update, a statement, a transaction)
    // ends the snapshot; the action's next read takes a fresh one.
    virtual void StartReadTransaction() = 0;
    virtual void EndReadTransaction() = 0;

    // Requests answered so far (GetRecords, ApplyUpdates, Invoke): lets tests
    // prove that a step sent no query.
    virtual uint64_t RequestCount() const = 0;
    // Refusals and failures so far: errors raised, statements that did not
    // run, update records refused. Lets tests prove that every refusal the
    // server made reached the user.
    virtual uint64_t FailureCount() const = 0;
};

// How a connection reaches a server: filled from the login values.
struct RRHH_API ConnectionParams {
    rtl::String protocol;  // "sqlite" (default when empty) or "postgresql"
    rtl::String server;    // the SQLite file, or a PostgreSQL URI without password
    rtl::String user;
    rtl::String password;  // never logged, never shown in a message
};

// Remote data modules register themselves by class GUID and name, the way a
// COM server registers its classes; a connection creates one by both.
using RemoteServerFactory = std::function<std::unique_ptr<AppServer>(const ConnectionParams&)>;
RRHH_API void RegisterRemoteServer(rtl::StringView guid, rtl::StringView name,
                                   RemoteServerFactory factory);
// Raises rtl::EConnectionError when no server is registered under the pair,
// or when the factory cannot connect.
RRHH_API std::unique_ptr<AppServer> CreateRemoteServer(rtl::StringView guid, rtl::StringView name,
                                                       const ConnectionParams& params);

}  // namespace db
