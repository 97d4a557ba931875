// The history of the splits' changes (RR_HIST_UNDIE): the rows each save
// adds inside its own transaction, and the history the form's command shows
// and a batch run writes.
#include "framework/Ugnnorma.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

using db::FieldType;
using db::ParamType;

// The dataset comes back closed. QryHistorial gets its fixed text here, while the reading dataset
// starts with an empty one because HistorialContrato and HistorialEmpresa each set their own
// before opening it.
VClientDataSet* ConsultaHistorial(vcl::TComponent* owner, const char16_t* name,
                                  const char16_t* text) {
    auto* ds = new VClientDataSet(owner);
    ds->SetName(name);
    ds->SetProviderName(u"DtsPHistorial");
    ds->SetCommandText(text);
    ds->SetCompany(0);
    ds->SetVAuditFields(false);
    return ds;
}

// Trims the stored code before comparing, so a padded "A " still reads as Alta. The word Alta is
// more than display text: RestaurarDesdeHistorial compares the shown cell with it to decide that a
// unit has to go, so changing it here means changing it there.
rtl::String Operacion(const rtl::Variant& tipo) {
    const rtl::String t = rtl::Trim(tipo.AsString());
    if (t == u"A") {
        return u"Alta";
    }
    if (t == u"M") {
        return u"Modificación";
    }
    if (t == u"E") {
        return u"Eliminación";
    }
    // An unknown code is shown as stored, so its row still appears in the history.
    return t;
}

}  // namespace

// Two datasets, so that reading the history never touches the one the save appends to.
void TDtmNmUndie::CrearHistorial() {
    // Opened on no row: the save only appends to it.
    QryHistorial = ConsultaHistorial(
        this, u"QryHistorial",
        u"SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, POR_NUEV, HIS_TIPO, HIS_USUA, "
        u"HIS_HORA FROM RR_HIST_UNDIE WHERE 1 = 0");
    QryHistorialLectura = ConsultaHistorial(this, u"QryHistorialLectura", u"");
}

// Asks the server once and keeps the answer. The test below is for having an answer, not for its
// value, so a stored false also returns early. A failed call leaves it unset and the next call
// asks again. EscribirHistorial reads the answer with value(), so this must have succeeded before
// any save with changes gets there.
void TDtmNmUndie::PrepararHistorial() {
    if (historialPropio_) {
        return;
    }
    try {
        // On the shared server the database writes the history itself,
        // whoever changes a split: a row of ours would be a second one.
        historialPropio_ = FrmNmUndie->DCOMCnction->CallMethod(u"HistorialPropio", {}).AsBool();
    } catch (const rtl::EConnectionError&) {
        // A lost connection goes up with its own type and text; other database errors get the
        // history wording.
        throw;
    } catch (const rtl::EDatabaseError& e) {
        throw rtl::EDatabaseError(u"No se pudo guardar el historial de cambios: " +
                                  rtl::String(e.Message()));
    }
}

// Adds one row per change of one contract. AplicarReorganizacion calls it inside its transaction,
// right after the split is written, and a failure is thrown so that the changes do not go through
// without their history. The empty test comes first, so a contract without changes needs no answer
// from PrepararHistorial.
void TDtmNmUndie::EscribirHistorial(const Contrato& contrato, const std::vector<Cambio>& cambios) {
    if (cambios.empty() || historialPropio_.value()) {
        return;
    }
    // Reopened for each contract: the query matches no row, so the set starts empty and holds just
    // this contract's changes when it is applied.
    QryHistorial->Close();
    try {
        QryHistorial->Open();
    } catch (const rtl::EConnectionError&) {
        throw;
    } catch (const rtl::EDatabaseError& e) {
        throw rtl::EDatabaseError(u"No se pudo guardar el historial de cambios: " +
                                  rtl::String(e.Message()));
    }
    for (const Cambio& c : cambios) {
        QryHistorial->Append();
        QryHistorial->FieldByName(u"COD_EMPR")->SetAsInteger(contrato.empresa);
        QryHistorial->FieldByName(u"COD_EMPL")->SetAsFloat(contrato.empleado);
        QryHistorial->FieldByName(u"NRO_CONT")->SetAsString(contrato.numero);
        QryHistorial->FieldByName(u"COD_UNDI")->SetAsInteger(c.unidad);
        // Both percentages go in as values, which can be null: a restore reads a null POR_ANTE as
        // a unit that was not there before the change.
        QryHistorial->FieldByName(u"POR_ANTE")->SetValue(c.anterior);
        QryHistorial->FieldByName(u"POR_NUEV")->SetValue(c.nuevo);
        QryHistorial->FieldByName(u"HIS_TIPO")->SetAsString(rtl::String(1, c.tipo));
        QryHistorial->FieldByName(u"HIS_USUA")->SetAsString(gStCodiUsua);
        // The rows take the shared momento_, not a fresh clock reading: RestaurarDesdeHistorial
        // recognises the rows of one save by their equal time.
        QryHistorial->FieldByName(u"HIS_HORA")->SetAsDateTime(momento_);
        QryHistorial->Post();
    }
    // Zero tolerated errors: a single rejected row fails the whole call. The error list can be
    // empty even then, hence the fallback text.
    if (QryHistorial->ApplyUpdates(0) > 0) {
        const auto& errores = QryHistorial->ApplyErrors();
        throw rtl::EDatabaseError(
            u"No se pudo guardar el historial de cambios: " +
            (errores.empty() ? rtl::String(u"el servidor lo rechazó") : errores.front()));
    }
    QryHistorial->Close();
}

// Gives times that keep growing, as equal ones would make two saves look like one to the restore.
// If the last moment was 10:00:00.005 and the clock says the same, or has been set back, the
// result is 10:00:00.006. Comparing with half a millisecond lets a reading a full millisecond
// later pass despite rounding in the day fraction.
rtl::DateTime TDtmNmUndie::SiguienteMomento() {
    constexpr double kUnMilisegundo = 1.0 / 86'400'000;
    rtl::DateTime momento = rtl::DateTime::Now();
    // Times are stored to the millisecond.
    if (momentoAnterior_ && momento.value < momentoAnterior_->value + kUnMilisegundo / 2) {
        momento.value = momentoAnterior_->value + kUnMilisegundo;
    }
    momentoAnterior_ = momento;
    return momento;
}

// Reads the current contract's history, newest first. RestaurarDesdeHistorial depends on that
// order and calls this again to compare rows, so the same stored history has to give the same
// cells.
THistorial TDtmNmUndie::HistorialContrato() {
    const std::optional<Contrato> contrato = ContratoActual();
    if (!contrato) {
        throw rtl::Exception(u"No hay un contrato seleccionado: no hay historial que mostrar");
    }
    VClientDataSet& ds = *QryHistorialLectura;
    ds.Close();
    ds.SetCommandText(
        u"SELECT h.HIS_HORA, h.HIS_USUA, h.COD_UNDI, u.nom_unid, h.HIS_TIPO, h.POR_ANTE, "
        u"h.POR_NUEV FROM RR_HIST_UNDIE h LEFT JOIN NM_CUDIS u ON u.cod_empr = h.COD_EMPR "
        u"AND u.cod_unid = h.COD_UNDI WHERE h.COD_EMPR = :CODEMPR AND h.COD_EMPL = :CODEMPL "
        u"AND h.NRO_CONT = :NROCONT ORDER BY h.HIS_SECU DESC");
    // HistorialEmpresa clears the parameters of this shared dataset, so they are created again
    // when missing and reused otherwise.
    if (ds.Params().FindParam(u"CODEMPR") == nullptr) {
        ds.Params().CreateParam(FieldType::SmallInt, u"CODEMPR", ParamType::Input);
        ds.Params().CreateParam(FieldType::Float, u"CODEMPL", ParamType::Input);
        ds.Params().CreateParam(FieldType::String, u"NROCONT", ParamType::Input);
    }
    ds.Params().ParamByName(u"CODEMPR").SetAsSmallInt(contrato->empresa);
    ds.Params().ParamByName(u"CODEMPL").SetAsFloat(contrato->empleado);
    ds.Params().ParamByName(u"NROCONT").SetAsString(contrato->numero);
    ds.Open();

    using Tipo = THistorial::Tipo;
    THistorial h;
    h.titulo = u"Historial de cambios del contrato " + rtl::TrimRight(contrato->numero) +
               u" del empleado " + rtl::FloatToStr(contrato->empleado);
    const rtl::String nombre = rtl::Trim(QryEmpleadosDtfNmbEmpleado->AsString());
    if (!nombre.empty()) {
        h.titulo += u" (" + nombre + u")";
    }
    // The restore reads cells by position: 0 is the time, 2 the unit, 4 the operation and 5 the
    // previous percentage. Moving a column means changing those indexes and the order of the cells
    // pushed below.
    h.columnas = {{u"hora", u"Fecha y hora", Tipo::FechaHora},
                  {u"usuario", u"Usuario", Tipo::Texto},
                  {u"cod_undi", u"Unidad", Tipo::Texto},
                  {u"nom_unid", u"Nombre de la unidad", Tipo::Texto},
                  {u"operacion", u"Operación", Tipo::Texto},
                  {u"por_anterior", u"Porcentaje anterior", Tipo::Numero},
                  {u"por_nuevo", u"Porcentaje nuevo", Tipo::Numero}};
    for (ds.First(); !ds.Eof(); ds.Next()) {
        h.filas.push_back(
            {ds.FieldByName(u"HIS_HORA")->Value(), ds.FieldByName(u"HIS_USUA")->Value(),
             rtl::IntToStr(ds.FieldByName(u"COD_UNDI")->AsInteger()),
             ds.FieldByName(u"nom_unid")->Value(), Operacion(ds.FieldByName(u"HIS_TIPO")->Value()),
             ds.FieldByName(u"POR_ANTE")->Value(), ds.FieldByName(u"POR_NUEV")->Value()});
    }
    ds.Close();
    // The dialog's restore works on the rows it shows.
    h.restaurar = [this, mostrado = h](size_t fila) { RestaurarDesdeHistorial(mostrado, fila); };
    // The callback's copy of h was taken before restaurar was assigned, so it holds the rows but
    // no callback of its own. It also keeps `this`, so it must not be called once the module is
    // gone.
    return h;
}

// Company 0 leaves out the WHERE and reads every company. Rows run oldest first, the reverse of
// HistorialContrato, with the operation as its stored code, and no restore callback is set.
THistorial TDtmNmUndie::HistorialEmpresa() {
    const int16_t empresa = EmpresaActual();
    VClientDataSet& ds = *QryHistorialLectura;
    ds.Close();
    ds.Params().Clear();
    // The company is a number of ours: it goes into the text as one.
    ds.SetCommandText(
        u"SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, POR_NUEV, HIS_TIPO, HIS_USUA, "
        u"HIS_HORA FROM RR_HIST_UNDIE" +
        (empresa != 0 ? u" WHERE COD_EMPR = " + rtl::IntToStr(empresa) : rtl::String()) +
        u" ORDER BY HIS_SECU");
    ds.Open();

    using Tipo = THistorial::Tipo;
    THistorial h;
    h.titulo = u"Historial de cambios";
    h.columnas = {{u"cod_empr", u"Empresa", Tipo::Numero},
                  {u"cod_empl", u"Identificación", Tipo::Numero},
                  {u"nro_cont", u"Nro. Contrato", Tipo::Texto},
                  {u"cod_undi", u"Unidad", Tipo::Numero},
                  {u"por_anterior", u"Porcentaje anterior", Tipo::Numero},
                  {u"por_nuevo", u"Porcentaje nuevo", Tipo::Numero},
                  {u"tipo", u"Tipo", Tipo::Texto},
                  {u"usuario", u"Usuario", Tipo::Texto},
                  {u"hora", u"Fecha y hora", Tipo::FechaHora}};
    // Same order as columnas: each cell belongs to the heading at its position, so both lists
    // change together.
    const char16_t* campos[] = {u"COD_EMPR", u"COD_EMPL", u"NRO_CONT", u"COD_UNDI", u"POR_ANTE",
                                u"POR_NUEV", u"HIS_TIPO", u"HIS_USUA", u"HIS_HORA"};
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<rtl::Variant>& fila = h.filas.emplace_back();
        for (const char16_t* campo : campos) {
            fila.push_back(ds.FieldByName(campo)->Value());
        }
    }
    ds.Close();
    return h;
}
