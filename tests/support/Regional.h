// The regional number format in tests. Every suite that formats, parses,
// shows or prints numbers runs twice: in the environment's locale and with
// LC_ALL=es_CO.UTF-8, the process locale set as the program sets it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace testing_support {

// Sets the process locale from the environment, as rrhh does at start.
// False, with the reason on standard error, when the environment asks for a
// locale this machine does not have.
bool SetProcessLocaleFromEnvironment();

// Registers a test environment that fails (under CI=true) or skips every
// test when SetProcessLocaleFromEnvironment failed.
void RequireProcessLocale(bool localeSet);

// `cText` written with '.' as decimal and ',' as thousands separator, in
// the regional format now in force ("33.4" -> "33,4" under es_CO).
std::string Localized(std::string_view cText);
std::vector<std::string> Localized(const std::vector<std::string>& cTexts);
// True when the regional decimal separator is a comma.
bool CommaDecimal();
// A number written with a point, read without the process locale (which
// std::stod and strtod follow).
double CNumber(std::string_view cText);

// Sets the regional separators for one scope and restores those of the
// process locale afterwards.
class RegionalScope {
  public:
    RegionalScope(char16_t decimal, char16_t thousands) {
        rtl::OverrideRegionalSettings({decimal, thousands});
    }
    ~RegionalScope() { rtl::ResetRegionalSettings(); }
    RegionalScope(const RegionalScope&) = delete;
    RegionalScope& operator=(const RegionalScope&) = delete;
};

}  // namespace testing_support
