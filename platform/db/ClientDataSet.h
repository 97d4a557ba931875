// The client dataset: its rows come from a provider of the application
// server, its changes are logged on the client and applied on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/Exceptions.h"

namespace db {

class TCustomRemoteServer;

// What to do with a change the server refused:
// Skip, Correct   keep it in the log (sent again by the next apply);
// Abort           as Skip, for this and every later error of the apply;
// Merge           accept the client's values as stored (drop from the log);
// Cancel, Refresh undo the change on the client (drop from the log).
enum class ReconcileAction : uint8_t { Skip, Abort, Merge, Correct, Cancel, Refresh };

class TClientDataSet;
using TReconcileErrorEvent = std::function<void(TClientDataSet* dataSet, rtl::Exception& error,
                                                UpdateKind kind, ReconcileAction& action)>;

class RRHH_API TClientDataSet : public TDataSet {
  public:
    explicit TClientDataSet(vcl::TComponent* owner);
    ~TClientDataSet() override;

    // Takes effect at the next open.
    const rtl::String& CommandText() const { return commandText_; }
    virtual void SetCommandText(rtl::StringView text);
    const rtl::String& ProviderName() const { return providerName_; }
    void SetProviderName(rtl::StringView name) { providerName_ = rtl::String(name); }
    TCustomRemoteServer* RemoteServer() const { return remoteServer_; }
    void SetRemoteServer(TCustomRemoteServer* server);
    TParams& Params() { return params_; }
    const TParams& Params() const { return params_; }

    // On: opening reads the rows and computes the first record's calculated
    // fields inside one read transaction of the server, so that whatever
    // those read sees the data as the rows were read.
    void SetReadTransaction(bool on) { readTransaction_ = on; }
    bool ReadTransaction() const { return readTransaction_; }

    // Changes posted since the open or the last apply.
    int ChangeCount() const { return PendingChanges(); }
    // Sends the change log through the provider (maxErrors -1: no limit)
    // and returns the number of errors. Accepted changes leave the log;
    // refused ones go to OnReconcileError (default action Skip). When the
    // errors exceed maxErrors the server applies nothing and every change
    // stays logged.
    int ApplyUpdates(int maxErrors);
    // The server's messages for the changes the last apply refused.
    const std::vector<rtl::String>& ApplyErrors() const { return applyErrors_; }
    // Undoes every logged change.
    void CancelUpdates();

    TReconcileErrorEvent OnReconcileError;

  protected:
    void FetchPacket(DataPacket& packet) override;
    void OpenScope(const std::function<void()>& open) override;

  private:
    friend class TCustomRemoteServer;
    friend void OpenTogether(std::initializer_list<TClientDataSet*> datasets);
    struct LogEntry {
        uint64_t seq;
        int index;  // row, or deleted row
        bool deleted;
    };
    void BuildDelta(Delta& delta, std::vector<LogEntry>& entries);
    void RemoteServerDestroyed() { remoteServer_ = nullptr; }

    rtl::String commandText_;
    rtl::String providerName_;
    TCustomRemoteServer* remoteServer_ = nullptr;
    TParams params_;
    std::vector<ParamValue> paramSnapshot_;
    std::vector<rtl::String> applyErrors_;
    bool readTransaction_ = false;
    std::optional<DataPacket> fetched_;  // read by OpenTogether for the open
};

// Opens the closed ones of `datasets` with one request to their server (on
// PostgreSQL one round trip) when they share it and none reads in a read
// transaction of its own; otherwise one by one. Their BeforeOpen handlers
// run after the rows were read.
RRHH_API void OpenTogether(std::initializer_list<TClientDataSet*> datasets);

}  // namespace db
