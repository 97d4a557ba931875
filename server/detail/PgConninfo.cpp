#include "server/detail/PgConninfo.h"

#include <algorithm>

#include "server/detail/ValueConversion.h"

namespace server::detail {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// %XX decoded where it is well formed; anything else stays as it is.
std::string Decoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool UriCarriesPassword(std::string_view uri) {
    std::string_view rest = uri.substr(uri.find("://") + 3);
    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    // user:password@host, where the host part may hold ':' (a port) too.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const size_t colon = authority.substr(0, at).find(':');
        if (colon != std::string_view::npos && colon + 1 < at) {
            return true;
        }
    }
    const size_t query = uri.find('?');
    if (query == std::string_view::npos) {
        return false;
    }
    std::string_view params = uri.substr(query + 1);
    params = params.substr(0, params.find('#'));
    while (!params.empty()) {
        const size_t amp = params.find('&');
        const std::string_view item = params.substr(0, amp);
        const std::string key = Decoded(item.substr(0, item.find('=')));
        if (key == "password") {
            return true;
        }
        const size_t eq = item.find('=');
        if (key == "dbname" && eq != std::string_view::npos &&
            CarriesPassword(Decoded(item.substr(eq + 1)))) {
            return true;
        }
        params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    }
    return false;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// key = value pairs; values plain or in single quotes with \ escapes. A
// text that does not follow the syntax is judged by its words: any
// "password" in it counts.
bool KeywordsCarryPassword(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsSpace(text[i])) {
            ++i;
        }
        if (i == n) {
            return false;
        }
        const size_t keyStart = i;
        while (i < n && text[i] != '=' && !IsSpace(text[i])) {
            ++i;
        }
        const std::string_view key = text.substr(keyStart, i - keyStart);
        while (i < n && IsSpace(text[i])) {
            ++i;
        }
        if (i == n || text[i] != '=') {
            return text.find("password") != std::string_view::npos;
        }
        ++i;
        while (i < n && IsSpace(text[i])) {
            ++i;
        }
        std::string value;
        if (i < n && text[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) {
                return text.find("password") != std::string_view::npos;
            }
        } else {
            while (i < n && !IsSpace(text[i])) {
                if (text[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                value += text[i++];
            }
        }
        if (key == "password") {
            return true;
        }
        // libpq reads a dbname that is itself a URI or key=value text.
        if (key == "dbname" && value != text && CarriesPassword(value)) {
            return true;
        }
    }
}

}  // namespace

bool CarriesPassword(std::string_view conninfo) {
    if (StartsWith(conninfo, "postgresql://") || StartsWith(conninfo, "postgres://")) {
        return UriCarriesPassword(conninfo);
    }
    if (conninfo.find('=') == std::string_view::npos) {
        return false;  // a database name
    }
    return KeywordsCarryPassword(conninfo);
}

void Secrets::Add(std::string_view secret) {
    if (secret.empty() || std::find(values_.begin(), values_.end(), secret) != values_.end()) {
        return;
    }
    values_.emplace_back(secret);
    // The server cuts a name to 63 bytes before it repeats it ("database
    // ... does not exist"): that cut shows the secret too.
    constexpr size_t kNameLength = 63;
    if (secret.size() > kNameLength) {
        Add(secret.substr(0, kNameLength));
    }
    // The longest first: one secret may hold another.
    std::sort(values_.begin(), values_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Secrets::Scrub(std::string message) const {
    for (const std::string& s : values_) {
        message = detail::Scrub(std::move(message), s);
        // As a one-line message shows it.
        const std::string flat = OneLine(s);
        if (flat != s) {
            message = detail::Scrub(std::move(message), flat);
        }
    }
    return message;
}

std::string OneLine(std::string s) {
    for (char& c : s) {
        if (c == '\n' || c == '\t' || c == '\r') {
            c = ' ';
        }
    }
    size_t end = s.find_last_not_of(' ');
    s.erase(end == std::string::npos ? 0 : end + 1);
    size_t pos;
    while ((pos = s.find("  ")) != std::string::npos) {
        s.erase(pos, 1);
    }
    return s;
}

}  // namespace server::detail
