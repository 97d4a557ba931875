// The check of every contract's split: which contracts it lists and why, on
// both back ends, and the report it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/DataAwareControls.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"

namespace {

using namespace testing_support;

// Equality is exact in every field, the total included, so a test that compares computed totals
// has to settle their rounding difference first.
struct Listed {
    int company;
    std::string contract;
    double total;
    int units;
    std::string reason;
    bool operator==(const Listed&) const = default;
};

// googletest finds this operator through the type's namespace and prints readable lines, not raw
// bytes, when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << l.company << "/" << l.contract << " " << l.total << " " << l.units << " "
               << l.reason;
}

// A row of the fixture together with what the check should say about it. The expected number of
// units is not stored: it is the number of splits.
struct Contract {
    const char* number;
    std::vector<std::pair<int, rtl::Variant>> splits;  // unit, percentage
    const char* reason;                                // nullptr: not listed
    double total;
};

// Company 1 (units 5, 7, 50) with a contract for each kind of split;
// company 2 with one contract and no split.
class RevisionTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        vcl::Services().Reset();
        report::SetPreviewWindow(&preview);
        db = std::make_unique<TestDatabase>(GetParam());
        AddCompany(*db, 1, "Industrias Andinas");
        AddCompany(*db, 2, "Servicios del Caribe");
        for (int unit : {5, 7, 50}) {
            AddUnit(*db, 1, unit, "Unidad " + std::to_string(unit));
        }
        AddEmployee(*db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
        // Contracts are stored in the order of the table, which is not alphabetical, so the order
        // of the check's lines cannot come from the order of insertion.
        for (const Contract& c : kContracts) {
            AddContract(*db, 1, 1001, c.number);
            for (const auto& [unit, percentage] : c.splits) {
                AddSplit(*db, 1, 1001, c.number, unit, percentage);
            }
        }
        AddEmployee(*db, 2, 2001, "LUIS", "TORRES");
        AddContract(*db, 2, 2001, "K-1");
    }
    void TearDown() override {
        // The session is closed first, while the database, the preview and the services it was
        // opened with are still in place.
        session.reset();
        report::SetPreviewWindow(nullptr);
        vcl::Services().Reset();
    }

    // Runs the check in a new session for the company, 0 meaning every company, and copies the
    // lines out before the query is closed. A session opened earlier by the same test is gone
    // afterwards, so references to its form or data module must not be kept across a call.
    std::vector<Listed> Check(int company) {
        session.reset();
        session = std::make_unique<ModuleSession>(*db, company);
        TDtmNmUndie& dm = session->Dm();
        dm.AbrirRevision(static_cast<int16_t>(company));
        std::vector<Listed> out;
        for (dm.QryRevision->First(); !dm.QryRevision->Eof(); dm.QryRevision->Next()) {
            auto field = [&](const char16_t* name) { return dm.QryRevision->FieldByName(name); };
            // Trailing blanks are cut from the contract number so that it compares equal to the
            // bare number in the table.
            out.push_back({field(u"cod_empr")->AsInteger(),
                           rtl::ToUtf8(rtl::TrimRight(field(u"nro_cont")->AsString())),
                           field(u"total")->AsFloat(), field(u"unidades")->AsInteger(),
                           rtl::ToUtf8(field(u"motivo")->AsString())});
        }
        dm.QryRevision->Close();
        return out;
    }

    static const std::vector<Contract> kContracts;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
    report::HeadlessPreview preview;
};

// Must stay above kContracts: within one source file, objects at namespace scope are initialized
// in the order of their definitions, and the table copies this value.
const rtl::Variant kNull = rtl::Variant(rtl::Null{});

// A negative percentage outranks the total: NEGATIVO adds up to 100 and is listed all the same,
// and NEGMENOR, at 30, gets the negative reason. The total has a tolerance: CASI is short by
// 0.000001 and is listed, SOBRE is over by 0.0000000001 and is not. A null percentage counts as a
// row worth 0, so NULO has one unit and a wrong total, not a missing split. A row at 0 does no
// harm, as CERO shows.
const std::vector<Contract> RevisionTest::kContracts = {
    {"NINGUNA", {}, "sin_distribucion", 0},
    {"SESENTA", {{5, 60.0}}, "total_distinto", 60},
    {"TERCIOS", {{5, 33.4}, {7, 33.3}, {50, 33.3}}, nullptr, 100},
    {"NEGATIVO", {{5, 150.0}, {7, -50.0}}, "porcentaje_negativo", 100},
    {"NEGMENOR", {{5, 80.0}, {7, -50.0}}, "porcentaje_negativo", 30},
    {"CIEN", {{5, 100.0}}, nullptr, 100},
    {"CASI", {{5, 99.999999}}, "total_distinto", 99.999999},
    {"SOBRE", {{5, 50.0}, {7, 50.0000000001}}, nullptr, 100.0000000001},
    {"NULO", {{5, kNull}}, "total_distinto", 0},
    {"CERO", {{5, 100.0}, {7, 0.0}}, nullptr, 100},
};

TEST_P(RevisionTest, ListsTheContractsWhoseStoredSplitIsIncompleteWithTheirReason) {
    std::vector<Listed> expected;
    for (const Contract& c : kContracts) {
        if (c.reason != nullptr) {
            expected.push_back({1, c.number, c.total, static_cast<int>(c.splits.size()), c.reason});
        }
    }
    // The check returns the lines of a company by contract number, so the expected ones are put in
    // that order: CASI, NEGATIVO, NEGMENOR, NINGUNA, NULO, SESENTA.
    std::sort(expected.begin(), expected.end(),
              [](const Listed& a, const Listed& b) { return a.contract < b.contract; });
    std::vector<Listed> listed = Check(1);
    // Stops at the shorter list, so a missing or extra line cannot read past the end; the
    // comparison of the whole lists below reports it.
    for (size_t i = 0; i < listed.size() && i < expected.size(); ++i) {
        // A sum of doubles is compared as a sum of doubles.
        EXPECT_NEAR(listed[i].total, expected[i].total, 1e-9) << listed[i];
        // Once the total has proved close enough it is replaced by the expected one, so that the
        // exact comparison below judges the other fields.
        listed[i].total = expected[i].total;
    }
    EXPECT_EQ(listed, expected);

    // Every company: company 2's contract follows company 1's.
    std::vector<Listed> all = Check(0);
    ASSERT_EQ(all.size(), expected.size() + 1);
    EXPECT_EQ(all.back(), (Listed{2, "K-1", 0, 0, "sin_distribucion"}));
}

TEST_P(RevisionTest, TheCommandShowsTheReportGroupedByCompanyWithACount) {
    session = std::make_unique<ModuleSession>(*db, 0);
    ASSERT_TRUE(vcl::Click(session->Form().spbRevisar));
    ASSERT_EQ(preview.ShowCount(), 1);
    std::string text;
    for (int page = 0; page < preview.PageCount(); ++page) {
        for (const rtl::String& t : preview.PageTexts(page)) {
            text += rtl::ToUtf8(t) + "\n";
        }
    }
    // Only some of the lines are spelled out. The closing count covers them all: six contracts of
    // company 1 and K-1 of company 2.
    const std::string expected[] = {
        "Revisión de distribuciones\n",
        "Empresa 1 Industrias Andinas\n",
        "1001\nANA MARIA PEREZ GOMEZ\nNEGATIVO\n100 %\n2\nPorcentaje negativo\n",
        "1001\nANA MARIA PEREZ GOMEZ\nNINGUNA\n0 %\n0\nSin distribución\n",
        "1001\nANA MARIA PEREZ GOMEZ\nSESENTA\n60 %\n1\nTotal distinto de 100 %\n",
        "Empresa 2 Servicios del Caribe\n",
        "2001\nLUIS TORRES\nK-1\n0 %\n0\nSin distribución\n",
        "Contratos por revisar: 7\n",
    };
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << "\nin\n" << text;
        // Each search starts where the last match ended, so the parts must appear in this order. A
        // part that is not found leaves the position alone, and the ones after it are still
        // checked.
        at = found == std::string::npos ? at : found + part.size();
    }
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
    // The same from the menu.
    vcl::TComponent* item = session->Form().FindComponent(u"Revisar1");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(vcl::Click(dynamic_cast<vcl::TMenuItem*>(item)));
    EXPECT_EQ(preview.ShowCount(), 2);
}

// The report's data as the CSV export writes it, and a line chosen in the
// preview moving the contract list to its contract.
TEST_P(RevisionTest, ItsDataAndAChosenLineMovingTheList) {
    session = std::make_unique<ModuleSession>(*db, 0);
    TFrmNmUndie& form = session->Form();
    ASSERT_TRUE(vcl::Click(form.spbRevisar));
    report::CsvExportOptions plain;
    plain.style = rtl::CsvStyle::Plain;
    plain.byteOrderMark = false;
    const std::string csv = report::RenderCsv(preview.Report(), plain);
    EXPECT_TRUE(
        csv.starts_with("cod_empr,cod_empl,nombre,nro_cont,total,unidades,motivo\r\n"
                        "1,1001,ANA MARIA PEREZ GOMEZ,CASI,99.999999,1,total_distinto\r\n"
                        "1,1001,ANA MARIA PEREZ GOMEZ,NEGATIVO,100,2,"
                        "porcentaje_negativo\r\n"))
        << csv;
    EXPECT_TRUE(csv.ends_with("2,2001,LUIS TORRES,K-1,0,0,sin_distribucion\r\n")) << csv;

    // The list stands on the first contract; the last line is company 2's.
    const std::string first = rtl::ToUtf8(session->Dm().QryEmpleadosnro_cont->AsString());
    ASSERT_NE(first, "K-1");
    // The header line is taken off the count of line ends, which leaves 7 lines. Detail lines are
    // numbered from 0, so the last one, K-1, is number 6.
    const int lines = static_cast<int>(std::count(csv.begin(), csv.end(), '\n')) - 1;
    ASSERT_TRUE(preview.ChooseDetail(preview.PageCount() - 1, lines - 1));
    EXPECT_EQ(rtl::ToUtf8(session->Dm().QryEmpleadosnro_cont->AsString()), "K-1");
    EXPECT_EQ(session->Dm().QryEmpleadoscod_empr->AsInteger(), 2);
    EXPECT_EQ(form.SGUnidad->RowCount(), 1) << "the grid rebuilt for company 2, which has no unit";

    // A contract the quick search hides: the filters go and the list finds it.
    form.EdtBuscar->SetText(u"TORRES");
    ASSERT_EQ(session->Dm().QryEmpleados->RecordCount(), 1);
    ASSERT_TRUE(vcl::Click(form.spbRevisar));
    ASSERT_TRUE(preview.ChooseDetail(0, 1));
    EXPECT_EQ(rtl::ToUtf8(session->Dm().QryEmpleadosnro_cont->AsString()), "NEGATIVO");
    EXPECT_TRUE(form.EdtBuscar->Text().empty());
    EXPECT_EQ(rtl::ToUtf8(session->Form().DBEdit2->Text()), "NEGATIVO");

    // A line no longer in the list (removed since the check ran) says so.
    ASSERT_TRUE(vcl::Click(form.spbRevisar));
    // The contract is removed after the report was prepared, so the preview still offers its line
    // while the reopened list no longer has it.
    db->Exec("DELETE FROM NM_UNDIE WHERE NRO_CONT = 'SESENTA'");
    db->Exec("DELETE FROM NM_CONTR WHERE nro_cont = 'SESENTA'");
    form.QuitarFiltrosClick(nullptr);
    session->Dm().QryEmpleados->Close();
    session->Dm().QryEmpleados->Open();
    int row = -1;
    // Looks the line up by its contract number and stops at the first match; row stays at -1 if
    // there is none, which the assertion after the loop catches.
    for (int r = 0; r < lines && row < 0; ++r) {
        if (report::DetailLineOf(preview.Report(), 0, r).Cell(u"nro_cont") == u"SESENTA") {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    try {
        preview.ChooseDetail(0, row);
        // Reached only when the choice returns normally. The test expects an exception whose
        // message names the contract, the employee and the company.
        ADD_FAILURE() << "moved to a contract that is gone";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(rtl::ToUtf8(e.Message()),
                  "El contrato SESENTA del empleado 1001 no está en la lista de la empresa 1");
    }
}

// Runs each test once for every back end available, with the back end's name as the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, RevisionTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
