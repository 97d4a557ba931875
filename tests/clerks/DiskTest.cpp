// A clerk starts on a disk that is full: SQLite cannot make the database's
// shared-memory file, and the program reads the file as it is, saving
// nothing. The disk is a small tmpfs of a private mount namespace, filled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "tests/clerks/ClerkSplits.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::chrono_literals;

// Runs in a mount namespace of its own: a tmpfs on $1, the database $2
// copied into it, the disk filled; then the batch report into $5 and a
// clerk for half a second. Each program's output is told line by line.
constexpr char kOnAFullDisk[] = R"(set -eu
mount -t tmpfs -o size=2m rrhh "$1"
cp "$2" "$1/nomina.db"
cat /dev/zero >"$1/relleno" 2>/dev/null || true
echo "disco lleno"
if "$3" --db "$1/nomina.db" --user ana --company 1 --report-csv "$5" 2>&1; then
    echo "reporte 0"
else
    echo "reporte $?"
fi
"$4" sqlite "$1/nomina.db" ana 1 --seconds 0.5 C-1 2>&1
)";

TEST(FullDisk, AtStartTheReportIsMadeAndEverySaveIsRefusedWithTheFullDiskMessage) {
    TestDatabase db(BackendKind::SQLite);
    AddAnaAtIndustriasAndinas(db, {"C-1"});
    AddSplit(db, 1, 1001, "C-1", 5, 100.0);
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const fs::path file = rtl::ToUtf8(db.Params().server);
    const fs::path disk = file.parent_path() / "disco";
    const fs::path report = file.parent_path() / "reporte.csv";
    fs::create_directories(disk);

    // Root makes the namespace; anyone else a user namespace with it.
    std::vector<std::string> args = {"--mount", "--propagation", "private"};
    if (geteuid() != 0) {
        args.insert(args.begin(), "--map-root-user");
    }
    args.insert(args.end(), {"/bin/bash", "-c", kOnAFullDisk, "disk", disk.string(), file.string(),
                             RRHH_PROGRAM, CLERK_PROGRAM, report.string()});
    ChildProcess run("/usr/bin/unshare", args, {{"QT_QPA_PLATFORM", "offscreen"}});
    std::vector<std::string> lines;
    while (auto line = run.ReadLine(60s)) {
        lines.push_back(*line);
    }
    const int status = run.Wait();
    if (lines.empty() || lines.front() != "disco lleno") {
        if (OnCi()) {
            FAIL() << "CI=true but no full disk could be made (unshare and mount of a tmpfs): "
                   << status;
        }
        GTEST_SKIP() << "no private mount namespace for a full disk here";
    }
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    EXPECT_NE(all.find("reporte 0\n"), std::string::npos) << all;
    std::ifstream csv(report);
    const std::string rows((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_NE(rows.find("C-1"), std::string::npos) << "the report holds the stored split";

    const std::string refusal = "shown C-1 No se puede guardar: el archivo " + disk.string() +
                                "/nomina.db solo se puede leer (su disco está lleno";
    int refused = 0;
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("saved ")) << line;
        if (line.starts_with("shown ")) {
            EXPECT_TRUE(line.starts_with(refusal)) << line;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0) << all;
    EXPECT_EQ(clerk_test::StoredRowsOf(db, "C-1"), (clerk_test::StoredRows{{5, 100.0}}));
}

}  // namespace
