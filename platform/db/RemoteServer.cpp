/*
 * Opens the server connection on demand and keeps the registered datasets in step with it.
 * GetServer goes through SetConnected, which gets the server from the subclass's DoConnect. The
 * client list holds plain pointers it does not own, so a dataset must be removed from it before it
 * is destroyed.
 */
#include "platform/db/RemoteServer.h"

#include <algorithm>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Exceptions.h"

namespace db {

TCustomRemoteServer::TCustomRemoteServer(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TCustomRemoteServer::~TCustomRemoteServer() {
    // Datasets keep their rows; they only forget the connection.
    for (TClientDataSet* client : clients_) {
        client->RemoteServerDestroyed();
    }
    clients_.clear();
}

db::AppServer& TCustomRemoteServer::GetServer() {
    if (server_ == nullptr) {
        SetConnected(true);
    }
    return *server_;
}

void TCustomRemoteServer::SetConnected(bool connected) {
    if (connected == Connected()) {
        return;
    }
    if (connected) {
        // Held in a local first, so a throw or a null result leaves the object disconnected.
        std::unique_ptr<db::AppServer> server = DoConnect();
        if (server == nullptr) {
            throw rtl::EConnectionError(u"La conexión no entregó un servidor de aplicaciones");
        }
        server_ = std::move(server);
        if (AfterConnect) {
            AfterConnect(this);
        }
        return;
    }
    // A dataset's rows belong to the session that fetched them.
    const std::vector<TClientDataSet*> clients = clients_;
    // Closing a dataset may change clients_, so the loop walks a copy and skips pointers no longer
    // registered, which might dangle.
    for (TClientDataSet* client : clients) {
        if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) {
            client->Close();
        }
    }
    // Dropped before the event, so a handler already sees Connected() as false.
    server_.reset();
    if (AfterDisconnect) {
        AfterDisconnect(this);
    }
}

void TCustomRemoteServer::AddClient(TClientDataSet* client) {
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) {
        clients_.push_back(client);
    }
}

void TCustomRemoteServer::RemoveClient(TClientDataSet* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

}  // namespace db
