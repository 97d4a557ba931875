// The report command and the unit-employee report, read back from the PDF
// a clerk would file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "framework/QConsultaEjemplo.h"
#include "framework/QRejilla.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "module/reports/UREPORQ2.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Tools.h"

namespace {

using namespace testing_support;

// Hits may overlap, because each search resumes one character past the start of the last hit: "aa"
// counts twice in "aaa". The loop ends when find returns npos, so a text without the wanted piece
// gives 0.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// pdftotext lays a line out with runs of blanks between its texts: one
// blank stands for any run, so a test can name what a reader sees.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Only blanks are merged. Line ends pass through, so a pattern can still end in "\n" to
        // pin the end of a line, and a line that ends in blanks keeps one of them before its line
        // end.
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out += c;
    }
    return out;
}

// Company 1 with units 5 "Ventas" and 9 "Bodega"; employee 1001 holds 80
// contracts in unit 5 (enough for a second page), one at 33.3333 %;
// employee 1002's contract goes to unit 6, which has no name.
class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests look for texts such as "33.33 %", so the separators are fixed here instead of
        // coming from the machine's settings. TearDown resets them for the tests that follow.
        rtl::OverrideRegionalSettings({u'.', u','});
        vcl::Services().Reset();
        // The preview is registered by its address and is a member of this fixture, so TearDown
        // has to unregister it before the fixture is destroyed.
        report::SetPreviewWindow(&preview);
        AddCompany(db, 1, "Industrias Andinas");
        AddCompany(db, 2, "Otra");
        AddUnit(db, 1, 5, "Ventas");
        AddUnit(db, 1, 9, "Bodega");
        AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ");
        AddEmployee(db, 1, 1002, "LUIS", "TORRES");
        for (int i = 1; i <= 80; ++i) {
            const std::string contract = "C-" + std::to_string(i);
            AddContract(db, 1, 1001, contract);
            // Contract C-1 gets 33.3333 here and 66.6667 in unit 9 below, which makes 100. Company
            // 1 ends up with 80 rows in unit 5, one in unit 9 and one in unit 6: the 82 detail
            // rows the PDF test expects.
            AddSplit(db, 1, 1001, contract, 5, i == 1 ? 33.3333 : 100.0);
        }
        AddSplit(db, 1, 1001, "C-1", 9, 66.6667);
        AddContract(db, 1, 1002, "L-1");
        AddSplit(db, 1, 1002, "L-1", 6, 100.0);
        // Employee, contract and unit repeat numbers of company 1, so only the company condition
        // can keep this row out of company 1's report.
        AddSplit(db, 2, 1001, "C-1", 5, 100.0);  // another company's row
    }
    // Removing the folder is harmless for the tests that never call Pdf(): remove_all on a path
    // that does not exist removes nothing and raises no error.
    void TearDown() override {
        report::SetPreviewWindow(nullptr);
        vcl::Services().Reset();
        rtl::ResetRegionalSettings();
        std::filesystem::remove_all(folder);
    }

    // The query keeps the text of its last run after it is closed, so this can be read once a
    // command has returned.
    std::string ReportText() { return rtl::ToUtf8(session->Dm().QrUndieRpt->CommandText()); }
    // Exports what the preview holds at the moment of the call, to the same path each time, so a
    // test that runs the report twice must call this after each run. The export is checked with
    // EXPECT because ASSERT returns without a value, which a function returning a string does not
    // allow.
    std::string Pdf() {
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "reporte.pdf").string();
        EXPECT_TRUE(preview.Export(0, rtl::FromUtf8(path)));
        return PdfText(path);
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const rtl::String& m : vcl::Services().DefaultErrorDisplay().Messages()) {
            out.push_back(rtl::ToUtf8(m));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the session, declared after the database, goes
    // before the database it works on.
    TestDatabase db{BackendKind::SQLite};
    std::unique_ptr<ModuleSession> session;
    report::HeadlessPreview preview;
    // The process id keeps test programs that run at the same time from writing to, or removing,
    // each other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("rrhh_report_" + std::to_string(getpid()));
};

// The texts are compared character by character, line ends and blanks included. This one ends in a
// blank and the expected conditions begin with another, so two blanks follow "where".
const std::string kHead =
    "select act_usua,act_hora,act_esta, cod_empr,cod_empl,nro_cont,cod_undi,por_undi\r\n"
    "from    nm_undie\r\nwhere ";

TEST_F(ReportTest, TheQueryIsRebuiltFromTheListsTextAtEveryRun) {
    session = std::make_unique<ModuleSession>(db, 1);
    TFrmNmUndie& f = session->Form();
    // The contract list's own statement from its FROM on. The report puts it into two subqueries,
    // one for the employee and one for the contract number, so a filter on the list shows up twice
    // in the expected text.
    const std::string list = "FROM NM_CONTR\r\n WHERE cod_empr = 1";
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string expected;
    };
    // The cases share one session and run in order, each starting from the state the one before
    // left behind.
    const Case cases[] = {
        {"the list as it starts", [] {},
         kHead + " COD_EMPR = 1 and cod_empl in (select cod_empl " + list +
             ")  and nro_cont in (select nro_cont " + list + ")  ORDER  by cod_undi"},
        {"a filter in between: only the second shows",
         [&] { f.QSDBQbe->SetValor(u"nro_cont", u"C-2"); },
         kHead + " COD_EMPR = 1 and cod_empl in (select cod_empl " + list +
             " AND nro_cont = 'C-2')  and nro_cont in (select nro_cont " + list +
             " AND nro_cont = 'C-2')  ORDER  by cod_undi"},
        {"all companies: company 0 in the condition",
         [&] {
             // The filter of the case before has to go first, or its condition on C-2 would still
             // stand in both subqueries. Item 0 of the box then selects all companies: the list
             // loses its WHERE, while the outer condition compares with company 0.
             f.QSDBQbe->Limpiar();
             vcl::SelectItem(f.cmbEmpresa, 0);
         },
         kHead + " COD_EMPR = 0 and cod_empl in (select cod_empl FROM NM_CONTR\r\n)  and "
                 "nro_cont in (select nro_cont FROM NM_CONTR\r\n)  ORDER  by cod_undi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_TRUE(vcl::Click(f.spbReporte));
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(ReportText(), c.expected);
        EXPECT_FALSE(session->Dm().QrUndieRpt->Active()) << "closed after the report";
    }
    // With company 0 only rows stored under company 0 qualify: none here.
    EXPECT_NE(preview.PageCount(), 0);
}

TEST_F(ReportTest, AllFourCommandsRunTheSameReport) {
    session = std::make_unique<ModuleSession>(db, 1);
    TFrmNmUndie& f = session->Form();
    std::vector<std::string> texts;
    ASSERT_TRUE(vcl::Click(f.spbReporte));
    texts.push_back(ReportText());
    ASSERT_TRUE(vcl::Click(f.spbPreview));
    texts.push_back(ReportText());
    ASSERT_TRUE(vcl::Click(f.Imprimir3));
    texts.push_back(ReportText());
    ASSERT_TRUE(vcl::Click(f.Imprimir1));
    texts.push_back(ReportText());
    // Equal texts alone would not prove that every command ran, since one that did nothing would
    // leave the previous text in place. Four shows for four clicks settle it.
    EXPECT_EQ(preview.ShowCount(), 4);
    for (const std::string& t : texts) {
        EXPECT_EQ(t, texts[0]);
    }
    EXPECT_TRUE(preview.Offers(report::PreviewCommand::QuickExport));
    EXPECT_EQ(preview.ZoomPercent(), 100);
}

TEST_F(ReportTest, AListTextWithoutUpperCaseFromFailsAndShowsNoReport) {
    session = std::make_unique<ModuleSession>(db, 1);
    session->Dm().QryEmpleados->Close();
    // The statement is swapped for one whose "from" is in lower case, and the list is reopened so
    // that it is active when the command reads its text.
    session->Dm().QryEmpleados->SetCommandText(u"select *\r\nfrom NM_CONTR\r\n");
    session->Dm().QryEmpleados->Open();
    ASSERT_FALSE(vcl::Click(session->Form().spbReporte));
    // With no upper-case FROM to start from, the whole statement lands behind "select cod_empl".
    // The result has two selects in a row, which the database rejects: one error is shown and no
    // preview opens.
    EXPECT_NE(ReportText().find("(select cod_empl select *\r\nfrom NM_CONTR\r\n)"),
              std::string::npos);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(preview.ShowCount(), 0);
}

TEST_F(ReportTest, TheVariablesTheReportAsksFor) {
    session = std::make_unique<ModuleSession>(db, 1, "maria");
    struct Case {
        const char16_t* name;
        rtl::Variant expected;
    };
    // Names are matched with their case: "gStCodUsua" gives the session's user, while "gstcodusua"
    // comes back empty, like the two names the handler gives no value for.
    for (const Case& c :
         {Case{u"gStCodUsua", rtl::Variant(rtl::String(u"maria"))},
          Case{u"gStNomProg", rtl::Variant(rtl::String(u"QNmUndie"))},
          Case{u"gBlMuestra", rtl::Variant(gBlMuestra)}, Case{u"gStDateFormat", rtl::Variant()},
          Case{u"gSmCodEmpr", rtl::Variant()}, Case{u"gstcodusua", rtl::Variant()}}) {
        rtl::Variant value;
        session->Dm().frxRNmUndieGetValue(c.name, value);
        EXPECT_EQ(value, c.expected) << rtl::ToUtf8(c.name);
    }
}

TEST_F(ReportTest, ThePdfShowsHeaderGroupsRowsCountAndFooter) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdfinfo");
    session = std::make_unique<ModuleSession>(db, 1);
    ASSERT_TRUE(vcl::Click(session->Form().spbReporte));
    // Two pages are the least that can show that a group header is not repeated and that the
    // footer numbers its pages.
    ASSERT_GE(preview.PageCount(), 2);
    const std::string text = Pdf();
    const std::string lines = Squeezed(text);

    EXPECT_NE(text.find("Industrias Andinas"), std::string::npos);
    EXPECT_NE(text.find("Nómina - Relación unidades de distribución y empleado"),
              std::string::npos);
    EXPECT_EQ(Count(lines, "Unidad de Negocio: 5 Ventas\n"), 1)
        << "a group header prints once, not again on a continuation page";
    EXPECT_EQ(Count(lines, "Unidad de Negocio: 9 Bodega\n"), 1);
    // Squeezing leaves at most one blank at the end of a line, and whether one is there depends on
    // how pdftotext lays the line out. Both forms are counted; a single line can match only one of
    // them, so the sum must be 1.
    EXPECT_EQ(Count(lines, "Unidad de Negocio: 6\n") + Count(lines, "Unidad de Negocio: 6 \n"), 1)
        << "a unit without a name: its code, a blank and nothing else";
    EXPECT_NE(text.find("33.33 %"), std::string::npos);
    EXPECT_NE(text.find("66.67 %"), std::string::npos);
    EXPECT_NE(text.find("ANA MARIA PEREZ"), std::string::npos);
    EXPECT_NE(text.find("Número de Registros de Detalle: 82"), std::string::npos);
    // The footer prints once on each page, so its count is compared with the number of pages and
    // not with a fixed figure.
    EXPECT_EQ(Count(text, "Quelda: QNmUndie"), preview.PageCount());
    EXPECT_EQ(Count(text, "Usuario: ana"), preview.PageCount());
    EXPECT_NE(text.find("Página: 1"), std::string::npos);
    EXPECT_NE(text.find("Página: 2"), std::string::npos);
    EXPECT_EQ(text.find("Otra"), std::string::npos);

    if (HasFailure()) {
        std::cout << text;
    }
    const std::string info = PdfInfo((folder / "reporte.pdf").string());
    EXPECT_NE(info.find("FastReport PDF export"), std::string::npos);
}

TEST_F(ReportTest, EachEmployeeIsReadOncePerRunAsStoredWhenTheRunReadsIt) {
    // 82 rows of two employees: not a query per row, and a name changed
    // between runs shows in the next one.
    session = std::make_unique<ModuleSession>(db, 1);
    // Taken after the session has opened, so that only the requests of the report run are counted.
    // One query per row would add at least 82.
    const uint64_t before = session->Requests();
    ASSERT_TRUE(vcl::Click(session->Form().spbReporte));
    EXPECT_LE(session->Requests() - before, 4u) << "the units, the rows, the names";
    std::string text = Pdf();
    // Employee 1001 has 80 rows in unit 5 and one more for C-1 in unit 9, so the name prints 81
    // times.
    EXPECT_EQ(Count(text, "ANA MARIA PEREZ"), 81);
    EXPECT_EQ(Count(text, "LUIS TORRES"), 1);

    db.Exec("UPDATE BI_EMPLE SET NOM_EMPL = 'ANA LUCIA' WHERE COD_EMPL = 1001");
    ASSERT_TRUE(vcl::Click(session->Form().spbReporte));
    text = Pdf();
    EXPECT_EQ(Count(text, "ANA LUCIA PEREZ"), 81);
    EXPECT_EQ(Count(text, "ANA MARIA"), 0);
}

TEST_F(ReportTest, AnEmptyReportPrintsHeaderCountZeroAndFooter) {
    REQUIRE_TOOL("pdftotext");
    // The rows go but the contracts stay, so the list is still filled and only the report's query
    // comes back empty.
    db.Exec("DELETE FROM NM_UNDIE");
    session = std::make_unique<ModuleSession>(db, 1);
    ASSERT_TRUE(vcl::Click(session->Form().spbReporte));
    ASSERT_EQ(preview.PageCount(), 1);
    const std::string text = Pdf();
    EXPECT_NE(text.find("Identificación"), std::string::npos);
    EXPECT_NE(text.find("Número de Registros de Detalle: 0"), std::string::npos);
    EXPECT_NE(text.find("Quelda: QNmUndie"), std::string::npos);
    EXPECT_EQ(text.find("Unidad de Negocio:"), std::string::npos);
}

TEST_F(ReportTest, TheSecondDesignLeavesOutRowsOfNoContractAndMasksPercentages) {
    AddSplit(db, 1, 1002, "C-2", 9, 12.5);  // employee 1002 holds no contract C-2
    AddSplit(db, 1, 1002, "L-1", 9, 12.5);
    session = std::make_unique<ModuleSession>(db, 1);
    TDtmNmUndie& dm = session->Dm();
    EXPECT_EQ(rtl::ToUtf8(RptNmUnemp->QCKReporte->title),
              "NOMINA - Relación Unidades de Negocio y Empleado");
    // This design is run without the form's command, so the test opens the query itself: parameter
    // 0 takes the company, and the filter keeps employee 1002's three rows, L-1 in units 6 and 9
    // and C-2 in unit 9.
    dm.QrUndieRpt->Close();
    dm.QrUndieRpt->Params()[0].SetAsSmallInt(1);
    dm.QrUndieRpt->SetFilter(u"cod_empl = 1002");
    dm.QrUndieRpt->SetFiltered(true);
    dm.QrUndieRpt->Open();
    ASSERT_EQ(dm.QrUndieRpt->RecordCount(), 3);
    const report::PreparedReport& pages = RptNmUnemp->QCKReporte->PrepareReport(true);
    const std::string text = report::RenderText(pages);
    EXPECT_NE(text.find("12.50%"), std::string::npos);
    EXPECT_NE(text.find("L-1"), std::string::npos);
    EXPECT_EQ(text.find("C-2"), std::string::npos) << "not one contract: left out";
    EXPECT_EQ(text.find("Op."), std::string::npos) << "the audit titles lie off the band";
    EXPECT_NE(text.find("Número de Registros de Detalle:"), std::string::npos);
    // The count covers printed rows only: the query holds 3 records, and the one for C-2 is left
    // out. Contract C-2 does exist, but under employee 1001, so the number alone is not enough to
    // match.
    EXPECT_NE(Squeezed(text).find("Detalle: 2\n"), std::string::npos);
    dm.QrUndieRpt->SetFiltered(false);
    dm.QrUndieRpt->Close();
}

// Leaving "all companies" gives the unit query its company back: the names
// printed are those of the report's own company.
TEST_F(ReportTest, UnitNamesAreTheCompanysOwnAfterAllCompanies) {
    REQUIRE_TOOL("pdftotext");
    // Unit 5 now has a different name in each company, so a name taken from the wrong one shows in
    // the print. The employee and contract added next complete the company 2 row that SetUp
    // stored.
    AddUnit(db, 2, 5, "Administración");
    AddEmployee(db, 2, 1001, "ANA MARIA", "PEREZ");
    AddContract(db, 2, 1001, "C-1");
    session = std::make_unique<ModuleSession>(db, 1);
    TFrmNmUndie& f = session->Form();
    // Finds the entry by the company number it carries, so the test does not depend on the order
    // of the box. A failed assertion in here leaves only the lambda, not the test.
    auto choose = [&](int company) {
        for (int i = 0; i < f.cmbEmpresa->ItemCount(); ++i) {
            if (f.cmbEmpresa->ItemData(i) == company) {
                ASSERT_TRUE(vcl::SelectItem(f.cmbEmpresa, i));
            }
        }
    };
    choose(0);
    // A move under all companies opens the units of every company.
    ASSERT_TRUE(vcl::SelectCell(f.DBGFrm, 0, 2));
    choose(2);
    ASSERT_TRUE(vcl::Click(f.spbReporte));
    const std::string lines = Squeezed(Pdf());
    EXPECT_EQ(Count(lines, "Unidad de Negocio: 5 Administración\n"), 1) << lines;
    EXPECT_EQ(Count(lines, "Ventas"), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReportTest, PageSetUpRunsThePrinterDialogAndTheNextRunTakesItsOrientation) {
    session = std::make_unique<ModuleSession>(db, 1);
    // The script plays the user's part: it turns the page on the printer and returns true to
    // accept the dialog.
    vcl::Services().DefaultPrinterSetupDialog().Script([](vcl::IPrinter& printer) {
        printer.SetOrientation(vcl::TPrinterOrientation::poLandscape);
        return true;
    });
    ASSERT_TRUE(vcl::Click(session->Form().PrepararPgina1));
    EXPECT_EQ(vcl::Services().DefaultPrinterSetupDialog().ExecuteCount(), 1);
    ASSERT_TRUE(vcl::Click(session->Form().spbReporte));
    // The printer's orientation reaches the page of the second design, although the first design's
    // layout stays in portrait.
    EXPECT_EQ(RptNmUnemp->QCKReporte->page.orientation, report::Orientation::Landscape);
    EXPECT_EQ(session->Dm().frxRNmUndie->page.orientation, report::Orientation::Portrait)
        << "the layout's own page settings are not touched";
}

}  // namespace
