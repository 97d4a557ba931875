// The report command through the loaded module, from the click to the PDF
// on disk: the preview it opens in is the benchmark's own, which runs the
// report's PDF export on the pages it is shown, as the preview's export
// command does, and returns once the file is written.
#pragma once

#include <string>

#include "bench/Child.h"
#include "platform/db/AppServer.h"

namespace bench {

struct ReportRequest {
    std::string workDir;
    db::ConnectionParams params;
    int company = 2;
    bool tenth = false;  // the query by example that keeps a tenth of the contracts
    std::string pdf;
    // Runs the report on a tenth of the contracts first, as a session that
    // has printed before: fonts, libraries and the database's cache warm.
    bool warm = false;
};

// Loads the module as the host's load entry does, clicks the report button
// and reports: seconds (click to PDF), prepare_seconds (click to preview),
// export_seconds, pages, rows, peak_rss_mb (VmHWM reset just before the
// click), rss_before_mb, and sql (the report query's final text).
void RunReportCommand(const ReportRequest& request, Results& out);

}  // namespace bench
