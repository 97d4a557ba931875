/*
 * Connects a benchmark run to a PostgreSQL server named in the environment and gives it a schema
 * of its own. The admin connection creates and drops that schema; the derived parameters differ
 * only in the server URI, which makes its tables the default.
 */
#include "bench/Postgres.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/rtl/Exceptions.h"
#include "server/Backend.h"

namespace bench {

std::optional<db::ConnectionParams> PostgresFromEnvironment() {
    const char* uri = std::getenv("RRHH_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        return std::nullopt;
    }
    db::ConnectionParams admin;
    admin.protocol = u"postgresql";
    admin.server = rtl::FromUtf8(uri);
    if (const char* user = std::getenv("RRHH_PG_USER")) {
        admin.user = rtl::FromUtf8(user);
    }
    // Only the first line is read, so a trailing newline does not become part of the password.
    if (const char* file = std::getenv("RRHH_PG_PASSWORD_FILE")) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        admin.password = rtl::FromUtf8(line);
    }
    return admin;
}

PgSchema::PgSchema(const db::ConnectionParams& admin, const std::string& prefix) : admin_(admin) {
    name_ = prefix + std::to_string(::getpid());
    server::OpenBackend(admin_)->ExecuteUncached("CREATE SCHEMA " + name_);
    params_ = admin_;
    const std::string uri = rtl::ToUtf8(admin_.server);
    // The option joins an existing query string with "&" or starts one with "?"; %20 and %3D are
    // the encoded space and equals sign.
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
