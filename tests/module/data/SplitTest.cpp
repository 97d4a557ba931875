// Loading, checking and saving a contract's split, on every back end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "framework/VClientDataSet.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/Tools.h"

namespace {

using namespace testing_support;

constexpr char kMenor[] = "La Suma Porcentual De Las Unidades No Puede Ser Menor el 100%";
constexpr char kSuperar[] = "La Suma Porcentual De Las Unidades No Puede Superar el 100%";

// Company 1 has units 5, 7 and 50; employee 1001 holds three contracts, two
// of them with a quote in their number.
class SplitTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        AddAnaAtIndustriasAndinas(*db, {"C-1", "O'1", "O'2"});
    }

    void Open(double employee = 1001, const std::string& contract = "C-1") {
        session = std::make_unique<ModuleSession>(*db, 1);
        session->Form().AsignacionUnidades();
        ASSERT_EQ(UnitsInGrid(), (std::vector<std::string>{"5", "7", "50"}));
        session->GoToContract(employee, contract);
        session->Dm().PorcentajeEmpleado();
    }

    std::vector<std::string> UnitsInGrid() {
        std::vector<std::string> out;
        const vcl::TStringGrid& g = *session->Form().SGUnidad;
        for (int r = 1; r < g.RowCount(); ++r) {
            out.push_back(rtl::ToUtf8(g.Cell(0, r)));
        }
        return out;
    }

    // The history of a save that changes anything: the question whether
    // the database writes it (PostgreSQL's rules do), then on SQLite the
    // module's own rows (the history's open and its apply).
    uint64_t HistoryRequests() const { return GetParam() == BackendKind::SQLite ? 1 + 2 : 1; }

    std::map<int, double> Stored(const std::string& contract = "C-1") {
        std::map<int, double> out;
        for (const StoredSplit& s : StoredSplits(*db, 1, 1001, contract)) {
            out[s.unit] = s.percentage.AsDouble();
        }
        return out;
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
};

struct CheckCase {
    const char* what;
    std::vector<std::string> typed;  // units 5, 7, 50
    std::string message;             // "" when accepted
};

TEST_P(SplitTest, TheCheckAcceptsOnlyExactlyOneHundred) {
    const CheckCase cases[] = {
        {"99.7, 0.2, 0.1 sums just below 100 in extended precision",
         {"99.7", "0.2", "0.1"},
         kMenor},
        {"0.1, 0.2, 99.7 sums to exactly 100", {"0.1", "0.2", "99.7"}, ""},
        {"33.4, 33.3, 33.3", {"33.4", "33.3", "33.3"}, ""},
        {"150 and -50 pass: no single value is range-checked", {"150", "-50", "0"}, ""},
        {"90", {"90", "0", "0"}, kMenor},
        {"110", {"60", "50", "0"}, kSuperar},
        {"an empty cell", {"100", "", "0"}, "'' no es un valor numérico válido"},
        {"not a number", {"100", "abc", "0"}, "'abc' no es un valor numérico válido"},
        {"values beyond a double",
         {"1e400", "-1e400", "100"},
         "El porcentaje '1e400' está fuera del rango que se puede guardar"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        db->Exec("DELETE FROM NM_UNDIE");
        Open();
        session->TypePercentages(Localized(c.typed));
        EXPECT_EQ(session->Save(), c.message);
        if (c.message.empty()) {
            std::map<int, double> expected;
            const int units[] = {5, 7, 50};
            for (size_t i = 0; i < 3; ++i) {
                const double v = CNumber(c.typed[i]);
                if (v != 0) {
                    expected[units[i]] = v;
                }
            }
            EXPECT_EQ(Stored(), expected);
            EXPECT_EQ(session->Total(), "100 %");
        } else {
            EXPECT_TRUE(Stored().empty()) << "a refused split writes nothing";
            EXPECT_EQ(session->Percentages(), Localized(c.typed))
                << "the grid keeps what was typed";
        }
        session.reset();
    }
}

TEST_P(SplitTest, SaveRemovesChangesAndInsertsRowByRow) {
    AddSplit(*db, 1, 1001, "C-1", 5, 40.0);
    AddSplit(*db, 1, 1001, "C-1", 50, 60.0);
    Open();
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"40", "0", "60"}));
    EXPECT_EQ(session->Total(), "100 %");

    const rtl::DateTime before = rtl::DateTime::Now();
    session->TypePercentages({"60", "40", "0"});
    ASSERT_EQ(session->Save(), "");

    const auto rows = StoredSplits(*db, 1, 1001, "C-1");
    ASSERT_EQ(rows.size(), 2u);
    // Unit 5 changed: only the percentage, the audit columns as they were.
    EXPECT_EQ(rows[0].unit, 5);
    EXPECT_EQ(rows[0].percentage.AsDouble(), 60.0);
    EXPECT_EQ(rows[0].user, "previo");
    EXPECT_EQ(rows[0].kind, "M");
    EXPECT_EQ(rows[0].time.AsDateTime().ToIso().substr(0, 10), "2020-01-02");
    // Unit 7 inserted, with the user, "A" and the time of the save.
    EXPECT_EQ(rows[1].unit, 7);
    EXPECT_EQ(rows[1].percentage.AsDouble(), 40.0);
    EXPECT_EQ(rows[1].user, "ana");
    EXPECT_EQ(rows[1].kind, "A");
    EXPECT_NEAR(rows[1].time.AsDateTime().value, before.value, 1.0 / 24 / 60);
    // Unit 50 at 0 was removed. The grid shows what is stored now.
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"60", "40", "0"}));
    EXPECT_EQ(session->Total(), "100 %");
}

// The clerk's own regional format: what the grid shows is read back as the
// same numbers, so rows the clerk did not touch keep exactly what is stored.
TEST_P(SplitTest, DecimalsInTheRegionalFormatSaveExactlyWhatIsShown) {
    AddSplit(*db, 1, 1001, "C-1", 5, 33.3);
    AddSplit(*db, 1, 1001, "C-1", 7, 33.3);
    AddSplit(*db, 1, 1001, "C-1", 50, 33.4);
    Open();
    EXPECT_EQ(session->Percentages(), Localized({"33.3", "33.3", "33.4"}));
    EXPECT_EQ(session->Total(), "100 %");

    std::vector<std::string> typed = session->Percentages();
    typed[0] = Localized("33.4");
    typed[2] = Localized("33.3");
    session->TypePercentages(typed);
    ASSERT_EQ(session->Save(), "");
    const auto rows = StoredSplits(*db, 1, 1001, "C-1");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].percentage.AsDouble(), 33.4);
    EXPECT_EQ(rows[1].percentage.AsDouble(), 33.3) << "untouched: the same double";
    EXPECT_EQ(rows[1].user, "previo");
    EXPECT_EQ(rows[2].percentage.AsDouble(), 33.3);
    EXPECT_EQ(session->Percentages(), Localized({"33.4", "33.3", "33.3"}));

    // A point is not the decimal separator of a comma locale.
    if (CommaDecimal()) {
        session->TypePercentages({"33.4", "33,3", "33,3"});
        EXPECT_EQ(session->Save(), "'33.4' no es un valor numérico válido");
    }
}

TEST_P(SplitTest, AnUnstoredZeroSendsNoStatement) {
    AddSplit(*db, 1, 1001, "C-1", 5, 30.0);
    Open();
    session->TypePercentages({"100", "0", "0"});
    const uint64_t before = session->Requests();
    ASSERT_EQ(session->Save(), "");
    // The transaction (its start, the stored rows read once and compared
    // with the loaded ones, its commit), one change, its history, then the
    // reload (rows and total): no existence test per row.
    EXPECT_EQ(session->Requests() - before, 3u + 1u + HistoryRequests() + 2u);
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
}

// One read of the stored rows answers every row; statements go only for the
// rows whose stored value changes.
TEST_P(SplitTest, ASaveSendsStatementsOnlyForRowsThatChange) {
    AddSplit(*db, 1, 1001, "C-1", 5, 40.0);
    AddSplit(*db, 1, 1001, "C-1", 7, 60.0);
    Open();
    struct Case {
        const char* what;
        std::vector<std::string> typed;
        // besides the transaction (3) and the reload (2); a save that
        // changes anything adds its history
        uint64_t requests;
        std::map<int, double> stored;
    };
    const Case cases[] = {
        // the stored total is the rows the save wrote, never queried again
        // for an inserted row
        {"unit 5 kept, 7 changed, 50 inserted (its apply only)",
         {"40", "30", "30"},
         1 + 1 + HistoryRequests(),
         {{5, 40.0}, {7, 30.0}, {50, 30.0}}},
        {"the same split again: nothing to send",
         {"40", "30", "30"},
         0,
         {{5, 40.0}, {7, 30.0}, {50, 30.0}}},
        {"unit 7 removed, 5 changed",
         {"70", "0", "30"},
         2 + HistoryRequests(),
         {{5, 70.0}, {50, 30.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->TypePercentages(Localized(c.typed));
        const uint64_t before = session->Requests();
        ASSERT_EQ(session->Save(), "");
        EXPECT_EQ(session->Requests() - before, 3 + c.requests + 2);
        EXPECT_EQ(Stored(), c.stored);
    }
    EXPECT_EQ(StoredSplits(*db, 1, 1001, "C-1")[0].user, "previo")
        << "unit 5 never rewritten by ana";
}

TEST_P(SplitTest, AQuoteInTheContractNumberMatchesOnlyItsContract) {
    AddSplit(*db, 1, 1001, "O'1", 5, 100.0);
    AddSplit(*db, 1, 1001, "O'2", 5, 100.0);
    AddSplit(*db, 1, 1001, "O'2", 7, 0.0);
    Open(1001, "O'1");
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"100", "0", "0"}));
    session->TypePercentages({"0", "75", "25"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored("O'1"), (std::map<int, double>{{50, 25.0}, {7, 75.0}}));
    EXPECT_EQ(Stored("O'2"), (std::map<int, double>{{5, 100.0}, {7, 0.0}}));
}

TEST_P(SplitTest, AStoredUnitOutsideTheGridCountsInTheTotalOnly) {
    DropSplitKeys(*db);  // unit 99 was removed from the company's units
    AddSplit(*db, 1, 1001, "C-1", 99, 30.0);
    Open();
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(session->Total(), "30 %");
    session->TypePercentages({"100", "0", "0"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}, {99, 30.0}}));
    EXPECT_EQ(session->Total(), "130 %");
}

TEST_P(SplitTest, LoadingMatchesUnitCodesExactlyAndLeavesNullEmpty) {
    AddSplit(*db, 1, 1001, "C-1", 5, 12.5);
    AddSplit(*db, 1, 1001, "C-1", 50, 87.5);
    AddSplit(*db, 1, 1001, "C-1", 7, rtl::Variant());
    Open();
    EXPECT_EQ(session->Percentages(), Localized({"12.5", "", "87.5"}));
    EXPECT_EQ(session->Total(), "100 %");
    // Until a number is typed there, every save stops at the empty cell.
    EXPECT_EQ(session->Save(), "'' no es un valor numérico válido");
    EXPECT_EQ(session->Save(), "'' no es un valor numérico válido");
}

// Any failure in the middle of a save leaves the stored split exactly as it
// was, the grid as typed, and nothing in the change log to send again.
TEST_P(SplitTest, AFailingStatementLeavesTheStoredSplitAsItWas) {
    AddCompany(*db, 3, "Servicios del Caribe");
    AddEmployee(*db, 3, 2001, "LUIS", "TORRES");
    AddContract(*db, 3, 2001, "K-9");
    for (int unit = 1; unit <= 5; ++unit) {
        AddUnit(*db, 3, unit, "Unidad " + std::to_string(unit));
        AddSplit(*db, 3, 2001, "K-9", unit, 20.0);
    }
    session = std::make_unique<ModuleSession>(*db, 3);
    session->Form().AsignacionUnidades();
    session->GoToContract(2001, "K-9");
    session->Dm().PorcentajeEmpleado();
    // Made while the program runs: a file that holds a trigger is refused at
    // open.
    if (GetParam() == BackendKind::SQLite) {
        db->Exec(
            "CREATE TRIGGER bloqueo BEFORE UPDATE ON NM_UNDIE WHEN NEW.COD_UNDI = 3 "
            "BEGIN SELECT RAISE(ABORT, 'unidad 3 bloqueada'); END");
    } else {
        db->Exec(
            "CREATE FUNCTION bloqueo() RETURNS trigger AS $$ BEGIN "
            "IF NEW.COD_UNDI = 3 THEN RAISE EXCEPTION 'unidad 3 bloqueada'; END IF; "
            "RETURN NEW; END $$ LANGUAGE plpgsql; "
            "CREATE TRIGGER bloqueo BEFORE UPDATE ON NM_UNDIE FOR EACH ROW EXECUTE FUNCTION "
            "bloqueo()");
    }
    session->TypePercentages({"10", "10", "60", "10", "10"});

    EXPECT_NE(session->Save().find("unidad 3 bloqueada"), std::string::npos);
    std::map<int, double> stored;
    for (const StoredSplit& s : StoredSplits(*db, 3, 2001, "K-9")) {
        stored[s.unit] = s.percentage.AsDouble();
    }
    EXPECT_EQ(stored, (std::map<int, double>{{1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}}))
        << "rows 1 and 2 were rolled back with the rest";
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"10", "10", "60", "10", "10"}));
}

TEST_P(SplitTest, ARefusedInsertionIsAnErrorAndIsNeverSentAgain) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    Open();
    // Made while the program runs, as above.
    if (GetParam() == BackendKind::SQLite) {
        db->Exec(
            "CREATE TRIGGER rechazo BEFORE INSERT ON NM_UNDIE WHEN NEW.COD_UNDI = 50 "
            "BEGIN SELECT RAISE(ABORT, 'unidad 50 rechazada'); END");
    } else {
        db->Exec(
            "CREATE FUNCTION rechazo() RETURNS trigger AS $$ BEGIN "
            "IF NEW.COD_UNDI = 50 THEN RAISE EXCEPTION 'unidad 50 rechazada'; END IF; "
            "RETURN NEW; END $$ LANGUAGE plpgsql; "
            "CREATE TRIGGER rechazo BEFORE INSERT ON NM_UNDIE FOR EACH ROW EXECUTE FUNCTION "
            "rechazo()");
    }
    session->TypePercentages({"50", "0", "50"});
    EXPECT_NE(session->Save().find("unidad 50 rechazada"), std::string::npos);
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}})) << "the change of unit 5 rolled back";
    EXPECT_EQ(session->Dm().QryNmUndie->ChangeCount(), 0) << "nothing left to send again";

    db->Exec(GetParam() == BackendKind::SQLite ? "DROP TRIGGER rechazo"
                                               : "DROP TRIGGER rechazo ON NM_UNDIE");
    session->TypePercentages({"30", "0", "70"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 30.0}, {50, 70.0}}))
        << "the value typed last, not the refused one";
}

TEST_P(SplitTest, AnotherClerksSaveSinceTheLoadRefusesTheSave) {
    AddSplit(*db, 1, 1001, "C-1", 5, 60.0);
    AddSplit(*db, 1, 1001, "C-1", 7, 40.0);
    AddSplit(*db, 1, 1001, "O'1", 5, 100.0);
    Open();
    // Another clerk's save of another contract changes nothing for this one.
    db->Exec("UPDATE NM_UNDIE SET POR_UNDI = 90 WHERE NRO_CONT = 'O''1' AND COD_UNDI = 5");
    db->Exec(
        "INSERT INTO NM_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_UNDI) "
        "VALUES (1, 1001, 'O''1', 7, 10)");
    session->TypePercentages({"50", "50", "0"});
    ASSERT_EQ(session->Save(), "");

    // Then one saves this contract after it was loaded here.
    db->Exec("UPDATE NM_UNDIE SET POR_UNDI = 25 WHERE NRO_CONT = 'C-1' AND COD_UNDI = 5");
    db->Exec(
        "INSERT INTO NM_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_UNDI) "
        "VALUES (1, 1001, 'C-1', 50, 25)");
    session->TypePercentages({"100", "0", "0"});
    const std::string refusal = session->Save();
    EXPECT_TRUE(
        refusal.starts_with("Otro usuario cambió la distribución del contrato C-1 del "
                            "empleado 1001 desde que se cargó"))
        << refusal;
    EXPECT_TRUE(refusal.ends_with(": no se guardó nada.")) << refusal;
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 25.0}, {7, 50.0}, {50, 25.0}}));
    // Reloading shows what is stored now, and from there the save goes through.
    session->Dm().PorcentajeEmpleado();
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"25", "50", "25"}));
    session->TypePercentages({"100", "0", "0"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
}

// After another clerk's save the refusal names her, and the clerk may load
// the stored split beside what she typed: all of hers kept, or hers only
// where she changed what she had loaded. Nothing is saved until she saves.
TEST_P(SplitTest, AfterAnotherClerksSaveTheTypedSplitIsKeptBesideTheStoredOne) {
    const struct {
        bool onlyChanges;
        std::vector<std::string> grid;  // units 5, 7, 50
    } cases[] = {
        {false, {"60", "20", "20"}},  // as she typed it
        {true, {"30", "20", "20"}},   // unit 5, which she left alone, as the other saved it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onlyChanges);
        db->Exec("DELETE FROM NM_UNDIE");
        AddSplit(*db, 1, 1001, "C-1", 5, 60.0);
        AddSplit(*db, 1, 1001, "C-1", 7, 40.0);
        session.reset();  // one module at a time
        Open();
        session->TypePercentages({"60", "20", "20"});
        db->Exec("UPDATE NM_UNDIE SET POR_UNDI = 30 WHERE COD_UNDI = 5");
        db->Exec("UPDATE NM_UNDIE SET POR_UNDI = 70 WHERE COD_UNDI = 7");
        db->Exec(
            "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, "
            "POR_NUEV, HIS_TIPO, HIS_USUA, HIS_HORA) VALUES (1, 1001, 'C-1', 7, 40, 70, 'M', "
            "'beto', :H)",
            {P("H", rtl::DateTime::FromParts(2025, 3, 14, 10, 15, 22))});
        EXPECT_EQ(session->Save(),
                  "Otro usuario cambió la distribución del contrato C-1 del empleado 1001 desde "
                  "que se cargó (beto la guardó el 14/03/2025 10:15:22): no se guardó nada.");

        session->Dm().CargarGuardadaConLoEscrito(c.onlyChanges);
        EXPECT_EQ(session->Percentages(), c.grid);
        const vcl::TStringGrid& grid = *session->Form().SGUnidad;
        ASSERT_EQ(grid.ColCount(), 4);
        EXPECT_EQ(rtl::ToUtf8(grid.Cell(3, 0)), "Guardado ahora");
        EXPECT_EQ(rtl::ToUtf8(grid.Cell(3, 1)) + " " + rtl::ToUtf8(grid.Cell(3, 2)) + " " +
                      rtl::ToUtf8(grid.Cell(3, 3)),
                  "30 70 0");
        EXPECT_EQ(Stored(), (std::map<int, double>{{5, 30.0}, {7, 70.0}})) << "nothing saved";
    }
    // One more save stores hers: it now starts from what is stored.
    session->TypePercentages({"60", "20", "20"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 60.0}, {7, 20.0}, {50, 20.0}}));
    EXPECT_EQ(session->Form().SGUnidad->ColCount(), 3) << "the reload puts the grid back";
}

// The grid keeps what the clerk typed for one contract while the list stands
// on another: the save touches neither.
TEST_P(SplitTest, AGridOfAnotherContractIsNotSaved) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    AddSplit(*db, 1, 1001, "O'1", 7, 100.0);
    Open();
    session->TypePercentages({"40", "0", "60"});
    // Code that moves the list with its controls held back: no reload.
    session->Dm().QryEmpleados->DisableControls();
    session->GoToContract(1001, "O'1");
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"40", "0", "60"}));
    EXPECT_EQ(session->Save(),
              "La grilla muestra la distribución del contrato C-1 del empleado 1001, no la del "
              "contrato O'1 del empleado 1001: no se guardó nada. Cancele para cargar la del "
              "contrato seleccionado.");
    EXPECT_EQ(Stored("C-1"), (std::map<int, double>{{5, 100.0}}));
    EXPECT_EQ(Stored("O'1"), (std::map<int, double>{{7, 100.0}}));
    session->Dm().QryEmpleados->EnableControls();
}

TEST_P(SplitTest, WithoutAContractNothingIsSaved) {
    AddCompany(*db, 2, "Sin Contratos");
    AddUnit(*db, 2, 1, "Unica");
    session = std::make_unique<ModuleSession>(*db, 2);
    session->Form().AsignacionUnidades();
    session->Dm().PorcentajeEmpleado();
    EXPECT_EQ(session->Total(), "0 %");
    session->TypePercentages({"100"});
    EXPECT_EQ(session->Save(),
              "No hay un contrato seleccionado: la distribución no se puede guardar");
    EXPECT_TRUE(db->Query("SELECT * FROM NM_UNDIE").rows.empty()) << "no orphan rows";
}

TEST_P(SplitTest, AValueThatStoresAsZeroIsAZero) {
    AddSplit(*db, 1, 1001, "C-1", 5, 90.0);
    AddSplit(*db, 1, 1001, "C-1", 7, 10.0);
    Open();
    session->TypePercentages({"100", "1e-400", "0"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}})) << "no row at 0: unit 7 removed";
}

// Another session holds the rows: the save waits a bounded time, then fails
// and stores nothing.
TEST_P(SplitTest, ALockHeldElsewhereFailsTheSaveWithinTheTimeout) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    Open();
    server::Backend& other = db->Direct();
    other.Begin();  // SQLite: the writer's lock
    other.Execute(u"UPDATE NM_UNDIE SET POR_UNDI = POR_UNDI WHERE NRO_CONT = 'C-1'", {});
    session->TypePercentages({"50", "50", "0"});
    const auto start = std::chrono::steady_clock::now();
    const std::string message = session->Save();
    const auto waited = std::chrono::steady_clock::now() - start;
    other.Rollback();
    EXPECT_NE(message.find(GetParam() == BackendKind::SQLite ? "ocupada por otro usuario"
                                                             : "tiene bloqueados estos datos"),
              std::string::npos)
        << message;
    EXPECT_LT(waited, std::chrono::seconds(15)) << "bounded by the lock timeout";
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"50", "50", "0"}));
}

// The server drops the clerk's session in the middle of a save: nothing of
// the save is stored, and the next save connects again and goes through.
// A session the server can end is PostgreSQL's.
class PostgresSplitTest : public SplitTest {};

TEST_P(PostgresSplitTest, ALostConnectionInTheMiddleStoresNothingOfTheSave) {
    for (int unit : {5, 7, 50}) {
        AddSplit(*db, 1, 1001, "C-1", unit, unit == 5 ? 100.0 : 0.0);
    }
    db->Exec(
        "CREATE FUNCTION corte() RETURNS trigger AS $$ BEGIN "
        "IF NEW.COD_UNDI = 50 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
        "RETURN NEW; END $$ LANGUAGE plpgsql; "
        "CREATE TRIGGER corte BEFORE UPDATE ON NM_UNDIE FOR EACH ROW EXECUTE FUNCTION corte()");
    Open();
    session->TypePercentages({"20", "30", "50"});
    EXPECT_NE(session->Save().find("conexión"), std::string::npos);
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}, {7, 0.0}, {50, 0.0}}))
        << "units 5 and 7 were written before the session ended: rolled back with it";
    db->Exec("DROP TRIGGER corte ON NM_UNDIE");
    session->Dm().PorcentajeEmpleado();
    session->TypePercentages({"20", "30", "50"});
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 20.0}, {7, 30.0}, {50, 50.0}}));
}

// A full disk in the middle of a save: SQLite refuses to grow the file (a
// page limit is SQLite's).
class SqliteSplitTest : public SplitTest {};

TEST_P(SqliteSplitTest, AFullDatabaseLeavesTheStoredSplitAsItWas) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    Open();
    // The module's own connection may not grow the file; rows next to the
    // contract's fill the pages its insertions would need.
    auto run = [&](const std::string& sql) {
        rtl::Variant statement = rtl::Variant::Array({rtl::Variant(rtl::FromUtf8(sql))});
        rtl::Variant unused;
        rtl::Variant error = rtl::String();
        rtl::Variant* args[] = {&statement, &unused, &error};
        return session->Form().DCOMCnction->CallMethod(u"EjecutarSQL", args).AsInt32();
    };
    const std::string pages =
        rtl::ToUtf8(db->Query("PRAGMA page_count").rows.at(0).at(0).AsString());
    ASSERT_EQ(run("PRAGMA max_page_count = " + pages), 0);
    int filler = 0;
    while (run("INSERT INTO NM_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_UNDI) "
               "VALUES (1, 1001, 'C-1x', " +
               std::to_string(++filler) + ", 1)") == 0) {
        ASSERT_LT(filler, 100000);
    }
    session->TypePercentages({"40", "30", "30"});
    const std::string message = session->Save();
    EXPECT_NE(message.find("llenos"), std::string::npos) << message;
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
}

// The immutable attribute of a file (chattr +i) for a scope: not even a
// descriptor open on it may write, as when a file or its mount stops taking
// writes under a running program. Only root may set it.
class Immutable {
  public:
    explicit Immutable(std::vector<std::string> files) : files_(std::move(files)) {
        for (const std::string& file : files_) {
            if (!Set(file, true)) {
                error_ = file + ": " + std::strerror(errno);
                return;
            }
            done_.push_back(file);
        }
    }
    ~Immutable() {
        for (const std::string& file : done_) {
            Set(file, false);
        }
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    // Why it could not be set; empty when it was.
    const std::string& Error() const { return error_; }

  private:
    static bool Set(const std::string& file, bool on) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                           ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        const int saved = errno;
        if (fd >= 0) {
            close(fd);
        }
        errno = saved;
        return done;
    }
    std::vector<std::string> files_;
    std::vector<std::string> done_;
    std::string error_;
};

// The file stops taking writes while the clerk's connection is open on it:
// the save is refused with the read-only message, not an I/O error.
TEST_P(SqliteSplitTest, AFileThatStopsTakingWritesRefusesTheSaveAsReadOnly) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    Open();
    const std::string path = rtl::ToUtf8(db->Params().server);
    std::string message;
    {
        const Immutable immutable({path, path + "-wal"});
        if (!immutable.Error().empty()) {
            if (OnCi()) {
                FAIL() << "CI=true but the test cannot make a file immutable (it needs root): "
                       << immutable.Error();
            }
            GTEST_SKIP() << "cannot make a file immutable (root only): " << immutable.Error();
        }
        session->TypePercentages({"40", "30", "30"});
        message = session->Save();
    }
    EXPECT_EQ(message.rfind("No se puede guardar: el archivo " + path + " solo se puede leer (", 0),
              0u)
        << message;
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
}

std::string BackendOf(const ::testing::TestParamInfo<BackendKind>& info) {
    return BackendName(info.param);
}
INSTANTIATE_TEST_SUITE_P(Backends, SplitTest, ::testing::ValuesIn(AvailableBackends()), BackendOf);
INSTANTIATE_TEST_SUITE_P(Backends, PostgresSplitTest, ::testing::Values(BackendKind::PostgreSQL),
                         BackendOf);
INSTANTIATE_TEST_SUITE_P(Backends, SqliteSplitTest, ::testing::Values(BackendKind::SQLite),
                         BackendOf);

}  // namespace
