// The maintenance form driven the way a clerk drives it: keys, clicks, row
// and company choices through the input entry points, checking only what
// the clerk sees (cells, the total, the buttons, the error shown).
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/QConsultaEjemplo.h"
#include "framework/QRejilla.h"
#include "framework/Ugnnorma.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/DataAwareControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Events.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "server/DemoData.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;

// Company 1: units 5, 7, 50; employee 1001 with contracts C-1 (5: 40, 50: 60)
// and C-2 (7: 100); employee 1002 with C-3 (nothing stored).
// Company 3: units 30, 31; employee 3001 with K-1 (31: 100).
// Company 4: no units; employee 4001 with Z-1.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        AddCompany(db, 1, "Industrias Andinas");
        AddCompany(db, 3, "Servicios del Caribe");
        AddCompany(db, 4, "Sin Unidades");
        // The codes are chosen so that numeric and text order differ: 5, 7, 50 as numbers, but
        // "5", "50", "7" as text.
        for (auto [unit, name] : {std::pair{5, "Ventas"}, {7, "Bodega"}, {50, "Producción"}}) {
            AddUnit(db, 1, unit, name);
        }
        AddUnit(db, 3, 30, "Compras");
        AddUnit(db, 3, 31, "Mantenimiento");
        AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ", "A-1");
        AddEmployee(db, 1, 1002, "LUIS", "TORRES", "L-2");
        AddEmployee(db, 3, 3001, "PEDRO", "LOPEZ", "P-3");
        AddEmployee(db, 4, 4001, "MARTA", "RUIZ", "M-4");
        AddContract(db, 1, 1001, "C-1");
        AddContract(db, 1, 1001, "C-2");
        AddContract(db, 1, 1002, "C-3");
        AddContract(db, 3, 3001, "K-1");
        AddContract(db, 4, 4001, "Z-1");
        // C-1 gets no row for unit 7, so the grid has to fill in a 0 for a unit without a stored
        // percentage.
        AddSplit(db, 1, 1001, "C-1", 5, 40.0);
        AddSplit(db, 1, 1001, "C-1", 50, 60.0);
        AddSplit(db, 1, 1001, "C-2", 7, 100.0);
        AddSplit(db, 3, 3001, "K-1", 31, 100.0);
    }
    void TearDown() override { vcl::Services().Reset(); }

    // The new session is built before the assignment destroys the old one, so a test that starts
    // more than once must reset the session in between, or two would be alive together.
    void Start(int company) { session = std::make_unique<ModuleSession>(db, company); }
    TFrmNmUndie& F() { return session->Form(); }
    vcl::TStringGrid* Grid() { return F().SGUnidad; }

    // Reads one grid column from row 1 down, leaving out the titles in row 0. Column 0 holds the
    // unit codes, 1 the names and 2 the percentages.
    std::vector<std::string> Column(int col) {
        std::vector<std::string> out;
        for (int r = 1; r < Grid()->RowCount(); ++r) {
            out.push_back(rtl::ToUtf8(rtl::TrimRight(Grid()->Cell(col, r))));
        }
        return out;
    }
    std::string Shown(db::TDBEdit* edit) { return rtl::ToUtf8(edit->Text()); }
    std::string Total() { return rtl::ToUtf8(F().PnlTotal->Caption()); }
    // Save and cancel must be enabled or disabled together; each call checks that before it
    // answers for both.
    bool Editing() {
        EXPECT_EQ(F().BitBtnGuardar->Enabled(), F().BitBtnCancelar->Enabled());
        return F().BitBtnGuardar->Enabled();
    }
    // Messages pile up until the services are reset, so a test compares the whole list or looks at
    // the last entry.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const rtl::String& m : vcl::Services().DefaultErrorDisplay().Messages()) {
            out.push_back(rtl::ToUtf8(m));
        }
        return out;
    }

    // Types a percentage into the grid's row: picks the cell, then keys.
    void Type(int row, const std::string& text) {
        // Picking the cell first matters: the first key then replaces its old text instead of
        // adding to it. A failed assertion here leaves only this helper, and the calling test goes
        // on.
        ASSERT_TRUE(vcl::SelectCell(Grid(), 2, row));
        vcl::SendText(Grid(), rtl::FromUtf8(text));
    }
    void Key(uint16_t key) { vcl::PressKey(Grid(), key); }
    // List rows count from 1, so row 2 is the second contract.
    void ChooseRow(int row) { ASSERT_TRUE(vcl::SelectCell(F().DBGFrm, 0, row)); }
    void ChooseCompany(int company) {
        // Finds the entry by the company code stored with it, not by its position. Code 0 is the
        // entry for all companies.
        for (int i = 0; i < F().cmbEmpresa->ItemCount(); ++i) {
            if (F().cmbEmpresa->ItemData(i) == company) {
                ASSERT_TRUE(vcl::SelectItem(F().cmbEmpresa, i));
                return;
            }
        }
        FAIL() << "no company " << company << " in the selector";
    }

    TestDatabase db{BackendKind::SQLite};
    // Declared after the database so that it is destroyed first, while the database it was built
    // on still exists.
    std::unique_ptr<ModuleSession> session;
};

TEST_F(FormTest, StartsOnTheFirstContractWithItsHeaderAndUnits) {
    Start(1);
    EXPECT_EQ(F().DBGFrm->RecordCount(), 3) << "the list holds the company's contracts";
    EXPECT_EQ(F().DBGFrm->Columns().Count(), 49);
    EXPECT_EQ(rtl::ToUtf8(F().DBGFrm->Columns()[0].Title()), "Identificación");
    EXPECT_EQ(Shown(F().DBEdit2), "C-1");
    EXPECT_EQ(Shown(F().DBEdit1), "1001");
    EXPECT_EQ(Shown(F().DBEDtfNmbsEmpleado), "ANA MARIA");
    EXPECT_EQ(Shown(F().DBEDtfApeEmpleado), "PEREZ GOMEZ");
    EXPECT_EQ(Shown(F().DBEDtfCodInte), "A-1");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"5", "7", "50"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Ventas", "Bodega", "Producción"}));
    // Unit 7 has no stored row for C-1 and shows 0; 40 + 0 + 60 gives the total of 100 %.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"40", "0", "60"}));
    EXPECT_EQ(Grid()->FixedRows(), 1);
    EXPECT_EQ(Total(), "100 %");
    EXPECT_FALSE(Editing());
    EXPECT_EQ(gStNombProg.Str(), u"QNmUndie");
    EXPECT_TRUE(Errors().empty());
}

// Builds the data module and the form by hand instead of through ModuleSession, because the
// connection handler has to be hooked in after the constructor and before AfterConstruction, which
// is where the connection is made.
TEST_F(FormTest, ProgramNameIsSetBeforeTheBaseCreationStep) {
    gStProtocolo = db.Params().protocol;
    gStParSrv = db.Params().server;
    gStParEmp = rtl::String(u"1");
    // Emptied so that a name left by an earlier test cannot make this one pass.
    gStNombProg = u"";
    server::RegisterServers();
    vcl::Application().CreateForm(DtmNmUndie);
    // This starting text tells a handler that never ran from one that ran and found the name
    // empty.
    rtl::String seen = u"(not connected)";
    FrmNmUndie = new TFrmNmUndie(&vcl::Application());
    // The base step connects first of all.
    FrmNmUndie->DCOMCnction->AfterConnect = [&](vcl::TComponent*) { seen = gStNombProg.Str(); };
    FrmNmUndie->AfterConstruction();
    EXPECT_EQ(seen, u"QNmUndie");
    // The handler refers to a local variable, so the forms are freed before the test returns. The
    // check above is an EXPECT, which lets this line run even when it fails.
    LiberarFormas();
}

TEST_F(FormTest, EditCycleTypeRefuseSaveAndCancel) {
    Start(1);
    // Row 1 is unit 5, so the total becomes 30 + 0 + 60 = 90, and a save must be refused for
    // falling short of 100.
    Type(1, "30");
    EXPECT_TRUE(Editing()) << "the first character enables save and cancel";
    EXPECT_EQ(Total(), "90 %") << "every key release recomputes the total";

    EXPECT_FALSE(vcl::Click(F().BitBtnGuardar)) << "the save is refused";
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "La Suma Porcentual De Las Unidades No Puede Ser Menor el 100%"}));
    EXPECT_TRUE(Editing()) << "a refused save keeps both buttons enabled";
    EXPECT_EQ(Column(2), (std::vector<std::string>{"30", "0", "60"}));

    Type(2, "10");
    EXPECT_EQ(Total(), "100 %");
    ASSERT_TRUE(vcl::Click(F().BitBtnGuardar));
    // Still the one message from the refused save: the accepted save has added none.
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(Column(2), (std::vector<std::string>{"30", "10", "60"}));
    // Keyed by unit, so the comparison does not depend on the order in which the stored rows come
    // back.
    std::map<int, double> stored;
    for (const StoredSplit& s : StoredSplits(db, 1, 1001, "C-1")) {
        stored[s.unit] = s.percentage.AsDouble();
    }
    EXPECT_EQ(stored, (std::map<int, double>{{5, 30}, {7, 10}, {50, 60}}));

    // Row 3 is unit 50: 30 + 10 + 5 = 45. Cancel must then bring back the 60 that was saved, not
    // the percentages the test started with.
    Type(3, "5");
    EXPECT_EQ(Total(), "45 %");
    ASSERT_TRUE(vcl::Click(F().BitBtnCancelar));
    EXPECT_FALSE(Editing());
    EXPECT_EQ(Column(2), (std::vector<std::string>{"30", "10", "60"}));
    EXPECT_EQ(Total(), "100 %");
}

// Escape and backspace count as character keys although neither prints anything; arrows and shift
// do not.
TEST_F(FormTest, CharacterKeysEnableTheButtonsNavigationKeysDoNot) {
    struct Case {
        const char* what;
        uint16_t key;
        bool enables;
        const char* total;  // after the key's release
    };
    for (const Case& c : {Case{"arrow down", vcl::VK_DOWN, false, "100 %"},
                          Case{"arrow right", vcl::VK_RIGHT, false, "100 %"},
                          Case{"shift alone", vcl::VK_SHIFT, false, "100 %"},
                          Case{"escape", vcl::VK_ESCAPE, true, "100 %"},
                          Case{"backspace empties the cell: no total", vcl::VK_BACK, true, ""}}) {
        SCOPED_TRACE(c.what);
        Start(1);
        ASSERT_TRUE(vcl::SelectCell(Grid(), 2, 1));
        // Blanking the total shows whether the key's release recomputed it, even where the result
        // is the same 100 %. After backspace the empty cell cannot be converted, so the caption
        // stays blank.
        F().PnlTotal->SetCaption(u"");
        Key(c.key);
        EXPECT_EQ(Editing(), c.enables);
        EXPECT_EQ(Total(), c.total) << "every key release recomputes the total";
        // Ends this session before the next pass starts its own.
        session.reset();
    }
}

TEST_F(FormTest, AnEmptiedCellShowsTheConversionErrorAndKeepsTheTotal) {
    Start(1);
    ASSERT_TRUE(vcl::SelectCell(Grid(), 2, 1));
    Key(vcl::VK_BACK);  // a fresh cell's text is replaced: now empty
    EXPECT_EQ(Column(2)[0], "");
    EXPECT_EQ(Total(), "100 %");
    // One message, from the key's release. The total is written only once the cells have been
    // converted, so the old 100 % stays. The save converts them again and fails the same way, with
    // the buttons still enabled.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"'' no es un valor numérico válido"}));
    EXPECT_FALSE(vcl::Click(F().BitBtnGuardar));
    EXPECT_EQ(Errors().back(), "'' no es un valor numérico válido");
    EXPECT_TRUE(Editing());
}

TEST_F(FormTest, OneCompanyRebuildsOnCompanyChangeOnlyAndReloadsOnEveryMove) {
    Start(1);
    // Added behind the form's back as a marker: unit 8 appears in the grid only once the rows have
    // been rebuilt.
    AddUnit(db, 1, 8, "Nueva");
    ChooseRow(2);  // C-2, same employee
    EXPECT_EQ(Shown(F().DBEdit2), "C-2");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"5", "7", "50"})) << "a move does not rebuild";
    EXPECT_EQ(Column(2), (std::vector<std::string>{"0", "100", "0"}))
        << "same employee, another contract: its own percentages";
    ChooseRow(3);
    // C-3 has no stored split, so the values of C-2 must be cleared, not left standing.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(Total(), "0 %");

    ChooseCompany(3);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"30", "31"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"0", "100"}))
        << "right after a company change: the stored percentages, not the fresh zeros";
    ChooseCompany(1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"5", "7", "8", "50"}));
}

TEST_F(FormTest, AllCompaniesRebuildOnEveryMoveForTheContractsCompany) {
    Start(1);
    ChooseCompany(0);
    // Three contracts of company 1 and one each of companies 3 and 4.
    EXPECT_EQ(F().DBGFrm->RecordCount(), 5);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"5", "7", "50"}))
        << "a change to all companies rebuilds nothing";
    AddUnit(db, 1, 8, "Nueva");
    // From the last row up, so that every contract is reached by a move.
    for (int row = F().DBGFrm->RecordCount(); row >= 1; --row) {
        ChooseRow(row);
        // The contracts are recognised by number, since their order in the list is not what is
        // being tested.
        if (Shown(F().DBEdit2) == "K-1") {
            EXPECT_EQ(Column(0), (std::vector<std::string>{"30", "31"}));
            EXPECT_EQ(Column(2), (std::vector<std::string>{"0", "100"}));
            EXPECT_EQ(Shown(F().DBEDtfNmbsEmpleado), "PEDRO");
        }
        if (Shown(F().DBEdit2) == "C-1") {
            // Without a company condition the query's order is the table's.
            std::vector<std::string> units = Column(0);
            // Sorted as text, which puts "50" before "7".
            std::sort(units.begin(), units.end());
            EXPECT_EQ(units, (std::vector<std::string>{"5", "50", "7", "8"}));
        }
    }
    EXPECT_EQ(rtl::ToUtf8(session->Dm().QryUnidades->Filter()), " cod_empr >= 0 ");
}

// The server fails while the list moves to another contract: the header
// follows the list, the grid keeps what it showed (the percentages typed for
// the contract before: a load writes nothing until it has the stored rows),
// and no save writes anywhere until a reload succeeds.
TEST_F(FormTest, AfterAFailedMoveTheSaveIsRefusedAndNoContractIsTouched) {
    Start(1);
    // 70 + 0 + 30 still makes 100, and both values differ from the stored 40 and 60, so the grid
    // shows later whether it kept the typed text or loaded something.
    Type(1, "70");
    Type(3, "30");
    EXPECT_EQ(Total(), "100 %");
    // Renaming the tables makes the queries on them fail during the move; the names are put back
    // before the save, so the refusal cannot come from a missing table.
    db.Exec("ALTER TABLE BI_EMPLE RENAME TO BI_EMPLE_FUERA");
    db.Exec("ALTER TABLE NM_UNDIE RENAME TO NM_UNDIE_FUERA");
    // The result is not asserted, because this move is meant to fail.
    vcl::SelectCell(F().DBGFrm, 0, 3);
    EXPECT_FALSE(Errors().empty()) << "the failed move was shown";
    db.Exec("ALTER TABLE BI_EMPLE_FUERA RENAME TO BI_EMPLE");
    db.Exec("ALTER TABLE NM_UNDIE_FUERA RENAME TO NM_UNDIE");
    EXPECT_EQ(Shown(F().DBEdit2), "C-3") << "the header shows where the list stands";
    EXPECT_EQ(Column(2), (std::vector<std::string>{"70", "0", "30"}));

    // The grid now adds up to 200, yet the message expected below is the one about the contract:
    // the grid still belongs to C-1 while the list stands on C-3.
    Type(2, "100");
    EXPECT_FALSE(vcl::Click(F().BitBtnGuardar));
    EXPECT_EQ(Errors().back(),
              "La grilla muestra la distribución del contrato C-1 del empleado 1001, no la del "
              "contrato C-3 del empleado 1002: no se guardó nada. Cancele para cargar la del "
              "contrato seleccionado.");
    EXPECT_TRUE(Editing());
    // C-1 keeps its two rows and C-3 still has none, so the refused save wrote under neither
    // contract.
    EXPECT_EQ(StoredSplits(db, 1, 1001, "C-1").size(), 2u);
    EXPECT_EQ(StoredSplits(db, 1, 1002, "C-3").size(), 0u);
    // Cancel loads the contract the list stands on; then it saves as usual.
    ASSERT_TRUE(vcl::Click(F().BitBtnCancelar));
    Type(2, "100");
    ASSERT_TRUE(vcl::Click(F().BitBtnGuardar));
    // Of the three units shown only the one with 100 is stored; a percentage of 0 leaves no row.
    EXPECT_EQ(StoredSplits(db, 1, 1002, "C-3").size(), 1u);
    EXPECT_EQ(StoredSplits(db, 1, 1001, "C-1").size(), 2u);
}

TEST_F(FormTest, AChangeOfOneFieldReloadsNothing) {
    Start(1);
    Type(1, "1");
    // The change is made straight in the list's data set, and cancelled at the end so that the
    // record is not left in edit mode.
    session->Dm().QryEmpleados->Edit();
    session->Dm().QryEmpleados->FieldByName(u"tip_cont")->SetAsString(u"X");
    EXPECT_EQ(Column(2)[0], "1") << "the typed value survives a single-field change";
    session->Dm().QryEmpleados->Cancel();
}

TEST_F(FormTest, ACompanyWithoutUnitsHasTheHeaderRowAlone) {
    Start(4);
    EXPECT_EQ(Grid()->RowCount(), 1);
    EXPECT_EQ(Grid()->FixedRows(), 0) << "a grid keeps one row that is not fixed";
    EXPECT_EQ(rtl::ToUtf8(Grid()->Cell(0, 0)), "Código");
    // There is no unit cell to pick, so the key's release is sent directly; the sum over no rows
    // is 0.
    vcl::KeyUp(Grid(), vcl::VK_DOWN);
    EXPECT_EQ(Total(), "0 %");
}

// DBEdit2 starts with a colour of its own. Locking gives the five fields one colour, so unlocking
// and locking again does not bring back the look the form started with.
TEST_F(FormTest, InactiveCabezaLocksAndUnlocksTheHeader) {
    Start(1);
    db::TDBEdit* header[] = {F().DBEdit1, F().DBEdit2, F().DBEDtfNmbsEmpleado,
                             F().DBEDtfApeEmpleado, F().DBEDtfCodInte};
    EXPECT_EQ(F().DBEdit2->Color(), vcl::clActiveBorder);
    EXPECT_EQ(F().DBEdit1->Color(), vcl::clInactiveBorder);
    F().InactiveCabeza(false);
    for (db::TDBEdit* e : header) {
        EXPECT_TRUE(e->Enabled());
        EXPECT_EQ(e->Color(), vcl::clWindow);
    }
    F().InactiveCabeza(true);
    for (db::TDBEdit* e : header) {
        EXPECT_FALSE(e->Enabled());
        EXPECT_EQ(e->Color(), vcl::clInactiveBorder);
    }
}

TEST_F(FormTest, TheDemoDatabaseComesUpFilled) {
    // Uses a database of its own instead of the fixture's, declared before the session so that it
    // outlives it.
    TestDatabase demo{BackendKind::SQLite};
    server::FillDemoData(demo.Direct(), server::DemoSize::Small);
    ModuleSession s(demo, 1);
    EXPECT_GT(s.Form().DBGFrm->RecordCount(), 50);
    EXPECT_FALSE(s.Form().DBEDtfNmbsEmpleado->Text().empty());
    EXPECT_GT(s.Form().SGUnidad->RowCount(), 2);
    // A caption equal to the control's own name would mean that no total was ever written.
    EXPECT_NE(rtl::ToUtf8(s.Form().PnlTotal->Caption()), "PnlTotal");
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

}  // namespace

namespace {

TEST_F(FormTest, QueryByExampleWritesEveryValueAsALiteralOfItsColumn) {
    AddContract(db, 1, 1002, "O'1");
    Start(1);
    TQSDBQbe& qbe = *F().QSDBQbe;
    // The condition takes effect at once; the quote in the value is doubled inside the query's
    // text.
    qbe.SetValor(u"nro_cont", u"O'1");
    EXPECT_EQ(F().DBGFrm->RecordCount(), 1);
    EXPECT_EQ(Shown(F().DBEdit2), "O'1");
    EXPECT_NE(rtl::ToUtf8(session->Dm().QryEmpleados->CommandText()).find("nro_cont = 'O''1'"),
              std::string::npos);

    // A number column takes numbers only: the condition is refused, not sent.
    EXPECT_THROW(qbe.SetValor(u"cod_empl", u"1 OR 1=1"), rtl::EConvertError);
    // The refused value leaves the earlier condition in force, so the list still shows the one
    // contract O'1.
    EXPECT_EQ(F().DBGFrm->RecordCount(), 1);
    // Replaces the condition on the same column: C-1, C-2 and C-3 match, O'1 does not. Clearing it
    // then brings back four.
    qbe.SetValor(u"nro_cont", u"C*");
    EXPECT_EQ(F().DBGFrm->RecordCount(), 3) << "a trailing * matches what starts so";
    qbe.Limpiar();
    EXPECT_EQ(F().DBGFrm->RecordCount(), 4);
}

// Odd input: a NUL or a pasted page is refused with a short message, and the
// list stays as it was.
TEST_F(FormTest, QueryByExampleRefusesANulAndQuotesAPasteShortly) {
    Start(1);
    TQSDBQbe& qbe = *F().QSDBQbe;
    qbe.SetValor(u"nro_cont", u"C*");
    const int shown = F().DBGFrm->RecordCount();
    ASSERT_GT(shown, 0);
    struct Case {
        const char16_t* field;
        // A string object and not a character pointer, because a pointer's text would end at the
        // NUL and the case would test a plain "C".
        rtl::String value;
        const char* says;
    };
    // The second value is 10,000 nines and an x. The error has to stay under 200 characters, so it
    // cannot quote the whole value.
    const Case cases[] = {
        {u"nro_cont", rtl::String(u"C") + u'\0' + u"1", "tiene un carácter nulo"},
        {u"cod_empl", rtl::String(10000, u'9') + u"x", "no es un valor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            qbe.SetValor(c.field, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const rtl::EConvertError& e) {
            const std::string message = rtl::ToUtf8(e.Message());
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_LT(message.size(), 200u) << message.substr(0, 300);
        }
        EXPECT_TRUE(session->Dm().QryEmpleados->Active());
        EXPECT_EQ(F().DBGFrm->RecordCount(), shown);
        // The refused values must not be kept: the column still holds C* and the code column is
        // still empty, or the next condition set would bring them back.
        EXPECT_EQ(qbe.Valor(u"nro_cont"), u"C*");
        EXPECT_EQ(qbe.Valor(u"cod_empl"), u"");
    }
}

}  // namespace

namespace {

// The contracts the list shows, in its order.
std::vector<std::string> ListedContracts(TFrmNmUndie& form) {
    // Reads the contract column, number 2, as the grid displays it, so sorting and searching are
    // judged by what is on screen.
    std::vector<std::string> out;
    for (int row = 1; row <= form.DBGFrm->RecordCount(); ++row) {
        out.push_back(rtl::ToUtf8(rtl::TrimRight(form.DBGFrm->CellText(2, row))));
    }
    return out;
}

TEST_F(FormTest, QuickSearchAndSortingNarrowAndOrderTheListThroughItsText) {
    AddContract(db, 1, 1002, "O'1");
    Start(1);
    using Contracts = std::vector<std::string>;
    const struct {
        const char16_t* typed;
        Contracts listed;
    } cases[] = {
        {u"1002", {"C-3", "O'1"}},       // an employee code
        {u"c-2", {"C-2"}},               // a contract number, any case
        {u"perez", {"C-1", "C-2"}},      // a surname of the employee
        {u"ana maria", {"C-1", "C-2"}},  // names and surnames together
        {u"o'", {"O'1"}},                // a quote is a character like any other
        {u"100%' OR '1'='1", {}},        // and so are % and the rest
        {u"", {"C-1", "C-2", "C-3", "O'1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.typed));
        ASSERT_TRUE(vcl::SetEditText(F().EdtBuscar, c.typed));
        // Sorted before comparing, because no order has been chosen for the list yet.
        Contracts listed = ListedContracts(F());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed);
        EXPECT_TRUE(Errors().empty());
    }

    // A title sorts by its column; the same title again turns the order round.
    const int contractColumn = 2;
    ASSERT_TRUE(vcl::ClickTitle(F().DBGFrm, contractColumn));
    EXPECT_EQ(ListedContracts(F()), (Contracts{"C-1", "C-2", "C-3", "O'1"}));
    ASSERT_TRUE(vcl::ClickTitle(F().DBGFrm, contractColumn));
    EXPECT_EQ(ListedContracts(F()), (Contracts{"O'1", "C-3", "C-2", "C-1"}));
    // The search narrows the list but keeps the descending order set by the second click.
    ASSERT_TRUE(vcl::SetEditText(F().EdtBuscar, u"c-"));
    EXPECT_EQ(ListedContracts(F()), (Contracts{"C-3", "C-2", "C-1"})) << "sorted and searched";
    ASSERT_TRUE(vcl::ClickTitle(F().DBGFrm, 1));  // the name: calculated from the employee
    const Contracts byName = ListedContracts(F());
    // C-1 and C-2 belong to the same employee and tie on the name, so only the place of C-3 is
    // certain.
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName[2], "C-3") << "ANA MARIA PEREZ GOMEZ before LUIS TORRES";
    // Lifts the search as well, so the four contracts are back.
    ASSERT_TRUE(vcl::Click(F().QuitarFiltros1));
    EXPECT_EQ(ListedContracts(F()).size(), 4u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FormTest, QueryByExampleFromItsDialogNarrowsTheListAndTheReport) {
    Start(1);
    std::vector<TQSDBQbe::Campo> offered;
    // The dialog is a replaceable function shared by the whole program. This one stands in for the
    // clerk: it notes the fields offered, fills in one value through the reference and accepts by
    // returning true.
    TQSDBQbe::DialogoConsulta() = [&](std::vector<TQSDBQbe::Campo>& campos) {
        offered = campos;
        for (TQSDBQbe::Campo& c : campos) {
            if (c.campo == u"nro_cont") {
                c.valor = u"C-1";
            }
        }
        return true;
    };
    const bool clicked = vcl::Click(F().spbConsulta);
    // Put back before any assertion can leave the test, because the function refers to a local
    // variable that would be gone by the next call.
    TQSDBQbe::DialogoConsulta() = nullptr;
    ASSERT_TRUE(clicked);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(rtl::ToUtf8(offered[0].titulo), "Identificación") << "the list's columns";
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [](const TQSDBQbe::Campo& c) {
        return c.campo == u"DtfNmbEmpleado" && c.contiene;
    })) << "the name is asked for as a part of it";
    EXPECT_EQ(ListedContracts(F()), (std::vector<std::string>{"C-1"}));

    // The report takes the list's text: only that contract's units.
    ASSERT_TRUE(vcl::Click(F().spbReporte));
    TDtmNmUndie& dm = session->Dm();
    // Opened again here to read the rows the report's query gives. C-1 has stored rows for units 5
    // and 50 only, so unit 7 does not appear.
    dm.QrUndieRpt->Open();
    std::vector<std::string> rows;
    for (dm.QrUndieRpt->First(); !dm.QrUndieRpt->Eof(); dm.QrUndieRpt->Next()) {
        rows.push_back(
            rtl::ToUtf8(rtl::TrimRight(dm.QrUndieRpt->FieldByName(u"nro_cont")->AsString())) + " " +
            rtl::ToUtf8(dm.QrUndieRpt->FieldByName(u"cod_undi")->AsString()));
    }
    dm.QrUndieRpt->Close();
    EXPECT_EQ(rows, (std::vector<std::string>{"C-1 5", "C-1 50"}));
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
