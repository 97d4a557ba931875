// The rrhh program run as a process on a fresh demo database, and the
// helpers its tests read results with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "server/Backend.h"
#include "tests/shell/Process.h"

namespace shell_test {

// A query on its own connection to a SQLite file; the first column of the
// first row as text.
std::string SqliteScalar(const std::string& path, const std::string& sql);
void SqliteExec(const std::string& path, const std::string& sql);
// The first column of the first row as text.
std::string PgText(server::Backend& backend, const std::string& sql);

bool Contains(const std::string& text, const std::string& part);
// A group header of the report: the label, blanks, then the unit.
bool HasGroup(const std::string& text, const std::string& unit);
// A line of the laid-out text that holds every part, in this order.
bool LineWith(const std::string& text, const std::vector<std::string>& parts);
std::string ReadFile(const std::string& path);
// The records of a CSV file in the plain form (',' between fields), its
// byte-order mark left out.
std::vector<std::vector<std::string>> CsvRows(const std::string& path);

// A workbook with the report's columns, as --report-xlsx writes them: for
// each row the company, unit, employee, contract and percentage (points).
void WriteSplitsWorkbook(
    const std::string& path,
    const std::vector<std::tuple<int, int, std::string, std::string, double>>& rows);

class Program : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A batch run needs no display: no platform chosen, none to connect to.
    Outcome Rrhh(const std::vector<std::string>& args, std::map<std::string, std::string> env = {});
    // The same as a user who may write nothing but the folder "salida" (as
    // root: the user nobody).
    Outcome RrhhAsReader(const std::vector<std::string>& args,
                         std::map<std::string, std::string> env = {});
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Scalar(const std::string& sql) const { return SqliteScalar(database, sql); }

    std::filesystem::path folder;
    std::string database;
};

}  // namespace shell_test
