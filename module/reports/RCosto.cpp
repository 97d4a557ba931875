/*
 * Feeds and lays out the list of basic salary by distribution unit. The dataset presents a list of
 * companies, each with its own lines, as one flat run of records, and the layout groups that run
 * by company again. Chart bars and company totals are not fields of a record: callbacks fetch them
 * from the company the dataset stands on while its footers print. Amounts are held as whole
 * hundredths, and become doubles for printing and decimal text for the data columns. Each company
 * must bring at least one line, and its last line must be the undistributed salary.
 */
#include "module/reports/RCosto.h"

#include <algorithm>

#include "module/reports/CabeceraListado.h"
#include "module/reports/TextoArial.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

using report::BandKind;
using report::HAlign;
using report::kBold;
using report::kItalic;
using report::kRegular;

constexpr report::Color kColorUnidad = 0x2E6DB4;
constexpr report::Color kColorSinDistribuir = 0xD9541E;
constexpr char16_t kMascara[] = u"#,##0.00";

}  // namespace

// Writes hundredths as text with a point, two decimals and no thousands separator, using whole
// numbers only. 123450 gives "1234.50". For -5 the magnitude is 5, the quotient 0 and the
// remainder 5, so the parts "-", "0", ".0" and "5" make "-0.05"; the sign is written apart because
// a quotient of 0 would lose it.
rtl::String DosDecimales(int64_t centesimas) {
    // The negation is done unsigned because the lowest int64_t has no positive counterpart and
    // would overflow as a signed number.
    const uint64_t magnitud =
        centesimas < 0 ? 0 - static_cast<uint64_t>(centesimas) : static_cast<uint64_t>(centesimas);
    const uint64_t resto = magnitud % 100;
    return rtl::String(centesimas < 0 ? u"-" : u"") +
           rtl::FromUtf8(std::to_string(magnitud / 100)) + (resto < 10 ? u".0" : u".") +
           rtl::FromUtf8(std::to_string(resto));
}

// The rewind is needed because the old position may lie outside the new list. A pointer obtained
// from Empresa() must not be kept across this call.
void TfrxCostoDataset::SetCosto(std::vector<CostoEmpresa> costo) {
    costo_ = std::move(costo);
    First();
}

void TfrxCostoDataset::First() {
    empresa_ = 0;
    linea_ = 0;
}

void TfrxCostoDataset::Next() {
    if (Eof()) {
        return;
    }
    // After a company's last line the walk goes on to the first line of the next. With companies
    // of 2 and 1 lines the positions are (0,0), (0,1), (1,0) and then (2,0), which is the end. A
    // company without lines is not skipped, hence the rule that each has at least one.
    if (++linea_ >= costo_[empresa_].lineas.size()) {
        ++empresa_;
        linea_ = 0;
    }
}

// Testing the company alone is enough, because Next never leaves linea_ past the lines of a
// company.
bool TfrxCostoDataset::Eof() const {
    return empresa_ >= costo_.size();
}

// Tells whether there are companies at all, wherever the walk stands; Eof is the one that depends
// on the position.
bool TfrxCostoDataset::IsEmpty() const {
    return costo_.empty();
}

// Null once the walk is past the last company, so callers have to test it.
const CostoEmpresa* TfrxCostoDataset::Empresa() const {
    return Eof() ? nullptr : &costo_[empresa_];
}

// A line without a unit is the undistributed salary. The end is tested first because the indexes
// are not valid there.
bool TfrxCostoDataset::EnSinDistribuir() const {
    return !Eof() && !costo_[empresa_].lineas[linea_].unidad;
}

// Field names are matched without regard to case. Past the end every name gives an empty value,
// even an unknown one; on a record an unknown name raises.
rtl::Variant TfrxCostoDataset::Value(const rtl::String& field) const {
    if (Eof()) {
        return {};
    }
    const CostoEmpresa& e = costo_[empresa_];
    const LineaCosto& l = e.lineas[linea_];
    if (rtl::SameText(field, u"cod_empr")) {
        return rtl::Variant(int32_t{e.empresa});
    }
    if (rtl::SameText(field, u"nom_empr")) {
        return rtl::Variant(e.nombre);
    }
    if (rtl::SameText(field, u"cod_undi")) {
        // Null rather than 0, so that the undistributed line does not pass for a unit with that
        // code.
        return l.unidad ? rtl::Variant(*l.unidad) : rtl::Variant(rtl::Null{});
    }
    if (rtl::SameText(field, u"nom_undi")) {
        return rtl::Variant(l.nombre);
    }
    if (rtl::SameText(field, u"contratos")) {
        return rtl::Variant(l.contratos);
    }
    if (rtl::SameText(field, u"equivalentes")) {
        // From hundredths to a number for the printed column: 250 becomes 2.5.
        return rtl::Variant(static_cast<double>(l.equivalentes) / 100);
    }
    if (rtl::SameText(field, u"sueldo_distribuido")) {
        return rtl::Variant(static_cast<double>(l.sueldo) / 100);
    }
    if (rtl::SameText(field, u"equivalentes_dato")) {
        // The "_dato" fields carry the same amounts as text made from the whole hundredths,
        // without going through a double.
        return rtl::Variant(DosDecimales(l.equivalentes));
    }
    if (rtl::SameText(field, u"sueldo_dato")) {
        return rtl::Variant(DosDecimales(l.sueldo));
    }
    throw rtl::Exception(u"El costo por unidad no tiene el campo " + field);
}

namespace {

// The bars of a company: its units by the salary they carry, the largest
// first, and the undistributed salary last in its own colour.
std::vector<report::ChartBar> Barras(const CostoEmpresa& e) {
    std::vector<report::ChartBar> barras;
    for (const LineaCosto& l : e.lineas) {
        // Units with no positive salary get no bar, and the undistributed line is held back here
        // to be added after the sort.
        if (l.unidad && l.sueldo > 0) {
            barras.push_back({rtl::IntToStr(*l.unidad) + u" " + l.nombre,
                              static_cast<double>(l.sueldo) / 100, kColorUnidad, false});
        }
    }
    // The sort is stable, so units with equal salaries keep the order of the company's lines.
    std::stable_sort(barras.begin(), barras.end(),
                     [](const auto& a, const auto& b) { return a.value > b.value; });
    // Relies on the undistributed line being the last; back() also needs the list not to be empty.
    // Units of 300 and 500 with 100 undistributed give the bars 500, 300, 100. This bar is added
    // even when its amount is 0.
    const LineaCosto& sin = e.lineas.back();
    barras.push_back(
        {kSinDistribuir, static_cast<double>(sin.sueldo) / 100, kColorSinDistribuir, true});
    return barras;
}

// The mask formats numbers, so the text should name a field or variable with a numeric value, not
// one of the "_dato" texts. A value of 0.5 prints with two decimals.
report::TextObject& Numero(report::Band& band, const char16_t* name, report::RectMm frame,
                           const char16_t* text, uint8_t style = kRegular) {
    report::TextObject& t = TextoArial(band, name, frame, text, 8, style);
    t.hAlign = HAlign::Right;
    t.format = report::NumberFormat::DisplayMask(kMascara);
    return t;
}

}  // namespace

// The callbacks set below keep a reference to datos, so it must outlive the report.
void DisenarCosto(report::Report& frx, TfrxCostoDataset& datos) {
    frx.name = u"frxRCosto";
    frx.title = u"Costo por unidad";
    frx.page = report::PageSettings{};  // Letter, portrait, 10 mm margins
    // With no companies to show, the report still comes out instead of being suppressed.
    frx.printIfEmpty = true;
    frx.preview.commands = report::kAllPreviewCommands;
    frx.AddDataSet(datos);

    report::Band& cabecera = CabeceraListado(
        frx, u"Costo por unidad",
        u"Sueldo básico de los contratos repartido entre las unidades de distribución por su "
        u"distribución guardada");
    // The titles run from 16 to 20.23 mm, between the header's rules at 15.5 and 20.5; a taller
    // text would touch the lower one.
    TextoArial(cabecera, u"TitUnidad", {0, 16, 20, 4.23}, u"Unidad", 9);
    TextoArial(cabecera, u"TitNombre", {20, 16, 86, 4.23}, u"Nombre de la unidad", 9);
    // Each column starts where the one before ends: 106 + 22 = 128, 128 + 30 = 158, 158 + 37.79 =
    // 195.79. The detail and total bands repeat these positions, so a change of width has to be
    // made in all three.
    for (auto [name, left, width, text] :
         {std::tuple{u"TitContratos", 106.0, 22.0, u"Contratos"},
          std::tuple{u"TitEquivalentes", 128.0, 30.0, u"Equivalentes"},
          std::tuple{u"TitSueldo", 158.0, 37.79, u"Sueldo básico"}}) {
        TextoArial(cabecera, name, {left, 16, width, 4.23}, text, 9).hAlign = HAlign::Right;
    }

    report::Band& grupo = frx.AddGroupHeader(u"GroupHeader1", 5.5, u"cod_empr", true);
    grupo.dataSet = u"QryCosto";
    TextoArial(grupo, u"Empresa", {0, 1, 195.79, 4.23},
               u"Empresa [QryCosto.\"cod_empr\"] [QryCosto.\"nom_empr\"]", 9, kBold);
    // A second group on the company, which prints no header: its footer puts
    // the totals under the lines, and the outer one the chart, which may
    // take a page of its own.
    frx.AddGroupHeader(u"GroupHeader2", 0, u"cod_empr");

    report::Band& detalle = frx.AddMasterData(u"MasterData1", 4.23, u"QryCosto");
    TextoArial(detalle, u"Unidad", {0, 0, 20, 4.23}, u"[QryCosto.\"cod_undi\"]", 8);
    report::TextObject& nombre =
        TextoArial(detalle, u"Nombre", {20, 0, 86, 4.23}, u"[QryCosto.\"nom_undi\"]", 8);
    TextoArial(detalle, u"Contratos", {106, 0, 22, 4.23}, u"[QryCosto.\"contratos\"]", 8).hAlign =
        HAlign::Right;
    Numero(detalle, u"Equivalentes", {128, 0, 30, 4.23}, u"[QryCosto.\"equivalentes\"]");
    Numero(detalle, u"Sueldo", {158, 0, 37.79, 4.23}, u"[QryCosto.\"sueldo_distribuido\"]");
    // Runs before each line. Both styles are set explicitly because the same text object serves
    // every line, and italics would otherwise carry over to the next company's units.
    detalle.beforePrint = [&datos, &nombre](report::Band&, bool&) {
        nombre.font.style = datos.EnSinDistribuir() ? kItalic : kRegular;
    };

    // Footers close their groups in order: the outer one (the chart) first.
    report::Band& pieGrafico = frx.AddBand(BandKind::GroupFooter, u"GroupFooter1", 14);
    // The band is declared 14 mm high but the chart's frame ends at 8 + 180 = 188 mm, so the band
    // has to be able to grow.
    pieGrafico.canGrow = true;
    frx.AddVariable(u"EmpresaDelGrafico", u" Reporte");
    TextoArial(pieGrafico, u"TituloGrafico", {0, 3, 195.79, 4.23},
               u"Sueldo básico por unidad de la empresa [EmpresaDelGrafico]", 8, kBold);
    // At most one page's bars: beyond them the smallest units add up into "Otras".
    report::ChartObject& grafico = pieGrafico.AddChart(u"Grafico", {0, 8, 195.79, 180});
    grafico.font.family = u"Arial";
    grafico.font.sizePt = 7;
    grafico.valueFormat = report::NumberFormat::DisplayMask(kMascara);
    // The bars are replaced each time the footer is about to print, because one chart object
    // serves all the companies. It takes them from the company datos stands on, and past the end
    // it is left with none.
    pieGrafico.beforePrint = [&datos, &grafico](report::Band&, bool&) {
        const CostoEmpresa* e = datos.Empresa();
        grafico.bars = e != nullptr ? Barras(*e) : std::vector<report::ChartBar>{};
    };

    report::Band& pieTotal = frx.AddBand(BandKind::GroupFooter, u"GroupFooter2", 5.5);
    pieTotal.AddLine(u"LineTotal", {0, 0.5, 195.79, 0}, 0.26);
    TextoArial(pieTotal, u"Total", {0, 1, 106, 4.23}, u"Total de la empresa", 8, kBold);
    // These names are the link between the texts below and onGetValue; all three places must spell
    // them alike.
    for (const char16_t* v : {u"TotalContratos", u"TotalEquivalentes", u"TotalSueldo"}) {
        frx.AddVariable(v, u" Reporte");
    }
    TextoArial(pieTotal, u"TotalContratos", {106, 1, 22, 4.23}, u"[TotalContratos]", 8, kBold)
        .hAlign = HAlign::Right;
    Numero(pieTotal, u"TotalEquivalentes", {128, 1, 30, 4.23}, u"[TotalEquivalentes]", kBold);
    Numero(pieTotal, u"TotalSueldo", {158, 1, 37.79, 4.23}, u"[TotalSueldo]", kBold);

    // Answers the footers' variables from the current company. The totals are the figures kept
    // with the company, not sums of the printed lines. For any other name, or past the end, value
    // is left as it came.
    frx.onGetValue = [&datos](const rtl::String& name, rtl::Variant& value) {
        const CostoEmpresa* e = datos.Empresa();
        if (e == nullptr) {
            return;
        }
        if (name == u"EmpresaDelGrafico") {
            value = rtl::Variant(rtl::IntToStr(e->empresa) + u" " + e->nombre);
        } else if (name == u"TotalContratos") {
            value = rtl::Variant(e->contratos);
        } else if (name == u"TotalEquivalentes") {
            value = rtl::Variant(static_cast<double>(e->equivalentes) / 100);
        } else if (name == u"TotalSueldo") {
            value = rtl::Variant(static_cast<double>(e->sueldo) / 100);
        }
    };

    using report::CellKind;
    // The amounts come from the "_dato" fields, so 123450 hundredths leave as "1234.50" and are
    // marked as numbers, while the column headings keep the names of the printed fields.
    frx.dataColumns = {
        {u"cod_empr", u"QryCosto", u"cod_empr", CellKind::Integer},
        {u"cod_undi", u"QryCosto", u"cod_undi", CellKind::Integer},
        {u"nom_undi", u"QryCosto", u"nom_undi"},
        {u"contratos", u"QryCosto", u"contratos", CellKind::Integer},
        {u"equivalentes", u"QryCosto", u"equivalentes_dato", CellKind::Number},
        {u"sueldo_distribuido", u"QryCosto", u"sueldo_dato", CellKind::Number},
    };
}
