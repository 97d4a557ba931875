/*
 * Holds what does not depend on one database: the choice of back end by protocol name, a plain
 * one-by-one form of QueryMany for back ends that do not override it, and the wording of a refused
 * save.
 */
#include "server/Backend.h"

#include "server/detail/Backends.h"
#include "server/detail/ValueConversion.h"

namespace server {

EPasswordRequired::EPasswordRequired(rtl::String message, bool refused)
    : rtl::EConnectionError(std::move(message)), refused_(refused) {}

EPasswordRequired::~EPasswordRequired() = default;

std::vector<db::DataPacket> Backend::QueryMany(std::span<const QueryRequest> requests) {
    std::vector<db::DataPacket> packets;
    packets.reserve(requests.size());
    for (const QueryRequest& r : requests) {
        // Packets keep the order of the requests; when a Query throws, the later ones do not run
        // and the packets gathered so far are dropped.
        packets.push_back(Query(r.sql, r.params));
    }
    return packets;
}

std::unique_ptr<Backend> OpenBackend(const db::ConnectionParams& params, OpenMode mode,
                                     size_t statementCacheCapacity,
                                     std::chrono::milliseconds statementTimeout) {
    using detail::SameNameNoCase;
    if (params.protocol.empty() || SameNameNoCase(params.protocol, u"sqlite")) {
        return detail::OpenSqlite(detail::Utf8(params.server), mode, statementCacheCapacity,
                                  statementTimeout);
    }
    // Both spellings open the same back end; `mode` is not passed on, as it concerns only the
    // SQLite file.
    if (SameNameNoCase(params.protocol, u"postgresql") ||
        SameNameNoCase(params.protocol, u"postgres")) {
        return detail::OpenPostgres(params, statementCacheCapacity, statementTimeout);
    }
    detail::ThrowConnectionError("Protocolo de base de datos desconocido: " +
                                 detail::Utf8(params.protocol));
}

std::string ReadOnlyRefusal(std::string_view what, std::string_view why) {
    return "No se puede guardar: " + std::string(what) + " solo se puede leer (" +
           std::string(why) + ")";
}

}  // namespace server
