// The connection of client datasets to an application server. Datasets
// that name it as their remote server are closed when it disconnects and
// forget it when it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"

namespace db {

class TClientDataSet;

class RRHH_API TCustomRemoteServer : public vcl::TComponent {
  public:
    explicit TCustomRemoteServer(vcl::TComponent* owner);
    ~TCustomRemoteServer() override;

    // The server, connecting first when not connected.
    virtual db::AppServer& GetServer();
    bool Connected() const { return server_ != nullptr; }
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    std::function<void(vcl::TComponent* sender)> AfterConnect;
    std::function<void(vcl::TComponent* sender)> AfterDisconnect;

  protected:
    // Reaches the server; raises rtl::EConnectionError on failure.
    virtual std::unique_ptr<db::AppServer> DoConnect() = 0;

  private:
    friend class TClientDataSet;
    void AddClient(TClientDataSet* client);
    void RemoveClient(TClientDataSet* client);

    std::unique_ptr<db::AppServer> server_;
    std::vector<TClientDataSet*> clients_;
};

}  // namespace db
