/*
 * Builds the benchmark's database from computed rows and sets up the module in the running
 * process. The row generator opens one bulk loader per table, walks companies, employees,
 * contracts and unit shares in nested loops, and finishes the loaders together at the end. It runs
 * as a callback inside database creation. Loading the module is separate: connection and user go
 * into process-wide globals first, then the servers are registered and the forms created.
 */
#include "bench/Fixtures.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "framework/Ugnnorma.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "server/DatabaseCreation.h"
#include "server/DemoData.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"
#include "server/Schema.h"

namespace bench {
namespace {

// Bulk rows into one table, typed by the schema.
class Loader {
  public:
    // An unknown column name raises here, before a row is written. The types are collected in the
    // order of the column names, so the two lists stay parallel.
    Loader(server::Backend& b, const server::TableDef& table, std::vector<std::string_view> columns)
        : columns_(std::move(columns)) {
        for (std::string_view name : columns_) {
            const server::ColumnDef* def = table.FindColumn(rtl::FromUtf8(name));
            if (def == nullptr) {
                throw std::logic_error("no column " + std::string(name));
            }
            types_.push_back(server::FieldTypeOf(def->type));
        }
        writer_ = b.BulkInsert(table.name, columns_, types_);
    }
    // The values must come in the order of the column names given to the constructor; nothing here
    // matches them by name.
    void Add(std::vector<rtl::Variant> row) { writer_->Add(row); }
    void Finish() { writer_->Finish(); }

  private:
    std::vector<std::string_view> columns_;
    std::vector<db::FieldType> types_;
    std::unique_ptr<server::BulkWriter> writer_;
};

// The quick shape's rows, in the caller's transaction.
void StoreQuickShape(server::Backend& b, int companies, int contractsPerCompany) {
    using rtl::Variant;
    auto text = [](const std::string& s) { return Variant(rtl::FromUtf8(s)); };
    const char* given[] = {"José", "María", "Andrés", "Lucía", "Sebastián", "Ángela", "Óscar"};
    const char* surnames[] = {"García", "Rodríguez", "Muñoz", "Peña", "Álvarez", "Londoño"};
    const Variant stamp(rtl::DateTime::FromParts(2024, 1, 2, 3, 4, 5));
    Loader gn(b, server::GnEmpreTable(),
              {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"});
    Loader cu(b, server::NmCudisTable(), {"cod_empr", "cod_unid", "nom_unid"});
    Loader bi(b, server::BiEmpleTable(),
              {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE"});
    Loader nc(b, server::NmContrTable(),
              {"cod_empl", "cod_empr", "tip_cont", "nro_cont", "por_remu", "cod_turn", "fec_cont",
               "sue_basi", "act_usua", "act_hora", "act_esta"});
    Loader nu(b, server::NmUndieTable(),
              {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_UNDI",
               "POR_UNDI"});
    for (int co = 1; co <= companies; ++co) {
        gn.Add({Variant(int32_t{co}), text("E" + std::to_string(co)),
                text("Empresa de Prueba " + std::to_string(co) + " S.A."),
                Variant(server::CompanyLogo(co)), Variant(900000000.0 + co),
                Variant(int32_t{169})});
        for (int u = 1; u <= kUnitsPerCompany; ++u) {
            cu.Add({Variant(int32_t{co}), Variant(int32_t{10 * u}),
                    text("Unidad de distribución " + std::to_string(u))});
        }
        int contractNo = 0;
        // The number of contracts ends this loop, not a number of employees. Every ninth employee,
        // from k = 0, has two contracts, so 2000 contracts take 1800 employees (1800 + 200).
        for (int k = 0; contractNo < contractsPerCompany; ++k) {
            // The codes rise strictly within a company, because the step of 9973 outweighs the k %
            // 97 term, at most 96. Company 2 with k = 1 gives 210009974.
            const double code = 10000000.0 + co * 100000000.0 + k * 9973.0 + k % 97;
            bi.Add({Variant(int32_t{co}), Variant(code),
                    text(std::string(given[k % 7]) + " " + given[(k / 7) % 7]),
                    text(std::string(surnames[k % 6]) + " " + surnames[(k / 6) % 6]),
                    text("E" + std::to_string(k))});
            // The second condition cuts an employee's second contract when the company already has
            // its full number.
            for (int n = 0; n < (k % 9 == 0 ? 2 : 1) && contractNo < contractsPerCompany; ++n) {
                ++contractNo;
                const bool tenth = contractNo % 10 == 0;
                const std::string number = "2020-" + std::to_string(100000 + contractNo);
                nc.Add({Variant(code), Variant(int32_t{co}), text(tenth ? "F" : "I"), text(number),
                        Variant(100.0), Variant(int32_t{tenth ? 1 : 2}), stamp, Variant(1500000.0),
                        text("ADMIN"), stamp, text("A")});
                for (int s = 0; s < 10; ++s) {
                    // Ten steps of 20 go once round the 200 units, so a contract's units are all
                    // different and exist in NM_CUDIS. Contract 1 gets 80, 280, up to 1880. Ten
                    // shares of 10.0 add up to 100.
                    const int unit = 10 * ((contractNo * 7 + s * 20) % kUnitsPerCompany + 1);
                    nu.Add({text("ADMIN"), stamp, text("A"), Variant(int32_t{co}), Variant(code),
                            text(number), Variant(int32_t{unit}), Variant(10.0)});
                }
            }
        }
    }
    for (Loader* l : {&gn, &cu, &bi, &nc, &nu}) {
        l->Finish();
    }
}

}  // namespace

void FillQuickShape(server::Backend& b, int companies, int contractsPerCompany) {
    server::CreateDatabaseWith(
        b, [&](server::Backend& in) { StoreQuickShape(in, companies, contractsPerCompany); });
}

void LoadModule(const db::ConnectionParams& params, int company) {
    // CrearFormas takes no arguments, so the connection, company and user are put in the globals
    // before it runs. They are shared by the whole process: a second call overwrites them.
    gStProtocolo = params.protocol;
    gStParSrv = params.server;
    gStParUsu = params.user;
    gStParPas = params.password;
    gStParEmp = rtl::IntToStr(company);
    gStCodiUsua = u"bench";
    server::RegisterServers();
    CrearFormas();
    // Assigned after CrearFormas, so that it takes the form's pointer as it stands once the forms
    // are made.
    gFrmPrincipal = FrmNmUndie;
}

std::string GeneralText(double value) {
    return rtl::ToUtf8(rtl::FloatToStr(value));
}

}  // namespace bench
