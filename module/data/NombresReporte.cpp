/*
 * Finds employees' names for a report without a query per row. The first call to Nombre makes
 * Cargar scan the report rows, collect the distinct company and employee pairs and read them in
 * batches; later calls are answered from the map. Olvidar has to be called between runs, or the
 * next report gets the names read for the previous one.
 */
#include "module/data/NombresReporte.h"

#include <map>
#include <vector>

#include "framework/VClientDataSet.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Keys per query: a long IN list is still one short statement.
constexpr size_t kClavesPorConsulta = 500;

}  // namespace

NombresReporte::NombresReporte(vcl::TComponent* owner, db::TDataSet& filas,
                               const db::TField& codEmpr, const db::TField& codEmpl,
                               std::function<int16_t(int16_t)> empresaDe)
    : filas_(filas), codEmpr_(codEmpr), codEmpl_(codEmpl), empresaDe_(std::move(empresaDe)) {
    consulta_ = new VClientDataSet(owner);
    consulta_->SetName(u"QryBiEmpleReporte");
    consulta_->SetProviderName(u"DtsPBiEmple");
    consulta_->SetCompany(0);
    consulta_->SetVAuditFields(false);
    consulta_->Params().CreateParam(db::FieldType::SmallInt, u"P_COD_EMPR", db::ParamType::Input);
}

void NombresReporte::Olvidar() {
    nombres_.clear();
    cargados_ = false;
}

const rtl::String& NombresReporte::Nombre(int16_t empresa, double empleado) {
    if (!cargados_) {
        Cargar();
    }
    auto it = nombres_.find({empresa, empleado});
    return it != nombres_.end() ? it->second : blanco_;
}

void NombresReporte::Cargar() {
    cargados_ = true;
    // Every employee the rows name, by the company it is looked up in.
    std::map<int16_t, std::vector<double>> porEmpresa;
    filas_.ScanRecords({&codEmpr_, &codEmpl_}, [&](const std::vector<rtl::Variant>& v) {
        if (v[1].IsEmpty()) {
            return;
        }
        // An empty company code counts as 0. The pair is keyed by the company empresaDe_ returns,
        // so Nombre must be asked with that company, not the row's own code.
        const int16_t empresa =
            empresaDe_(static_cast<int16_t>(v[0].IsEmpty() ? 0 : v[0].AsInt32()));
        const Clave clave{empresa, v[1].AsDouble()};
        // The blank entry does two jobs: it keeps a repeated employee from being listed twice, and
        // it remains as the answer when the query finds no such employee.
        if (nombres_.emplace(clave, blanco_).second) {
            porEmpresa[empresa].push_back(clave.empleado);
        }
    });
    for (const auto& [empresa, empleados] : porEmpresa) {
        for (size_t desde = 0; desde < empleados.size(); desde += kClavesPorConsulta) {
            // Stored codes, written as numbers with a point: no client text.
            rtl::String lista;
            // For 1,200 employees of one company the batches are 0 to 499, 500 to 999 and 1000 to
            // 1199, so three queries.
            const size_t hasta = std::min(empleados.size(), desde + kClavesPorConsulta);
            for (size_t i = desde; i < hasta; ++i) {
                if (i > desde) {
                    lista.push_back(u',');
                }
                lista += rtl::FromUtf8(rtl::FloatToSqlLiteral(empleados[i]));
            }
            consulta_->Close();
            consulta_->SetCommandText(
                u"SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = "
                u":P_COD_EMPR AND COD_EMPL IN (" +
                lista + u")");
            consulta_->Params().ParamByName(u"P_COD_EMPR").SetAsSmallInt(empresa);
            consulta_->Open();
            db::TField* codigo = consulta_->FieldByName(u"COD_EMPL");
            db::TField* nombres = consulta_->FieldByName(u"NOM_EMPL");
            db::TField* apellidos = consulta_->FieldByName(u"APE_EMPL");
            for (consulta_->First(); !consulta_->Eof(); consulta_->Next()) {
                // Replaces the blank entered during the scan. The code read back must equal the
                // scanned double exactly, as both form the map's key.
                nombres_[{empresa, codigo->AsFloat()}] = rtl::TrimRight(nombres->AsString()) +
                                                         u" " +
                                                         rtl::TrimLeft(apellidos->AsString());
            }
            consulta_->Close();
        }
    }
}
