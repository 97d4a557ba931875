// rrhh --import-splits: the report's workbook exported, saved by LibreOffice
// and edited, checked with --dry-run and imported; a refused file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace shell_test;

// The base fixture plus one snapshot helper; a test takes the snapshot before a run and compares
// it afterwards.
class Import : public Program {
  protected:
    // Every split and the history, to see that nothing was written.
    std::string Everything() {
        // The subquery sorts the rows before they are joined, so two snapshots of the same data
        // can be compared as plain strings. The history adds only its row count after the '|',
        // enough to notice a row added to it.
        return Scalar(
                   "SELECT group_concat(COD_EMPR || ' ' || COD_EMPL || ' ' || NRO_CONT || ' ' || "
                   "COD_UNDI || ' ' || POR_UNDI, ';') FROM (SELECT * FROM NM_UNDIE ORDER BY 1, "
                   "2, 3, 4)") +
               "|" + Scalar("SELECT COUNT(*) FROM RR_HIST_UNDIE");
    }
};

// Three runs on the same database, in this order: the resaved workbook with --dry-run, an edited
// one with --dry-run, and the edited one for real. The first two must leave the data as it was, or
// the counts taken for the third would be off.
TEST_F(Import, TheReportsWorkbookSavedByLibreOfficeEditedCheckedAndImported) {
    REQUIRE_TOOL("soffice");
    const std::string exported = Path("reporte.xlsx");
    ASSERT_EQ(Rrhh({"--db", database, "--report-xlsx", exported}).status, 0);
    // LibreOffice writes it its own way (shared strings, its styles): read
    // back, every percentage is the one stored, so nothing would change.
    const Outcome saved = RunProgram(
        testing_support::FindTool("soffice"),
        {"--headless", "-env:UserInstallation=file://" + Path("libreoffice"), "--convert-to",
         "xlsx:Calc MS Excel 2007 XML", "--outdir", Path("libreoffice"), exported});
    // The converted file keeps its base name and goes to the --outdir folder, so it becomes
    // libreoffice/reporte.xlsx and the exported workbook is not overwritten. That folder also
    // holds the LibreOffice profile, which keeps this run apart from the user's own profile.
    ASSERT_EQ(saved.status, 0) << saved.err;
    // Taken before both dry runs, so the one comparison further down covers the two of them.
    const std::string before = Everything();
    // Here the file is joined to the option with '='; the later runs pass it as a separate
    // argument, so both spellings are exercised.
    const Outcome same = Rrhh(
        {"--db", database, "--import-splits=" + Path("libreoffice/reporte.xlsx"), "--dry-run"});
    EXPECT_EQ(same.status, 0) << same.err;
    // A distribution is one contract, that is one pair of employee and contract number, however
    // many units it is split over: three rows of the same contract count once.
    const std::string contracts = Scalar(
        "SELECT COUNT(*) FROM (SELECT DISTINCT COD_EMPL, NRO_CONT FROM NM_UNDIE WHERE "
        "COD_EMPR = 1)");
    // The whole line is compared, plural wording included, so the sample data must hold more than
    // one contract; with a single one the text begins "Revisada 1 distribución", as in the next
    // run.
    EXPECT_EQ(same.out, "Revisadas " + contracts +
                            " distribuciones, sin guardar nada: 0 filas cambiadas, 0 quitadas, 0 "
                            "nuevas\n");

    // The clerk's edit: one contract over three units at 33,4 / 33,3 / 33,3 %.
    const std::string employee = Scalar(
        "SELECT CAST(COD_EMPL AS INTEGER) FROM NM_UNDIE WHERE COD_EMPR = 1 ORDER BY COD_EMPL, "
        "NRO_CONT LIMIT 1");
    // Taken from the splits table itself, so the edit falls on a contract that already has stored
    // rows to change or remove.
    const std::string contract = Scalar(
        "SELECT NRO_CONT FROM NM_UNDIE WHERE COD_EMPR = 1 AND "
        "COD_EMPL = " +
        employee + " ORDER BY NRO_CONT LIMIT 1");
    // The condition that picks out this contract, shared by the queries on the splits and on the
    // history below. The employee goes in as a number, the contract as quoted text.
    const std::string key =
        "COD_EMPR = 1 AND COD_EMPL = " + employee + " AND NRO_CONT = '" + contract + "'";
    // Has to be counted before the import replaces the rows; it gives the upper limit for the
    // history check.
    const int stored = std::stoi(Scalar("SELECT COUNT(*) FROM NM_UNDIE WHERE " + key));
    std::vector<int> units;
    // Offsets 0, 1 and 2 give the three lowest unit codes of company 1 in ascending order, the
    // same order in which the stored rows are read back later.
    for (int i = 0; i < 3; ++i) {
        units.push_back(
            std::stoi(Scalar("SELECT cod_unid FROM NM_CUDIS WHERE cod_empr = 1 "
                             "ORDER BY cod_unid LIMIT 1 OFFSET " +
                             std::to_string(i))));
    }
    const std::string edited = Path("editado.xlsx");
    // 33.4 + 33.3 + 33.3 makes 100; a smaller total is refused, as the next test shows with 90.
    WriteSplitsWorkbook(edited, {{1, units[0], employee, contract, 33.4},
                                 {1, units[1], employee, contract, 33.3},
                                 {1, units[2], employee, contract, 33.3}});
    const Outcome dry = Rrhh({"--db", database, "--import-splits", edited, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(dry.out.starts_with("Revisada 1 distribución, sin guardar nada: ")) << dry.out;
    EXPECT_EQ(Everything(), before) << "a dry run writes nothing";

    const Outcome run = Rrhh({"--db", database, "--import-splits", edited, "--user", "ana",
                              "--import-report", Path("informe.csv"), "--csv-format", "plain"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Importada 1 distribución: ")) << run.out;
    // In SQLite a comparison yields 1 or 0, so each unit reads "code=1" only when its percentage
    // equals the typed one, with no tolerance. A row left over from the old split would add a
    // fourth entry and fail too.
    EXPECT_EQ(Scalar("SELECT group_concat(COD_UNDI || '=' || (POR_UNDI = CASE COD_UNDI WHEN " +
                     std::to_string(units[0]) +
                     " THEN 33.4 ELSE 33.3 END), ' ') FROM (SELECT * "
                     "FROM NM_UNDIE WHERE " +
                     key + " ORDER BY COD_UNDI)"),
              std::to_string(units[0]) + "=1 " + std::to_string(units[1]) + "=1 " +
                  std::to_string(units[2]) + "=1")
        << "stored exactly as typed";
    // One history row per change, in the user's name.
    const int changes = std::stoi(
        Scalar("SELECT COUNT(*) FROM RR_HIST_UNDIE WHERE " + key + " AND HIS_USUA = 'ana'"));
    // Three units are written, and at most every stored row is removed besides. With 2 rows stored
    // before, 3 to 5 history rows are accepted.
    EXPECT_GE(changes, 3);
    EXPECT_LE(changes, stored + 3);
    const auto report = CsvRows(Path("informe.csv"));
    // The heading and one line for the only contract in the file. Asserted, because both rows are
    // indexed next.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], (std::vector<std::string>{"cod_empr", "cod_empl", "nro_cont", "estado",
                                                   "cambiadas", "quitadas", "nuevas", "motivo"}));
    EXPECT_EQ(report[1][3], "cambia");
}

// Both rows of the file are wrong in different ways. The run must report both, not stop at the
// first, and leave the splits and the history alone.
TEST_F(Import, ARefusedFileWritesNothingAndNamesEachContractOnItsOwnLine) {
    const std::string employee = Scalar(
        "SELECT CAST(COD_EMPL AS INTEGER) FROM NM_CONTR WHERE COD_EMPR = 1 ORDER BY COD_EMPL, "
        "NRO_CONT LIMIT 1");
    const std::string contract = Scalar(
        "SELECT NRO_CONT FROM NM_CONTR WHERE COD_EMPR = 1 AND "
        "COD_EMPL = " +
        employee + " ORDER BY NRO_CONT LIMIT 1");
    const std::string unit = Scalar("SELECT MIN(cod_unid) FROM NM_CUDIS WHERE cod_empr = 1");
    const std::string file = Path("a-mano.csv");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the program opens the file. The first row adds up to 90 for a real contract, the second
    // gives 100 to a contract that does not exist.
    std::ofstream(file) << "Empresa,Unidad,Identificación,Nro. Cont.,Porcentaje\n"
                        << "1," << unit << "," << employee << "," << contract << ",90\n"
                        << "1," << unit << "," << employee << ",NO-EXISTE,100\n";
    const std::string before = Everything();
    // With "-" the report goes to standard output, while the refusals go to standard error, so
    // each can be checked on its own.
    const Outcome run = Rrhh({"--db", database, "--import-splits", file, "--import-report", "-"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{
                  "rrhh: Empresa 1, empleado " + employee + ", contrato " + contract +
                      ": La Suma Porcentual De Las Unidades No Puede Ser Menor el 100% (suma 90 %)",
                  "rrhh: Empresa 1, empleado " + employee +
                      ", contrato NO-EXISTE: la empresa 1 no tiene ese contrato",
                  "rrhh: No se importó nada: la revisión rechazó 2 de 2 distribuciones"}));
    // The list on standard output, one line per contract.
    EXPECT_EQ(Lines(run.out).size(), 3u) << run.out;
    EXPECT_EQ(Everything(), before);

    // The options follow the program's conventions.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--dry-run"}, "rrhh: --dry-run necesita --import-splits"},
        {{"--import-splits", file, "--report-pdf", Path("r.pdf")},
         "rrhh: --import-splits no va con las otras salidas sin ventana ni con --create-db"},
        {{"--import-splits", file, "--import-splits", file},
         "rrhh: --import-splits va una sola vez"},
    };
    // Wrong combinations of options end with status 2, unlike the refused file above, which ends
    // with 1. Only the first line of the error is compared.
    for (const auto& [args, says] : bad) {
        std::vector<std::string> all = {"--db", database};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome refused = Rrhh(all);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(Lines(refused.err).front(), says);
    }
}

}  // namespace
