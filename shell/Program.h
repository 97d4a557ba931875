// The program's runs: creating a database, the batch report and the
// interactive window. Each returns the exit status; errors are raised.
#pragma once

#include "shell/Options.h"

namespace shell {

int RunCreateDatabase(const Options& options);
// --report-pdf, --report-csv, --print: no window; Qt draws off screen.
int RunBatchReport(const Options& options);
// The window. Creates the QApplication that outlives the module's unload.
int RunInteractive(const Options& options);

// The whole program: parses argv and reports errors as "rrhh: <message>"
// (exit 1; usage errors exit 2).
int Main(int argc, char** argv);

}  // namespace shell
