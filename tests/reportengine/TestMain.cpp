// The engine creates its own Qt application; the tests only choose the
// platform, as a batch run without a display would.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "Regional.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    const bool localeSet = testing_support::SetProcessLocaleFromEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::RequireProcessLocale(localeSet);
    return RUN_ALL_TESTS();
}
