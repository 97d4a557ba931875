// Every file the engine writes, by one rule: never through a link another
// user planted in a shared folder, a new file of the user's own, put in
// place whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Spreadsheet.h"
#include "tests/platform/reportengine/ReportTestSupport.h"

using namespace report;
using namespace report_test;
namespace fs = std::filesystem;

namespace {

// Puts each way of writing a file through the same three situations: the target is a symbolic
// link, an older file or a folder. The fixture gives each test a filled report, a temporary folder
// and a known umask; the test prepares the report once and hands it to each writer in turn. A
// refusal must arrive as an EReportError whose message names the path. The table of outputs drives
// the loops and also the expected number of folder entries, so a new output is covered by adding a
// row.
struct Output {
    const char* what;
    std::function<void(const PreparedReport&, const rtl::String&)> write;
};

// Each `what` also becomes part of a file name, so it must be unique and hold no slash; a repeated
// one would make create_symlink throw.
const Output kOutputs[] = {
    {"pdf", [](const PreparedReport& r, const rtl::String& p) { ExportPdf(r, p); }},
    {"text", [](const PreparedReport& r, const rtl::String& p) { ExportText(r, p); }},
    {"html", [](const PreparedReport& r, const rtl::String& p) { ExportHtml(r, p); }},
    {"csv", [](const PreparedReport& r, const rtl::String& p) { ExportCsv(r, p); }},
    {"xlsx", [](const PreparedReport& r, const rtl::String& p) { ExportXlsx(r, p); }},
    {"workbook",
     [](const PreparedReport&, const rtl::String& p) {
         // This writer takes sheets instead of a prepared report, so the report it is handed goes
         // unused.
         WriteXlsx(p, {Sheet{u"Hoja", {}, {}}});
     }},
    {"prepared report", [](const PreparedReport& r, const rtl::String& p) { r.Save(p); }},
    {"printed to a file",
     [](const PreparedReport& r, const rtl::String& p) {
         PrintOptions options;
         options.outputFile = p;
         options.showProgress = false;
         Print(r, options);
     }},
};

class FileRule : public ::testing::Test {
  protected:
    void SetUp() override {
        g.Fill(3);
        dir = TempDir();
        // With mask 022 a plainly created file would get 0644, so a result of 0600 must come from
        // the writer itself. The mask belongs to the whole process, which is why TearDown puts the
        // old one back.
        previousMask = ::umask(022);
    }
    void TearDown() override { ::umask(previousMask); }

    GroupedReport g;
    fs::path dir;
    mode_t previousMask = 0;
};

// Returns the bytes unchanged; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat so that a link shows its own type and not its target's. The result holds type and
// permission bits together, so callers mask it with 07777 or test it with S_ISREG.
mode_t Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST_F(FileRule, ALinkInASharedFolderIsRefusedAndLeftAsItWasWithWhatItPointsTo) {
    const PreparedReport& prepared = g.report.PrepareReport();
    // A folder everyone may write, as /tmp: another user's link in it.
    const fs::path shared = dir / "compartida";
    fs::create_directory(shared);
    // Set by chmod because the umask would take the write bits off a newly created folder. The
    // leading 1 is the sticky bit.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The target lies outside the shared folder, so the count of entries at the end sees only the
    // links.
    const fs::path victim = dir / ".bashrc";
    std::ofstream(victim) << "alias ls='ls --color'\n";
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);

    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.what);
        const fs::path link = shared / (std::string("salida-") + output.what);
        fs::create_symlink(victim, link);
        try {
            output.write(prepared, rtl::FromUtf8(link.string()));
            ADD_FAILURE() << "written through the link";
        } catch (const EReportError& e) {
            const std::string message = rtl::ToUtf8(e.Message());
            // The message must name the link the caller asked for, not the file behind it.
            EXPECT_NE(message.find(link.string()), std::string::npos) << message;
            EXPECT_NE(message.find("enlace simbólico"), std::string::npos) << message;
        }
        EXPECT_TRUE(fs::is_symlink(link));
        // The link must still point to the same place: replacing it with a new file would also be
        // wrong, even with the target untouched.
        EXPECT_EQ(fs::read_symlink(link), victim);
        EXPECT_EQ(Slurp(victim), "alias ls='ls --color'\n");
        EXPECT_EQ(Mode(victim) & 07777, 0644u);
    }
    // Nothing of the refused outputs is left in the folder.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shared)) {
        ++entries;
    }
    // One link per output remains; a temporary file left by a refusal would raise the count.
    EXPECT_EQ(entries, std::size(kOutputs));
}

TEST_F(FileRule, EveryOutputIsANewFileOnlyItsUserMayRead) {
    const PreparedReport& prepared = g.report.PrepareReport();
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.what);
        // An earlier file that others could read is replaced, not reused.
        const fs::path path = dir / (std::string("salida-") + output.what);
        std::ofstream(path) << "anterior";
        // The older file starts at 0644, so 0600 afterwards shows that its permissions were not
        // carried over.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        output.write(prepared, rtl::FromUtf8(path.string()));
        EXPECT_TRUE(S_ISREG(Mode(path)));
        EXPECT_EQ(Mode(path) & 07777, 0600u);
        EXPECT_NE(Slurp(path), "anterior");
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) {
        ++entries;
    }
    // The count is exact only because TempDir gives a folder with nothing else in it.
    EXPECT_EQ(entries, std::size(kOutputs)) << "no temporary file is left";
}

TEST_F(FileRule, AFolderIsNamedAsOneWhateverTheOutput) {
    const PreparedReport& prepared = g.report.PrepareReport();
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.what);
        try {
            output.write(prepared, rtl::FromUtf8(dir.string()));
            ADD_FAILURE() << "a folder was written";
        } catch (const EReportError& e) {
            // The whole message is compared, so all outputs must share one wording for a folder.
            EXPECT_EQ(rtl::ToUtf8(e.Message()),
                      "No se puede escribir '" + dir.string() + "': es una carpeta");
        }
    }
}

}  // namespace
