// The command-line conventions of rrhh as any Debian program keeps them:
// --help and --version, the manual page made from the same text, values
// after '=' and a repeated option refused, a batch run quiet unless
// something is wrong.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/shell/ProgramFixture.h"
#include "tests/support/Tools.h"

namespace {

using namespace shell_test;

// The options a text lists: the first word of each line that starts with
// `indent` blanks and then "--".
std::set<std::string> OptionsOf(const std::string& text, size_t indent) {
    std::set<std::string> options;
    for (const std::string& line : Lines(text)) {
        const size_t at = line.find_first_not_of(' ');
        if (at == indent && line.compare(at, 2, "--") == 0) {
            options.insert(line.substr(at, line.find(' ', at) - at));
        }
    }
    return options;
}

size_t Columns(const std::string& line) {
    size_t n = 0;
    for (unsigned char c : line) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

TEST_F(Program, HelpVersionAndTheManualPageTellTheSame) {
    const Outcome help = Rrhh({"--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part : {"Uso: rrhh", "Estado de salida:", "\n  2  ", "Entorno:",
                             "XDG_DATA_HOME", "PGPASSWORD", "<mantenedores@lists.vedazudu.org>"}) {
        EXPECT_TRUE(Contains(help.out, part)) << part;
    }
    // One layout: a term at two blanks, its text in one column after it.
    for (const std::string& line : Lines(help.out)) {
        EXPECT_LE(Columns(line), 79u) << line;
        if (line.starts_with("   ")) {
            EXPECT_EQ(line.find_first_not_of(' '), 26u) << line;
        }
    }
    const std::set<std::string> options = OptionsOf(help.out, 2);
    EXPECT_TRUE(options.contains("--db") && options.contains("--version") &&
                options.contains("--history-csv"));
    EXPECT_FALSE(options.contains("--test-action")) << "hidden options stay hidden";

    const Outcome version = Rrhh({"--version"});
    ASSERT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("rrhh (VEdAzudu) ") &&
                std::isdigit(static_cast<unsigned char>(version.out[16])))
        << version.out;
    EXPECT_TRUE(Contains(version.out, "Apache")) << version.out;

    // The manual page as man shows it: no warning, and every option of
    // --help with the same words.
    REQUIRE_TOOL("man");
    const Outcome man = RunProgram("/usr/bin/env", {"man", "--warnings", "-l", RRHH_MAN_PAGE},
                                   {{"MANWIDTH", "200"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    const std::set<std::string> inMan = OptionsOf(man.out, 7);
    EXPECT_EQ(inMan, options);
    EXPECT_TRUE(Contains(man.out, "con un porcentaje negativo) en PDF"));
    EXPECT_TRUE(Contains(man.out, "mantenedores@lists.vedazudu.org"));
}

TEST_F(Program, AValueFollowsItsOptionOrAnEqualsSignAndAnOptionGoesOnce) {
    const std::string csv = Path("datos.csv");
    const Outcome run =
        Rrhh({"--db=" + database, "--company=2", "--report-csv=" + csv, "--csv-format=plain"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(ReadFile(csv));
    ASSERT_GT(lines.size(), 1u);
    EXPECT_TRUE(lines[1].starts_with("2,")) << "company 2 only: " << lines[1];

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case refused[] = {
        {{"--db", database, "--db", database}, "rrhh: --db va una sola vez"},
        {{"--db=" + database, "--db", database}, "rrhh: --db va una sola vez"},
        {{"--print", "--print"}, "rrhh: --print va una sola vez"},
        {{"-h", "--help"}, "rrhh: --help va una sola vez"},
        {{"--db="}, "rrhh: --db necesita un valor"},
        {{"--print=sí"}, "rrhh: --print no lleva valor"},
        {{"--bogus=1"}, "rrhh: opción desconocida: --bogus"},
        {{"--report-csv", "-", "--report-pdf=-"},
         "rrhh: solo una salida puede ir a la salida estándar (-)"},
        {{"--report-csv", "r.csv", "--csv-format", "excel"},
         "rrhh: --csv-format necesita regional o plain: excel"},
        {{"--cost-report-xlsx", "-", "--report-pdf=-"},
         "rrhh: solo una salida puede ir a la salida estándar (-)"},
        {{"--report-pdf", "r.pdf", "--csv-format", "plain"},
         "rrhh: --csv-format necesita --report-csv, --check-report-csv, --history-csv, "
         "--cost-report-csv o --import-report"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        const Outcome bad = Rrhh(c.args);
        EXPECT_EQ(bad.status, 2);
        const std::vector<std::string> err = Lines(bad.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], c.message);
        EXPECT_TRUE(Contains(bad.err, "rrhh --help"));
        EXPECT_EQ(bad.out, "");
    }
}

// Without a runtime folder (cron, a login without systemd) a batch run
// says nothing when all goes well; what goes wrong is said in Spanish,
// Qt's words too, whatever the locale; the demo sizes are named in
// Spanish.
TEST_F(Program, BatchRunsSayOnlyWhatIsWrongAndSayItInSpanish) {
    const std::map<std::string, std::string> bare = {{"XDG_RUNTIME_DIR", ""}, {"LC_ALL", "C"}};
    const Outcome quiet = Rrhh({"--db", database, "--report-pdf", Path("r.pdf"), "--print",
                                "--print-to", Path("p.pdf"), "--check-report-pdf", Path("c.pdf")},
                               bare);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");

    const Outcome failed = Rrhh({"--db", database, "--report-pdf", Path("no/such/r.pdf")}, bare);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "rrhh: No se puede escribir '" + Path("no/such/r.pdf") +
                              "': No existe el archivo o la carpeta\n");

    const std::pair<const char*, const char*> sizes[] = {
        {"empty", ", vacía (sin datos de demostración)"},
        {"small", " con los datos de demostración pequeños"}};
    for (const auto& [size, told] : sizes) {
        const std::string db = Path(std::string(size) + ".db");
        const Outcome created = Rrhh({"--db", db, "--create-db", size});
        EXPECT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(created.out, "Base de datos creada en " + db + told + "\n");
    }
}

}  // namespace
