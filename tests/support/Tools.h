// The outside programs the tests read their results with (poppler's
// pdftotext, pdfinfo, pdfimages, ...): run without a shell, output kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// Where the program `name` is on PATH; empty when it is not.
std::string FindTool(const std::string& name);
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

// A cell of a workbook's sheet as a spreadsheet reads it (unzip takes the
// parts out of the file): its reference ("B2"), its type ("n" number, "s"
// or "inlineStr" text, "" when the file gives none, which is a number), its
// value (a string's text, a number's digits) and the number format of its
// style ("0.00%", "dd/mm/yyyy"; "General" when none).
struct XlsxCell {
    std::string ref;
    std::string type;
    std::string value;
    std::string format;
    bool IsNumber() const { return type.empty() || type == "n"; }
};
// The rows of sheet `index` (1-based) of the workbook, each cell present in
// the file in its row; empty when the file or the sheet cannot be read.
std::vector<std::vector<XlsxCell>> XlsxSheet(const std::string& path, int index = 1);
// The names of the workbook's sheets, in order.
std::vector<std::string> XlsxSheetNames(const std::string& path);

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

// The name of a table case from its description, as CTest lists it:
// "no company column: unchanged" -> "NoCompanyColumnUnchanged".
std::string CaseName(const std::string& description);

}  // namespace testing_support
