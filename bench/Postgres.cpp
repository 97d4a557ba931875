#include "bench/Postgres.h"

#include <unistd.h>

#include "platform/rtl/Exceptions.h"
#include "server/Backend.h"

namespace bench {

PgSchema::PgSchema(const db::ConnectionParams& admin, const std::string& prefix) : admin_(admin) {
    name_ = prefix + std::to_string(::getpid());
    server::OpenBackend(admin_)->ExecuteUncached("CREATE SCHEMA " + name_);
    params_ = admin_;
    const std::string uri = rtl::ToUtf8(admin_.server);
    params_.server = rtl::FromUtf8(uri + (uri.find('?') == std::string::npos ? "?" : "&") +
                                   "options=-c%20search_path%3D" + name_);
}

PgSchema::~PgSchema() {
    try {
        server::OpenBackend(admin_)->ExecuteUncached("DROP SCHEMA " + name_ + " CASCADE");
    } catch (const rtl::Exception&) {
        // A schema left behind goes with the test server.
    }
}

}  // namespace bench
