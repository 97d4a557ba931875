// The history of the splits' changes: a row per unit a save removed,
// changed or inserted, written in the save's own transaction; the table made
// on first use; the history a contract and a company show.
#include <gtest/gtest.h>

#include "framework/QHistorial.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

using namespace testing_support;

struct HistoryRow {
    int unit;
    rtl::Variant before;
    rtl::Variant after;
    std::string kind;
    std::string user;
    bool operator==(const HistoryRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HistoryRow& r) {
    return out << r.kind << " " << r.unit << " " << rtl::ToUtf8(r.before.AsString()) << " -> "
               << rtl::ToUtf8(r.after.AsString()) << " " << r.user;
}

// Company 1 with units 5, 7 and 50; employee 1001 with contracts C-1 and C-2.
class HistoryTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        AddAnaAtIndustriasAndinas(*db, {"C-1", "C-2"});
    }

    void Open(const std::string& contract = "C-1") {
        session.reset();  // one module at a time
        session = std::make_unique<ModuleSession>(*db, 1);
        session->GoToContract(1001, contract);
        session->Dm().PorcentajeEmpleado();
    }

    // Who the history names for the module's saves: the user code the
    // module writes on SQLite; on PostgreSQL, whose triggers write it, the
    // login role.
    std::string Saver() const {
        return GetParam() == BackendKind::SQLite ? "ana" : rtl::ToUtf8(db->Params().user);
    }

    // PostgreSQL's history also records the fixture's own splits: they are
    // not the test's.
    void ForgetFixtureHistory() { db->Exec("DELETE FROM RR_HIST_UNDIE"); }

    // The history as stored, in the order written.
    std::vector<HistoryRow> History() {
        std::vector<HistoryRow> out;
        for (const auto& row : db->Query("SELECT COD_UNDI, POR_ANTE, POR_NUEV, HIS_TIPO, HIS_USUA "
                                         "FROM RR_HIST_UNDIE ORDER BY HIS_SECU")
                                   .rows) {
            out.push_back({row[0].AsInt32(), row[1], row[2], rtl::ToUtf8(row[3].AsString()),
                           rtl::ToUtf8(row[4].AsString())});
        }
        return out;
    }

    // The rows added since the history was `before`.
    std::vector<HistoryRow> Added(const std::vector<HistoryRow>& before) {
        std::vector<HistoryRow> now = History();
        EXPECT_GE(now.size(), before.size());
        now.erase(now.begin(),
                  now.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), now.size())));
        return now;
    }

    std::map<int, double> Stored() {
        std::map<int, double> out;
        for (const StoredSplit& s : StoredSplits(*db, 1, 1001, "C-1")) {
            out[s.unit] = s.percentage.AsDouble();
        }
        return out;
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
};

const rtl::Variant kNone = rtl::Variant(rtl::Null{});

TEST_P(HistoryTest, ASaveLeavesARowPerUnitItRemovedChangedOrInserted) {
    AddSplit(*db, 1, 1001, "C-1", 5, 40.0);
    AddSplit(*db, 1, 1001, "C-1", 7, 60.0);
    ForgetFixtureHistory();
    Open();
    session->TypePercentages(Localized({"0", "30", "70"}));
    ASSERT_EQ(session->Save(), "");
    const std::string who = Saver();
    const std::vector<HistoryRow> expected = {
        {5, 40.0, kNone, "E", who}, {7, 60.0, 30.0, "M", who}, {50, kNone, 70.0, "A", who}};
    EXPECT_EQ(History(), expected);
    const auto times = db->Query("SELECT DISTINCT HIS_HORA FROM RR_HIST_UNDIE").rows;
    EXPECT_EQ(times.size(), 1u) << "one time for the whole save";

    // The same split again changes nothing and adds nothing.
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(History(), expected);

    // The contract's history, newest first, as the form's command shows it.
    const THistorial h = session->Dm().HistorialContrato();
    EXPECT_EQ(rtl::ToUtf8(h.titulo),
              "Historial de cambios del contrato C-1 del empleado 1001 (ANA MARIA PEREZ GOMEZ)");
    ASSERT_EQ(h.filas.size(), 3u);
    std::vector<std::vector<std::string>> shown;
    for (size_t f = 0; f < h.filas.size(); ++f) {
        std::vector<std::string>& line = shown.emplace_back();
        for (size_t c = 1; c < h.columnas.size(); ++c) {
            line.push_back(rtl::ToUtf8(h.Texto(f, c)));
        }
    }
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {who, "50", "Producción", "Alta", "", "70"},
                         {who, "7", "Bodega", "Modificación", "60", "30"},
                         {who, "5", "Ventas", "Eliminación", "40", ""}}));
    // Another contract's history is its own.
    session->GoToContract(1001, "C-2");
    EXPECT_TRUE(session->Dm().HistorialContrato().filas.empty());
}

// A save refused anywhere leaves no history, and a history that cannot be
// written refuses the save: both are one transaction.
TEST_P(HistoryTest, ARefusedSaveLeavesNoHistory) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    const bool sqlite = GetParam() == BackendKind::SQLite;
    struct Case {
        const char* what;
        std::vector<std::string> typed;
        std::string setUp;     // run before the save
        std::string tearDown;  // run after it
        std::string says;
    };
    const std::string pgRefuse =
        "CREATE FUNCTION rechazo() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'rechazado'; END "
        "$$ LANGUAGE plpgsql; ";
    const Case cases[] = {
        {"a total under 100", {"50", "40", "0"}, "", "", "No Puede Ser Menor el 100%"},
        {"another clerk saved in between",
         {"50", "50", "0"},
         "UPDATE NM_UNDIE SET POR_UNDI = 99 WHERE COD_UNDI = 5",
         "UPDATE NM_UNDIE SET POR_UNDI = 100 WHERE COD_UNDI = 5",
         "Otro usuario cambió la distribución"},
        {"a statement of the split refused",
         {"50", "50", "0"},
         sqlite
             ? "CREATE TRIGGER rechazo BEFORE UPDATE ON NM_UNDIE BEGIN SELECT RAISE(ABORT, "
               "'rechazado'); END"
             : pgRefuse + "CREATE TRIGGER rechazo BEFORE UPDATE ON NM_UNDIE FOR EACH ROW EXECUTE "
                          "FUNCTION rechazo()",
         sqlite ? "DROP TRIGGER rechazo"
                : "DROP TRIGGER rechazo ON NM_UNDIE; DROP FUNCTION rechazo()",
         "rechazado"},
        {"the history refused",
         {"50", "50", "0"},
         sqlite ? "CREATE TRIGGER rechazo BEFORE INSERT ON RR_HIST_UNDIE BEGIN SELECT "
                  "RAISE(ABORT, 'rechazado'); END"
                : pgRefuse + "CREATE TRIGGER rechazo BEFORE INSERT ON RR_HIST_UNDIE FOR EACH ROW "
                             "EXECUTE FUNCTION rechazo()",
         sqlite ? "DROP TRIGGER rechazo"
                : "DROP TRIGGER rechazo ON RR_HIST_UNDIE; DROP FUNCTION rechazo()",
         // PostgreSQL's own trigger writes it with the split's statement.
         sqlite ? "No se pudo guardar el historial de cambios: rechazado" : "rechazado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        session->TypePercentages(Localized(c.typed));
        if (!c.setUp.empty()) {
            db->Exec(c.setUp);
        }
        const std::vector<HistoryRow> before = History();
        const std::string message = session->Save();
        EXPECT_TRUE(Added(before).empty());
        if (!c.tearDown.empty()) {
            db->Exec(c.tearDown);
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
        EXPECT_EQ(session->Dm().QryHistorial->ChangeCount(), 0) << "nothing to send again";
    }
    // Once the cause is gone, the same session saves with its history.
    Open();
    session->TypePercentages(Localized({"50", "50", "0"}));
    const std::vector<HistoryRow> before = History();
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(Added(before), (std::vector<HistoryRow>{{5, 100.0, 50.0, "M", Saver()},
                                                      {7, kNone, 50.0, "A", Saver()}}));
}

// A database made before the history existed gets its table on first use.
TEST_P(HistoryTest, ADatabaseWithoutTheHistoryGetsItOnFirstUse) {
    AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
    db->Exec("DROP TABLE RR_HIST_UNDIE");
    Open();
    EXPECT_TRUE(session->Dm().HistorialContrato().filas.empty()) << "a read makes it";
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM RR_HIST_UNDIE").rows.at(0).at(0).AsInt32(), 0);

    // So does a save, inside its transaction.
    db->Exec("DROP TABLE RR_HIST_UNDIE");
    Open();
    session->TypePercentages(Localized({"0", "100", "0"}));
    ASSERT_EQ(session->Save(), "");
    EXPECT_EQ(History(), (std::vector<HistoryRow>{{5, 100.0, kNone, "E", Saver()},
                                                  {7, kNone, 100.0, "A", Saver()}}));
}

// Rows of the history are only ever added, whoever asks the server.
TEST_P(HistoryTest, TheServerTakesNoChangeOrRemovalOfTheHistory) {
    Open();
    db->Exec(
        "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_NUEV, HIS_TIPO, "
        "HIS_USUA, HIS_HORA) VALUES (1, 1001, 'C-1', 5, 100, 'A', 'ana', '2024-01-02 03:04:05')");
    VClientDataSet& ds = *session->Dm().QryHistorialLectura;
    ds.Close();
    ds.Params().Clear();
    ds.SetCommandText(u"SELECT HIS_SECU, POR_NUEV FROM RR_HIST_UNDIE");
    ds.Open();
    ds.Edit();
    ds.FieldByName(u"POR_NUEV")->SetAsFloat(0);
    ds.Post();
    EXPECT_THROW(ds.ApplyUpdates(-1), rtl::EDatabaseError);
    ds.CancelUpdates();
    ds.Delete();
    EXPECT_THROW(ds.ApplyUpdates(-1), rtl::EDatabaseError);
    ds.CancelUpdates();
    ds.Close();
    EXPECT_EQ(History(), (std::vector<HistoryRow>{{5, kNone, 100.0, "A", "ana"}}));
}

// The batch run's file: a byte-order mark, then the plain form (machine
// numbers whatever the regional setting) or the regional one.
TEST_P(HistoryTest, TheCompanysHistoryAsCsv) {
    AddCompany(*db, 2, "Otra");
    AddUnit(*db, 2, 1, "Unica");
    db->Exec(
        "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, POR_NUEV, "
        "HIS_TIPO, HIS_USUA, HIS_HORA) VALUES "
        "(1, 1001, 'C-1', 5, NULL, 33.4, 'A', 'ana', '2024-01-02 03:04:05'), "
        "(2, 77, 'X', 1, 10, NULL, 'E', 'luis', '2024-01-02 03:04:06'), "
        "(1, 1001, 'C,\"2', 7, 66.6, 12.5, 'M', 'ana', '2024-01-03 10:00:00')");
    Open();
    const THistorial historial = session->Dm().HistorialEmpresa();
    EXPECT_EQ(historial.Csv(rtl::CsvStyle::Plain),
              "\xEF\xBB\xBF"
              "cod_empr,cod_empl,nro_cont,cod_undi,por_anterior,por_nuevo,tipo,usuario,hora\r\n"
              "1,1001,C-1,5,,33.4,A,ana,2024-01-02 03:04:05\r\n"
              "1,1001,\"C,\"\"2\",7,66.6,12.5,M,ana,2024-01-03 10:00:00\r\n");
    const RegionalScope comma(u',', u'.');
    EXPECT_EQ(historial.Csv(rtl::CsvStyle::Regional),
              "\xEF\xBB\xBF"
              "cod_empr;cod_empl;nro_cont;cod_undi;por_anterior;por_nuevo;tipo;usuario;hora\r\n"
              "1;1001;C-1;5;;33,4;A;ana;2024-01-02 03:04:05\r\n"
              "1;1001;\"C,\"\"2\";7;66,6;12,5;M;ana;2024-01-03 10:00:00\r\n");
}

// Where nothing may be written, the history's command says why it has none
// (a database opened read-only is SQLite's).
TEST(HistoryReadOnly, ADatabaseWithoutTheHistorySaysWhy) {
    TestDatabase db(BackendKind::SQLite);
    AddCompany(db, 1, "Industrias Andinas");
    AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
    AddContract(db, 1, 1001, "C-1");
    db.Exec("DROP TABLE RR_HIST_UNDIE");
    const std::string path = rtl::ToUtf8(db.Params().server);
    testdb::ReadOnlyAccess readOnly(path);
    ModuleSession session(db, 1);
    try {
        session.Dm().HistorialContrato();
        ADD_FAILURE() << "a history without its table";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(rtl::ToUtf8(e.Message()),
                  "El archivo " + path +
                      " no tiene la tabla RR_HIST_UNDIE y no se puede crear: la base de datos "
                      "solo se puede leer");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
