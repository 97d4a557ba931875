// Command-line options of the host program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

struct Options {
    std::string db;        // SQLite file; empty: the default in the user's data folder
    std::string server;    // PostgreSQL URI (protocol "postgresql")
    std::string user;      // empty: the login name
    std::string company;   // empty: 1 when the database has it, else 0 (all)
    std::string params;    // the module's extra-parameter string
    std::string module;    // empty: libVEdAzudu.so beside the program
    std::string createDb;  // demo size: create the database and exit
    // Batch: run the report for the start-up company, make these of it and
    // exit; any of them may go together.
    std::string reportPdf;   // the report as PDF
    std::string reportCsv;   // the report's data as CSV
    std::string reportXlsx;  // the report's data as a workbook
    bool print = false;      // to the default printer, or:
    std::string printer;     // the printer by name
    std::string printTo;     // a PDF file, through Qt's PDF printer
    std::string pages;       // "A-B" or "A": the pages printed
    std::string copies;      // copies printed
    bool landscape = false;  // the sheet's orientation (the pages scale to fit)
    // Batch too: the check of every split (its report as PDF, its data as
    // CSV) and the company's history of changes as CSV.
    std::string checkReportPdf;
    std::string checkReportCsv;
    std::string historyCsv;
    // Batch too: the cost of each unit (its report as PDF, its data as CSV
    // and as a workbook).
    std::string costReportPdf;
    std::string costReportCsv;
    std::string costReportXlsx;
    std::string csvFormat;  // "regional" (empty) or "plain", for every CSV
    // Batch: the splits of a workbook or CSV file, checked and written all
    // or nothing (only checked with --dry-run); the check's list as CSV.
    std::string importSplits;
    bool dryRun = false;
    std::string importReport;
    // Hidden, for the documentation's pictures: grab the main window (and
    // the report preview) into PNG files after start, then quit.
    std::string screenshot;
    std::string previewScreenshot;
    // Hidden, for the tests of the program's end: once the window is up,
    // open a dialog or save, and tell on standard output what shows
    // (shell/Probe.h).
    std::string testAction;
    bool help = false;
    bool version = false;
};

// One option of the command line: what it sets and what --help and the
// manual page say of it (hidden options say nothing).
struct OptionEntry {
    std::string_view flag;   // "--db"
    std::string_view value;  // the value's name in the help; empty: a switch
    std::variant<std::string Options::*, bool Options::*> target;
    std::string_view help;  // empty: hidden
};
const std::vector<OptionEntry>& OptionTable();

// Any batch output asked for; the unit report's own; the cost report's.
bool Batch(const Options& options);
bool ReportBatch(const Options& options);
bool CostReportBatch(const Options& options);
// "A-B" or "A" with 1 <= A <= B; false for anything else.
bool ParsePageRange(const std::string& text, int& from, int& to);

// Parses argv; returns an error message for bad usage. A value follows its
// option as the next argument or after '=' ("--db=nomina.db"); an option
// given twice is bad usage.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& out);
// $XDG_DATA_HOME/rrhh/nomina.db, or ~/.local/share/rrhh/nomina.db.
std::string DefaultDatabasePath();
// The module beside the running program, or where an installation puts it.
std::string DefaultModulePath();
std::string LoginName();
// What --test-action knows: the dialogs refusal (the message box of a save
// above 100 %), preview, notes, page-setup, print and export (the preview's
// print and file dialogs); save (a split of 100 %); none (only the window).
bool IsTestAction(const std::string& kind);

}  // namespace shell
