// The login dialog: asks for the PostgreSQL password when the server wants
// one that neither PGPASSWORD nor ~/.pgpass gave.
#pragma once

#include <optional>
#include <string>

#include "platform/rtl/String.h"

namespace shell {

// Modal; nullopt when the user cancels. Needs a QApplication.
std::optional<rtl::String> AskPassword(const std::string& user, const std::string& error);

}  // namespace shell
