// The outside programs the tests read their results with (poppler's
// pdftotext, pdfinfo, pdfimages, ...): run without a shell, output kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// Whether `name` is a program on PATH.
bool HaveTool(const std::string& name);
// Runs `argv` (argv[0] looked up on PATH) and returns its standard output;
// empty when it could not run or failed.
std::string RunTool(const std::vector<std::string>& argv);

// What a reader of the PDF sees: pdftotext with the layout kept; pages
// `first` to `last` when given (1-based).
std::string PdfText(const std::string& path, int first = 0, int last = 0);
// pdfinfo's report of the document.
std::string PdfInfo(const std::string& path);

// Outside CI a missing tool skips the test; under CI=true it fails it, since
// the test command installs every tool the tests use.
bool OnCi();
#define REQUIRE_TOOL(name)                                              \
    do {                                                                \
        if (!::testing_support::HaveTool(name)) {                       \
            if (::testing_support::OnCi()) {                            \
                FAIL() << "CI=true but " << (name)                      \
                       << " is missing (scripts/install-deps installs " \
                          "it)";                                        \
            }                                                           \
            GTEST_SKIP() << (name) << " is not installed";              \
        }                                                               \
    } while (false)

}  // namespace testing_support
