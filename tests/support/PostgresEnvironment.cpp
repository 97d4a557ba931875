/*
 * Turns the RRHH_PG_* environment variables into PostgreSQL connection values, the whole URI going
 * into the server field.
 */
#include "tests/support/PostgresEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/rtl/String.h"

namespace testdb {

std::optional<db::ConnectionParams> PostgresFromEnvironment() {
    const char* uri = std::getenv("RRHH_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        return std::nullopt;
    }
    db::ConnectionParams p;
    p.protocol = u"postgresql";
    p.server = rtl::FromUtf8(uri);
    if (const char* user = std::getenv("RRHH_PG_USER")) {
        p.user = rtl::FromUtf8(user);
    }
    if (const char* file = std::getenv("RRHH_PG_PASSWORD_FILE")) {
        std::ifstream in(file);
        std::string line;
        // Only the first line counts, without its newline; a file that cannot be read leaves the
        // password empty.
        std::getline(in, line);
        p.password = rtl::FromUtf8(line);
    }
    return p;
}

}  // namespace testdb
