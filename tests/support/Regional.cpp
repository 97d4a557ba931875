/*
 * Puts a test program in the locale its environment asks for and lets tests write expected numbers
 * in one fixed notation. The result of setting the locale goes to RequireProcessLocale, which must
 * be called before RUN_ALL_TESTS to stop the run when the locale is missing. Expected texts then
 * pass through Localized, which follows the regional settings in force at the call.
 */
#include "tests/support/Regional.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "tests/support/Tools.h"

namespace testing_support {

namespace {

// Follows the order in which the C library looks up the numeric locale, an empty variable counting
// as unset. It serves the messages only; setlocale does its own search.
std::string RequestedLocale() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

class MissingLocale : public ::testing::Environment {
  public:
    // A fatal failure or a skip in a global environment's set-up keeps GoogleTest from running the
    // tests at all.
    void SetUp() override {
        const std::string why = "the locale " + RequestedLocale() +
                                " is not on this machine (scripts/install-deps makes it)";
        if (OnCi()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
};

}  // namespace

bool SetProcessLocaleFromEnvironment() {
    if (std::setlocale(LC_ALL, "") == nullptr) {
        std::fprintf(stderr, "the locale %s is not on this machine\n", RequestedLocale().c_str());
        return false;
    }
    return true;
}

void RequireProcessLocale(bool localeSet) {
    if (!localeSet) {
        ::testing::AddGlobalTestEnvironment(new MissingLocale);
    }
}

std::string Localized(std::string_view cText) {
    const rtl::FormatSettings& fs = rtl::RegionalSettings();
    const std::string decimal = rtl::ToUtf8(rtl::String(1, fs.DecimalSeparator));
    const std::string thousands = rtl::ToUtf8(rtl::String(1, fs.ThousandSeparator));
    std::string out;
    // One pass, so that a separator just written is not replaced again: with comma as decimal and
    // point as thousands, "1,234.5" becomes "1.234,5".
    for (char c : cText) {
        if (c == '.') {
            out += decimal;
        } else if (c == ',') {
            out += thousands;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> Localized(const std::vector<std::string>& cTexts) {
    std::vector<std::string> out;
    out.reserve(cTexts.size());
    for (const std::string& t : cTexts) {
        out.push_back(Localized(t));
    }
    return out;
}

double CNumber(std::string_view cText) {
    double value = 0;
    const auto result = std::from_chars(cText.data(), cText.data() + cText.size(), value);
    // The whole text must be a number. "12x" records a failure, yet the test goes on with 12; text
    // without a leading number gives 0.
    if (result.ec != std::errc() || result.ptr != cText.data() + cText.size()) {
        ADD_FAILURE() << "not a number: '" << cText << "'";
    }
    return value;
}

bool CommaDecimal() {
    return rtl::RegionalSettings().DecimalSeparator == u',';
}

}  // namespace testing_support
