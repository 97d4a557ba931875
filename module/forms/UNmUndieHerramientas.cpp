// The form's commands beyond the maintenance of a split: the check of every
// contract's split, whose report moves the list to a contract chosen in it,
// the cost of each unit, and the report's data to a spreadsheet.
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "module/reports/RNmUndie.h"
#include "module/reports/UREPORQ2.h"
#include "platform/reportengine/Spreadsheet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Menus.h"

namespace {

// The form owns the button, so nothing here has to free it, while PnlMenu as parent puts it on the
// tool bar. The callers pass left edges 30 apart (995, 1025, 1055), which leaves 5 between buttons
// 25 wide.
vcl::TSpeedButton* Boton(TFrmNmUndie* form, const char16_t* name, int left, const char16_t* glyph,
                         const char16_t* hint) {
    auto* b = new vcl::TSpeedButton(form);
    b->SetName(name);
    b->SetParent(form->PnlMenu);
    b->SetBounds(left, 3, 25, 25);
    b->SetFlat(true);
    b->SetGlyphName(glyph);
    b->SetHint(hint);
    b->SetShowHint(true);
    return b;
}

// The item belongs to the form but sits in no menu and has no handler yet; the caller adds it and
// binds it.
vcl::TMenuItem* Opcion(TFrmNmUndie* form, const char16_t* name, const char16_t* caption) {
    auto* item = new vcl::TMenuItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    return item;
}

// Closes a dataset on the way out of a scope, whatever ends it.
class Cerrar {
  public:
    // Only a reference is held, so the dataset has to outlive the guard.
    explicit Cerrar(db::TDataSet& ds) : ds_(ds) {}
    ~Cerrar() { ds_.Close(); }
    // A copy would close the dataset at the end of its own life, while the first guard's scope may
    // still be reading.
    Cerrar(const Cerrar&) = delete;
    Cerrar& operator=(const Cerrar&) = delete;

  private:
    db::TDataSet& ds_;
};

}  // namespace

// Needs the base form's PnlMenu, Registros1, Archivo1 and Salir1 to exist already, since the new
// commands are hung on them.
void TFrmNmUndie::CrearHerramientas() {
    spbExportarReporte = Boton(this, u"spbExportarReporte", 995, u"hoja-calculo",
                               u"Exportar los datos del reporte a hoja de cálculo");
    spbRevisar = Boton(this, u"spbRevisar", 1025, u"revisar",
                       u"Revisar distribuciones: los contratos cuya distribución está incompleta");
    Revisar1 = Opcion(this, u"Revisar1", u"&Revisar distribuciones");
    Registros1->Add(Revisar1);
    spbCosto = Boton(this, u"spbCosto", 1055, u"costo",
                     u"Costo por unidad: el sueldo básico que lleva cada unidad de distribución");
    Costo1 = Opcion(this, u"Costo1", u"C&osto por unidad");
    Registros1->Add(Costo1);
    ExportarReporte1 =
        Opcion(this, u"ExportarReporte1", u"Exportar el &reporte a hoja de cálculo...");
    // Beside the list's export, before Salir.
    int salir = 0;
    // Finds where Salir1 stands. With Salir at index 4 the new item takes 4 and Salir moves to 5;
    // if Salir1 is not in the menu, the loop stops at Count() and the item goes in at the end.
    while (salir < Archivo1->Count() && Archivo1->Item(salir) != Salir1) {
        ++salir;
    }
    Archivo1->Insert(salir, ExportarReporte1);

    // Events are bound by published name, so each PublishMethod comes before the BindEvent calls
    // that use it and the two strings must match. A button and its menu item share one handler.
    PublishMethod(u"RevisarDistribucionesClick", this, &TFrmNmUndie::RevisarDistribucionesClick);
    PublishMethod(u"ExportarReporteClick", this, &TFrmNmUndie::ExportarReporteClick);
    BindEvent(spbRevisar, u"OnClick", u"RevisarDistribucionesClick");
    BindEvent(Revisar1, u"OnClick", u"RevisarDistribucionesClick");
    PublishMethod(u"CostoPorUnidadClick", this, &TFrmNmUndie::CostoPorUnidadClick);
    BindEvent(spbCosto, u"OnClick", u"CostoPorUnidadClick");
    BindEvent(Costo1, u"OnClick", u"CostoPorUnidadClick");
    BindEvent(spbExportarReporte, u"OnClick", u"ExportarReporteClick");
    BindEvent(ExportarReporte1, u"OnClick", u"ExportarReporteClick");
}

void TFrmNmUndie::RevisarDistribucionesClick(vcl::TComponent* /*Sender*/) {
    TDtmNmUndie& dm = *DtmNmUndie;
    dm.AbrirRevision(EmpresaActual());
    // The query has to stay open while the report runs below, and is closed when ShowReport
    // returns or raises.
    const Cerrar cerrar(*dm.QryRevision);
    // A line chosen in the preview: the list goes to its contract.
    dm.frxRRevision->onChooseDetail = [this](const report::DetailLine& linea) {
        // The line's cells are text and have to be turned back into the contract's key. The
        // employee code is read with fixed separators, so the result does not depend on the
        // regional settings.
        IrAlContrato(static_cast<int16_t>(rtl::StrToInt(linea.Cell(u"cod_empr"))),
                     rtl::StrToDouble(linea.Cell(u"cod_empl"), rtl::FormatSettings{u'.', u','}),
                     linea.Cell(u"nro_cont"));
        return true;
    };
    dm.frxRRevision->ShowReport(true);
}

// The cost is worked out again on each click, for the company selected at that moment, before the
// preview opens.
void TFrmNmUndie::CostoPorUnidadClick(vcl::TComponent* /*Sender*/) {
    TDtmNmUndie& dm = *DtmNmUndie;
    dm.AbrirCosto(EmpresaActual());
    dm.frxRCosto->ShowReport(true);
}

void TFrmNmUndie::IrAlContrato(int16_t empresa, double empleado, rtl::StringView numero) {
    VClientDataSet& lista = *DtmNmUndie->QryEmpleados;
    // On success Locate leaves the list on the contract. The values must keep the order of the
    // field names. A closed list counts as not found, so it goes through the same second try and
    // then the exception.
    auto buscar = [&] {
        return lista.Active() &&
               lista.Locate(u"cod_empr;cod_empl;nro_cont",
                            {rtl::Variant(int32_t{empresa}), rtl::Variant(empleado),
                             rtl::Variant(rtl::String(numero))});
    };
    if (buscar()) {
        return;
    }
    // Hidden by the list's filters: they go, as Quitar filtros would.
    QuitarFiltrosClick(this);
    // The second search sees the list without its filters. They stay lifted even when it fails
    // too.
    if (!buscar()) {
        // The number is trimmed for the message only; both searches use it as it was given.
        throw rtl::Exception(u"El contrato " + rtl::TrimRight(numero) + u" del empleado " +
                             rtl::FloatToStr(empleado) + u" no está en la lista de la empresa " +
                             rtl::IntToStr(empresa));
    }
}

void TFrmNmUndie::ExportarReporteClick(vcl::TComponent* /*Sender*/) {
    rtl::String path;
    // The path is asked for first, so a cancelled dialogue returns before any query is opened.
    if (!PedirLibro(u"Exportar los datos del reporte a hoja de cálculo", u"reporte.xlsx", path)) {
        return;
    }
    TDtmNmUndie& dm = *DtmNmUndie;
    AbrirReporte();
    const Cerrar cerrar(*dm.QrUndieRpt);
    // The report reads QrUndieRpt while it is being prepared, so the guard above must still be
    // alive here.
    report::ExportXlsx(dm.frxRNmUndie->PrepareReport(true), path, ExportacionXlsxRNmUndie().xlsx);
}
