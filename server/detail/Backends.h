// The two back ends, each in its own file so that sqlite3.h and libpq-fe.h
// stay out of every header.
#pragma once

#include <memory>
#include <string>

#include "server/Backend.h"

namespace server::detail {

std::unique_ptr<Backend> OpenSqlite(const std::string& path, OpenMode mode, size_t cacheCapacity);
std::unique_ptr<Backend> OpenPostgres(const db::ConnectionParams& params, size_t cacheCapacity);

}  // namespace server::detail
