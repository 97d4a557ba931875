/*
 * Registers a factory that, for each connection, opens a backend from its parameters, checks its
 * tables and hands it to a new data module.
 */
#include "server/RegisterServers.h"

#include <memory>
#include <mutex>

#include "platform/db/AppServer.h"
#include "server/Backend.h"
#include "server/QNmUndieDmr.h"
#include "server/Schema.h"

namespace server {

void RegisterServers() {
    static std::once_flag once;
    std::call_once(once, [] {
        db::RegisterRemoteServer(kNmUndieServerGuid, kNmUndieServerName,
                                 [](const db::ConnectionParams& params) {
                                     std::unique_ptr<Backend> backend = OpenBackend(params);
                                     // Runs before the module is built: if it raises, the
                                     // unique_ptr destroys the backend during unwinding.
                                     RequireSchema(*backend);
                                     return std::make_unique<QNmUndieDmr>(std::move(backend));
                                 });
    });
}

}  // namespace server
