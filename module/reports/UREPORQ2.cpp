/*
 * Builds two report forms in code: a base with the common page template, and a derived one that
 * turns it into the list of units and employees. The base constructor creates the report, the
 * company's data set, the export filters and the named bands and objects; the derived constructor
 * then finds those objects by name, moves them and adds its own. The rows are connected later, in
 * FormCreate, which needs the data module DtmNmUndie to exist. During printing, a handler on the
 * detail band finds each row's employee and drops rows that have none.
 */
#include "module/reports/UREPORQ2.h"

#include "framework/VClientDataSet.h"
#include "module/data/DNmUndie.h"
#include "platform/rtl/Exceptions.h"

// Null until the code that creates the form assigns it; the constructor does not.
TRptNmUnemp* RptNmUnemp = nullptr;

namespace {

using report::BandKind;
using report::HAlign;
using report::kBold;
using report::kItalic;

// Texts of this engine size themselves to their content: a frame wide
// enough for the text, one line high.
report::TextObject& Texto(report::Band& band, const char16_t* name, double left, double top,
                          double width, const char16_t* text, const char16_t* family = u"Arial",
                          double sizePt = 10, uint8_t style = report::kRegular) {
    // One line's height in millimetres: a point is 0.3528 mm, and a quarter is added for spacing.
    // 10 pt gives 4.41 mm and 8 pt gives 3.53 mm. Word wrap is off, so a long text stays on its
    // line.
    report::TextObject& t = band.AddText(name, {left, top, width, sizePt * 0.3528 * 1.25}, text);
    t.font.family = family;
    t.font.sizePt = sizePt;
    t.font.style = style;
    t.wordWrap = false;
    return t;
}

}  // namespace

// The components made with this form as owner are freed by the form, while the report belongs to
// the unique_ptr member. Members are destroyed before the base class, so the report goes before
// the data sets it refers to.
TRptReporteMaestro::TRptReporteMaestro(vcl::TComponent* owner) : vcl::TForm(owner) {
    SetName(u"RptReporteMaestro");
    QCKReporte = std::make_unique<report::Report>();
    report::Report& r = *QCKReporte;
    r.name = u"QCKReporte";
    r.page = report::PageSettings{};  // Letter, portrait, 10 mm margins
    // Without rows this report prints nothing.
    r.printIfEmpty = false;

    QryEmpresa = new VClientDataSet(this);
    QryEmpresa->SetName(u"QryEmpresa");
    QryEmpresa->SetProviderName(u"DtsPEmpresa");
    QryEmpresa->SetCommandText(
        u"SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR\r\n");
    // The parameter is created here but gets no value, and the query is not opened. CODEMPR has to
    // be set before opening, or the header has no company to show.
    QryEmpresa->Params().CreateParam(db::FieldType::SmallInt, u"CODEMPR", db::ParamType::Input);
    QryTemp = new VClientDataSet(this);
    QryTemp->SetName(u"QryTemp");
    QryTemp->SetProviderName(u"DtsPTemporal");
    DtsQryEmpresa = new TfrxDBDataset(this);
    DtsQryEmpresa->SetDataSet(QryEmpresa);
    // The user name is what the texts use, as in [QryEmpresa."NOM_EMPR"]; changing it here means
    // changing those texts and the logo's data set.
    DtsQryEmpresa->SetUserName(u"QryEmpresa");
    r.AddDataSet(*DtsQryEmpresa);
    PrinterSetupDialog1 = new vcl::TPrinterSetupDialog(this);
    PrinterSetupDialog1->SetName(u"PrinterSetupDialog1");

    QRTextFilter1.format = report::ExportFilter::Format::Text;
    QRTextFilter1.name = u"QRTextFilter1";
    QRHTMLFilter1.format = report::ExportFilter::Format::Html;
    QRHTMLFilter1.name = u"QRHTMLFilter1";
    QRHTMLFilter1.html.linkFontFamily = u"Arial";
    QRHTMLFilter1.html.linkFontSizePt = 12;
    QRHTMLFilter1.html.encoding = report::TextEncoding::Latin1;
    QRCSVFilter1.format = report::ExportFilter::Format::Csv;
    QRCSVFilter1.name = u"QRCSVFilter1";
    QRCSVFilter1.csv.style = rtl::CsvStyle::Plain;  // separator ","
    r.exports = {QRTextFilter1, QRHTMLFilter1, QRCSVFilter1};

    // The template's page header.
    PageHeaderBand1 = &r.AddBand(BandKind::PageHeader, u"PageHeaderBand1", 24.61);
    report::Band& ph = *PageHeaderBand1;
    report::PictureObject& logo = ph.AddPicture(u"QRDBImgBMP_REPO", {0.53, 0.26, 19.58, 22.75});
    logo.dataSet = u"QryEmpresa";
    logo.field = u"BMP_REPO";
    // The object names are a contract with derived reports, which look them up in order to move
    // them. Renaming one makes that lookup throw.
    Texto(ph, u"QRDBTxtNOM_EMPR", 21.17, 3.97, 140, u"[QryEmpresa.\"NOM_EMPR\"]",
          u"Times New Roman", 11, kBold);
    Texto(ph, u"QRLblNIT", 116.68, 4.76, 7.5, u"NIT:", u"Times New Roman", 8, kBold);
    Texto(ph, u"QRDBTxtNIT_EMPR", 124.35, 4.76, 40, u"[QryEmpresa.\"NIT_EMPR\"]",
          u"Times New Roman", 8, kBold);
    Texto(ph, u"QRSysDatReportTitle", 21.17, 9.26, 140, u"[ReportTitle]", u"Times New Roman", 9,
          kBold);
    Texto(ph, u"QRLblDescripcion", 21.17, 13.76, 140, u"Descripción", u"Times New Roman", 8, kBold);
    // Each pass writes a caption and its value side by side: 174.89 + 9 = 183.89, where the value
    // starts.
    for (auto [label, value, top, caption, system] :
         {std::tuple{u"QRLblPagina", u"QRSysDatPagina", 1.32, u"Página:", u"[Page#]"},
          std::tuple{u"QRLblFecha", u"QRSysDatFecha", 5.29, u"Fecha:", u"[Date]"},
          std::tuple{u"QRLblHora", u"QRSysDatHora", 9.26, u"Hora:", u"[Time]"}}) {
        Texto(ph, label, 174.89, top, 9, caption, u"Arial", 7);
        Texto(ph, value, 183.89, top, 12, system, u"Arial", 7);
    }

    // The band pointers are kept in members and used after more bands are added, so they rely on
    // the report not moving its bands.
    ColumnHeaderBand1 = &r.AddBand(BandKind::ColumnHeader, u"ColumnHeaderBand1", 13.23);
    report::Band& ch = *ColumnHeaderBand1;
    ch.AddLine(u"QRShpLineaSuperior", {0, 0.26, 198.44, 0}, 0.79);
    ch.AddLine(u"QRShpLineaInferior", {0, 9.53, 198.44, 0}, 0.79);
    Texto(ch, u"QRLblACT_USUA", 136.53, 3.70, 18, u"Usuario", u"MS Sans Serif", 8);
    Texto(ch, u"QRLblACT_HORA", 156.37, 3.70, 30, u"Hora", u"MS Sans Serif", 8);
    Texto(ch, u"QRLblACT_ESTA", 190.24, 3.70, 5, u"Op.", u"MS Sans Serif", 8);

    DetailBand1 = &r.AddBand(BandKind::MasterData, u"DetailBand1", 6.09);
    report::Band& db = *DetailBand1;
    // The three fields start with an empty text and exist as places for a derived report to move
    // or fill.
    Texto(db, u"QRDBTxtACT_USUA", 136.00, 0.26, 18, u"");
    Texto(db, u"QRDBTxtACT_HORA", 155.84, 0.26, 30, u"");
    Texto(db, u"QRDBTxtACT_ESTA", 190.24, 0.26, 5, u"");

    SmmBndResumen = &r.AddBand(BandKind::ReportSummary, u"SmmBndResumen", 7.14);
    Texto(*SmmBndResumen, u"QRLblRegistros", 113.77, 1.32, 52, u"Número de Registros de Detalle:");
    Texto(*SmmBndResumen, u"QRSysDatRegistros", 166.16, 1.32, 25, u"[DetailCount]");

    PageFooterBand1 = &r.AddBand(BandKind::PageFooter, u"PageFooterBand1", 10.85);
    report::Band& pf = *PageFooterBand1;
    Texto(pf, u"QRLblQuelda", 3.17, 1.85, 14, u"Quelda:", u"Courier New", 8);
    Texto(pf, u"QRLblNomProg", 17.46, 1.85, 22, u"Programa ", u"Courier New", 8);
    Texto(pf, u"QRLblUsuario", 40.48, 1.85, 16, u"Usuario:", u"Courier New", 8);
    Texto(pf, u"QRLblNomUsua", 56.62, 1.85, 38, u"Nombre Usuario", u"Courier New", 8);
    Texto(pf, u"QRLblFFecha", 95.25, 1.85, 27, u"Formato Fecha:", u"Courier New", 8);
    Texto(pf, u"QRLblForFecha", 123.03, 1.85, 38, u"Formato Fecha", u"Courier New", 8);
    Texto(pf, u"QRCorvane", 163.25, 1.85, 20, u"Corvane", u"Courier New", 8, kItalic);

    // The handler captures this form, so the report must not be run after the form is gone.
    r.beforePrint = [this](bool& print) { QCKReporteBeforePrint(print); };
    // The event is tied to the name "FormCreate" and not to a method's address. That is why a
    // derived class can publish its own method under the same name.
    PublishMethod(u"FormCreate", this, &TRptReporteMaestro::FormCreate);
    BindEvent(this, u"OnCreate", u"FormCreate");
}

TRptReporteMaestro::~TRptReporteMaestro() = default;

// Looks only in the band it is given. A missing name raises an exception with that name, so
// callers can use the result without a null check.
report::ReportObject& TRptReporteMaestro::Objeto(report::Band& band, rtl::StringView name) const {
    report::ReportObject* o = band.FindObject(name);
    if (o == nullptr) {
        throw rtl::Exception(u"El diseño del reporte no tiene el objeto " + rtl::String(name));
    }
    return *o;
}

// Nothing to do at this level; a derived FormCreate still calls it, so steps common to the reports
// can go here.
void TRptReporteMaestro::FormCreate(vcl::TComponent* /*Sender*/) {}

// Leaves the flag as it came, so the report's printing is not stopped here.
void TRptReporteMaestro::QCKReporteBeforePrint(bool& /*PrintReport*/) {}

// The base constructor has already run, so the report, its bands and the template's objects exist
// and can be changed here.
TRptNmUnemp::TRptNmUnemp(vcl::TComponent* owner) : TRptReporteMaestro(owner) {
    SetName(u"RptNmUnemp");
    SetCaption(u"RptNmUndie");
    report::Report& r = *QCKReporte;

    DtsQrUndieRpt = new TfrxDBDataset(this);
    DtsQrUndieRpt->SetUserName(u"QrUndieRpt");
    DtsQryEmpleados = new TfrxDBDataset(this);
    DtsQryEmpleados->SetUserName(u"QryEmpleados");
    // The form can be constructed without the data module; the employees are then left
    // unconnected.
    if (DtmNmUndie != nullptr) {
        DtsQryEmpleados->SetDataSet(DtmNmUndie->QryEmpleados);
    }
    r.AddDataSet(*DtsQrUndieRpt);
    r.AddDataSet(*DtsQryEmpleados);

    // Where this report moves the template's objects.
    report::Band& ph = *PageHeaderBand1;
    // The wider logo ends at 0.53 + 26.46 = 26.99, so the header texts that started at 21.17 have
    // to move right in the loop below.
    Objeto(ph, u"QRDBImgBMP_REPO").frame.width = 26.46;
    for (auto [name, left, top] :
         {std::tuple{u"QRDBTxtNOM_EMPR", 29.37, 3.97}, std::tuple{u"QRLblNIT", 29.10, 9.00},
          std::tuple{u"QRDBTxtNIT_EMPR", 36.78, 9.00},
          std::tuple{u"QRSysDatReportTitle", 29.37, 13.76},
          std::tuple{u"QRLblDescripcion", 30.16, 18.26}}) {
        report::ReportObject& o = Objeto(ph, name);
        o.frame.left = left;
        o.frame.top = top;
    }
    report::Band& ch = *ColumnHeaderBand1;
    // Letter leaves 195.9 mm between the margins, so left edges from 200.03 put the template's
    // user, hour and operation columns outside that area. The detail band's three fields are moved
    // the same way, and this report's columns take the room.
    for (auto [name, left] :
         {std::tuple{u"QRLblACT_USUA", 200.03}, std::tuple{u"QRLblACT_HORA", 219.87},
          std::tuple{u"QRLblACT_ESTA", 253.74}}) {
        Objeto(ch, name).frame.left = left;
    }
    Texto(ch, u"QRLabel1", 6.35, 3.17, 26, u"Identificación");
    Texto(ch, u"QRLabel2", 33.87, 3.17, 80, u"Nombre del Empleado");
    Texto(ch, u"QRLabel3", 115.62, 3.17, 24, u"Nro. Cont.");
    Texto(ch, u"QRLabel4", 140.23, 3.17, 24, u"Porcentaje");

    // A new header prints when cod_undi changes between rows, so the rows have to be ordered by
    // unit.
    QRGroup1 = &r.AddGroupHeader(u"QRGroup1", 6.35, u"cod_undi", false);
    QRGroup1->dataSet = u"QrUndieRpt";
    Texto(*QRGroup1, u"Label3", 2.12, 0.79, 38, u"Unidad de Negocio:", u"Arial", 10, kBold);
    Texto(*QRGroup1, u"DBEdit3", 40.22, 0.79, 10.85, u"[QrUndieRpt.\"cod_undi\"]", u"Arial", 10,
          kBold)
        .hAlign = HAlign::Right;
    Texto(*QRGroup1, u"QRDBText1", 52.92, 0.79, 140, u"[QrUndieRpt.\"DtfNmbUnidad\"]", u"Arial", 10,
          kBold);

    // The template's detail band has no data set; this one makes it print a line per row of
    // QrUndieRpt.
    report::Band& db = *DetailBand1;
    db.height = 5.03;
    db.dataSet = u"QrUndieRpt";
    for (auto [name, left] :
         {std::tuple{u"QRDBTxtACT_USUA", 199.50}, std::tuple{u"QRDBTxtACT_HORA", 219.34},
          std::tuple{u"QRDBTxtACT_ESTA", 253.74}}) {
        Objeto(db, name).frame.left = left;
    }
    Texto(db, u"DBEdit1", 6.35, 0.26, 26, u"[QrUndieRpt.\"cod_empl\"]");
    // The name comes from another data set than the rest of the line. It belongs to this row only
    // because the band's handler has just moved QryEmpleados to the matching record.
    Texto(db, u"QRDBText2", 33.87, 0.26, 82, u"[QryEmpleados.\"DtfNmbEmpleado\"]");
    Texto(db, u"DBEdit2", 116.42, 0.26, 26, u"[QrUndieRpt.\"nro_cont\"]");
    report::TextObject& porcentaje = Texto(db, u"DBEdit4", 143.67, 0.26, 13.23, u"");
    // The text stays empty and the field is given as a part, which lets the mask set thousands and
    // two decimals.
    porcentaje.parts = {report::TextPart::Field(u"QrUndieRpt", u"por_undi",
                                                report::NumberFormat::DisplayMask(u"#,##0.00%"))};
    porcentaje.hAlign = HAlign::Right;
    db.beforePrint = [this](report::Band& band, bool& print) {
        DetailBand1BeforePrint(band, print);
    };

    Objeto(*SmmBndResumen, u"QRLblRegistros").frame.left = 114.56;

    // Publishes this class's method under the name the base has already bound to OnCreate, so the
    // binding is not repeated.
    PublishMethod(u"FormCreate", this, &TRptNmUnemp::FormCreate);
}

// Connects the rows and sets the title that the header prints through [ReportTitle], so it has to
// run before the report does. DtmNmUndie is used without a null check and must already exist.
void TRptNmUnemp::FormCreate(vcl::TComponent* Sender) {
    DtsQrUndieRpt->SetDataSet(DtmNmUndie->QrUndieRpt);
    TRptReporteMaestro::FormCreate(Sender);
    QCKReporte->title = u"NOMINA - Relación Unidades de Negocio y Empleado";
    // Clears the template's sample description. The cast is unchecked and holds because the
    // template creates this object as a text; another kind of object under that name would break
    // it.
    static_cast<report::TextObject&>(Objeto(*PageHeaderBand1, u"QRLblDescripcion")).SetText(u"");
}

// Runs before each detail line and moves QryEmpleados to the record with the same employee and
// contract. Both keys are needed, since an employee may have several contracts. For employee 1001
// with contract "2", a record for 1001 with contract "1" does not match.
void TRptNmUnemp::DetailBand1BeforePrint(report::Band& /*Sender*/, bool& PrintBand) {
    TDtmNmUndie& dm = *DtmNmUndie;
    const rtl::Variant empleado = dm.QrUndieRpt->FieldByName(u"cod_empl")->AsFloat();
    const rtl::Variant contrato = dm.QrUndieRpt->FieldByName(u"nro_cont")->AsString();
    if (!dm.QryEmpleados->Locate(u"cod_empl;nro_cont", {empleado, contrato})) {
        // Without a match QryEmpleados is not on this row's employee, so printing the line could
        // show another person's name. When a match exists the flag keeps the value it came with.
        PrintBand = false;
    }
}
