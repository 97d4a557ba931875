// The quick search, the query by example's name field and the order of the
// names, on every back end: the same rows in the same order on each, case
// and accents aside, whatever the user types.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/QConsultaEjemplo.h"
#include "framework/QRejilla.h"
#include "framework/VClientDataSet.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/DataAwareControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;
using Contracts = std::vector<std::string>;

// Company 1: six employees whose names differ in accents and case.
class SearchTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        vcl::Services().Reset();
        db = std::make_unique<TestDatabase>(GetParam());
        AddCompany(*db, 1, "Industrias Andinas");
        AddUnit(*db, 1, 5, "Ventas");
        const struct {
            double code;
            const char* names;
            const char* surnames;
            const char* contract;
        } people[] = {
            {1001, "Ángela", "Martínez Díaz", "A-1"}, {1002, "ANGELA MARÍA", "PÉREZ", "A-2"},
            {1003, "José", "MARTINEZ", "B-1"},        {1004, "Sofía", "Martín Núñez", "B-2"},
            {1005, "Andrés", "ÑÁÑEZ GÓMEZ", "c-1"},   {1006, "Luis", "O'Brien 100%", "C-2"},
        };
        for (const auto& p : people) {
            AddEmployee(*db, 1, p.code, p.names, p.surnames);
            AddContract(*db, 1, p.code, p.contract);
        }
        session = std::make_unique<ModuleSession>(*db, 1);
    }
    void TearDown() override { vcl::Services().Reset(); }

    TFrmNmUndie& F() { return session->Form(); }
    Contracts Listed(bool sorted = true) {
        Contracts out;
        for (int row = 1; row <= F().DBGFrm->RecordCount(); ++row) {
            out.push_back(rtl::ToUtf8(rtl::TrimRight(F().DBGFrm->CellText(2, row))));
        }
        if (sorted) {
            std::sort(out.begin(), out.end());
        }
        return out;
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
};

TEST_P(SearchTest, TheSearchFoldsCaseAndAccentsTheSameOnEveryBackEnd) {
    const struct {
        const char16_t* typed;
        Contracts listed;
    } cases[] = {
        {u"martinez", {"A-1", "B-1"}},
        {u"MARTÍNEZ", {"A-1", "B-1"}},
        {u"martínez", {"A-1", "B-1"}},
        {u"ángela", {"A-1", "A-2"}},
        {u"áNGELA", {"A-1", "A-2"}},
        {u"Angela", {"A-1", "A-2"}},
        {u"angela maria", {"A-2"}},  // names and surnames together
        {u"nunez", {"B-2"}},         // Ñ and Ú fold too
        {u"ÑAÑEZ", {"c-1"}},
        {u"martin", {"A-1", "B-1", "B-2"}},
        {u"C-", {"C-2", "c-1"}},  // a contract number, any case
        {u"1003", {"B-1"}},       // an employee code
        {u"o'brien", {"C-2"}},    // a quote is a character like any other
        {u"100%", {"C-2"}},       // and so is %
        {u"10_%", {}},            // and _
        {u"!", {}},
        {u"%' OR '1'='1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.typed));
        ASSERT_TRUE(vcl::SetEditText(F().EdtBuscar, c.typed));
        EXPECT_EQ(Listed(), c.listed);
    }
    // The typed text travels bound, never inside the query's text.
    ASSERT_TRUE(vcl::SetEditText(F().EdtBuscar, u"o'brien"));
    EXPECT_EQ(session->Dm().QryEmpleados->CommandText().find(u"brien"), rtl::String::npos);
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());

    // The report prints what the search leaves in the list.
    ASSERT_TRUE(vcl::SetEditText(F().EdtBuscar, u"MARTÍNEZ"));
    AddSplit(*db, 1, 1001, "A-1", 5, 100.0);
    AddSplit(*db, 1, 1002, "A-2", 5, 100.0);
    AddSplit(*db, 1, 1003, "B-1", 5, 100.0);
    F().AbrirReporte();
    Contracts reported;
    TDtmNmUndie& dm = session->Dm();
    for (dm.QrUndieRpt->First(); !dm.QrUndieRpt->Eof(); dm.QrUndieRpt->Next()) {
        reported.push_back(
            rtl::ToUtf8(rtl::TrimRight(dm.QrUndieRpt->FieldByName(u"nro_cont")->AsString())));
    }
    dm.QrUndieRpt->Close();
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (Contracts{"A-1", "B-1"}));
}

TEST_P(SearchTest, NamesSortAndAreAskedForByTheSameRule) {
    const int names = 1;  // the list's name column, calculated from the employee
    ASSERT_TRUE(vcl::ClickTitle(F().DBGFrm, names));
    const Contracts ascending = {"c-1", "A-2", "A-1", "B-1", "C-2", "B-2"};
    EXPECT_EQ(Listed(false), ascending) << "Andrés, ANGELA MARÍA, Ángela, José, Luis, Sofía";
    EXPECT_EQ(F().DBGFrm->Columns()[names].SortMark(), db::TSortMark::Ascending);
    ASSERT_TRUE(vcl::ClickTitle(F().DBGFrm, names));
    EXPECT_EQ(Listed(false), Contracts(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(F().DBGFrm->Columns()[names].SortMark(), db::TSortMark::Descending);

    // The query by example offers the name and finds it anywhere in it.
    TQSDBQbe& qbe = *F().QSDBQbe;
    qbe.SetValor(u"DtfNmbEmpleado", u"MARTINEZ");
    EXPECT_EQ(Listed(), (Contracts{"A-1", "B-1"}));
    EXPECT_EQ(rtl::ToUtf8(F().LblConsulta->Caption()),
              "Consulta por ejemplo: Nombres contiene MARTINEZ");
    EXPECT_TRUE(F().spbQuitarConsulta->Visible());
    qbe.SetValor(u"nro_cont", u"B*");
    EXPECT_EQ(Listed(), (Contracts{"B-1"}));
    EXPECT_EQ(rtl::ToUtf8(F().LblConsulta->Caption()),
              "Consulta por ejemplo: Nombres contiene MARTINEZ; Nro. Contrato empieza por B");
    ASSERT_TRUE(vcl::Click(F().spbQuitarConsulta));
    EXPECT_EQ(Listed().size(), 6u);
    EXPECT_FALSE(F().LblConsulta->Visible());
    EXPECT_FALSE(F().spbQuitarConsulta->Visible());
    EXPECT_EQ(F().DBGFrm->Columns()[names].SortMark(), db::TSortMark::Descending)
        << "lifting the query keeps the order";
    ASSERT_TRUE(vcl::Click(F().QuitarFiltros1));
    EXPECT_EQ(F().DBGFrm->Columns()[names].SortMark(), db::TSortMark::None);
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SearchTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
