// Runs the rrhh program as a user would and keeps what it said.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace shell_test {

struct Outcome {
    int status = -1;  // exit code; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in the test's environment, changed by `env`
// (an empty value removes the variable).
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The fields of a CSV line (quoted fields and doubled quotes allowed; a CR
// at the end is dropped).
std::vector<std::string> CsvFields(const std::string& line);

}  // namespace shell_test
