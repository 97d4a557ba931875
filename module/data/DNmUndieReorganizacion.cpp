// Reorganisations in bulk: the splits a file, a copy or the history gives
// many contracts, checked as the grid's save checks one (the exact total,
// in the grid's order of units) and written for all of them in one
// transaction, with the save's conflict check and history rows.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/data/UFiltroTodas.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Services.h"

namespace {

using Contrato = TDtmNmUndie::Contrato;

// What the check needs of one company: its contracts and its units in the
// order the grid lists them.
struct DatosEmpresa {
    // Keyed by employee and trimmed number, so "12" finds a contract stored as "12  " and the
    // stored spelling is then used for reading and writing.
    std::map<std::pair<double, rtl::String>, rtl::String> contratos;  // trimmed → as stored
    // Rows run from 0 without gaps, so the map's size is the first position after the grid's
    // units.
    std::map<int32_t, size_t> orden;                                  // unit → grid row
};

rtl::String Unidad(int32_t unidad) {
    return u"la unidad " + rtl::IntToStr(unidad);
}

rtl::String Unir(const std::vector<rtl::String>& partes) {
    rtl::String out;
    for (const rtl::String& p : partes) {
        if (!out.empty()) {
            out += u"; ";
        }
        out += p;
    }
    return out;
}

}  // namespace

int TDtmNmUndie::PlanReorganizacion::Cambiadas() const {
    int n = 0;
    for (const PlanContrato& c : contratos) {
        n += c.cambiadas;
    }
    return n;
}

int TDtmNmUndie::PlanReorganizacion::Quitadas() const {
    int n = 0;
    for (const PlanContrato& c : contratos) {
        n += c.quitadas;
    }
    return n;
}

int TDtmNmUndie::PlanReorganizacion::Nuevas() const {
    int n = 0;
    for (const PlanContrato& c : contratos) {
        n += c.nuevas;
    }
    return n;
}

// Works in two passes and writes nothing to the database. The first reads the contracts and units
// of each company; the second puts each target either in rechazos with its reasons or in contratos
// with the rows to write. It moves the grid's rows dataset from contract to contract to read what
// is stored, which is why the end puts it back.
TDtmNmUndie::PlanReorganizacion TDtmNmUndie::RevisarReorganizacion(
    const std::vector<DistribucionObjetivo>& objetivos) {
    const int16_t seleccionada = EmpresaActual();
    auto consulta = std::make_unique<VClientDataSet>(nullptr);
    consulta->SetProviderName(u"DtsPTemporal");
    consulta->SetCompany(0);
    consulta->SetVAuditFields(false);
    consulta->SetRemoteServer(FrmNmUndie->DCOMCnction);
    consulta->Params().CreateParam(db::FieldType::SmallInt, u"CODEMPR", db::ParamType::Input);

    // One reading per company named, whatever the number of its contracts.
    std::map<int16_t, DatosEmpresa> empresas;
    for (const DistribucionObjetivo& o : objetivos) {
        const int16_t empresa = o.contrato.empresa;
        // With a company selected, the others are not read at all, since their targets are
        // rejected below. With 0 selected, each company named is read.
        if ((seleccionada != 0 && empresa != seleccionada) || empresas.count(empresa) != 0) {
            continue;
        }
        DatosEmpresa& datos = empresas[empresa];
        consulta->Close();
        consulta->SetCommandText(
            u"SELECT cod_empl, nro_cont FROM NM_CONTR WHERE cod_empr = :CODEMPR");
        consulta->Params().ParamByName(u"CODEMPR").SetAsSmallInt(empresa);
        consulta->Open();
        for (consulta->First(); !consulta->Eof(); consulta->Next()) {
            const rtl::String numero = consulta->FieldByName(u"nro_cont")->AsString();
            datos.contratos[{consulta->FieldByName(u"cod_empl")->AsFloat(),
                             rtl::TrimRight(numero)}] = numero;
        }
        // The units as the grid has them: the grid's own query.
        consulta->Close();
        consulta->SetCommandText(TextoParaEmpresa(*QryUnidades, empresa));
        // The grid's query names its parameter P_COD_EMPR and the contracts' query CODEMPR, so the
        // set is swapped here and swapped back before the next company.
        consulta->Params().Clear();
        consulta->Params().CreateParam(db::FieldType::SmallInt, u"P_COD_EMPR",
                                       db::ParamType::Input);
        consulta->Params().ParamByName(u"P_COD_EMPR").SetAsSmallInt(empresa);
        consulta->Open();
        for (consulta->First(); !consulta->Eof(); consulta->Next()) {
            const int32_t unidad = consulta->FieldByName(u"cod_unid")->AsInteger();
            if (unidad > 0) {  // the grid's filter
                // The size is taken before the insertion, so the first unit gets row 0. Units read
                // as 30, 10, 30, 20 give 30→0, 10→1, 20→2: the repeated one is ignored and leaves
                // no gap.
                datos.orden.emplace(unidad, datos.orden.size());
            }
        }
        consulta->Close();
        consulta->Params().Clear();
        consulta->Params().CreateParam(db::FieldType::SmallInt, u"CODEMPR", db::ParamType::Input);
    }

    const rtl::FormatSettings punto{u'.', u','};
    PlanReorganizacion plan;
    std::set<std::pair<int16_t, std::pair<double, rtl::String>>> vistos;
    for (const DistribucionObjetivo& o : objetivos) {
        Contrato contrato = o.contrato;
        const rtl::String numero = rtl::TrimRight(contrato.numero);
        if (seleccionada != 0 && contrato.empresa != seleccionada) {
            plan.rechazos.push_back(
                {contrato, u"es de la empresa " + rtl::IntToStr(contrato.empresa) +
                               u", no de la seleccionada (" + rtl::IntToStr(seleccionada) + u")"});
            continue;
        }
        // at() finds the company because the rejection just above uses the same test that skipped
        // it in the first pass; keep the two conditions in step.
        const DatosEmpresa& datos = empresas.at(contrato.empresa);
        const auto existe = datos.contratos.find({contrato.empleado, numero});
        if (existe == datos.contratos.end()) {
            plan.rechazos.push_back({contrato, u"la empresa " + rtl::IntToStr(contrato.empresa) +
                                                   u" no tiene ese contrato"});
            continue;
        }
        contrato.numero = existe->second;
        // Compared by the trimmed number, so "12" and "12 " count as the same contract. The later
        // mention is rejected, and one rejection is enough for AplicarReorganizacion to refuse the
        // plan.
        if (!vistos.insert({contrato.empresa, {contrato.empleado, numero}}).second) {
            plan.rechazos.push_back({contrato, u"el contrato se nombra más de una vez"});
            continue;
        }

        // Each row checked as the grid's save reads a cell, then the total
        // added in the grid's order of units.
        std::vector<rtl::String> motivos;
        // Keyed by grid row, so walking the map adds in the grid's order whatever order the target
        // came in; with floating point, another order can change the last digits of the total.
        // Each entry keeps the long double for the sum and the double that is stored.
        std::map<size_t, std::pair<int32_t, std::pair<long double, double>>> porFila;
        std::set<int32_t> unidades;
        for (const FilaObjetivo& f : o.filas) {
            // A bad row skips to the next one instead of ending the check, so the rejection names
            // every problem found in the contract's rows.
            if (!unidades.insert(f.unidad).second) {
                motivos.push_back(Unidad(f.unidad) + u" está más de una vez");
                continue;
            }
            const auto fila = datos.orden.find(f.unidad);
            if (fila == datos.orden.end()) {
                motivos.push_back(Unidad(f.unidad) + u" no es de la empresa " +
                                  rtl::IntToStr(contrato.empresa));
                continue;
            }
            long double p = 0;
            double guardado = 0;
            try {
                p = rtl::StrToFloat(f.porcentaje, punto);
                guardado = rtl::StrToDouble(f.porcentaje, punto);
            } catch (const rtl::EConvertError&) {
                motivos.push_back(u"el porcentaje " + rtl::QuotedValue(f.porcentaje) + u" de " +
                                  Unidad(f.unidad) + u" no es un número");
                continue;
            }
            // A number such as 1e400 can fit a long double but lies beyond the largest double,
            // about 1.8e308, so the value to be stored is tested by itself.
            if (!std::isfinite(guardado)) {
                motivos.push_back(u"el porcentaje " + rtl::QuotedValue(f.porcentaje) + u" de " +
                                  Unidad(f.unidad) + u" está fuera del rango que se puede guardar");
                continue;
            }
            porFila[fila->second] = {f.unidad, {p, guardado}};
        }
        // The total is judged only when every row was accepted; with a row left out, the sum would
        // add a misleading second reason. A target with no rows gets here with a total of 0.
        if (motivos.empty()) {
            long double total = 0;
            for (const auto& [fila, unidad] : porFila) {
                total += unidad.second.first;
            }
            if (const rtl::String rechazo = RechazoDeLaSuma(total); !rechazo.empty()) {
                motivos.push_back(rechazo + u" (suma " + rtl::FloatToStr(total) + u" %)");
            }
        }
        if (!motivos.empty()) {
            plan.rechazos.push_back({contrato, Unir(motivos)});
            continue;
        }

        PlanContrato pc;
        pc.contrato = contrato;
        // The contract has to be opened before LeerFilasGuardadas. What it reads stays in the plan
        // as guardadas and goes to EscribirDistribucion along with the new rows.
        AbrirUnidadesContrato(contrato);
        pc.guardadas = LeerFilasGuardadas();
        // The contract keeps exactly the rows it is given: a stored unit
        // it is not given is removed, in the grid's order too; a unit the
        // grid does not list last.
        std::map<size_t, std::pair<int32_t, double>> escribir;
        for (const auto& [fila, unidad] : porFila) {
            escribir[fila] = {unidad.first, unidad.second.second};
        }
        // With three units in the grid, rows 0 to 2 are taken, so stored units the grid lacks get
        // 3, 4 and so on and never overwrite a listed one.
        size_t fuera = datos.orden.size();
        for (const auto& [unidad, porcentaje] : pc.guardadas) {
            if (unidades.count(unidad) == 0) {
                const auto fila = datos.orden.find(unidad);
                escribir[fila != datos.orden.end() ? fila->second : fuera++] = {unidad, 0};
            }
        }
        // Turns the target into differences. Stored 10=60 and 20=40 with a target of 10=50 and
        // 30=50 gives 10 changed, 30 new and 20 removed, since 20 was entered above with 0.
        for (const auto& [fila, unidad] : escribir) {
            const auto& [codigo, p] = unidad;
            const auto guardada =
                std::find_if(pc.guardadas.begin(), pc.guardadas.end(),
                             [codigo = codigo](const auto& g) { return g.first == codigo; });
            const bool guardadaAntes = guardada != pc.guardadas.end();
            // Zero means no row: a unit given as 0 is removed if it is stored and ignored if it is
            // not.
            if (p == 0) {
                if (guardadaAntes) {
                    ++pc.quitadas;
                    pc.filas.push_back(unidad);
                }
            } else if (!guardadaAntes) {
                ++pc.nuevas;
                pc.filas.push_back(unidad);
            } else if (!(guardada->second == rtl::Variant(p))) {
                // A unit whose stored value equals the new one matches no branch, so a contract
                // that already has its target split ends with empty filas and is not written.
                ++pc.cambiadas;
                pc.filas.push_back(unidad);
            }
        }
        plan.contratos.push_back(std::move(pc));
    }
    // The grid's rows dataset back on its contract, as a load leaves it.
    if (grilla_) {
        AbrirUnidadesContrato(grilla_->contrato);
    } else {
        QryNmUndie->Close();
    }
    return plan;
}

// Brings the current contract back to how the chosen save left it. It starts from the stored
// split, undoes the later changes in memory and sends the result through the same check and write
// as a bulk reorganisation, so an old split that no longer passes the check is refused with its
// reason.
void TDtmNmUndie::RestaurarDesdeHistorial(const THistorial& mostrado, size_t fila) {
    const Contrato contrato = ContratoParaGuardar();
    if (fila >= mostrado.filas.size()) {
        throw rtl::Exception(u"No hay un cambio elegido en el historial");
    }
    // The history is read again and compared in full: undoing changes from an outdated list would
    // miss whatever was saved since it was shown.
    if (HistorialContrato().filas != mostrado.filas) {
        throw rtl::Exception(u"La distribución " + DelContrato(contrato) +
                             u" cambió desde que se abrió su historial: ábralo otra vez para "
                             u"restaurarla");
    }
    // What is stored now, with every change after the chosen save undone,
    // newest first; the rows of one save share their time.
    AbrirUnidadesContrato(contrato);
    const FilasGuardadas guardadas = LeerFilasGuardadas();
    std::map<int32_t, rtl::Variant> distribucion(guardadas.begin(), guardadas.end());
    size_t hasta = fila;
    // Moves up to the first row of the chosen save, so its own changes are kept. With times t3,
    // t2, t2, t1 and row 2 chosen, hasta goes from 2 to 1 and only row 0 is undone.
    while (hasta > 0 && mostrado.filas[hasta - 1][0] == mostrado.filas[fila][0]) {
        --hasta;
    }
    // Newest first, so the oldest undone change has the last word. A unit that went from 40 to 50
    // and then to 60 is set back to 50 and then to 40.
    for (size_t i = 0; i < hasta; ++i) {
        const std::vector<rtl::Variant>& cambio = mostrado.filas[i];
        const int32_t unidad = rtl::StrToInt(cambio[2].AsString());
        const rtl::Variant& anterior = cambio[5];
        // Undoing an addition takes the unit out; undoing a change or a removal puts the previous
        // percentage back, which also brings a removed unit back.
        if (cambio[4].AsString() == u"Alta" || anterior.IsNull()) {
            distribucion.erase(unidad);
        } else {
            distribucion[unidad] = anterior;
        }
    }
    DistribucionObjetivo objetivo{contrato, {}};
    for (const auto& [unidad, porcentaje] : distribucion) {
        if (!porcentaje.IsNull()) {
            // Written so that parsing gives the same double again. A shortened text could make an
            // untouched unit look changed in RevisarReorganizacion and add a history row for it.
            objetivo.filas.push_back({unidad, rtl::FloatToStrRoundTrip(porcentaje.AsDouble())});
        }
    }
    const PlanReorganizacion plan = RevisarReorganizacion({objetivo});
    if (!plan.rechazos.empty()) {
        throw rtl::Exception(u"No se restauró la distribución " + DelContrato(contrato) + u": " +
                             plan.rechazos.front().motivo);
    }
    AplicarReorganizacion(plan);
}

// Writes the whole plan or none of it: a single rejected contract stops it before the transaction
// starts. The plan must come from RevisarReorganizacion, whose guardadas and filas are used as
// they are.
void TDtmNmUndie::AplicarReorganizacion(const PlanReorganizacion& plan) {
    if (!plan.rechazos.empty()) {
        throw rtl::Exception(u"La revisión rechazó " +
                             rtl::IntToStr(static_cast<int64_t>(plan.rechazos.size())) +
                             u" distribuciones: no se guardó nada");
    }
    std::vector<Contrato> contratos;
    for (const PlanContrato& c : plan.contratos) {
        if (!c.filas.empty()) {
            // Contracts with nothing to write are left out here and skipped again inside the
            // transaction; if none remains, no transaction is started.
            contratos.push_back(c.contrato);
        }
    }
    if (!contratos.empty()) {
        try {
            EnUnaTransaccion(contratos, [&] {
                for (const PlanContrato& c : plan.contratos) {
                    if (c.filas.empty()) {
                        continue;
                    }
                    // A fresh list per contract: EscribirDistribucion fills it and
                    // EscribirHistorial records it under that contract, so a shared list would
                    // repeat earlier contracts' changes under the next.
                    std::vector<Cambio> cambios;
                    EscribirDistribucion(c.contrato, c.guardadas, c.filas, cambios);
                    EscribirHistorial(c.contrato, cambios);
                }
            });
        } catch (const rtl::ECommitOutcomeUnknown& e) {
            // The commit may or may not have happened, so the loaded grid can no longer be taken
            // as what is stored. It is dropped, and the user is told to check again.
            grilla_.reset();
            throw rtl::EConnectionError(
                u"No se sabe si se guardaron las distribuciones (" + e.Message() +
                u"). Revise el archivo otra vez para ver lo que quedó guardado.");
        }
    }
    try {
        // Reloads the current contract, which may be one of those just written. The transaction is
        // over by now, so a failure here gets its own exception type, saying that the data was
        // saved and only the reload failed.
        PorcentajeEmpleado();
    } catch (const std::exception& e) {
        grilla_.reset();
        throw EGuardadaSinRecargar(
            u"Se guardaron las distribuciones, pero la del contrato actual no se pudo volver a "
            u"cargar: " +
            vcl::ExceptionMessage(e));
    }
}
