// The host framework's connection to the application server: a remote data
// module named by class GUID and name, reached with the login values.
#pragma once

#include <optional>
#include <span>

#include "platform/db/AppServer.h"
#include "platform/db/RemoteServer.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

class RRHH_API VDCOMConnection : public db::TCustomRemoteServer {
  public:
    explicit VDCOMConnection(vcl::TComponent* owner);

    const rtl::String& ServerGUID() const { return serverGUID_; }
    void SetServerGUID(rtl::StringView guid) { serverGUID_ = rtl::String(guid); }
    const rtl::String& ServerName() const { return serverName_; }
    void SetServerName(rtl::StringView name) { serverName_ = rtl::String(name); }

    // The parameters of the last connection, or the explicit ones; without
    // explicit ones, connecting takes them from the login globals.
    const db::ConnectionParams& ConnectionParams() const { return params_; }
    void SetConnectionParams(const db::ConnectionParams& params);

    // The server, connected on demand.
    db::AppServer& AppServer() { return GetServer(); }
    // A method of the server called by name, arguments by reference.
    rtl::Variant CallMethod(rtl::StringView name, std::span<rtl::Variant*> args);

  protected:
    // Raises rtl::EConnectionError; its message never holds the password.
    std::unique_ptr<db::AppServer> DoConnect() override;

  private:
    rtl::String serverGUID_;
    rtl::String serverName_;
    db::ConnectionParams params_;
    bool explicitParams_ = false;
};
