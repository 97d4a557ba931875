// main() of the suites that run in both locales.
#include <gtest/gtest.h>

#include "tests/support/Regional.h"

int main(int argc, char** argv) {
    const bool localeSet = testing_support::SetProcessLocaleFromEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::RequireProcessLocale(localeSet);
    return RUN_ALL_TESTS();
}
