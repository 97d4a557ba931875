// The unit-employee report, from the report command to a PDF file on disk,
// and a check of what it draws: the same queries done directly through
// sqlite3 and the same texts drawn straight into a PDF with
// QPdfWriter/QPainter must give the same pages (the report's timed floor is
// report_scale's, the fastest writers with the batched queries).
//
// report_100k_s: vcl::Click on spbReporte with the module loaded on one
// company of 100,000 unit rows (10,000 contracts, 200 units). The preview
// the report opens in is the benchmark's own: it runs the report's PDF
// export on the shown pages, as the preview's export command does, and
// returns once the file is written.
//
// report_10k_s: the same company with a query by example on the contract
// list (tip_cont = F, cod_turn = 1) that leaves about a tenth of the
// contracts, so a tenth of the rows (9,960 of the Large demo's company 2).
//
// The check: the report query itself with the text the command built, the
// company's employees in one query, the units for the group headers, and
// the same texts in the same fonts and places on the same pages, drawn as
// the rows arrive. Both PDFs must have the same pages and rows, and
// pdftotext must read the same layout from a few of their pages.
//
// report_100k_peak_rss_mb: VmHWM of the module's process, reset just before
// the click, so the peak of the run itself (module, list and Qt included);
// _rss_increase_mb is that peak less the resident size before the click.
//
// Every run (module or floor) happens in a forked child of its own: its
// peak resident memory is its own, and the runs leave nothing behind for
// each other. Before the timed part both children start the Qt application
// and load the fonts, which a desktop session has done long before anyone
// asks for a report. Each pair runs three times; the medians are printed.
// --quick uses a bulk-loaded database of the same shape and names the
// figures by its sizes: report_20k_* and report_2k_*.
#include <malloc.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/Child.h"
#include "bench/Fixtures.h"
#include "bench/Floor.h"
#include "bench/ReportRun.h"
#include "framework/QConsultaEjemplo.h"
#include "framework/Ugnnorma.h"
#include "module/data/DNmUndie.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/DemoData.h"
#include "server/Schema.h"

extern char** environ;

namespace bench {
namespace {

constexpr int kCompany = 2;

// ---------------------------------------------------------------------------
// The report command through the loaded module.

struct FloorRequest {
    std::string workDir;
    std::string database;
    std::string sql;  // the report query's text as the command left it
    std::string pdf;
};

void RunFloor(const FloorRequest& request, Results& out) {
    StartQt(request.workDir);
    Sqlite db(request.database);
    const Company company = ReadCompany(db.Handle(), kCompany);
    ResetPeakRss();
    FloorCounts counts;
    const double seconds = Seconds([&] {
        const std::unique_ptr<FloorCanvas> canvas = QtCanvas(request.pdf, company);
        counts = DrawFloor(db, kCompany, request.sql, *canvas, company, true);
    });
    out["seconds"] = ToText(seconds);
    out["pages"] = std::to_string(counts.pages);
    out["rows"] = std::to_string(counts.rows);
    out["peak_rss_mb"] = ToText(StatusMb("VmHWM"));
    out["read"] = std::to_string(counts.read);
}

// ---------------------------------------------------------------------------
// The two PDFs must show the same texts in the same places: pdftotext's
// layout of a few pages, the preparation date and time aside.

std::optional<std::string> PageLayoutText(const std::string& pdf, int page,
                                          const std::string& txt) {
    const std::string n = std::to_string(page);
    std::vector<std::string> args = {"pdftotext", "-layout", "-f", n, "-l", n, pdf, txt};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;  // no pdftotext here: nothing to compare with
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("pdftotext failed on page " + n + " of " + pdf);
    }
    std::ifstream in(txt);
    std::stringstream text;
    text << in.rdbuf();
    static const std::regex stamp("[0-9]{2}/[0-9]{2}/[0-9]{4}|[0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(text.str(), stamp, "#");
}

void ExpectSamePages(const std::string& module, const std::string& floor, int pages,
                     const std::string& workDir) {
    for (int page : {1, 2, pages / 2, pages}) {
        if (page < 1) {
            continue;
        }
        const auto a = PageLayoutText(module, page, workDir + "/module_page.txt");
        if (!a) {
            return;
        }
        const auto b = PageLayoutText(floor, page, workDir + "/floor_page.txt");
        if (a != b) {
            throw std::runtime_error("page " + std::to_string(page) +
                                     " differs between the report and its floor:\n" + *a +
                                     "\n--- floor ---\n" + *b);
        }
    }
}

// ---------------------------------------------------------------------------
// Databases.

// A SQLite file of the demo's shape for --quick.
void FillQuickDatabase(const std::string& file, int contractsPerCompany) {
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    auto backend = server::OpenBackend(params, server::OpenMode::Create);
    FillQuickShape(*backend, 2, contractsPerCompany);
}

// ---------------------------------------------------------------------------
// The figures.

struct Measured {
    Results module;
    Results floor;
};

Measured MeasureOnce(const Context& ctx, const std::string& database, bool tenth,
                     const std::string& tag) {
    const std::string modulePdf = ctx.workDir + "/report_" + tag + ".pdf";
    const std::string floorPdf = ctx.workDir + "/report_" + tag + "_floor.pdf";
    Measured m;
    m.module = RunInChild("report command", [&](Results& out) {
        db::ConnectionParams params;
        params.protocol = u"sqlite";
        params.server = rtl::FromUtf8(database);
        RunReportCommand({ctx.workDir, params, kCompany, tenth, modulePdf}, out);
    });
    m.floor = RunInChild("report floor", [&](Results& out) {
        RunFloor({ctx.workDir, database, m.module.at("sql"), floorPdf}, out);
    });
    for (const char* what : {"pages", "rows"}) {
        if (m.module.at(what) != m.floor.at(what)) {
            throw std::runtime_error(std::string("the report and its floor differ in ") + what +
                                     ": " + m.module.at(what) + " and " + m.floor.at(what));
        }
    }
    ExpectSamePages(modulePdf, floorPdf, std::stoi(m.module.at("pages")), ctx.workDir);
    std::remove(modulePdf.c_str());
    std::remove(floorPdf.c_str());
    return m;
}

// The median run of each kind over the repetitions.
struct Figures {
    double seconds;
    double prepareSeconds;  // click to preview: queries and page layout
    double exportSeconds;   // the preview's PDF export
    double peakRssMb;
    double rssIncreaseMb;
    double rows;
    double pages;
};

Figures Measure(const Context& ctx, const std::string& database, bool tenth, const std::string& tag,
                int repetitions) {
    std::vector<double> seconds, prepares, exports, peaks, increases;
    Measured m;
    for (int r = 0; r < repetitions; ++r) {
        m = MeasureOnce(ctx, database, tenth, tag);
        seconds.push_back(Number(m.module, "seconds"));
        prepares.push_back(Number(m.module, "prepare_seconds"));
        exports.push_back(Number(m.module, "export_seconds"));
        peaks.push_back(Number(m.module, "peak_rss_mb"));
        increases.push_back(peaks.back() - Number(m.module, "rss_before_mb"));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(seconds),
            median(prepares),
            median(exports),
            *std::max_element(peaks.begin(), peaks.end()),
            *std::max_element(increases.begin(), increases.end()),
            Number(m.module, "rows"),
            Number(m.module, "pages")};
}

void ReportFigures(Context& ctx) {
    // Full: company 2 of the Large demo, 100,000 rows over 10,000
    // contracts; its tenth by example holds 9,960 rows. Quick: a database of
    // the same shape with 2,000 contracts a company, 20,000 and 2,000 rows.
    const std::string database = ctx.workDir + "/report.db";
    RunInChild("report database", [&](Results&) {
        if (ctx.quick) {
            std::remove(database.c_str());
            FillQuickDatabase(database, 2000);
        } else {
            server::CreateFreshSqliteDatabase(database, server::DemoSize::Large);
        }
    });
    const std::string big = ctx.quick ? "20k" : "100k";
    const std::string small = ctx.quick ? "2k" : "10k";
    const int repetitions = 3;

    const Figures whole = Measure(ctx, database, false, big, repetitions);
    ctx.Print("report_" + big + "_rows", whole.rows);
    ctx.Print("report_" + big + "_pages", whole.pages);
    ctx.Print("report_" + big + "_s", whole.seconds);
    ctx.Print("report_" + big + "_prepare_s", whole.prepareSeconds);
    ctx.Print("report_" + big + "_export_s", whole.exportSeconds);
    ctx.Print("report_" + big + "_peak_rss_mb", whole.peakRssMb);
    ctx.Print("report_" + big + "_rss_increase_mb", whole.rssIncreaseMb);

    const Figures tenth = Measure(ctx, database, true, small, repetitions);
    ctx.Print("report_" + small + "_rows", tenth.rows);
    ctx.Print("report_" + small + "_s", tenth.seconds);
    ctx.Print("report_size_ratio", whole.seconds / tenth.seconds);
    std::remove(database.c_str());
}

const RegisterFigure kReport("report", ReportFigures);

}  // namespace
}  // namespace bench
