// The power goes while a clerk saves on SQLite: the machine comes back with
// the database's files as they were at their last sync to the disk (the
// clerk's process keeps copies of them at every sync, see PowerCut.cpp).
// Every save the clerk was told is stored must be there, the file whole,
// and the history must give what is stored.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

#include "platform/rtl/SysUtils.h"
#include "tests/clerks/ClerkSplits.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::chrono_literals;

constexpr int kUnits[] = {5, 7, 50};
const std::vector<std::string> kContracts = {"C-1", "C-2", "C-3", "C-4"};

TEST(PowerCut, EverySaveTheClerkWasToldIsStoredIsOnTheDiskAfterTheCut) {
    std::mt19937 random(20261225);
    // Some cuts before the log's first checkpoint, some after it.
    std::uniform_int_distribution<int> savesBeforeTheCut(1, 600);
    const clerk_test::StoredRows start = clerk_test::RowsOf(clerk_test::kSplits[0], kUnits);
    int lost = 0;
    int told = 0;
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TestDatabase db(BackendKind::SQLite);
        AddAnaAtIndustriasAndinas(db, kContracts);
        for (const std::string& contract : kContracts) {
            for (const auto& [unit, percentage] : start) {
                AddSplit(db, 1, 1001, contract, unit, percentage);
            }
        }
        const int64_t historyMark = clerk_test::HistoryMark(db);
        // The disk holds the file as the clerk finds it.
        const fs::path file = rtl::ToUtf8(db.Params().server);
        const fs::path disk = file.parent_path() / "disco";
        fs::create_directories(disk);
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        fs::copy_file(file, disk / file.filename());

        std::string asan =
            std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        ChildProcess clerk(
            CLERK_PROGRAM, {"sqlite", file.string(), "ana", "1"},
            {{"LD_PRELOAD", POWERCUT_LIBRARY},
             {"RRHH_POWERCUT_DIR", file.parent_path().string()},
             {"RRHH_POWERCUT_COPIES", disk.string()},
             // The preloaded copier comes before the sanitizers' runtime.
             {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"}});
        clerk_test::ClerkSaid said;
        const int wanted = savesBeforeTheCut(random);
        while (said.saves < wanted) {
            const std::optional<std::string> line = clerk.ReadLine(30s);
            ASSERT_TRUE(line) << "the clerk stopped after " << said.saves << " saves";
            said.Take(*line);
        }
        clerk.Signal(SIGKILL);
        EXPECT_EQ(clerk.Wait(), -SIGKILL);
        while (auto line = clerk.ReadLine(0ms)) {
            said.Take(*line);
        }
        EXPECT_TRUE(said.shown.empty()) << said.shown.front();

        // The machine comes back: the files are what the disk holds.
        db.ReopenAfter([&] {
            for (const char* end : {"", "-wal", "-shm"}) {
                fs::remove(file.string() + end);
            }
            for (const fs::directory_entry& kept : fs::directory_iterator(disk)) {
                if (kept.path().extension() != ".parcial") {
                    fs::copy_file(kept.path(), file.parent_path() / kept.path().filename());
                }
            }
        });
        ASSERT_EQ(rtl::ToUtf8(db.Query("PRAGMA integrity_check").rows.at(0).at(0).AsString()),
                  "ok");
        for (const std::string& contract : kContracts) {
            const clerk_test::StoredRows stored = clerk_test::StoredRowsOf(db, contract);
            if (!said.Explains(contract, stored, kUnits, start)) {
                ++lost;
                ADD_FAILURE() << contract << " lost the save its clerk was told is stored";
            }
            const clerk_test::Replay replay =
                clerk_test::ReplayHistory(db, contract, start, historyMark);
            EXPECT_EQ(replay.broken, "") << contract;
            EXPECT_EQ(replay.Final(start), stored) << contract;
        }
        told += said.saves;
    }
    std::printf("power cut: 6 cuts after %d saves told as stored, %d lost\n", told, lost);
}

}  // namespace
