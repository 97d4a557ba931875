// Command-line options of the host program.
#pragma once

#include <optional>
#include <string>

namespace shell {

struct Options {
    std::string db;      // SQLite file; empty: the default in the user's data folder
    std::string server;  // PostgreSQL URI (protocol "postgresql")
    std::string user;    // default: the login name
    std::string company;
    std::string params;
    std::string module;  // default: libVEdAzudu.so beside the program
    bool help = false;
};

// Parses argv; returns an error message for bad usage.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& out);
std::string Usage();
// $XDG_DATA_HOME/rrhh/nomina.db, or ~/.local/share/rrhh/nomina.db.
std::string DefaultDatabasePath();
// The module beside the running program.
std::string DefaultModulePath();
std::string LoginName();

}  // namespace shell
