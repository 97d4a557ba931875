// The registry of remote data modules, by class GUID and name.
#include <mutex>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

namespace {

struct Registration {
    rtl::String guid;
    rtl::String name;
    RemoteServerFactory factory;
};

// The mutex guards the entries; both functions that use them hold it while they search.
struct Registry {
    std::mutex mutex;
    std::vector<Registration> entries;
};

// Built on the first call, which C++ makes thread-safe, so registering works even from another
// file's static initializers.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// Runs the requests one after another, so packet i answers request i. If one throws, the packets
// already collected are lost.
std::vector<DataPacket> AppServer::GetRecordsMany(std::span<const RecordsRequest> requests) {
    std::vector<DataPacket> packets;
    packets.reserve(requests.size());
    for (const RecordsRequest& r : requests) {
        packets.push_back(GetRecords(r.provider, r.commandText, r.params));
    }
    return packets;
}

// Registering the same GUID and name again, in whatever letter case, replaces the factory instead
// of adding a second entry.
void RegisterRemoteServer(rtl::StringView guid, rtl::StringView name, RemoteServerFactory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (Registration& r : registry.entries) {
        if (rtl::SameText(r.guid, guid) && rtl::SameText(r.name, name)) {
            r.factory = std::move(factory);
            return;
        }
    }
    registry.entries.push_back({rtl::String(guid), rtl::String(name), std::move(factory)});
}

std::unique_ptr<AppServer> CreateRemoteServer(rtl::StringView guid, rtl::StringView name,
                                              const ConnectionParams& params) {
    // The factory is copied under the lock and called after its release. A slow connection then
    // does not hold up other threads, and a factory that uses the registry itself does not
    // deadlock.
    RemoteServerFactory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const Registration& r : registry.entries) {
            if (rtl::SameText(r.guid, guid) && rtl::SameText(r.name, name)) {
                factory = r.factory;
                break;
            }
        }
    }
    // Catches both a pair that was not found and an entry registered with an empty factory.
    if (!factory) {
        throw rtl::EConnectionError(u"Servidor remoto no registrado: " + rtl::String(name) + u" " +
                                    rtl::String(guid));
    }
    std::unique_ptr<AppServer> server;
    // Connection errors pass through unchanged; other rtl and standard exceptions become
    // EConnectionError with the same message, so callers have one type to handle.
    try {
        server = factory(params);
    } catch (const rtl::EConnectionError&) {
        throw;
    } catch (const rtl::Exception& e) {
        throw rtl::EConnectionError(e.Message());
    } catch (const std::exception& e) {
        throw rtl::EConnectionError(rtl::FromUtf8(e.what()));
    }
    if (server == nullptr) {
        throw rtl::EConnectionError(u"No se pudo crear el servidor remoto " + rtl::String(name));
    }
    return server;
}

}  // namespace db
