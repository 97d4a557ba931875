// The form's commands that reorganise many contracts' splits at once, on
// the data module's one check-and-write engine: the import of a file (with
// its "Revisar" step) and the copy of a split to the contracts the list
// shows.
#include "module/data/ArchivoDistribuciones.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "module/reports/RRevisionImportacion.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Services.h"

namespace {

// At most this many refusals in a message; the check's list has them all.
constexpr size_t kRechazosEnMensaje = 10;

// Builds one text from the summary and the first refusals. With 13 refusals it shows ten lines and
// then "... y 3 más"; with exactly 10 there is no closing line. The subtraction is unsigned and is
// done only when there are more than ten, so it cannot wrap.
rtl::String MensajeDeRechazos(const rtl::String& resumen,
                              const std::vector<rtl::String>& rechazos) {
    rtl::String mensaje = resumen + u":";
    for (size_t i = 0; i < rechazos.size() && i < kRechazosEnMensaje; ++i) {
        mensaje += u"\n" + rechazos[i];
    }
    if (rechazos.size() > kRechazosEnMensaje) {
        mensaje += u"\n... y " +
                   rtl::IntToStr(static_cast<int64_t>(rechazos.size() - kRechazosEnMensaje)) +
                   u" más";
    }
    return mensaje;
}

// The check's list in the preview.
void MostrarRevision(const TResultadoImportacion& revision) {
    // The report and the table over revision.informe are locals, built afresh for each showing and
    // gone when it ends, so the preview may be asked for repeatedly.
    report::Report frx;
    DisenarRevisionImportacion(frx, revision.resumen);
    TTablaRevision tabla(revision.informe);
    frx.AddDataSet(tabla);
    frx.ShowReport(true);
}

// The unnamed namespace keeps this apart from the function of the same name in the form's other
// source file.
vcl::TMenuItem* Opcion(TFrmNmUndie* form, const char16_t* name, const char16_t* caption) {
    auto* item = new vcl::TMenuItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    return item;
}

}  // namespace

// Like CrearHerramientas, this needs the base form's menus to be there already.
void TFrmNmUndie::CrearReorganizaciones() {
    QImportacionFrm = new TQImportacion(this);
    QImportacionFrm->SetName(u"QImportacionFrm");
    // The batch route: it goes straight to ImportarDistribuciones, without the questions of the
    // menu command. DtmNmUndie is looked up when the import runs, not when the handler is set.
    QImportacionFrm->OnImportar = [](const rtl::String& archivo, bool guardar) {
        return ImportarDistribuciones(*DtmNmUndie, archivo, guardar);
    };
    ImportarDistribuciones1 =
        Opcion(this, u"ImportarDistribuciones1", u"&Importar distribuciones...");
    Registros1->Add(ImportarDistribuciones1);
    CopiarALaLista1 = Opcion(this, u"CopiarALaLista1", u"Copiar a los contratos de la &lista...");
    // Porcentajes1 is looked up by name. If there is no such component, or it is not a menu item,
    // the cast gives null and the command is left out of the menu, though it is still created and
    // bound below.
    if (auto* porcentajes = dynamic_cast<vcl::TMenuItem*>(FindComponent(u"Porcentajes1"))) {
        porcentajes->Add(CopiarALaLista1);
    }
    PublishMethod(u"ImportarDistribucionesClick", this, &TFrmNmUndie::ImportarDistribucionesClick);
    PublishMethod(u"CopiarALaListaClick", this, &TFrmNmUndie::CopiarALaListaClick);
    BindEvent(ImportarDistribuciones1, u"OnClick", u"ImportarDistribucionesClick");
    BindEvent(CopiarALaLista1, u"OnClick", u"CopiarALaListaClick");
}

// Goes from choosing a file to a full check, a choice and the write. Every way out before
// GuardarImportacion leaves without calling the write.
void TFrmNmUndie::ImportarDistribucionesClick(vcl::TComponent* /*Sender*/) {
    rtl::String ruta;
    vcl::WaitingForUser();
    if (!vcl::Services().OpenDialog().Execute(
            u"Importar distribuciones",
            u"Libros de Excel y archivos CSV (*.xlsx *.csv);;Todos los archivos (*)", ruta)) {
        return;
    }
    TImportacion importacion = RevisarArchivoDistribuciones(*DtmNmUndie, ruta);
    // A reference into importacion, not a copy: it shows whatever result importacion holds at the
    // time it is read.
    const TResultadoImportacion& revision = importacion.resultado;
    // One refusal is enough to stop the whole import. The full list is previewed first, then the
    // exception carries the shortened message and ends the command.
    if (!revision.rechazos.empty()) {
        MostrarRevision(revision);
        throw rtl::Exception(MensajeDeRechazos(revision.resumen, revision.rechazos));
    }
    // The "Revisar" step: what the check found, as often as asked, then
    // the choice; the write is the plan the clerk saw.
    for (;;) {
        // The answer is the position of the button: 0 Revisar, 1 Guardar. Any other value leaves
        // without saving, so changing the order of the captions means changing the tests below.
        const int respuesta =
            vcl::Ask(revision.resumen + u". ¿Guardar las distribuciones del archivo?",
                     {u"Revisar", u"Guardar", u"Cancelar"});
        if (respuesta == 0) {
            MostrarRevision(revision);
            continue;
        }
        if (respuesta != 1) {
            return;
        }
        GuardarImportacion(*DtmNmUndie, importacion);
        // The summary is read from importacion again after the write, so the message reports the
        // result as it stands then.
        vcl::Ask(importacion.resultado.resumen, {u"Aceptar"});
        return;
    }
}

// Copies the stored split of the grid's contract to the other listed contracts in three steps:
// collect the targets, have the data module check them all, then apply that plan.
void TFrmNmUndie::CopiarALaListaClick(vcl::TComponent* /*Sender*/) {
    TDtmNmUndie& dm = *DtmNmUndie;
    const std::optional<TDtmNmUndie::Contrato> origen = dm.ContratoDeLaGrilla();
    const TDtmNmUndie::FilasGuardadas* filas = dm.FilasDeLaGrilla();
    if (!origen || filas == nullptr) {
        throw rtl::Exception(u"La grilla no muestra ninguna distribución que copiar");
    }
    // What is stored for the contract, as a load shows it: the rows typed
    // and not saved are not copied.
    std::vector<TDtmNmUndie::FilaObjetivo> distribucion;
    // The targets take percentages as text. A null one becomes an empty text rather than a zero,
    // and the round-trip conversion keeps enough digits for the text to give back the same number.
    for (const auto& [unidad, porcentaje] : *filas) {
        distribucion.push_back({unidad, porcentaje.IsNull()
                                            ? rtl::String()
                                            : rtl::FloatToStrRoundTrip(porcentaje.AsDouble())});
    }
    // Every other contract the list shows, with its filters.
    std::vector<TDtmNmUndie::DistribucionObjetivo> objetivos;
    // With a company selected, its code is used for every contract; 0 means that none is, and each
    // record then gives its own cod_empr.
    const int16_t seleccionada = EmpresaActual();
    // The field list fixes the positions read below: r[0] company, r[1] employee, r[2] contract
    // number.
    dm.QryEmpleados->ScanRecords(
        {dm.QryEmpleadoscod_empr, dm.QryEmpleadoscod_empl, dm.QryEmpleadosnro_cont},
        [&](const std::vector<rtl::Variant>& r) {
            const TDtmNmUndie::Contrato c{
                seleccionada != 0 ? seleccionada : static_cast<int16_t>(r[0].AsInt32()),
                r[1].AsDouble(), r[2].AsString()};
            // The source is left out of its own targets. If it is the only contract listed,
            // objetivos stays empty and the command stops with the exception below.
            if (!(c == *origen)) {
                objetivos.push_back({c, distribucion});
            }
        });
    if (objetivos.empty()) {
        throw rtl::Exception(
            u"La lista no muestra otros contratos a los que copiar la distribución");
    }
    const rtl::String cuantos = rtl::IntToStr(static_cast<int64_t>(objetivos.size()));
    // Button 0 is Copiar, and any other answer ends the command. For a split of 3 units and 12
    // targets the question reads "(3 unidades) a los 12 contratos".
    if (vcl::Ask(u"¿Copiar la distribución " + TDtmNmUndie::DelContrato(*origen) + u" (" +
                     rtl::IntToStr(static_cast<int64_t>(distribucion.size())) +
                     u" unidades) a los " + cuantos +
                     u" contratos de la lista? Cada uno queda con exactamente esas unidades.",
                 {u"Copiar", u"Cancelar"}) != 0) {
        return;
    }
    // The check covers every target before anything is applied, and one refusal stops the copy for
    // all. With 2 refusals among 40 targets the message opens "No se copió nada: la revisión
    // rechazó 2 de 40 contratos:".
    const TDtmNmUndie::PlanReorganizacion plan = dm.RevisarReorganizacion(objetivos);
    if (!plan.rechazos.empty()) {
        std::vector<rtl::String> lineas;
        for (const TDtmNmUndie::Rechazo& r : plan.rechazos) {
            lineas.push_back(LineaDeRechazo(r));
        }
        throw rtl::Exception(
            MensajeDeRechazos(u"No se copió nada: la revisión rechazó " +
                                  rtl::IntToStr(static_cast<int64_t>(plan.rechazos.size())) +
                                  u" de " + cuantos + u" contratos",
                              lineas));
    }
    // Applies the very plan that was checked, which at this point has no refusals.
    dm.AplicarReorganizacion(plan);
    vcl::Ask(u"Distribución copiada a " + cuantos + u" contratos: " + FilasDelPlan(plan),
             {u"Aceptar"});
}
