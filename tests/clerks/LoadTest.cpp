// Many clerks at once, each a process driving the window's input on the same
// database: on their own contracts every save goes through and is what its
// clerk saved last; on shared contracts every stored split is one complete
// save and every refusal the server made reached a clerk. SQLite's log stays
// bounded. Speeds are printed, never asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "tests/clerks/ClerkSplits.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The order matters: RowsOf pairs the first three units with the rows of a split, so kSplits[1],
// {0, 50, 50}, is stored as unit 2 at 50 and unit 3 at 50. Units 4 and 5 never get a percentage
// from a split.
constexpr int kUnits[] = {1, 2, 3, 4, 5};
// Used twice: as the time each clerk is told to run, and as the divisor for the speed in Report.
// It must stay well below the 60 s reading deadline in RunClerks.
constexpr double kSeconds = 5;

std::string Own(int k) {
    return "P-" + std::to_string(k);
}

// What one clerk process said.
struct ClerkRun {
    // Stays -1 until RunClerks has waited for the process.
    int status = -1;
    std::vector<long long> latencies;  // microseconds of the saves that went through
    std::vector<std::string> shown;
    // A contract without an entry had no save reported, and its starting split is then the one
    // expected.
    std::map<std::string, size_t> last;  // contract -> split it saved last
    // Set only by the closing "done" line, which also brings the three counters below; until then
    // they are 0 and prove nothing.
    bool done = false;
    unsigned long saves = 0;
    unsigned long shownCount = 0;
    unsigned long long serverFailures = 0;
};

// The first word picks the layout of the rest of the line; lines of other kinds, such as "saving",
// are ignored.
void Take(const std::string& line, ClerkRun& run) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "saved") {
        std::string contract;
        size_t split = 0;
        long long micros = 0;
        in >> contract >> split >> micros;
        run.latencies.push_back(micros);
    } else if (kind == "shown") {
        // Drops the 6 characters of "shown " and keeps the message whole, spaces included.
        run.shown.push_back(line.substr(6));
    } else if (kind == "last") {
        std::string contract;
        size_t split = 0;
        in >> contract >> split;
        run.last[contract] = split;
    } else if (kind == "done") {
        in >> run.saves >> run.shownCount >> run.serverFailures;
        run.done = true;
    }
}

class LoadTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        AddCompany(*db, 1, "Industrias Andinas");
        for (int unit : kUnits) {
            AddUnit(*db, 1, unit, "Unidad " + std::to_string(unit));
        }
        AddEmployee(*db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
        contracts = {"S-1", "S-2"};
        for (int k = 0; k < 32; ++k) {
            contracts.push_back(Own(k));
        }
        for (const std::string& contract : contracts) {
            AddContract(*db, 1, 1001, contract);
            for (const auto& [unit, percentage] :
                 clerk_test::RowsOf(clerk_test::kSplits[0], kUnits)) {
                AddSplit(*db, 1, 1001, contract, unit, percentage);
            }
        }
        // Taken after the fixture's rows are in, because database triggers may have written those
        // to the history too. Taken earlier, the replay would insert them a second time onto a
        // start that already has them.
        historyMark = clerk_test::HistoryMark(*db);
    }

    // Runs one clerk process per entry of `work` (its contracts) for
    // kSeconds, reading them all as they go; notes the log's largest size.
    std::vector<ClerkRun> RunClerks(const std::vector<std::vector<std::string>>& work) {
        const db::ConnectionParams& p = db->Params();
        // All the processes are started before any output is read, so that they work at the same
        // time.
        std::vector<std::unique_ptr<ChildProcess>> clerks;
        for (size_t i = 0; i < work.size(); ++i) {
            std::vector<std::string> args = {rtl::ToUtf8(p.protocol),
                                             rtl::ToUtf8(p.server),
                                             rtl::ToUtf8(p.user),
                                             "1",
                                             "--seconds",
                                             std::to_string(kSeconds),
                                             "--offset",
                                             std::to_string(i)};
            args.insert(args.end(), work[i].begin(), work[i].end());
            clerks.push_back(std::make_unique<ChildProcess>(CLERK_PROGRAM, args));
        }
        std::vector<ClerkRun> runs(clerks.size());
        const std::string wal = rtl::ToUtf8(p.server) + "-wal";
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Each pass goes round all the clerks and takes the lines they have ready, waiting about 1
        // ms on one that is silent. The loop ends when every output has ended, or at the first
        // pass that would begin after the deadline.
        for (bool open = true; open && std::chrono::steady_clock::now() < deadline;) {
            open = false;
            for (size_t i = 0; i < clerks.size(); ++i) {
                while (auto line = clerks[i]->ReadLine(1ms)) {
                    Take(*line, runs[i]);
                }
                open = open || !clerks[i]->AtEnd();
            }
            // The size is sampled once per pass, so the peak is the largest size seen, and growth
            // between two passes can be missed.
            if (GetParam() == BackendKind::SQLite) {
                std::error_code ec;
                walPeak = std::max(walPeak, std::filesystem::file_size(wal, ec) * (ec ? 0 : 1));
            }
        }
        for (size_t i = 0; i < clerks.size(); ++i) {
            runs[i].status = clerks[i]->Wait();
        }
        return runs;
    }

    void Report(const char* what, const std::vector<ClerkRun>& runs) {
        std::vector<long long> all;
        unsigned long shown = 0;
        for (const ClerkRun& r : runs) {
            all.insert(all.end(), r.latencies.begin(), r.latencies.end());
            shown += r.shownCount;
        }
        std::sort(all.begin(), all.end());
        // Needs the sorted list. The index is cut down to a whole number: with 200 saves, 0.99 *
        // 199 = 197.01 takes element 197. Dividing by 1000 turns microseconds into milliseconds,
        // and no saves at all give 0.
        auto at = [&](double q) {
            return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))] / 1000.0;
        };
        std::printf("%s %s: %zu clerks, %.0f saves/s, save p50 %.1f ms p99 %.1f ms, %lu shown",
                    BackendName(GetParam()).c_str(), what, runs.size(), all.size() / kSeconds,
                    at(0.5), at(0.99), shown);
        if (GetParam() == BackendKind::SQLite) {
            std::printf(", -wal peak %.1f MB", walPeak / 1048576.0);
        }
        std::printf("\n");
    }

    // Every contract's history, replayed onto the split it started with,
    // gives what is stored.
    void CheckHistory() {
        const clerk_test::StoredRows start = clerk_test::RowsOf(clerk_test::kSplits[0], kUnits);
        // This includes contracts no clerk worked on in this test: their replay is empty, Final
        // gives back the start, and they must still hold unit 1 at 100.
        for (const std::string& contract : contracts) {
            const clerk_test::Replay replay =
                clerk_test::ReplayHistory(*db, contract, start, historyMark);
            EXPECT_EQ(replay.broken, "") << contract;
            EXPECT_EQ(replay.Final(start), clerk_test::StoredRowsOf(*db, contract)) << contract;
        }
    }

    // Call it after RunClerks, which measures walPeak; before that the peak is 0 and the size
    // check says nothing.
    void CheckDatabase() {
        CheckHistory();
        if (GetParam() == BackendKind::SQLite) {
            const db::DataPacket check = db->Query("PRAGMA integrity_check");
            EXPECT_EQ(rtl::ToUtf8(check.rows.at(0).at(0).AsString()), "ok");
            EXPECT_LT(walPeak, 64u << 20) << "the log stays under 64 MB";
        }
    }

    std::unique_ptr<TestDatabase> db;
    int64_t historyMark = 0;  // the history before the clerks' saves
    std::vector<std::string> contracts;
    uintmax_t walPeak = 0;
};

TEST_P(LoadTest, SixteenClerksOnTheirOwnContracts) {
    std::vector<std::vector<std::string>> work;
    for (int i = 0; i < 16; ++i) {
        // Clerk 3 gets P-6 and P-7, so no two clerks share a contract and the 32 made in SetUp are
        // all used.
        work.push_back({Own(2 * i), Own(2 * i + 1)});
    }
    const std::vector<ClerkRun> runs = RunClerks(work);
    Report("own contracts", runs);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("clerk " + std::to_string(i));
        const ClerkRun& r = runs[i];
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(r.done);
        EXPECT_GT(r.saves, 0u);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(r.shown.empty()) << r.shown.front();
        for (const std::string& contract : work[i]) {
            // Split 0 is what SetUp stored. A last split of 3, for example, expects unit 1 at 60
            // and unit 3 at 40.
            const size_t split = r.last.count(contract) ? r.last.at(contract) : 0;
            EXPECT_EQ(clerk_test::StoredRowsOf(*db, contract),
                      clerk_test::RowsOf(clerk_test::kSplits[split], kUnits))
                << contract << " holds its clerk's last save";
        }
    }
    CheckDatabase();
}

TEST_P(LoadTest, EightClerksOnTwoSharedContracts) {
    const std::vector<std::vector<std::string>> work(8, {"S-1", "S-2"});
    const std::vector<ClerkRun> runs = RunClerks(work);
    Report("shared contracts", runs);
    const std::set<clerk_test::StoredRows> complete = clerk_test::CompleteSplits(kUnits);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("clerk " + std::to_string(i));
        EXPECT_EQ(runs[i].status, 0);
        // Without the "done" line both counters would be 0 and the comparison below would pass
        // without proof.
        ASSERT_TRUE(runs[i].done);
        // Not an equality, since a clerk may be shown messages that did not come from a server
        // failure.
        EXPECT_LE(runs[i].serverFailures, runs[i].shownCount)
            << "every refusal the server made was shown to the clerk";
    }
    for (const char* contract : {"S-1", "S-2"}) {
        // Which clerk saved last is unknown, so any of the four splits will do. Rows mixed from
        // two saves, such as 60, 50 and 50, are not in the set.
        EXPECT_EQ(complete.count(clerk_test::StoredRowsOf(*db, contract)), 1u)
            << contract << " holds a complete split";
    }
    CheckDatabase();
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, LoadTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
