// From the command line to a login that connects: which database, which
// user, the password when the server asks for one, the company at start.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/db/AppServer.h"
#include "platform/rtl/String.h"
#include "shell/Options.h"

namespace shell {

// Asks the user for the server's password after `error` refused the
// connection of `user` (empty: libpq's default user); nullopt when the user
// gives up.
using PasswordPrompt =
    std::function<std::optional<rtl::String>(const std::string& user, const std::string& error)>;

struct Login {
    db::ConnectionParams connection;  // protocol, server, user and password
    rtl::String userCode;             // the current user's code in the module
    rtl::String company;              // the company selected at start
    rtl::String params;               // the extra-parameter string
};

// The database the options name, as connection parameters (no password).
db::ConnectionParams ConnectionFromOptions(const Options& options);

// Resolves the options into a login whose connection works: the default
// SQLite database is created with small demo data when missing; for
// PostgreSQL one connection is tried with what libpq finds itself
// (PGPASSWORD, ~/.pgpass) and, when libpq says the server wants a password
// it did not get or refused the one it got, `prompt` is asked (up to three
// times; no prompt: the refusal is the error). For PostgreSQL the process
// is made not dumpable first (prctl), as it holds a password from then on.
// Raises rtl::EConnectionError (never holding the password).
Login PrepareLogin(const Options& options, const PasswordPrompt& prompt = {});

// --create-db: the schema and demo data in the database the options name.
// Returns the line to tell the user.
std::string CreateDatabaseFromOptions(const Options& options);

}  // namespace shell
