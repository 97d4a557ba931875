/*
 * Presents a table held in memory to the report engine as a data set, and lays out the list
 * printed from it. The adapter is a cursor: First goes to row 0, Next advances, and Eof compares
 * the position with the number of rows. Value returns the cell itself, and DisplayText its shown
 * text with the state put into words. The adapter keeps a reference to the table, so the table
 * must outlive it and must not lose rows during a run. The layout asks for columns by name, and a
 * name the table lacks raises an exception.
 */
#include "module/reports/RRevisionImportacion.h"

#include "module/reports/CabeceraListado.h"
#include "module/reports/TextoArial.h"
#include "platform/rtl/Exceptions.h"

namespace {

// What a contract's state says to the clerk.
rtl::String TextoEstado(const rtl::String& estado) {
    // The states are matched by their exact codes. One that is not listed is returned as it came,
    // so it still shows on the page.
    if (estado == u"rechazada") {
        return u"Rechazada";
    }
    if (estado == u"cambia") {
        return u"Cambia";
    }
    if (estado == u"sin_cambios") {
        return u"Sin cambios";
    }
    return estado;
}

}  // namespace

// Searches the table's headings from left to right on each call, and the first match wins. A
// misspelt field raises an exception that names it, instead of leaving an empty column.
size_t TTablaRevision::Columna(const rtl::String& campo) const {
    for (size_t c = 0; c < tabla_.columnas.size(); ++c) {
        if (tabla_.columnas[c].nombre == campo) {
            return c;
        }
    }
    throw rtl::Exception(u"La revisión no tiene la columna " + campo);
}

// Valid only while Eof is false. Both steps use at(), so a position past the last row, or a row
// with fewer cells than the table has columns, raises an error.
rtl::Variant TTablaRevision::Value(const rtl::String& campo) const {
    return tabla_.filas.at(fila_).at(Columna(campo));
}

// Only "estado" is reworded: "sin_cambios" is shown as "Sin cambios", while Value still returns
// "sin_cambios".
rtl::String TTablaRevision::DisplayText(const rtl::String& campo) const {
    const rtl::String texto = tabla_.Texto(fila_, Columna(campo));
    return campo == u"estado" ? TextoEstado(texto) : texto;
}

void DisenarRevisionImportacion(report::Report& frx, const rtl::String& resumen) {
    using report::HAlign;
    frx.name = u"frxRRevisionImportacion";
    frx.title = u"Revisión de la importación";
    frx.page = report::PageSettings{};  // Letter, portrait, 10 mm margins
    frx.printIfEmpty = true;
    frx.preview.commands = report::kAllPreviewCommands;

    report::Band& cabecera =
        CabeceraListado(frx, u"Revisión de la importación de distribuciones", resumen.c_str());
    TextoArial(cabecera, u"TitEmpresa", {0, 16, 14, 4.23}, u"Empresa", 9);
    TextoArial(cabecera, u"TitEmpleado", {14, 16, 24, 4.23}, u"Identificación", 9);
    TextoArial(cabecera, u"TitContrato", {38, 16, 24, 4.23}, u"Nro. Cont.", 9);
    TextoArial(cabecera, u"TitEstado", {62, 16, 20, 4.23}, u"Estado", 9);
    // Three counts of 14 mm each, from 82 to 110 + 14 = 124, which leaves 2 mm before the reason
    // at 126. The detail loop below uses the same positions, so both change together.
    for (auto [nombre, x, titulo] : {std::tuple{u"TitCambiadas", 82.0, u"Cambian"},
                                     std::tuple{u"TitQuitadas", 96.0, u"Se quitan"},
                                     std::tuple{u"TitNuevas", 110.0, u"Nuevas"}}) {
        TextoArial(cabecera, nombre, {x, 16, 14, 4.23}, titulo, 9).hAlign = HAlign::Right;
    }
    TextoArial(cabecera, u"TitMotivo", {126, 16, 69.79, 4.23}, u"Motivo", 9);

    // There is no group here: the company is a column on each line. The band has to be allowed to
    // grow because Motivo stretches to its content.
    report::Band& detalle = frx.AddMasterData(u"MasterData1", 4.23, u"Revision");
    detalle.canGrow = true;
    TextoArial(detalle, u"Empresa", {0, 0, 14, 4.23}, u"[Revision.\"cod_empr\"]", 8);
    TextoArial(detalle, u"Empleado", {14, 0, 24, 4.23}, u"[Revision.\"cod_empl\"]", 8);
    TextoArial(detalle, u"Contrato", {38, 0, 24, 4.23}, u"[Revision.\"nro_cont\"]", 8);
    TextoArial(detalle, u"Estado", {62, 0, 20, 4.23}, u"[Revision.\"estado\"]", 8);
    for (auto [nombre, x, campo] : {std::tuple{u"Cambiadas", 82.0, u"[Revision.\"cambiadas\"]"},
                                    std::tuple{u"Quitadas", 96.0, u"[Revision.\"quitadas\"]"},
                                    std::tuple{u"Nuevas", 110.0, u"[Revision.\"nuevas\"]"}}) {
        TextoArial(detalle, nombre, {x, 0, 14, 4.23}, campo, 8).hAlign = HAlign::Right;
    }
    // A refusal may name several units: its lines grow the band.
    TextoArial(detalle, u"Motivo", {126, 0, 69.79, 4.23}, u"[Revision.\"motivo\"]", 8).stretch =
        report::StretchMode::ActualHeight;

    // The data exports: the list as --import-report writes it.
    using report::CellKind;
    // These entries read the fields directly and do not depend on the printed columns, so a column
    // added to the page is not exported until it is listed here too.
    frx.dataColumns = {{u"cod_empr", u"Revision", u"cod_empr", CellKind::Integer},
                       {u"cod_empl", u"Revision", u"cod_empl", CellKind::Number},
                       {u"nro_cont", u"Revision", u"nro_cont"},
                       {u"estado", u"Revision", u"estado"},
                       {u"cambiadas", u"Revision", u"cambiadas", CellKind::Integer},
                       {u"quitadas", u"Revision", u"quitadas", CellKind::Integer},
                       {u"nuevas", u"Revision", u"nuevas", CellKind::Integer},
                       {u"motivo", u"Revision", u"motivo"}};

    // The summary may run to several lines, so text and band both grow, as in the detail band.
    report::Band& pie = frx.AddBand(report::BandKind::ReportSummary, u"ReportSummary1", 10);
    pie.canGrow = true;
    TextoArial(pie, u"Resumen", {0, 2, 195.79, 4.23}, resumen.c_str(), 9, report::kBold).stretch =
        report::StretchMode::ActualHeight;
}
