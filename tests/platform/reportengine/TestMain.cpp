// The engine creates its own Qt application; the tests only choose the
// platform, as a batch run without a display would.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "tests/support/Regional.h"

// Qt 6.4 keeps the fontconfig patterns of its fallback fonts (characters
// Liberation lacks) to the end of the process; the leak checker of the
// sanitized build is told so. Fontconfig's frames carry no frame pointers,
// so the leak's stack names only the library.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    const bool localeSet = testing_support::SetProcessLocaleFromEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::RequireProcessLocale(localeSet);
    return RUN_ALL_TESTS();
}
