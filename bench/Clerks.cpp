// Many clerks on one SQLite file, each a process of its own driving the
// window's input (the tests' clerk program): saves per second of 16 clerks
// on their own contracts against one clerk, and the write-ahead log's peak.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "server/DatabaseCreation.h"
#include "tests/support/ChildProcess.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

// A failed open or prepare gives an empty list, which the size check in Clerks then reports. The
// fixed order gives clerk i the same contracts in both runs. The handle is closed even after a
// failed open, since SQLite may have allocated it all the same.
std::vector<std::string> ContractsOfCompanyOne(const std::string& path) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT TRIM(nro_cont) FROM NM_CONTR WHERE cod_empr = 1 "
                               "ORDER BY cod_empl, nro_cont",
                               -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Totals over all clerks of one run, not per clerk; a megabyte is 1048576 bytes here.
struct LoadResult {
    double savesPerSecond = 0;
    double walPeakMb = 0;
};

// Starts the clerks, follows their output until the last one closes it, then checks their exit
// codes. The list must hold at least two contracts per clerk, or at() throws. The rate divides by
// the requested seconds, not by a measured time, so starting and stopping the processes does not
// enter it.
LoadResult RunClerks(const std::string& path, const std::vector<std::string>& contracts,
                     int clerkCount, double seconds) {
    std::vector<std::unique_ptr<testing_support::ChildProcess>> clerks;
    for (int i = 0; i < clerkCount; ++i) {
        std::vector<std::string> args = {"sqlite",
                                         path,
                                         "bench",
                                         "1",
                                         "--seconds",
                                         std::to_string(seconds),
                                         "--offset",
                                         std::to_string(i),
                                         contracts.at(2 * i),
                                         contracts.at(2 * i + 1)};
        clerks.push_back(std::make_unique<testing_support::ChildProcess>(RRHH_CLERK_PROGRAM, args));
    }
    LoadResult result;
    long saves = 0;
    uintmax_t walPeak = 0;
    // A round visits each clerk, takes the lines it has ready and then samples the log; the loop
    // ends after a round that finds all of them at their end.
    for (bool open = true; open;) {
        open = false;
        for (auto& clerk : clerks) {
            while (auto line = clerk->ReadLine(1ms)) {
                if (line->rfind("saved ", 0) == 0) {
                    ++saves;
                } else if (line->rfind("shown ", 0) == 0) {
                    // A message shown to a clerk aborts the run, since a rate that includes
                    // refused or interrupted work would not be comparable.
                    throw std::runtime_error("a clerk was shown: " + line->substr(6));
                }
            }
            open = open || !clerk->AtEnd();
        }
        std::error_code ec;
        // Sampled once a round, so a short peak between two samples can be missed. On an error
        // file_size returns the largest uintmax_t, which would win the max below; a log that does
        // not exist therefore has to count as 0.
        const uintmax_t wal = std::filesystem::file_size(path + "-wal", ec);
        walPeak = std::max(walPeak, ec ? 0 : wal);
    }
    for (auto& clerk : clerks) {
        if (clerk->Wait() != 0) {
            throw std::runtime_error("a clerk failed");
        }
    }
    result.savesPerSecond = saves / seconds;
    result.walPeakMb = walPeak / 1048576.0;
    return result;
}

void Clerks(Context& ctx) {
    const std::string path = ctx.workDir + "/clerks.db";
    server::CreateFreshSqliteDatabase(
        path, ctx.quick ? server::DemoSize::Small : server::DemoSize::Large);
    const std::vector<std::string> contracts = ContractsOfCompanyOne(path);
    // Sixteen clerks with two contracts each need 32.
    if (contracts.size() < 32) {
        throw std::runtime_error("the demo company has fewer than 32 contracts");
    }
    const double seconds = ctx.quick ? 3 : 10;
    const LoadResult one = RunClerks(path, contracts, 1, seconds);
    // Runs on the same file after the single clerk, so it starts from the data that run left. A
    // ratio of 1 means sixteen clerks together save as fast as one alone.
    const LoadResult sixteen = RunClerks(path, contracts, 16, seconds);
    ctx.Print("sqlite_1_clerk_saves_per_s", one.savesPerSecond);
    ctx.Print("sqlite_16_clerks_saves_per_s", sixteen.savesPerSecond);
    ctx.Print("sqlite_16_clerks_saves_ratio", sixteen.savesPerSecond / one.savesPerSecond);
    ctx.Print("sqlite_wal_peak_mb", sixteen.walPeakMb);
}

// Its constructor adds the figure to the list during static initialisation; nothing else here
// refers to it.
const RegisterFigure kClerks("clerks", Clerks);

}  // namespace
}  // namespace bench
