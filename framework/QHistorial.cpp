/*
 * Renders a table of typed values as cell text for the screen or as a whole CSV text, and connects
 * the module's answers to their outlets. Mostrar takes OnRegistro's table to the shared Visor, and
 * EscribirCsv takes OnEmpresa's table through Csv to a file. The type of each column, not of each
 * value, decides how a cell is written.
 */
#include "framework/QHistorial.h"

#include "platform/rtl/Csv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"

namespace {

rtl::String DosCifras(int value) {
    return (value < 10 ? u"0" : u"") + rtl::IntToStr(value);
}

// 5 March 2024, 9:07 gives "05/03/2024 09:07:00"; milliseconds are read but dropped.
rtl::String FechaHora(const rtl::DateTime& when) {
    int year, month, day, hour, minute, second, msec;
    when.ToParts(year, month, day, hour, minute, second, msec);
    return DosCifras(day) + u"/" + DosCifras(month) + u"/" + rtl::IntToStr(year) + u" " +
           DosCifras(hour) + u":" + DosCifras(minute) + u":" + DosCifras(second);
}

// A value as a CSV field takes it: numbers with a point, date and time to
// the second (what a spreadsheet reads as a date and time), texts trimmed.
rtl::String CampoCsv(const rtl::Variant& value, THistorial::Tipo tipo) {
    if (value.IsEmpty()) {
        return {};
    }
    switch (tipo) {
        case THistorial::Tipo::Numero:
            // Round-trip digits keep the exact number in the file, where Texto uses the display
            // form.
            return rtl::FloatToStrRoundTrip(value.AsDouble());
        case THistorial::Tipo::FechaHora:
            return rtl::FromUtf8(value.AsDateTime().ToIso().substr(0, 19));
        case THistorial::Tipo::Texto:
            break;
    }
    return rtl::TrimRight(value.AsString());
}

}  // namespace

// Both indexes go through at(), so a position outside the table, or past the end of a short row,
// raises std::out_of_range.
rtl::String THistorial::Texto(size_t fila, size_t columna) const {
    const rtl::Variant& value = filas.at(fila).at(columna);
    if (value.IsEmpty()) {
        return {};
    }
    switch (columnas.at(columna).tipo) {
        case Tipo::Numero:
            return rtl::FloatToStr(value.AsDouble());
        case Tipo::FechaHora:
            return FechaHora(value.AsDateTime());
        case Tipo::Texto:
            break;
    }
    return rtl::TrimRight(value.AsString());
}

std::string THistorial::Csv(rtl::CsvStyle style) const {
    const rtl::CsvFormat format = rtl::CsvFormatOf(style);
    std::vector<rtl::StringView> campos;
    for (const Columna& columna : columnas) {
        campos.push_back(columna.nombre);
    }
    rtl::String out;
    rtl::AppendCsvRecord(out, campos, {}, format);
    std::vector<rtl::CsvValue> tipos;
    for (const Columna& columna : columnas) {
        tipos.push_back(columna.tipo == Tipo::Numero ? rtl::CsvValue::Number : rtl::CsvValue::Text);
    }
    // campos holds views, not copies, so these strings must outlive each AppendCsvRecord call and
    // be filled before the view is taken.
    std::vector<rtl::String> textos(columnas.size());
    for (const auto& fila : filas) {
        for (size_t c = 0; c < columnas.size(); ++c) {
            // With three columns and a row of two cells, the third field is written empty; cells
            // beyond the columns are ignored.
            textos[c] = c < fila.size() ? CampoCsv(fila[c], columnas[c].tipo) : rtl::String();
            campos[c] = textos[c];
        }
        rtl::AppendCsvRecord(out, campos, tipos, format);
    }
    return std::string(rtl::kCsvByteOrderMark) + rtl::ToUtf8(out);
}

TQHistorial::TQHistorial(vcl::TComponent* owner) : vcl::TComponent(owner) {}

std::function<void(const THistorial&)>& TQHistorial::Visor() {
    static std::function<void(const THistorial&)> visor;
    return visor;
}

// The history is requested anew on each call, and before the check for a viewer.
void TQHistorial::Mostrar() {
    if (!OnRegistro) {
        throw rtl::Exception(u"Esta ventana no lleva historial de cambios");
    }
    const THistorial historial = OnRegistro();
    if (Visor()) {
        vcl::WaitingForUser();
        Visor()(historial);
    }
}

void TQHistorial::EscribirCsv(const std::string& path, rtl::CsvStyle style) {
    if (!OnEmpresa) {
        throw rtl::Exception(u"Esta ventana no lleva historial de cambios");
    }
    // The whole text is built before the file is written, so an error raised by OnEmpresa leaves
    // the path untouched.
    rtl::WriteWholeFile(path, OnEmpresa().Csv(style));
}
