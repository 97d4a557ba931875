// The two back ends, each in its own file so that sqlite3.h and libpq-fe.h
// stay out of every header.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/Backend.h"

namespace server::detail {

std::unique_ptr<Backend> OpenSqlite(const std::string& path, OpenMode mode, size_t cacheCapacity,
                                    std::chrono::milliseconds statementTimeout);
std::unique_ptr<Backend> OpenPostgres(const db::ConnectionParams& params, size_t cacheCapacity,
                                      std::chrono::milliseconds statementTimeout);

// A time limit as messages say it: "60 s", "200 ms".
inline std::string DurationText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace server::detail
