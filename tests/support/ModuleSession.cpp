/*
 * Brings the module up inside the test process, drives it through its form and data module, and
 * writes and reads the rows the tests rely on. A session puts the login values in globals,
 * registers the servers and creates the forms. Its methods then work on the global DtmNmUndie and
 * FrmNmUndie and keep no state of their own, so two sessions in one process would share the same
 * globals. The row builders and StoredSplits go to the database with their own SQL, past the
 * module, so a test can prepare data and check what a save really stored.
 */
#include "tests/support/ModuleSession.h"

#include <gtest/gtest.h>

#include "framework/Ugnnorma.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"

namespace testing_support {

ModuleSession::ModuleSession(const TestDatabase& db, int company, const std::string& user)
    : ModuleSession(db.Params(), company, user) {}

ModuleSession::ModuleSession(const db::ConnectionParams& params, int company,
                             const std::string& user) {
    // CrearFormas takes no arguments, so the login, the company and the user must be in the
    // globals before it runs.
    gStProtocolo = params.protocol;
    gStParSrv = params.server;
    gStParUsu = params.user;
    gStParPas = params.password;
    gStParEmp = rtl::IntToStr(company);
    gStCodiUsua = rtl::FromUtf8(user);
    server::RegisterServers();
    CrearFormas();
    // FrmNmUndie is created by CrearFormas, so it can be copied only after that call.
    gFrmPrincipal = FrmNmUndie;
}

ModuleSession::~ModuleSession() {
    LiberarFormas();
}

TDtmNmUndie& ModuleSession::Dm() {
    return *DtmNmUndie;
}
TFrmNmUndie& ModuleSession::Form() {
    return *FrmNmUndie;
}

// A running total: the requests one step costs are the difference between two readings.
uint64_t ModuleSession::Requests() {
    return Form().DCOMCnction->AppServer().RequestCount();
}

void ModuleSession::GoToContract(double employee, const std::string& contract) {
    // A failed ASSERT leaves only this function: the test is marked as failed, but the caller goes
    // on with its next line.
    ASSERT_TRUE(Dm().QryEmpleados->Locate(
        u"cod_empl;nro_cont", {rtl::Variant(employee), rtl::Variant(rtl::FromUtf8(contract))}))
        << "no contract " << employee << "/" << contract;
}

std::vector<std::string> ModuleSession::Percentages() {
    std::vector<std::string> out;
    const vcl::TStringGrid& grid = *Form().SGUnidad;
    // Row 0 is skipped, so out[0] is row 1 and a RowCount of 4 gives three texts.
    for (int row = 1; row < grid.RowCount(); ++row) {
        out.push_back(rtl::ToUtf8(grid.Cell(2, row)));
    }
    return out;
}

void ModuleSession::TypePercentages(const std::vector<std::string>& texts) {
    vcl::TStringGrid& grid = *Form().SGUnidad;
    // One text is needed for each row below row 0; on a mismatch no cell is touched.
    ASSERT_EQ(static_cast<int>(texts.size()), grid.RowCount() - 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Written straight into the cell, without the selecting and typing KeyInPercentages does.
        grid.SetCell(2, static_cast<int>(i) + 1, rtl::FromUtf8(texts[i]));
    }
}

void ModuleSession::KeyInPercentages(const std::vector<std::string>& texts) {
    vcl::TStringGrid& grid = *Form().SGUnidad;
    ASSERT_EQ(static_cast<int>(texts.size()), grid.RowCount() - 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const rtl::String text = rtl::FromUtf8(texts[i]);
        // Cells that already show the text get no keystrokes: with 60 and 40 in the grid, the
        // texts 70 and 40 type only in row 1.
        if (grid.Cell(2, row) != text) {
            // SendText is given the grid and not a cell, so the cell has to be selected first.
            vcl::SelectCell(&grid, 2, row);
            vcl::SendText(&grid, text);
        }
    }
}

std::string ModuleSession::Total() {
    return rtl::ToUtf8(Form().PnlTotal->Caption());
}

// Only rtl::Exception becomes a message; an exception of another type passes on to the test.
std::string ModuleSession::Save() {
    try {
        Dm().GuardarEmpleado();
        return "";
    } catch (const rtl::Exception& e) {
        return rtl::ToUtf8(e.Message());
    }
}

std::string ModuleSession::Press(vcl::TControl* button) {
    const auto& shown = vcl::Services().DefaultErrorDisplay().Messages();
    // The list keeps earlier messages, so only growth during the click counts: from 2 to 3 returns
    // the third, and still 2 returns "". If one click adds several, the last is returned.
    const size_t before = shown.size();
    vcl::Click(button);
    return shown.size() > before ? rtl::ToUtf8(shown.back()) : std::string();
}

// The initials and the tax number are derived from the company number, so they differ between
// companies: company 3 gets "E3" and 900000003.
void AddCompany(TestDatabase& db, int company, const std::string& name) {
    db.Exec(
        "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) "
        "VALUES (:E, :I, :N, :T, 57)",
        {P("E", int32_t(company)), P("I", rtl::FromUtf8("E" + std::to_string(company))),
         P("N", rtl::FromUtf8(name)), P("T", 900000000.0 + company)});
}

void AddUnit(TestDatabase& db, int company, int unit, const std::string& name) {
    db.Exec("INSERT INTO NM_CUDIS (cod_empr, cod_unid, nom_unid) VALUES (:E, :U, :N)",
            {P("E", int32_t(company)), P("U", int32_t(unit)), P("N", rtl::FromUtf8(name))});
}

void AddEmployee(TestDatabase& db, int company, double employee, const std::string& names,
                 const std::string& surnames, const std::string& internalCode) {
    db.Exec(
        "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, COD_INTE) "
        "VALUES (:E, :C, :N, :A, :I)",
        {P("E", int32_t(company)), P("C", employee), P("N", rtl::FromUtf8(names)),
         P("A", rtl::FromUtf8(surnames)), P("I", rtl::FromUtf8(internalCode))});
}

void AddContract(TestDatabase& db, int company, double employee, const std::string& contract) {
    db.Exec(
        "INSERT INTO NM_CONTR (cod_empr, cod_empl, nro_cont, tip_cont) VALUES (:E, :C, :N, 'F')",
        {P("E", int32_t(company)), P("C", employee), P("N", rtl::FromUtf8(contract))});
}

// Rows go in from the company down, so none is written before the one it names.
void AddAnaAtIndustriasAndinas(TestDatabase& db, const std::vector<std::string>& contracts) {
    AddCompany(db, 1, "Industrias Andinas");
    for (auto [unit, name] : {std::pair{5, "Ventas"}, {7, "Bodega"}, {50, "Producción"}}) {
        AddUnit(db, 1, unit, name);
    }
    AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
    for (const std::string& contract : contracts) {
        AddContract(db, 1, 1001, contract);
    }
}

// On another backend this does nothing. The statement has no IF EXISTS, so both constraints must
// still be there under these names.
void DropSplitKeys(TestDatabase& db) {
    if (db.Kind() == BackendKind::PostgreSQL) {
        db.Exec(
            "ALTER TABLE NM_UNDIE DROP CONSTRAINT fk_nm_undie_nm_contr, DROP CONSTRAINT "
            "fk_nm_undie_nm_cudis");
    }
}

// The row always carries the time 2020-01-02 03:04:05, so a test can tell it from one stamped
// later by a save. An empty percentage is turned into an explicit null before it is bound.
void AddSplit(TestDatabase& db, int company, double employee, const std::string& contract, int unit,
              const rtl::Variant& percentage, const std::string& user, const std::string& kind) {
    db.Exec(
        "INSERT INTO NM_UNDIE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_EMPL, NRO_CONT, "
        "COD_UNDI, POR_UNDI) VALUES (:U, :H, :K, :E, :C, :N, :D, :P)",
        {P("U", rtl::FromUtf8(user)), P("H", rtl::DateTime::FromParts(2020, 1, 2, 3, 4, 5)),
         P("K", rtl::FromUtf8(kind)), P("E", int32_t(company)), P("C", employee),
         P("N", rtl::FromUtf8(contract)), P("D", int32_t(unit)),
         P("P", percentage.IsEmpty() ? rtl::Variant(rtl::Null{}) : percentage)});
}

std::vector<StoredSplit> StoredSplits(TestDatabase& db, int company, double employee,
                                      const std::string& contract) {
    // Sorting by unit gives the result a fixed order to compare with. The columns are selected in
    // the order of StoredSplit's fields.
    const db::DataPacket packet = db.Query(
        "SELECT COD_UNDI, POR_UNDI, ACT_USUA, ACT_ESTA, ACT_HORA FROM NM_UNDIE "
        "WHERE COD_EMPR = :E AND COD_EMPL = :C AND NRO_CONT = :N ORDER BY COD_UNDI",
        {P("E", int32_t(company)), P("C", employee), P("N", rtl::FromUtf8(contract))});
    std::vector<StoredSplit> out;
    for (const auto& row : packet.rows) {
        // User and kind lose trailing blanks, so they compare equal to plain text. The percentage
        // and the time stay Variants, so a null can still be told from a value.
        out.push_back({row[0].AsInt32(), row[1], rtl::ToUtf8(rtl::TrimRight(row[2].AsString())),
                       rtl::ToUtf8(rtl::TrimRight(row[3].AsString())), row[4]});
    }
    return out;
}

}  // namespace testing_support
