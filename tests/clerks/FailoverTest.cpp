// The shared server on two machines: a primary with a synchronous standby
// (scripts/pg-start --standby) and a clerk on the two-host connection text.
// The primary's machine goes in the middle of her saves, the standby is
// promoted: she goes on saving on it, and every save she was told is stored
// is there. The database is made and the report printed through the same
// two-host text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "tests/clerks/ClerkSplits.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/PrivateServer.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::chrono_literals;

constexpr int kUnits[] = {5, 7, 50};
const std::vector<std::string> kContracts = {"C-1", "C-2", "C-3"};
constexpr double kClerkSeconds = 6;

// Runs the program to its end: its exit status; what it wrote goes to `output`
// (its errors to the test's own).
int Rrhh(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
         std::string& output) {
    ChildProcess program(RRHH_PROGRAM, args, env);
    while (auto line = program.ReadLine(120s)) {
        output += *line + "\n";
    }
    return program.Wait();
}

TEST(Failover, TheClerkGoesOnSavingOnThePromotedStandbyWithEverySaveSheWasTold) {
    const fs::path folder =
        fs::temp_directory_path() / ("rrhh_failover_" + std::to_string(getpid()));
    testdb::PrivateServer pair(folder.string(), {"--standby"});
    REQUIRE_PRIVATE_SERVER(pair);
    const std::string uri = pair.Export("RRHH_PG_PAIR_URI");
    const std::map<std::string, std::string> env = {
        {"PGPASSWORD", pair.Password()},
        {"PGPASSFILE", (folder / "no-pgpass").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"RRHH_PG_PASSWORD_FILE", pair.Export("RRHH_PG_PASSWORD_FILE")}};
    std::string output;
    ASSERT_EQ(Rrhh({"--server", uri, "--user", "rrhh_test", "--create-db", "empty"}, env, output),
              0)
        << output;

    TestDatabase db(pair.Owner(uri));
    AddAnaAtIndustriasAndinas(db, kContracts);
    const clerk_test::StoredRows start = clerk_test::RowsOf(clerk_test::kSplits[0], kUnits);
    for (const std::string& contract : kContracts) {
        for (const auto& [unit, percentage] : start) {
            AddSplit(db, 1, 1001, contract, unit, percentage);
        }
    }
    const int64_t historyMark = clerk_test::HistoryMark(db);

    std::vector<std::string> args = {"postgresql", uri,         "rrhh_test",
                                     "1",          "--seconds", std::to_string(kClerkSeconds)};
    args.insert(args.end(), kContracts.begin(), kContracts.end());
    ChildProcess clerk(CLERK_PROGRAM, args, env);
    clerk_test::ClerkSaid said;  // what the clerk said
    int savesBefore = 0;         // before the primary went
    bool gone = false;
    auto take = [&](const std::string& line) {
        said.Take(line);
        if (!gone) {
            savesBefore = said.saves;
        }
    };
    while (savesBefore < 30) {
        const std::optional<std::string> line = clerk.ReadLine(60s);
        ASSERT_TRUE(line) << "the clerk stopped after " << savesBefore << " saves";
        take(*line);
    }
    // The primary's machine goes; a moment later the standby takes over.
    pair.Kill(pair.Export("RRHH_PG_DATA"));
    gone = true;
    const auto promoteAt = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < promoteAt) {
        if (auto line = clerk.ReadLine(10ms)) {
            take(*line);
        }
    }
    ASSERT_EQ(pair.Ctl(pair.Export("RRHH_PG_STANDBY_DATA"), {"promote", "-w", "-s"}), 0);
    while (auto line = clerk.ReadLine(120s)) {
        take(*line);
    }
    EXPECT_EQ(clerk.Wait(), 0);
    const int savesAfter = said.saves - savesBefore;
    EXPECT_GT(savesAfter, 0) << "she went on saving on the promoted standby";
    EXPECT_TRUE(said.lost.empty()) << "her grid kept her typing: " << said.lost.front();
    std::printf("failover: %d saves before the primary went, %d after; %zu messages shown\n",
                savesBefore, savesAfter, said.shown.size());

    // On the new primary: each contract holds her last save (or one under way
    // when her time ran out), and its history holds every save she was told
    // of, in her order.
    db.ReopenAfter([] {});
    for (const std::string& contract : kContracts) {
        SCOPED_TRACE(contract);
        const clerk_test::StoredRows stored = clerk_test::StoredRowsOf(db, contract);
        EXPECT_TRUE(said.Explains(contract, stored, kUnits, start))
            << "the last save she was told of is not stored";
        const std::vector<size_t>& mine = said.told[contract];
        const clerk_test::Replay replay =
            clerk_test::ReplayHistory(db, contract, start, historyMark);
        EXPECT_EQ(replay.broken, "");
        EXPECT_EQ(replay.Final(start), stored);
        size_t found = 0;
        for (const clerk_test::StoredRows& state : replay.states) {
            if (found < mine.size() &&
                state == clerk_test::RowsOf(clerk_test::kSplits[mine[found]], kUnits)) {
                ++found;
            }
        }
        EXPECT_EQ(found, mine.size()) << "a save she was told is stored is not in the history";
    }

    output.clear();
    const std::string csv = (folder / "reporte.csv").string();
    EXPECT_EQ(Rrhh({"--server", uri, "--user", "rrhh_test", "--company", "1", "--report-csv", csv},
                   env, output),
              0)
        << output;
    EXPECT_TRUE(fs::exists(csv));
}

}  // namespace
