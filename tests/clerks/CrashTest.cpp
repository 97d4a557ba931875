// A clerk's program killed with SIGKILL in the middle of saving, again and
// again: every contract must keep a split that one complete save left, and
// the SQLite file must stay whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "tests/clerks/ClerkSplits.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The grid's units, in its order.
constexpr int kUnits[] = {5, 7, 50};

const std::vector<std::string> kContracts = {"C-1", "C-2", "C-3", "C-4"};

class CrashTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        AddAnaAtIndustriasAndinas(*db, kContracts);
        for (const std::string& contract : kContracts) {
            for (const auto& [unit, percentage] :
                 clerk_test::RowsOf(clerk_test::kSplits[0], kUnits)) {
                AddSplit(*db, 1, 1001, contract, unit, percentage);
            }
        }
        historyMark = clerk_test::HistoryMark(*db);
    }

    // How many contracts hold a split that no complete save left, or one
    // that their history, replayed onto the split they started with, does
    // not give.
    int PartialSplits() {
        const std::set<clerk_test::StoredRows> complete = clerk_test::CompleteSplits(kUnits);
        const clerk_test::StoredRows start = clerk_test::RowsOf(clerk_test::kSplits[0], kUnits);
        int partial = 0;
        for (const std::string& contract : kContracts) {
            const clerk_test::StoredRows stored = clerk_test::StoredRowsOf(*db, contract);
            const clerk_test::Replay replay =
                clerk_test::ReplayHistory(*db, contract, start, historyMark);
            EXPECT_EQ(replay.broken, "") << contract;
            EXPECT_EQ(replay.Final(start), stored)
                << contract << ": the history gives another split";
            if (complete.count(stored) == 0 || replay.Final(start) != stored) {
                ++partial;
            }
        }
        return partial;
    }

    void RunTrials(int trials) {
        const db::ConnectionParams& p = db->Params();
        std::mt19937 random(20261224);
        std::uniform_int_distribution<int> delayUs(0, 20000);
        int partial = 0;
        int saves = 0;
        for (int trial = 0; trial < trials; ++trial) {
            ChildProcess clerk(CLERK_PROGRAM, {rtl::ToUtf8(p.protocol), rtl::ToUtf8(p.server),
                                               rtl::ToUtf8(p.user), "1"});
            // The first save shows the module is up; then any moment will do.
            std::optional<std::string> first = clerk.ReadLine(20s);
            while (first && first->rfind("saving ", 0) == 0) {
                first = clerk.ReadLine(20s);
            }
            ASSERT_TRUE(first && first->rfind("saved ", 0) == 0)
                << "trial " << trial << ": " << first.value_or("(nothing)");
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            clerk.Signal(SIGKILL);
            EXPECT_EQ(clerk.Wait(), -SIGKILL);
            while (auto line = clerk.ReadLine(0ms)) {
                saves += line->rfind("saved ", 0) == 0 ? 1 : 0;
            }
            ++saves;
            if (GetParam() == BackendKind::SQLite) {
                const db::DataPacket check = db->Query("PRAGMA integrity_check");
                ASSERT_EQ(rtl::ToUtf8(check.rows.at(0).at(0).AsString()), "ok") << trial;
            }
            const int now = PartialSplits();
            EXPECT_EQ(now, 0) << "trial " << trial << " left partial splits";
            partial += now;
        }
        std::printf("%s: %d trials, %d saves seen, %d partial splits\n",
                    BackendName(GetParam()).c_str(), trials, saves, partial);
    }

    std::unique_ptr<TestDatabase> db;
    int64_t historyMark = 0;  // the history before the clerks' saves
};

TEST_P(CrashTest, KilledInTheMiddleOfSavingLeavesOnlyCompleteSplits) {
    RunTrials(GetParam() == BackendKind::SQLite ? 60 : 25);
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
