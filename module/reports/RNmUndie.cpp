/*
 * Describes in code a printed list of employees grouped by distribution unit, and the settings of
 * its PDF and workbook exports. The layout refers to data sets, fields and variables only by name
 * inside bracketed texts, so a renamed field has to be followed in those texts, in the group
 * condition and in the export columns. The page and the data export are two separate descriptions
 * of the same rows: changing one leaves the other as it was. The two export functions build
 * independent values and do not touch the report.
 */
#include "module/reports/RNmUndie.h"

#include "module/reports/TextoArial.h"

namespace {

using report::BandKind;
using report::HAlign;
using report::kBold;
using report::kItalic;
using report::RectMm;
using report::StretchMode;
using report::VAlign;

}  // namespace

// Positions are millimetres inside the margins. Letter is 215.9 mm wide, so two 10 mm margins
// leave 195.9, and the columns end at 172.51 + 23.28 = 195.79. A wider column has to take its room
// from a neighbour.
void DisenarRNmUndie(report::Report& frx) {
    frx.name = u"frxRNmUndie";
    frx.title = u"Relación unidades de distribución y empleado";
    frx.page = report::PageSettings{};  // Letter, portrait, 10 mm margins
    // A query without rows still gives a page with the headings and the count.
    frx.printIfEmpty = true;
    frx.preview.zoomPercent = 100;
    frx.preview.commands = report::kAllPreviewCommands;

    // The names are declared here without values. The footer reads gStNomProg and gStCodUsua by
    // exactly these names.
    frx.AddVariable(u"gStCodUsua", u" Globales");
    frx.AddVariable(u"gStDateFormat", u" Globales");
    frx.AddVariable(u"gStNomProg", u" Globales");
    frx.AddVariable(u"gSmCodEmpr", u" Reporte");
    frx.AddVariable(u"gBlMuestra", u" Reporte");

    report::Band& cabecera = frx.AddBand(BandKind::PageHeader, u"PageHeader1", 32.81);
    cabecera.canGrow = true;
    report::PictureObject& logo = cabecera.AddPicture(u"Picture1", {0, 0, 40, 25});
    logo.dataSet = u"QryGnEmpre";
    logo.field = u"BMP_REPO";
    logo.center = true;
    logo.transparent = false;
    // A long company name can need more than its 9.23 mm, so the name may stretch; the NIT and the
    // two title lines are marked to shift down with it.
    TextoArial(cabecera, u"QryGnEmpreNOM_EMPR", {40, 3, 129.52, 9.23}, u"[QryGnEmpre.\"NOM_EMPR\"]",
               10, kBold)
        .stretch = StretchMode::MaxHeight;
    TextoArial(cabecera, u"QryGnEmpreNIT_EMPR", {110, 13.03, 50, 4},
               u"NIT: [QryGnEmpre.\"NIT_EMPR\"]", 8, kBold)
        .shiftDown = true;
    for (auto [name, top, text] :
         {std::tuple{u"Memo1", 17.0, u"Nómina - Relación unidades de distribución y empleado"},
          std::tuple{u"Memo2", 21.0, u"Reporte Relación unidades de distribución y empleado"}}) {
        report::TextObject& t = TextoArial(cabecera, name, {40, top, 120, 4}, text, 8, kBold);
        t.stretch = StretchMode::MaxHeight;
        t.shiftDown = true;
    }
    // Tops 8, 12 and 16 with a height of 4 stack the three lines without gap or overlap.
    for (auto [name, top, text] : {std::tuple{u"SysMemo1", 8.0, u"Página: [Page#]"},
                                   std::tuple{u"SysMemo2", 12.0, u"Fecha: [Date]"},
                                   std::tuple{u"SysMemo3", 16.0, u"Hora: [Time]"}}) {
        TextoArial(cabecera, name, {170, top, 26, 4}, text, 6, kBold).vAlign = VAlign::Center;
    }
    cabecera.AddLine(u"Line1", {0, 26.46, 195.79, 0}, 0.53);
    // The titles repeat the left edges and widths of the detail band's fields, so a column is
    // moved in both places. They fill the strip between the two rules: 26.46 + 4.23 = 30.69.
    TextoArial(cabecera, u"Memo7", {0, 26.46, 35.98, 4.23}, u"Identificación", 10);
    TextoArial(cabecera, u"Memo8", {35.98, 26.46, 112.18, 4.23}, u"Nombre del Empleado", 10);
    TextoArial(cabecera, u"Memo9", {148.17, 26.46, 24.34, 4.23}, u"Nro. Cont.", 10);
    TextoArial(cabecera, u"Memo10", {172.51, 26.46, 23.28, 4.23}, u"Porcentaje", 10);
    cabecera.AddLine(u"Line2", {0, 30.69, 195.79, 0}, 0.53);

    // The group breaks when cod_undi changes from one row to the next, so the rows have to arrive
    // ordered by unit. Units 1, 1, 2, 1 would print three headers, two of them for unit 1.
    report::Band& grupo = frx.AddGroupHeader(u"GroupHeader1", 4.23, u"cod_undi", false);
    grupo.dataSet = u"QrUndieRpt";
    TextoArial(grupo, u"Memo11", {0, 0, 34.92, 4.23}, u"Unidad de Negocio:", 8, kBold);
    TextoArial(grupo, u"QrUndieRptcod_undi", {34.92, 0, 160.87, 4.23},
               u"[QrUndieRpt.\"cod_undi\"] [QrUndieRpt.\"DtfNmbUnidad\"]", 8, kBold);

    report::Band& detalle = frx.AddMasterData(u"MasterData1", 4.23, u"QrUndieRpt");
    TextoArial(detalle, u"QrUndieRptcod_empl", {0, 0, 35.98, 4.23}, u"[QrUndieRpt.\"cod_empl\"]",
               8);
    TextoArial(detalle, u"QrUndieRptDtfNmbEmpleado", {35.98, 0, 112.18, 4.23},
               u"[QrUndieRpt.\"DtfNmbEmpleado\"]", 8);
    TextoArial(detalle, u"QrUndieRptnro_cont", {148.17, 0, 24.34, 4.23},
               u"[QrUndieRpt.\"nro_cont\"]", 8);
    // Built from parts instead of a bracketed text so the number gets its own format: 33.5 is
    // written with two decimals and then " %". The sign is a separate literal because "%" starts a
    // specifier inside a format such as %2.2f.
    report::TextObject& porcentaje =
        TextoArial(detalle, u"QrUndieRptpor_undi", {172.51, 0, 23.28, 4.23}, u"", 8);
    porcentaje.parts = {report::TextPart::Field(u"QrUndieRpt", u"por_undi",
                                                report::NumberFormat::FloatSpec(u"%2.2f")),
                        report::TextPart::Literal(u" %")};

    // Closes the group opened by GroupHeader1; with height 0 it takes no room on the page.
    frx.AddBand(BandKind::GroupFooter, u"GroupFooter1", 0);

    // The rows as a spreadsheet takes them (the data exports); the
    // percentage as a percentage.
    using report::CellKind;
    // Each entry is heading, data set, field and cell kind; an entry without a kind takes the
    // default. The company is a column here although the page's detail lines do not show it.
    frx.dataColumns = {{u"Empresa", u"QrUndieRpt", u"cod_empr", CellKind::Integer},
                       {u"Unidad", u"QrUndieRpt", u"cod_undi", CellKind::Integer},
                       {u"Nombre de la Unidad", u"QrUndieRpt", u"DtfNmbUnidad"},
                       {u"Identificación", u"QrUndieRpt", u"cod_empl", CellKind::Number},
                       {u"Nombre del Empleado", u"QrUndieRpt", u"DtfNmbEmpleado"},
                       {u"Nro. Cont.", u"QrUndieRpt", u"nro_cont"},
                       {u"Porcentaje", u"QrUndieRpt", u"por_undi", CellKind::Percent}};

    report::Band& resumen = frx.AddBand(BandKind::ReportSummary, u"ReportSummary1", 5.29);
    // Counts detail rows, not people: a contract split over three units adds three.
    TextoArial(resumen, u"Memo12", {0, 0, 195.79, 4.23},
               u"Número de Registros de Detalle: [DetailCount]", 10, kBold)
        .hAlign = HAlign::Right;

    report::Band& pie = frx.AddBand(BandKind::PageFooter, u"PageFooter1", 4.0);
    TextoArial(pie, u"Memo3", {0, 0, 40, 4}, u"Quelda: [gStNomProg]", 8).hAlign = HAlign::Right;
    TextoArial(pie, u"Memo4", {60, 0, 50, 4}, u"Usuario: [gStCodUsua]", 8);
    TextoArial(pie, u"Memo5", {110, 0, 50, 4}, u"Nómina - Recursos Humanos", 8);
    TextoArial(pie, u"Memo6", {160, 0, 36, 4}, u"Corvane", 8, kItalic);
}

report::ExportFilter ExportacionPdfRNmUndie() {
    report::ExportFilter pdf;
    pdf.format = report::ExportFilter::Format::Pdf;
    pdf.name = u"frxPDFExport1";
    pdf.pdf.overwritePrompt = false;
    pdf.pdf.showProgress = true;
    pdf.pdf.author = u"FastReport";
    pdf.pdf.subject = u"FastReport PDF export";
    pdf.pdf.imageQuality = 95;
    return pdf;
}

// The sheet's name has 29 characters; the report's title, with 44, would not fit.
report::ExportFilter ExportacionXlsxRNmUndie() {
    report::ExportFilter xlsx;
    xlsx.format = report::ExportFilter::Format::Xlsx;
    xlsx.name = u"frxXLSXExport1";
    xlsx.xlsx.sheetName = u"Relación unidades y empleados";
    return xlsx;
}
