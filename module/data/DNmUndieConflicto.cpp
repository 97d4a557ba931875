// When another user saved a contract's split after this grid was loaded:
// the refusal names who and when from the history, and the clerk may load
// the stored split and keep what she typed beside it, so that one more
// save stores hers once she has seen the other.
#include <vector>

#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"

namespace {

// What a load writes for the unit of `codigo`: its stored percentage, empty
// when it is null, "0" when the unit has no row.
rtl::String TextoCargado(const std::vector<std::pair<int32_t, rtl::Variant>>& filas,
                         const rtl::String& codigo) {
    rtl::String texto = u"0";
    for (const auto& [unidad, porcentaje] : filas) {
        if (rtl::IntToStr(unidad) == codigo) {
            texto = porcentaje.IsNull() ? rtl::String() : rtl::FloatToStr(porcentaje.AsDouble());
        }
    }
    return texto;
}

}  // namespace

rtl::String TDtmNmUndie::MensajeCambioAjeno(const Contrato& contrato) {
    const rtl::String mensaje =
        u"Otro usuario cambió la distribución " + DelContrato(contrato) + u" desde que se cargó";
    rtl::String quien;
    try {
        VClientDataSet& ds = *QryHistorialLectura;
        ds.Close();
        ds.SetCommandText(
            u"SELECT HIS_USUA, HIS_HORA FROM RR_HIST_UNDIE WHERE COD_EMPR = :CODEMPR AND "
            u"COD_EMPL = :CODEMPL AND NRO_CONT = :NROCONT ORDER BY HIS_SECU DESC LIMIT 1");
        if (ds.Params().FindParam(u"CODEMPR") == nullptr) {
            ds.Params().CreateParam(db::FieldType::SmallInt, u"CODEMPR", db::ParamType::Input);
            ds.Params().CreateParam(db::FieldType::Float, u"CODEMPL", db::ParamType::Input);
            ds.Params().CreateParam(db::FieldType::String, u"NROCONT", db::ParamType::Input);
        }
        ds.Params().ParamByName(u"CODEMPR").SetAsSmallInt(contrato.empresa);
        ds.Params().ParamByName(u"CODEMPL").SetAsFloat(contrato.empleado);
        ds.Params().ParamByName(u"NROCONT").SetAsString(contrato.numero);
        ds.Open();
        if (!ds.IsEmpty()) {
            quien = u" (" + rtl::Trim(ds.FieldByName(u"HIS_USUA")->AsString()) + u" la guardó el " +
                    ds.FieldByName(u"HIS_HORA")->DisplayText() + u")";
        }
        ds.Close();
    } catch (const rtl::EConnectionError&) {
        throw;
    } catch (const rtl::EDatabaseError&) {
        // A database without the history still refuses the save; it only
        // cannot say who.
    }
    return mensaje + quien + u": no se guardó nada.";
}

void TDtmNmUndie::CargarGuardadaConLoEscrito(bool soloCambios) {
    vcl::TStringGrid& grilla = *FrmNmUndie->SGUnidad;
    std::vector<rtl::String> escritos;
    std::vector<rtl::String> cargados;
    for (int fila = 1; fila < grilla.RowCount(); ++fila) {
        escritos.push_back(grilla.Cell(2, fila));
        cargados.push_back(grilla_ ? TextoCargado(grilla_->filas, grilla.Cell(0, fila)) : u"0");
    }
    PorcentajeEmpleado();
    std::vector<rtl::String> guardados;
    for (int fila = 1; fila < grilla.RowCount(); ++fila) {
        guardados.push_back(grilla.Cell(2, fila));
    }
    FrmNmUndie->MostrarGuardadaAlLado(guardados);
    for (int fila = 1; fila < grilla.RowCount() && fila <= static_cast<int>(escritos.size());
         ++fila) {
        const size_t i = static_cast<size_t>(fila - 1);
        const bool cambiado = escritos[i] != cargados[i];
        grilla.SetCell(2, fila, soloCambios && !cambiado ? guardados[i] : escritos[i]);
    }
}

int TDtmNmUndie::UnidadesGuardadas() const {
    return grilla_ ? static_cast<int>(grilla_->filas.size()) : 0;
}
