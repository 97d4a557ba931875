// The base form's export tool: the master list as the clerk sees it (its
// visible columns, their titles, the records it shows) to a spreadsheet,
// numbers and dates as cells of their kind.
#include <cmath>

#include "framework/FormaMaestro.h"
#include "framework/QRejilla.h"
#include "platform/db/DataAwareControls.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/reportengine/Spreadsheet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"

namespace {

using Kind = report::SheetColumn::Kind;

// Judges by the field's declared type alone, so it is a first answer: ExportarLista may still turn
// a Date column into DateTime once it has read the values. A column without a field counts as
// text.
Kind KindOf(const db::TField* field) {
    if (field == nullptr) {
        return Kind::Text;
    }
    switch (field->DataType()) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt:
            return Kind::Integer;
        case db::FieldType::Float:
            return Kind::Number;
        case db::FieldType::DateTime:
            return Kind::Date;  // with the time when a value has one
        default:
            return Kind::Text;
    }
}

}  // namespace

// `path` carries the suggestion into the dialog and the choice out. It is overwritten even when
// the result is false, so callers use it only on true.
bool PedirLibro(rtl::StringView titulo, rtl::StringView nombre, rtl::String& path) {
    path = rtl::String(nombre);
    vcl::WaitingForUser();
    if (!vcl::Services().SaveDialog().Execute(rtl::String(titulo), u"Libro de Excel (*.xlsx)",
                                              path) ||
        rtl::Trim(path).empty()) {
        return false;
    }
    const rtl::String lower = rtl::LowerCase(path);
    // The length test comes first so that the start position cannot fall below zero. "Lista.XLSX"
    // is kept as typed, while "a.xls" becomes "a.xls.xlsx".
    if (lower.size() < 5 || lower.compare(lower.size() - 5, 5, u".xlsx") != 0) {
        path += u".xlsx";
    }
    return true;
}

void TfrmFormaMaestro::ExportarListaClick(vcl::TComponent* /*sender*/) {
    rtl::String path;
    if (PedirLibro(u"Exportar la lista a hoja de cálculo", u"lista.xlsx", path)) {
        ExportarLista(path);
    }
}

void TfrmFormaMaestro::ExportarLista(const rtl::String& path) {
    db::TDataSet* maestro = dtsFrm->DataSet();
    // Only a missing or closed dataset raises; an open one with no records gives a sheet with
    // columns and no rows.
    if (maestro == nullptr || !maestro->Active()) {
        throw rtl::Exception(u"La lista no tiene registros que exportar");
    }
    report::Sheet hoja;
    hoja.name = u"Lista";
    std::vector<db::TField*> campos;
    for (int i = 0; i < DBGFrm->Columns().Count(); ++i) {
        const db::TColumn& columna = DBGFrm->Columns()[i];
        if (!columna.Visible()) {
            continue;
        }
        db::TField* field = maestro->FindField(columna.FieldName());
        // A null field is stored too, which keeps `campos` and `hoja.columns` in step: index c
        // means the same column in both.
        campos.push_back(field);
        hoja.columns.push_back({columna.Title(), KindOf(field)});
    }
    const int registros = maestro->RecordCount();
    hoja.rows.reserve(static_cast<size_t>(registros));
    // Record numbers start at 1, so the last one equals the count.
    for (int recNo = 1; recNo <= registros; ++recNo) {
        maestro->WithRecord(recNo, [&] {
            std::vector<rtl::Variant>& fila = hoja.rows.emplace_back();
            for (size_t c = 0; c < campos.size(); ++c) {
                fila.push_back(campos[c] == nullptr ? rtl::Variant() : campos[c]->Value());
                const auto* t = std::get_if<rtl::DateTime>(&fila.back().Raw());
                // The fraction is the time of day: 45000.0 leaves the column a Date, 45000.5 makes
                // the whole column DateTime, and later whole values do not turn it back.
                if (t != nullptr && t->value != std::floor(t->value)) {
                    hoja.columns[c].kind = Kind::DateTime;
                }
            }
        });
    }
    // Written last, because any row can still change a column's kind.
    report::WriteXlsx(path, {hoja});
}
