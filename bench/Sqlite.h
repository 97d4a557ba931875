// The floors' own way to SQLite, straight through sqlite3: a connection and
// a prepared statement whose rows are read as a result set must hold them.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace bench {

// A connection to the file in WAL mode with synchronous=NORMAL.
class Sqlite {
  public:
    explicit Sqlite(const std::string& file);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    sqlite3* Handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    // Prepared once, to be run many times.
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Reset();
    void Bind(int index, int value);
    void Bind(int index, double value);
    void Bind(int index, const std::optional<double>& value);  // none: null
    // The text must outlive the step.
    void Bind(int index, const std::string& value);
    int Index(const char* name) const;

    bool Step();
    void Run();  // to the end, reading nothing
    std::string Text(int col) const;
    int Int(int col) const;
    int64_t Int64(int col) const;
    double Double(int col) const;
    bool IsNull(int col) const;
    const void* Blob(int col, int& size) const;
    // Every column, as a result set must hold them: texts copied out.
    size_t ReadRow() const;

  private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

}  // namespace bench
