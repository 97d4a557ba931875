// The data module's datasets as designed, and the display-only fields its
// handlers compute from the employee and unit tables.
#include <gtest/gtest.h>

#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;

// The module is built alone, with no owner, form or session, so the values checked are the ones
// its construction leaves.
TEST(DataModuleDesign, QueryTextsParametersAndStoredFilters) {
    TDtmNmUndie dm(nullptr);
    // One row per dataset. The lines carry no line ends, since the loop adds them. An empty list
    // is an expectation too: QryGnEmpre and QryNmContr must have parameters but no query text.
    struct Expected {
        VClientDataSet* ds;
        const char16_t* provider;
        std::vector<rtl::String> lines;
        std::vector<rtl::String> params;
        const char16_t* filter;
    };
    // The texts are compared character by character, so leading, double and trailing blanks count.
    // The order of the parameters counts as well: tests below set them by index.
    const Expected expected[] = {
        {dm.QryNmUndie,
         u"DtsPNmUndie",
         {u"SELECT *  FROM NM_UNDIE", u" WHERE COD_EMPR = :CODEMPR", u"  AND COD_EMPL = :CODEMPL",
          u"  AND NRO_CONT = :NROCONT", u" ORDER BY COD_UNDI"},
         {u"CODEMPR", u"CODEMPL", u"NROCONT"},
         u"cod_empr > 0"},
        {dm.QryEmpleados, u"DtsPEmpleados", {u"SELECT *", u"FROM NM_CONTR"}, {}, u"COD_EMPL > 0"},
        {dm.QryUnidades,
         u"DtsPUnidades",
         {u"SELECT cod_empr,cod_unid,nom_unid", u"FROM    NM_CUDIS",
          u"WHERE COD_EMPR = :P_COD_EMPR"},
         {u"P_COD_EMPR"},
         u"COD_UNID > 0"},
        {dm.QryBiEmple,
         u"DtsPBiEmple",
         {u"SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE", u" FROM     BI_EMPLE",
          u" WHERE  COD_EMPR = :P_COD_EMPR", u"       AND COD_EMPL = :P_COD_EMPL "},
         {u"P_COD_EMPR", u"P_COD_EMPL"},
         u"COD_EMPL > 0"},
        {dm.QrUndieRpt,
         u"DtsPUndieRpt",
         {u"select act_usua,act_hora,act_esta, cod_empr,cod_empl,nro_cont,cod_undi,por_undi",
          u"from    nm_undie", u"where cod_empr = :P_COD_EMPR", u"ORDER  by cod_undi"},
         {u"P_COD_EMPR"},
         u""},
        {dm.QryNmUndie2,
         u"DtsPNmUndie2",
         {u"SELECT * FROM NM_UNDIE ", u" WHERE COD_EMPR = :P_COD_EMPR  ",
          u"      AND COD_EMPL  = :P_COD_EMPL  ", u"      AND NRO_CONT = :P_NRO_CONT  ",
          u"      AND COD_UNDI  = :P_COD_UNDI"},
         {u"P_COD_EMPR", u"P_COD_EMPL", u"P_NRO_CONT", u"P_COD_UNDI"},
         u""},
        {dm.QryGnEmpre, u"DtsGnEmpre", {}, {u"PSM_COD_EMPR"}, u""},
        {dm.QryNmContr, u"DtsPNmContr", {}, {u"P_COD_EMPR", u"P_COD_EMPL", u"P_NRO_CONT"}, u""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(rtl::ToUtf8(e.ds->Name()));
        EXPECT_EQ(e.ds->ProviderName(), e.provider);
        rtl::String text;
        for (const rtl::String& line : e.lines) {
            text += line + u"\r\n";
        }
        EXPECT_EQ(e.ds->CommandText(), text);
        EXPECT_EQ(e.ds->SQL().Items(), e.lines);
        // Stops the test on a wrong count, because the loop below indexes the dataset's parameters
        // up to the expected count.
        ASSERT_EQ(e.ds->Params().Count(), static_cast<int>(e.params.size()));
        for (size_t i = 0; i < e.params.size(); ++i) {
            EXPECT_EQ(e.ds->Params()[static_cast<int>(i)].Name(), e.params[i]);
        }
        EXPECT_EQ(e.ds->Filter(), e.filter);
        EXPECT_FALSE(e.ds->Filtered()) << "stored filters are switched off";
        EXPECT_EQ(e.ds->Company(), 0);
        EXPECT_FALSE(e.ds->VAuditFields());
        EXPECT_FALSE(e.ds->Active());
    }
    db::TField* f = dm.QryEmpleados->FieldByName(u"DtfNmbEmpleado");
    EXPECT_EQ(f->FieldKind(), db::FieldKind::Calculated);
    EXPECT_EQ(f->Size(), 50);
    EXPECT_EQ(f->DisplayLabel(), u"Nombres");
    EXPECT_EQ(dm.QryEmpleados->FieldByName(u"cod_empl")->DisplayLabel(), u"Identificación");
    EXPECT_EQ(dm.QrUndieRpt->FieldByName(u"DtfNmbUnidad")->FieldKind(), db::FieldKind::Lookup);
    EXPECT_EQ(dm.FindComponent(u"QryNmUndiePOR_UNDI"), dm.QryNmUndiePOR_UNDI);
}

TEST(DataModuleDesign, EveryDatasetNamesTheFormsConnection) {
    TestDatabase db(BackendKind::SQLite);
    AddCompany(db, 1, "Uno");
    ModuleSession s(db, 1);
    db::TCustomRemoteServer* connection = s.Form().DCOMCnction;
    // The module and the form each list only their own components, so both are walked. The casts
    // give the two pointers the common type that the braced list needs.
    for (vcl::TComponent* c :
         {static_cast<vcl::TComponent*>(&s.Dm()), static_cast<vcl::TComponent*>(&s.Form())}) {
        for (int i = 0; i < c->ComponentCount(); ++i) {
            if (auto* ds = dynamic_cast<db::TClientDataSet*>(c->Component(i))) {
                EXPECT_EQ(ds->RemoteServer(), connection) << rtl::ToUtf8(ds->Name());
            }
        }
    }
}

// Two companies, names chosen for their length and blanks, and a contract whose employee does not
// exist. The database is made only after the backend check in SetUp, so the pointer starts empty.
class CalcFieldsTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        AddCompany(*db, 1, "Industrias Andinas");
        AddCompany(*db, 3, "Servicios del Caribe");
        AddUnit(*db, 1, 5, "Ventas");
        // The closing Z is the 51st character of the full name, so its absence there shows where
        // the name field cuts.
        AddEmployee(*db, 1, 1001, std::string(25, 'N'), std::string(24, 'A') + "Z", "I-1001");
        // The blanks after the first name and before the surname must not reach the joined name,
        // which the report test expects as ROSA DIAZ.
        AddEmployee(*db, 1, 1002, "ROSA   ", "   DIAZ");
        AddEmployee(*db, 3, 3001, "PEDRO", "LOPEZ", "I-3001");
        AddContract(*db, 1, 1001, "C-1");
        AddContract(*db, 1, 1002, "C-2");
        AddContract(*db, 1, 9999, "C-9");  // no such employee
        AddContract(*db, 3, 3001, "K-1");
    }
    std::string Str(db::TField* f) { return rtl::ToUtf8(f->AsString()); }
    std::unique_ptr<TestDatabase> db;
};

TEST_P(CalcFieldsTest, EmployeeNamesComeFromTheEmployeeTable) {
    ModuleSession s(*db, 1);
    TDtmNmUndie& dm = s.Dm();
    // The company query is opened by hand for company 1 before the move to a contract, so that its
    // row is there when DtfNmbEmpresa is read.
    dm.QryGnEmpre->Params()[0].SetAsSmallInt(1);
    dm.QryGnEmpre->Open();

    s.GoToContract(1001, "C-1");
    // 25 + 1 + 25 characters: the name field keeps the first 50.
    EXPECT_EQ(Str(dm.QryEmpleadosDtfNmbEmpleado),
              std::string(25, 'N') + " " + std::string(24, 'A'));
    EXPECT_EQ(Str(dm.QryEmpleadosDtfNmbsEmpleado), std::string(25, 'N'));
    EXPECT_EQ(Str(dm.QryEmpleadosDtfApeEmpleado), std::string(24, 'A') + "Z");
    EXPECT_EQ(Str(dm.QryEmpleadosDtfCodInte), "I-1001");
    EXPECT_EQ(rtl::ToUtf8(rtl::TrimRight(dm.QryEmpleadosDtfNmbEmpresa->AsString())),
              "Industrias Andinas");

    // Employee 9999 has a contract but no row in the employee table. The company name does not
    // depend on that row and stays, while the four employee fields must be null and not keep the
    // values of 1001 shown just before.
    s.GoToContract(9999, "C-9");
    EXPECT_EQ(rtl::ToUtf8(rtl::TrimRight(dm.QryEmpleadosDtfNmbEmpresa->AsString())),
              "Industrias Andinas");
    for (db::TField* f : {dm.QryEmpleadosDtfNmbEmpleado, dm.QryEmpleadosDtfNmbsEmpleado,
                          dm.QryEmpleadosDtfApeEmpleado, dm.QryEmpleadosDtfCodInte}) {
        EXPECT_TRUE(f->IsNull()) << rtl::ToUtf8(f->Name());
    }
}

TEST_P(CalcFieldsTest, EveryComputationAsksTheServerForTheEmployeeOnly) {
    ModuleSession s(*db, 1);
    TDtmNmUndie& dm = s.Dm();
    s.GoToContract(1001, "C-1");
    // Checked before counting, because a units query still to be opened would add its own request
    // to the first pass.
    ASSERT_TRUE(dm.QryUnidades->Active()) << "the calculation prepared the units query";
    // Two computations of one record: two employee queries, no units query.
    for (int i = 0; i < 2; ++i) {
        const uint64_t before = s.Requests();
        // The empty action is enough: visiting the record through WithRecord makes its fields be
        // computed again. One request on the second pass too shows that the employee is asked for
        // each time and not remembered.
        dm.QryEmpleados->WithRecord(dm.QryEmpleados->RecNo(), [] {});
        EXPECT_EQ(s.Requests() - before, 1u);
    }
}

TEST_P(CalcFieldsTest, AllCompaniesNameEachEmployeeUnderItsOwnCompany) {
    // Company 0 stands for all companies. The employee query still needs one company, so it has to
    // come from the contract's own record: 3 for employee 3001, then 1 for 1001.
    ModuleSession s(*db, 0);
    TDtmNmUndie& dm = s.Dm();
    s.GoToContract(3001, "K-1");
    EXPECT_EQ(Str(dm.QryEmpleadosDtfNmbEmpleado), "PEDRO LOPEZ");
    s.GoToContract(1001, "C-1");
    EXPECT_EQ(Str(dm.QryEmpleadosDtfCodInte), "I-1001");
    // Under all companies the units query holds every company's units.
    EXPECT_EQ(dm.QryUnidades->CommandText(),
              u"SELECT cod_empr,cod_unid,nom_unid\r\nFROM    NM_CUDIS\r\n");
}

TEST_P(CalcFieldsTest, ReportRowsJoinTheNamesWithOneBlank) {
    AddSplit(*db, 1, 1002, "C-2", 5, 100.0);
    DropSplitKeys(*db);  // the employee, the contract and unit 6 are gone
    AddSplit(*db, 1, 9999, "C-9", 6, 100.0);
    ModuleSession s(*db, 1);
    TDtmNmUndie& dm = s.Dm();
    // Closed first so that the new parameter is used when the query opens. The report's unit name
    // is a lookup field and needs the units of company 1 loaded.
    dm.QryUnidades->Close();
    dm.QryUnidades->Params()[0].SetAsSmallInt(1);
    dm.QryUnidades->Open();
    dm.QrUndieRpt->Params()[0].SetAsSmallInt(1);
    dm.QrUndieRpt->Open();
    // The report is ordered by unit, so the row of unit 5 comes first and the row with the missing
    // employee and unit 6 comes second.
    ASSERT_EQ(dm.QrUndieRpt->RecordCount(), 2);
    EXPECT_EQ(Str(dm.QrUndieRptDtfNmbEmpleado), "ROSA DIAZ");
    // Fixed-width text: PostgreSQL pads it to its size.
    EXPECT_EQ(rtl::ToUtf8(rtl::TrimRight(dm.QrUndieRpt->FieldByName(u"DtfNmbUnidad")->AsString())),
              "Ventas");
    dm.QrUndieRpt->Next();
    // Both names are empty and only the joining blank is left, unlike DtfNmbEmpleado of
    // QryEmpleados, which is null for a missing employee.
    EXPECT_EQ(Str(dm.QrUndieRptDtfNmbEmpleado), " ") << "a missing employee leaves one blank";
    EXPECT_TRUE(dm.QrUndieRpt->FieldByName(u"DtfNmbUnidad")->IsNull()) << "unit 6 has no name";
    EXPECT_TRUE(gBlMuestra) << "scrolling the report rows sets the show flag";
}

INSTANTIATE_TEST_SUITE_P(Backends, CalcFieldsTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
