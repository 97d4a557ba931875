/*
 * Lays out a list of contracts to be checked, grouped by company, and words the reason codes for
 * the reader. The two functions meet through the report variable "TextoMotivo": the detail band
 * prints the variable, whose value has to follow the current row, while the data export takes the
 * code straight from the field. The page header comes from a shared helper, and the column titles
 * are added to the band it returns.
 */
#include "module/reports/RRevision.h"

#include "module/reports/CabeceraListado.h"
#include "module/reports/TextoArial.h"

namespace {

using report::BandKind;
using report::HAlign;
using report::kBold;
using report::RectMm;

}  // namespace

// Turns a code into its wording, so "total_distinto" gives "Total distinto de 100 %". A code
// without a branch comes back unchanged, so a new reason prints as its code until it is added
// here.
rtl::String TextoMotivo(rtl::StringView motivo) {
    if (motivo == kSinDistribucion) {
        return u"Sin distribución";
    }
    if (motivo == kPorcentajeNegativo) {
        return u"Porcentaje negativo";
    }
    if (motivo == kTotalDistinto) {
        return u"Total distinto de 100 %";
    }
    return rtl::String(motivo);
}

void DisenarRevision(report::Report& frx) {
    frx.name = u"frxRRevision";
    frx.title = u"Revisión de distribuciones";
    frx.page = report::PageSettings{};  // Letter, portrait, 10 mm margins
    frx.printIfEmpty = true;
    frx.preview.commands = report::kAllPreviewCommands;

    // Only the name is registered. The value differs from row to row, so it cannot be fixed while
    // the layout is built.
    frx.AddVariable(u"TextoMotivo", u" Reporte");

    report::Band& cabecera = CabeceraListado(
        frx, u"Revisión de distribuciones",
        u"Contratos sin distribución guardada, con un total distinto de 100 % o con un "
        u"porcentaje negativo");
    // The titles share left edges and widths with the detail fields below. Unidades ends at 140 +
    // 16 = 156 and Motivo starts at 158; the 2 mm keep a right-aligned number off the left-aligned
    // reason.
    TextoArial(cabecera, u"TitEmpleado", {0, 16, 28, 4.23}, u"Identificación", 9);
    TextoArial(cabecera, u"TitNombre", {28, 16, 70, 4.23}, u"Nombre del Empleado", 9);
    TextoArial(cabecera, u"TitContrato", {98, 16, 24, 4.23}, u"Nro. Cont.", 9);
    TextoArial(cabecera, u"TitTotal", {122, 16, 18, 4.23}, u"Total", 9).hAlign = HAlign::Right;
    TextoArial(cabecera, u"TitUnidades", {140, 16, 16, 4.23}, u"Unidades", 9).hAlign =
        HAlign::Right;
    TextoArial(cabecera, u"TitMotivo", {158, 16, 37.79, 4.23}, u"Motivo", 9);

    // Breaks when cod_empr changes between rows, so the rows must come ordered by company or a
    // company's header repeats.
    report::Band& grupo = frx.AddGroupHeader(u"GroupHeader1", 5.5, u"cod_empr", true);
    grupo.dataSet = u"QryRevision";
    TextoArial(grupo, u"Empresa", {0, 1, 195.79, 4.23},
               u"Empresa [QryRevision.\"cod_empr\"] [QryRevision.\"nom_empr\"]", 9, kBold);

    report::Band& detalle = frx.AddMasterData(u"MasterData1", 4.23, u"QryRevision");
    TextoArial(detalle, u"Empleado", {0, 0, 28, 4.23}, u"[QryRevision.\"cod_empl\"]", 8);
    TextoArial(detalle, u"Nombre", {28, 0, 70, 4.23}, u"[QryRevision.\"nombre\"]", 8);
    TextoArial(detalle, u"Contrato", {98, 0, 24, 4.23}, u"[QryRevision.\"nro_cont\"]", 8);
    TextoArial(detalle, u"Total", {122, 0, 18, 4.23}, u"[QryRevision.\"total\"] %", 8).hAlign =
        HAlign::Right;
    TextoArial(detalle, u"Unidades", {140, 0, 16, 4.23}, u"[QryRevision.\"unidades\"]", 8).hAlign =
        HAlign::Right;
    // Prints the variable and not the field "motivo"; with the field the page would show the raw
    // code.
    TextoArial(detalle, u"Motivo", {158, 0, 37.79, 4.23}, u"[TextoMotivo]", 8);

    frx.AddBand(BandKind::GroupFooter, u"GroupFooter1", 0);

    // The data exports: a line per contract, the total as a number and the
    // reason as its code.
    using report::CellKind;
    frx.dataColumns = {{u"cod_empr", u"QryRevision", u"cod_empr", CellKind::Integer},
                       {u"cod_empl", u"QryRevision", u"cod_empl", CellKind::Number},
                       {u"nombre", u"QryRevision", u"nombre"},
                       {u"nro_cont", u"QryRevision", u"nro_cont"},
                       {u"total", u"QryRevision", u"total", CellKind::Number},
                       {u"unidades", u"QryRevision", u"unidades", CellKind::Integer},
                       {u"motivo", u"QryRevision", u"motivo"}};

    report::Band& resumen = frx.AddBand(BandKind::ReportSummary, u"ReportSummary1", 6);
    // One row is one contract here, so the detail count is the number of contracts. As the report
    // also prints when empty, a check that finds nothing still gives a page.
    TextoArial(resumen, u"Cuenta", {0, 1, 195.79, 4.23}, u"Contratos por revisar: [DetailCount]",
               10, kBold)
        .hAlign = HAlign::Right;
}
