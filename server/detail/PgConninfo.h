// What a PostgreSQL connection text holds that must not be shown: the
// passwords, found by value in every message libpq or the server writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace server::detail {

// Whether a URI ("postgresql://user:secret@host/db", "...?password=...") or
// a key=value text ("password=...") carries a password. Read by hand, so
// that a text libpq cannot parse is judged too.
bool CarriesPassword(std::string_view conninfo);

// The passwords of one connection; Scrub masks each of them wherever it
// appears in a message.
class Secrets {
  public:
    void Add(std::string_view secret);
    std::string Scrub(std::string message) const;

  private:
    std::vector<std::string> values_;
};

// One line: libpq's texts carry newlines and tabs.
std::string OneLine(std::string s);

}  // namespace server::detail
