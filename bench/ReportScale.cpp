// The report at the scale of a large payroll office, next to the fastest
// floor a Debian package allows, on both servers, through a slow network,
// and its memory:
//
// report_<n>_best_floor_s: the report's own queries through sqlite3 (the
// units, the report query with the text the command built, the company's
// employees in one query) with the texts drawn by libharu and by cairo
// (report_<n>_haru_floor_s, report_<n>_cairo_floor_s); the faster counts.
// report_<n>_best_ratio: the report from the click to the PDF on disk over
// that floor.
// pg_report_<n>_ratio: the same report with the same data on PostgreSQL
// over the SQLite one; pg_delay_report_<n>_ratio: the same through a proxy
// on loopback that holds every answer 0.5 ms (a local network).
// report_rss_kb_per_row: the peak resident growth of a report run per row.
// contract_list_kb_per_contract: the resident growth of opening the
// contract list on all companies, per contract; pg_contract_list_... the
// same contracts on PostgreSQL.
// The full bench adds the 1M-row report (report_1m_*: its seconds, click
// to preview, peak resident memory).
//
// Every run happens in a child of its own; medians of three.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/Child.h"
#include "bench/DelayProxy.h"
#include "bench/Fixtures.h"
#include "bench/Floor.h"
#include "bench/Postgres.h"
#include "bench/ReportRun.h"
#include "module/data/DNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/DemoData.h"

namespace bench {
namespace {

constexpr int kCompany = 2;
constexpr int kRepetitions = 3;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

db::ConnectionParams SqliteParams(const std::string& file) {
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    return params;
}

struct ModuleRuns {
    double seconds = 0;
    double prepareSeconds = 0;
    double peakRssMb = 0;
    double growthMb = 0;
    double rows = 0;
    double pages = 0;
    std::string sql;
};

ModuleRuns RunModule(const Context& ctx, const db::ConnectionParams& params, const std::string& tag,
                     bool warm = false, int repetitions = kRepetitions) {
    std::vector<double> seconds, prepares, peaks, growths;
    Results last;
    for (int r = 0; r < repetitions; ++r) {
        const std::string pdf = ctx.workDir + "/scale_" + tag + ".pdf";
        last = RunInChild("report command", [&](Results& out) {
            RunReportCommand({ctx.workDir, params, kCompany, false, pdf, warm}, out);
        });
        std::remove(pdf.c_str());
        seconds.push_back(Number(last, "seconds"));
        prepares.push_back(Number(last, "prepare_seconds"));
        peaks.push_back(Number(last, "peak_rss_mb"));
        growths.push_back(Number(last, "peak_rss_mb") - Number(last, "rss_before_mb"));
    }
    return {Median(seconds),
            Median(prepares),
            *std::max_element(peaks.begin(), peaks.end()),
            *std::max_element(growths.begin(), growths.end()),
            Number(last, "rows"),
            Number(last, "pages"),
            last.at("sql")};
}

double RunBestFloor(const Context& ctx, const std::string& database, const std::string& sql,
                    bool haru, double rows) {
    std::vector<double> seconds;
    for (int r = 0; r < kRepetitions; ++r) {
        const std::string pdf = ctx.workDir + "/floor.pdf";
        const Results out = RunInChild("report floor", [&](Results& results) {
            Sqlite db(database);
            const Company company = ReadCompany(db.Handle(), kCompany);
            FloorCounts counts;
            results["seconds"] = ToText(Seconds([&] {
                const auto canvas = haru ? HaruCanvas(pdf, company) : CairoCanvas(pdf, company);
                counts = DrawFloor(db, kCompany, sql, *canvas, company, true);
            }));
            results["rows"] = std::to_string(counts.rows);
        });
        std::remove(pdf.c_str());
        if (Number(out, "rows") != rows) {
            throw std::runtime_error("the floor drew " + out.at("rows") + " rows, the report " +
                                     ToText(rows));
        }
        seconds.push_back(Number(out, "seconds"));
    }
    return Median(seconds);
}

// The resident growth of opening the list of every company's contracts.
void ContractList(Context& ctx, const db::ConnectionParams& params, const std::string& prefix) {
    const Results out = RunInChild("contract list", [&](Results& results) {
        StartQt(ctx.workDir);
        LoadModule(params, 0);
        db::TDataSet& list = *DtmNmUndie->QryEmpleados;
        list.Close();
        ResetPeakRss();
        const double before = StatusMb("VmRSS");
        results["seconds"] = ToText(Seconds([&] { list.Open(); }));
        results["growth_mb"] = ToText(StatusMb("VmRSS") - before);
        results["contracts"] = std::to_string(list.RecordCount());
    });
    const double contracts = Number(out, "contracts");
    ctx.Print(prefix + "contract_list_contracts", contracts);
    ctx.Print(prefix + "contract_list_open_s", Number(out, "seconds"));
    ctx.Print(prefix + "contract_list_kb_per_contract",
              Number(out, "growth_mb") * 1024 / contracts);
}

void ScaleFigures(Context& ctx) {
    const std::string database = ctx.workDir + "/scale.db";
    const std::string listDb = ctx.workDir + "/scale_list.db";
    const std::string tag = ctx.quick ? "20k" : "100k";
    RunInChild("scale databases", [&](Results&) {
        for (const std::string& f : {database, listDb}) {
            std::remove(f.c_str());
        }
        if (ctx.quick) {
            FillQuickShape(*server::OpenBackend(SqliteParams(database), server::OpenMode::Create),
                           2, 2000);
            FillQuickShape(*server::OpenBackend(SqliteParams(listDb), server::OpenMode::Create), 2,
                           10000);
        } else {
            server::CreateFreshSqliteDatabase(database, server::DemoSize::Large);
        }
    });

    const ModuleRuns sqlite = RunModule(ctx, SqliteParams(database), tag);
    const double haru = RunBestFloor(ctx, database, sqlite.sql, true, sqlite.rows);
    const double cairo = RunBestFloor(ctx, database, sqlite.sql, false, sqlite.rows);
    const double floor = std::min(haru, cairo);
    ctx.Print("report_" + tag + "_scale_rows", sqlite.rows);
    ctx.Print("report_" + tag + "_scale_s", sqlite.seconds);
    ctx.Print("report_" + tag + "_scale_prepare_s", sqlite.prepareSeconds);
    ctx.Print("report_" + tag + "_haru_floor_s", haru);
    ctx.Print("report_" + tag + "_cairo_floor_s", cairo);
    ctx.Print("report_" + tag + "_best_floor_s", floor);
    ctx.Print("report_" + tag + "_best_ratio", sqlite.seconds / floor);
    // Memory: the report's own growth in a session that has printed before
    // (its peak less the resident size before the click), and the first
    // report of a session, which also loads fonts, libraries and the
    // database's cache.
    const ModuleRuns warm = RunModule(ctx, SqliteParams(database), tag, true, 1);
    ctx.Print("report_rss_kb_per_row", warm.growthMb * 1024 / warm.rows);
    ctx.Print("report_rss_first_kb_per_row", sqlite.growthMb * 1024 / sqlite.rows);

    if (const auto admin = PostgresFromEnvironment()) {
        PgSchema schema(*admin, "rrhh_bench_scale_");
        RunInChild("scale PostgreSQL data", [&](Results&) {
            if (ctx.quick) {
                FillQuickShape(*server::OpenBackend(schema.Params()), 2, 2000);
            } else {
                server::CreateDatabase(schema.Params(), server::DemoSize::Large);
            }
            // What autovacuum would do a moment after a bulk load.
            server::OpenBackend(schema.Params())->ExecuteUncached("ANALYZE");
        });
        const ModuleRuns pg = RunModule(ctx, schema.Params(), "pg_" + tag);
        ctx.Print("pg_report_" + tag + "_s", pg.seconds);
        ctx.Print("pg_report_" + tag + "_prepare_s", pg.prepareSeconds);
        ctx.Print("pg_report_" + tag + "_ratio", pg.seconds / sqlite.seconds);
        const DelayProxy proxy(schema.Params(), std::chrono::microseconds(500));
        const ModuleRuns slow = RunModule(ctx, proxy.Through(schema.Params()), "pg_delay_" + tag);
        ctx.Print("pg_delay_report_" + tag + "_s", slow.seconds);
        ctx.Print("pg_delay_report_" + tag + "_ratio", slow.seconds / sqlite.seconds);
        if (!ctx.quick) {
            ContractList(ctx, schema.Params(), "pg_");
        }
    }
    if (const auto admin = PostgresFromEnvironment(); admin && ctx.quick) {
        // The same contracts as the SQLite list's.
        PgSchema schema(*admin, "rrhh_bench_list_");
        RunInChild("list PostgreSQL data", [&](Results&) {
            FillQuickShape(*server::OpenBackend(schema.Params()), 2, 10000);
        });
        ContractList(ctx, schema.Params(), "pg_");
    }

    ContractList(ctx, SqliteParams(ctx.quick ? listDb : database), "");

    if (!ctx.quick) {
        // One company of 100,000 contracts, ten unit rows each.
        const std::string million = ctx.workDir + "/scale_1m.db";
        RunInChild("1M-row database", [&](Results&) {
            std::remove(million.c_str());
            FillQuickShape(*server::OpenBackend(SqliteParams(million), server::OpenMode::Create), 2,
                           100000);
        });
        const ModuleRuns big = RunModule(ctx, SqliteParams(million), "1m");
        ctx.Print("report_1m_rows", big.rows);
        ctx.Print("report_1m_s", big.seconds);
        ctx.Print("report_1m_prepare_s", big.prepareSeconds);
        ctx.Print("report_1m_peak_rss_mb", big.peakRssMb);
        std::remove(million.c_str());
    }
    std::remove(database.c_str());
    std::remove(listDb.c_str());
}

const RegisterFigure kScale("report_scale", ScaleFigures);

}  // namespace
}  // namespace bench
