/*
 * Wraps the sqlite3 C calls so that a failed open, prepare or step becomes a std::runtime_error
 * with SQLite's own message. A Statement borrows the raw handle of a connection; it is bound,
 * stepped row by row and read by column, then Reset before it is bound and run again.
 */
#include "bench/Sqlite.h"

#include <stdexcept>

namespace bench {

Sqlite::Sqlite(const std::string& file) {
    // Without SQLITE_OPEN_CREATE a missing file is an error; NOMUTEX leaves it to the caller to
    // use the connection from one thread at a time.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_busy_timeout(db_, 5000);
    char* err = nullptr;
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     &err) != SQLITE_OK) {
        std::string msg = err != nullptr ? err : "sqlite3_exec failed";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

Sqlite::~Sqlite() {
    // The v2 close lets a statement still alive be finalized later: SQLite frees the connection
    // after the last one.
    sqlite3_close_v2(db_);
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &s_, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

Statement::~Statement() {
    sqlite3_finalize(s_);
}

Statement& Statement::Reset() {
    // The bindings survive a reset; only the position in the rows is lost.
    sqlite3_reset(s_);
    return *this;
}

void Statement::Bind(int index, int value) {
    sqlite3_bind_int(s_, index, value);
}

void Statement::Bind(int index, double value) {
    sqlite3_bind_double(s_, index, value);
}

void Statement::Bind(int index, const std::optional<double>& value) {
    if (value) {
        Bind(index, *value);
    } else {
        sqlite3_bind_null(s_, index);
    }
}

void Statement::Bind(int index, const std::string& value) {
    sqlite3_bind_text(s_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

int Statement::Index(const char* name) const {
    // Gives 0 when the SQL has no such parameter; valid indexes start at 1.
    return sqlite3_bind_parameter_index(s_, name);
}

bool Statement::Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    return false;
}

void Statement::Run() {
    while (Step()) {
    }
}

std::string Statement::Text(int col) const {
    // The text is asked for before its byte count, since a conversion to UTF-8 may change the
    // count. A null reads as an empty string; IsNull tells them apart.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return t == nullptr ? std::string()
                        : std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, col)));
}

int Statement::Int(int col) const {
    return sqlite3_column_int(s_, col);
}

int64_t Statement::Int64(int col) const {
    return sqlite3_column_int64(s_, col);
}

double Statement::Double(int col) const {
    return sqlite3_column_double(s_, col);
}

bool Statement::IsNull(int col) const {
    return sqlite3_column_type(s_, col) == SQLITE_NULL;
}

const void* Statement::Blob(int col, int& size) const {
    const void* data = sqlite3_column_blob(s_, col);
    size = sqlite3_column_bytes(s_, col);
    return data;
}

// The sum depends on what was read, so the reads cannot be optimized away: a row of 7, 2.5, null
// and "abc" gives 7 + 1 + 0 + 3 = 11.
size_t Statement::ReadRow() const {
    size_t read = 0;
    for (int col = 0; col < sqlite3_column_count(s_); ++col) {
        switch (sqlite3_column_type(s_, col)) {
            case SQLITE_INTEGER:
                read += static_cast<size_t>(sqlite3_column_int64(s_, col));
                break;
            case SQLITE_FLOAT:
                read += sqlite3_column_double(s_, col) > 0;
                break;
            case SQLITE_NULL:
                break;
            default:
                read += Text(col).size();
        }
    }
    return read;
}

}  // namespace bench
