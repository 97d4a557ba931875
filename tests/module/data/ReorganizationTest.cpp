// Reorganisations in bulk: the splits a file gives many contracts, checked
// as a save checks one and written all or nothing with the save's history.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "module/data/ArchivoDistribuciones.h"
#include "module/data/DNmUndie.h"
#include "platform/reportengine/Spreadsheet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

using Split = std::map<int, double>;

// Company 1 with units 5, 7 and 50 and employee 1001 with contracts C-1 and
// C-2; company 2 with unit 9.
class ReorganizationTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    // C-1 starts split 40/60 over units 5 and 7, while C-2 and unit 50 start with nothing stored.
    // The change, removal and addition counts the tests expect all follow from that.
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        AddAnaAtIndustriasAndinas(*db, {"C-1", "C-2"});
        AddCompany(*db, 2, "Otra");
        AddUnit(*db, 2, 9, "Lejana");
        AddSplit(*db, 1, 1001, "C-1", 5, 40.0);
        AddSplit(*db, 1, 1001, "C-1", 7, 60.0);
        // The tests compare the whole history table, so it has to start empty on every back end.
        db->Exec("DELETE FROM RR_HIST_UNDIE");  // PostgreSQL's triggers saw the fixture
        // The process id keeps test processes running at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("reorganizacion-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The session opens once the fixture rows are in place, and the list is left on C-1, whose
        // split the grid assertions read.
        session = std::make_unique<ModuleSession>(*db, 1);
        session->GoToContract(1001, "C-1");
    }
    // gtest runs this even when SetUp ended early. Resetting a null session does nothing, and
    // remove_all on a path that does not exist removes nothing.
    void TearDown() override {
        session.reset();
        fs::remove_all(folder);
    }

    // Reads the table and not the grid. Units without a row are absent from the map, so comparing
    // with {5: 100} also proves that no row at 0 was left behind. The comparison is exact to the
    // last bit of each double.
    Split Stored(const std::string& contract) {
        Split out;
        for (const StoredSplit& s : StoredSplits(*db, 1, 1001, contract)) {
            out[s.unit] = s.percentage.AsDouble();
        }
        return out;
    }
    // Gives one line per history row in the order of HIS_SECU, as contract, unit and kind, such as
    // "C-1 50 A". Trailing blanks of the contract number are cut so that a padded column compares
    // the same as an unpadded one.
    std::vector<std::string> History() {
        std::vector<std::string> out;
        for (const auto& row : db->Query("SELECT NRO_CONT, COD_UNDI, HIS_TIPO FROM RR_HIST_UNDIE "
                                         "ORDER BY HIS_SECU")
                                   .rows) {
            out.push_back(rtl::ToUtf8(rtl::TrimRight(row[0].AsString())) + " " +
                          std::to_string(row[1].AsInt32()) + " " + rtl::ToUtf8(row[2].AsString()));
        }
        return out;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        // Binary mode keeps the byte order mark and the line ends exactly as the test spells them.
        // The stream is a temporary, so the file is flushed and closed before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A workbook as --report-xlsx writes one: percentages as percentages.
    std::string Workbook(const std::vector<std::tuple<int, int, std::string, double>>& rows) {
        // Each call overwrites the same file, so a path from an earlier call leads to the newest
        // workbook. Import one before building the next.
        const std::string path = (folder / "editado.xlsx").string();
        using Kind = report::CellKind;
        report::XlsxWriter w(rtl::FromUtf8(path));
        w.AddSheet(u"Reporte", {{u"Empresa", Kind::Integer},
                                {u"Unidad", Kind::Integer},
                                {u"Nombre de la Unidad", Kind::Text},
                                {u"Identificación", Kind::Number},
                                {u"Nombre del Empleado", Kind::Text},
                                {u"Nro. Cont.", Kind::Text},
                                {u"Porcentaje", Kind::Percent}});
        for (const auto& [company, unit, contract, percentage] : rows) {
            // The values must follow the order of the columns declared above. The percentage is
            // passed as typed, 33.4, and the Percent column turns it into a fraction in the file.
            const rtl::Variant values[] = {
                company, unit, u"x", 1001.0, u"ANA", rtl::FromUtf8(contract), percentage};
            w.AddRow(values);
        }
        w.Commit();
        return path;
    }
    TResultadoImportacion Import(const std::string& path, bool save) {
        return ImportarDistribuciones(session->Dm(), rtl::FromUtf8(path), save);
    }

    // Members are destroyed in reverse order, so the session must stay declared after the database
    // it works on.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
    fs::path folder;
};

// Against the stored 40/60, units 5 and 7 of C-1 change, while unit 50 of C-1 and unit 5 of C-2
// are new: two changed, none removed, two added, over two contracts. The dry run must report the
// same counts as the real import that follows it.
TEST_P(ReorganizationTest, AWorkbooksPercentagesAreStoredAsTypedAfterADryRunThatWritesNothing) {
    // The workbook holds fractions: 33,4 % is 0.334, which times 100 is not
    // 33.4 in binary.
    const std::string path = Workbook(
        {{1, 5, "C-1", 33.4}, {1, 7, "C-1", 33.3}, {1, 50, "C-1", 33.3}, {1, 5, "C-2", 100}});

    const TResultadoImportacion dry = Import(path, false);
    EXPECT_TRUE(dry.rechazos.empty());
    EXPECT_EQ(rtl::ToUtf8(dry.resumen),
              "Revisadas 2 distribuciones, sin guardar nada: 2 filas cambiadas, 0 quitadas, 2 "
              "nuevas");
    EXPECT_EQ(Stored("C-1"), (Split{{5, 40}, {7, 60}}));
    EXPECT_TRUE(Stored("C-2").empty());
    EXPECT_TRUE(History().empty());

    const TResultadoImportacion done = Import(path, true);
    EXPECT_TRUE(done.guardada);
    EXPECT_EQ(rtl::ToUtf8(done.resumen),
              "Importadas 2 distribuciones: 2 filas cambiadas, 0 quitadas, 2 nuevas");
    EXPECT_EQ(Stored("C-1"), (Split{{5, 33.4}, {7, 33.3}, {50, 33.3}}));
    EXPECT_EQ(Stored("C-2"), (Split{{5, 100}}));
    // A row that already existed is recorded as M and an inserted one as A, one history row for
    // each row written.
    EXPECT_EQ(History(), (std::vector<std::string>{"C-1 5 M", "C-1 7 M", "C-1 50 A", "C-2 5 A"}));
    // The grid shows what is stored now.
    EXPECT_EQ(session->Percentages(), Localized({"33.4", "33.3", "33.3"}));

    // A unit the file leaves out is removed; the same file again changes
    // nothing and adds no history.
    const std::string fewer = Workbook({{1, 5, "C-1", 50}, {1, 50, "C-1", 50}});
    // From 33.4/33.3/33.3 to 50 on units 5 and 50: those two change and unit 7, absent from the
    // file, is removed.
    EXPECT_EQ(rtl::ToUtf8(Import(fewer, true).resumen),
              "Importada 1 distribución: 2 filas cambiadas, 1 quitada, 0 nuevas");
    EXPECT_EQ(Stored("C-1"), (Split{{5, 50}, {50, 50}}));
    const size_t rows = History().size();
    EXPECT_EQ(rtl::ToUtf8(Import(fewer, true).resumen),
              "Importada 1 distribución: 0 filas cambiadas, 0 quitadas, 0 nuevas");
    EXPECT_EQ(History().size(), rows);
}

// A CSV typed by hand in the regional form (';' and the decimal comma):
// every contract with a fault is named with its reason, and the good one
// in the same file is not written either.
TEST_P(ReorganizationTest, OneRefusedContractRefusesTheWholeFileAndEachIsNamed) {
    AddContract(*db, 1, 1001, "C-3");
    AddContract(*db, 1, 1001, "C-4");
    AddContract(*db, 1, 1001, "C-5");
    // The byte order mark must not become part of the first column's name, or Empresa would not be
    // found. The name columns that the workbook carries are left out here, so the import has to
    // manage without them. Rows are grouped by company, employee and contract: C-1 under company 1
    // and C-1 under company 2 are two distributions, which makes seven in all.
    const std::string path =
        Write("a-mano.csv",
              "\xEF\xBB\xBF"
              "Empresa;Unidad;Identificación;Nro. Cont.;Porcentaje\r\n"
              "1;5;1001;C-1;60\r\n"
              "1;7;1001;C-1;30\r\n"  // 90 %
              "1;5;1001;C-2;50\r\n"
              "1;9;1001;C-2;50\r\n"  // a unit of company 2
              "1;5;1001;C-3;50\r\n"
              "1;5;1001;C-3;50\r\n"    // the same unit twice
              "1;5;1001;C-4;99,7\r\n"  // 99.7 + 0.2 + 0.1 in the grid's order is under 100
              "1;7;1001;C-4;0,2\r\n"
              "1;50;1001;C-4;0,1\r\n"
              "1;5;1001;C-9;100\r\n"   // no such contract
              "2;9;1001;C-1;100\r\n"   // another company than the selected one
              "1;5;1001;C-5;33,4\r\n"  // a good one
              "1;7;1001;C-5;33,3\r\n"
              "1;50;1001;C-5;33,3\r\n");
    // Faults in single contracts come back in rechazos, whereas a file that cannot be read at all
    // throws, as the next test shows.
    const TResultadoImportacion r = Import(path, true);
    EXPECT_FALSE(r.guardada);
    // The refusals are expected in the order in which the contracts appear in the file. C-4 is
    // refused as below 100 although its message says 100: the check uses the unrounded sum and the
    // text shows a rounded one.
    const std::vector<std::string> expected = {
        "Empresa 1, empleado 1001, contrato C-1: La Suma Porcentual De Las Unidades No Puede Ser "
        "Menor el 100% (suma " +
            Localized("90") + " %)",
        "Empresa 1, empleado 1001, contrato C-2: la unidad 9 no es de la empresa 1",
        "Empresa 1, empleado 1001, contrato C-3: la unidad 5 está más de una vez",
        "Empresa 1, empleado 1001, contrato C-4: La Suma Porcentual De Las Unidades No Puede Ser "
        "Menor el 100% (suma " +
            Localized("100") + " %)",
        "Empresa 1, empleado 1001, contrato C-9: la empresa 1 no tiene ese contrato",
        "Empresa 2, empleado 1001, contrato C-1: es de la empresa 2, no de la seleccionada (1)"};
    std::vector<std::string> lines;
    for (const rtl::String& l : r.rechazos) {
        lines.push_back(rtl::ToUtf8(l));
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(rtl::ToUtf8(r.resumen),
              "No se importó nada: la revisión rechazó 6 de 7 distribuciones");
    EXPECT_EQ(Stored("C-1"), (Split{{5, 40}, {7, 60}}));
    // C-5 is the one that matters most here: it passed the check and still must not be written.
    for (const char* c : {"C-2", "C-3", "C-4", "C-5"}) {
        EXPECT_TRUE(Stored(c).empty()) << c;
    }
    EXPECT_TRUE(History().empty());
    // The list: one line per contract with what the check made of it.
    ASSERT_EQ(r.informe.filas.size(), 7u);
    // The list keeps the file's order, so its last line is C-5, the accepted contract. It reads
    // "cambia" even though C-5 had nothing stored before.
    EXPECT_EQ(rtl::ToUtf8(r.informe.filas.back()[3].AsString()), "cambia");
}

TEST_P(ReorganizationTest, AFileThatCannotBeReadSaysWhyAndWritesNothing) {
    const struct {
        const char* what;
        std::string text;
        std::string says;
    } cases[] = {
        {"no percentage column", "Empresa,Unidad,Identificación,Nro. Cont.\n1,5,1001,C-1\n",
         "le falta la columna Porcentaje"},
        {"a unit that is no code",
         "Empresa,Unidad,Identificación,Nro. Cont.,Porcentaje\n"
         "1,cinco,1001,C-1,100\n",
         "línea 2: Unidad 'cinco' no es un código"},
        {"a quote left open",
         "Empresa,Unidad,Identificación,Nro. Cont.,Porcentaje\n"
         "1,5,1001,\"C-1,100\n",
         "Las comillas abiertas en la línea 2 no se cierran"},
        {"a broken workbook", std::string("PK\x03\x04", 4) + "no es un zip",
         "no es un libro de Excel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Saving is asked for, so the unchanged split checked after the loop shows that the
            // refusal itself prevented the write.
            Import(Write("malo.csv", c.text), true);
            ADD_FAILURE() << "not refused";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(rtl::ToUtf8(e.Message()).find(c.says), std::string::npos)
                << rtl::ToUtf8(e.Message());
        }
    }
    EXPECT_EQ(Stored("C-1"), (Split{{5, 40}, {7, 60}}));
}

// The write checks each contract against what was stored when the file was
// checked: another clerk's save in between refuses every contract.
TEST_P(ReorganizationTest, AnotherClerksSaveAfterTheCheckRefusesTheWholeWrite) {
    // The check and the write are called separately here so that another save can be placed
    // between them.
    TDtmNmUndie& dm = session->Dm();
    using D = TDtmNmUndie::DistribucionObjetivo;
    // C-2 comes first on purpose. The updates below do not touch it, so the conflict only shows at
    // C-1, and C-2 staying empty proves that the write is undone as a whole.
    const std::vector<D> objetivos = {D{{1, 1001, u"C-2"}, {{5, u"100"}}},
                                      D{{1, 1001, u"C-1"}, {{5, u"50"}, {7, u"50"}}}};
    const TDtmNmUndie::PlanReorganizacion plan = dm.RevisarReorganizacion(objetivos);
    ASSERT_TRUE(plan.rechazos.empty());
    // 61 and 39 still add up to 100, so what refuses the plan is the comparison with the 60 and 40
    // it was checked against, not the sum.
    db->Exec("UPDATE NM_UNDIE SET POR_UNDI = 61 WHERE COD_UNDI = 7");
    db->Exec("UPDATE NM_UNDIE SET POR_UNDI = 39 WHERE COD_UNDI = 5");
    // Clears whatever PostgreSQL's triggers recorded for the two updates, so that the empty
    // history below speaks for the refused write alone.
    db->Exec("DELETE FROM RR_HIST_UNDIE");
    EXPECT_THROW(dm.AplicarReorganizacion(plan), ECambioAjeno);
    EXPECT_TRUE(Stored("C-2").empty()) << "the contract checked first is rolled back too";
    EXPECT_EQ(Stored("C-1"), (Split{{5, 39}, {7, 61}}));
    EXPECT_TRUE(History().empty());
    // Checked again, it goes through.
    dm.AplicarReorganizacion(dm.RevisarReorganizacion(objetivos));
    EXPECT_EQ(Stored("C-1"), (Split{{5, 50}, {7, 50}}));
    EXPECT_EQ(Stored("C-2"), (Split{{5, 100}}));
}

// A moment of the history restored as a save: checked, with its own
// history rows; a history that changed since it was shown is not used.
TEST_P(ReorganizationTest, TheSplitOfAChosenMomentIsRestoredAsASave) {
    // SetUp only moved the list. This loads C-1's split into the grid before anything is typed
    // over it.
    session->Dm().PorcentajeEmpleado();
    session->TypePercentages(Localized(std::vector<std::string>{"100", "0", "0"}));
    ASSERT_EQ(session->Save(), "");
    session->TypePercentages(Localized(std::vector<std::string>{"30", "70", "0"}));
    ASSERT_EQ(session->Save(), "");
    // Newest first: the save to 30 / 70 (two rows), then the one to 100.
    const THistorial shown = session->Dm().HistorialContrato();
    ASSERT_EQ(shown.filas.size(), 4u);
    ASSERT_TRUE(shown.restaurar);
    // Rows 2 and 3 belong to the save to 100, so either stands for that moment. Going back from
    // 30/70 changes unit 5 and removes unit 7, which adds two history rows to the four.
    shown.restaurar(2);
    EXPECT_EQ(Stored("C-1"), (Split{{5, 100}}));
    EXPECT_EQ(History().size(), 6u);
    EXPECT_EQ(session->Percentages(), Localized(std::vector<std::string>{"100", "0", "0"}));

    try {
        // The restore above added rows of its own, so the history held in shown is already out of
        // date. Had it been used, row 0 would have brought back 30/70.
        shown.restaurar(0);
        ADD_FAILURE() << "restored from a history that changed";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(rtl::ToUtf8(e.Message()).find("cambió desde que se abrió su historial"),
                  std::string::npos)
            << rtl::ToUtf8(e.Message());
    }
    EXPECT_EQ(Stored("C-1"), (Split{{5, 100}}));
}

// Saves one after another, faster than a millisecond apart: each has a
// moment of its own, so the restore never takes two of them for one.
TEST_P(ReorganizationTest, EverySaveHasAMomentOfItsOwnHoweverQuickTheyFollow) {
    session->Dm().PorcentajeEmpleado();
    constexpr int kSaves = 30;
    for (int i = 0; i < kSaves; ++i) {
        // The split alternates because saving the same one again writes no history. Each save
        // touches exactly two rows, units 5 and 7, the first one too, as it starts from 40/60.
        session->TypePercentages(Localized(i % 2 == 0 ? std::vector<std::string>{"100", "0", "0"}
                                                      : std::vector<std::string>{"0", "100", "0"}));
        ASSERT_EQ(session->Save(), "") << "save " << i;
    }
    const auto moments =
        db->Query("SELECT COUNT(DISTINCT HIS_HORA), COUNT(*) FROM RR_HIST_UNDIE").rows;
    // Thirty saves leave 60 rows but only 30 different times: the two rows of a save share one
    // moment, and no two saves do.
    EXPECT_EQ(moments.at(0).at(0).AsInt64(), kSaves);
    EXPECT_EQ(moments.at(0).at(1).AsInt64(), 2 * kSaves);
}

TEST(PercentageOfAFraction, IsThePercentageAsTyped) {
    const std::pair<const char*, const char*> cases[] = {{"0.334", "33.4"},
                                                         {"0.33400000000000002", "33.4"},
                                                         {"1", "100"},
                                                         {"3.34E-1", "33.4"},
                                                         {"-0.5", "-50"},
                                                         {"0", "0"},
                                                         {"0.0000000000049", "0"},
                                                         {"0.00000000005", "0.000000005"},
                                                         {"1.5e2", "15000"},
                                                         {"0.999999999996", "100"},
                                                         {"abc", ""},
                                                         {"1.2.3", ""}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(rtl::ToUtf8(PorcentajeDeFraccion(rtl::FromUtf8(in))), out) << in;
    }
}

TEST(ImportSummary, CountsOfOneAreSingularAndEveryOtherCountPlural) {
    struct Case {
        size_t splits;
        int changed, removed, added;
        bool saved;
        const char* summary;
    };
    // Zero takes the plural. The counts 11 and 21 guard against choosing the singular by the last
    // digit.
    const Case cases[] = {
        {1, 1, 1, 1, true, "Importada 1 distribución: 1 fila cambiada, 1 quitada, 1 nueva"},
        {0, 0, 0, 0, true, "Importadas 0 distribuciones: 0 filas cambiadas, 0 quitadas, 0 nuevas"},
        {2, 2, 0, 1, true, "Importadas 2 distribuciones: 2 filas cambiadas, 0 quitadas, 1 nueva"},
        {1, 0, 11, 21, true, "Importada 1 distribución: 0 filas cambiadas, 11 quitadas, 21 nuevas"},
        {128, 340, 12, 51, true,
         "Importadas 128 distribuciones: 340 filas cambiadas, 12 quitadas, 51 nuevas"},
        {1, 1, 0, 0, false,
         "Revisada 1 distribución, sin guardar nada: 1 fila cambiada, 0 quitadas, 0 nuevas"},
        {3, 0, 1, 2, false,
         "Revisadas 3 distribuciones, sin guardar nada: 0 filas cambiadas, 1 quitada, 2 nuevas"},
    };
    for (const Case& c : cases) {
        TDtmNmUndie::PlanReorganizacion plan;
        // The plan holds a single contract in every case, even for 128 distributions, so that
        // number has to come from the first argument and not from the size of the plan.
        plan.contratos.resize(1);
        plan.contratos[0].cambiadas = c.changed;
        plan.contratos[0].quitadas = c.removed;
        plan.contratos[0].nuevas = c.added;
        EXPECT_EQ(rtl::ToUtf8(ResumenImportacion(c.splits, plan, c.saved)), c.summary);
    }
}

// Only the fixture's tests are repeated for each back end. The two plain tests above need no
// database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, ReorganizationTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
