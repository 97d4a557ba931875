// The presentation needs one QApplication for every test; the tests run on
// the offscreen platform, as in a batch run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "tests/support/Regional.h"

// QApplication sets the process locale from the environment, as in rrhh.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    const bool localeSet = testing_support::SetProcessLocaleFromEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testing_support::RequireProcessLocale(localeSet);
    return RUN_ALL_TESTS();
}
