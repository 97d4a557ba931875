// Printing on a printer that a print dialog has set up. Only the shell's
// Qt presentation uses it; the rest of the program prints through Print.
#pragma once

#include "platform/reportengine/Exports.h"
#include "platform/rtl/Api.h"

class QPrinter;

namespace report {

// Prints with everything chosen on `printer`: printer or file, paper and
// orientation (the pages scale down to fit), duplex and colour, the page
// range or current page (`currentPage`, 0-based), copies, collation and
// page order. Raises EReportError when nothing is left to print or the
// printer cannot start.
RRHH_API void PrintOn(const PreparedReport& report, QPrinter& printer, int currentPage = 0,
                      bool showProgress = true, const ProgressCallback& progress = {});

}  // namespace report
