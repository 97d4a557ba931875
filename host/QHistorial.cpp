/*
 * Writes a change history, held as rows of variants, as display text and as CSV, and passes it to
 * a viewer or a file. The type of a column decides how its cells are written, and an empty value
 * gives an empty cell in both forms. The component stores no history: it asks its callback for a
 * new one at each call, and raises when that callback is not set.
 */
#include "host/QHistorial.h"

#include "rtl/Csv.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"
#include "vcl/Input.h"

namespace {

rtl::String DosCifras(int value) {
    return (value < 10 ? u"0" : u"") + rtl::IntToStr(value);
}

// Day first, padded to two digits, milliseconds dropped: 5 March 2024 at 9:07:03 gives "05/03/2024
// 09:07:03".
rtl::String FechaHora(const rtl::DateTime& when) {
    int year, month, day, hour, minute, second, msec;
    when.ToParts(year, month, day, hour, minute, second, msec);
    return DosCifras(day) + u"/" + DosCifras(month) + u"/" + rtl::IntToStr(year) + u" " +
           DosCifras(hour) + u":" + DosCifras(minute) + u":" + DosCifras(second);
}

// An empty value adds nothing, so the field stays blank between its commas instead of turning into
// a zero or a date.
void AgregarCampoCsv(rtl::String& linea, const rtl::Variant& value, THistorial::Tipo tipo) {
    if (value.IsEmpty()) {
        return;
    }
    switch (tipo) {
        case THistorial::Tipo::Numero:
            rtl::AppendCsvField(linea, rtl::FloatToStrRoundTrip(value.AsDouble()),
                                rtl::CsvValue::Number);
            return;
        case THistorial::Tipo::FechaHora:
            // To the second: what a spreadsheet reads as a date and time.
            rtl::AppendCsvField(linea, rtl::FromUtf8(value.AsDateTime().ToIso().substr(0, 19)));
            return;
        case THistorial::Tipo::Texto:
            break;
    }
    rtl::AppendCsvField(linea, rtl::TrimRight(value.AsString()));
}

}  // namespace

// Access is checked, so a row shorter than the columns raises here, while Csv writes its lacking
// cells as blanks.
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

std::string THistorial::Csv() const {
    rtl::String out;
    for (size_t c = 0; c < columnas.size(); ++c) {
        out += c > 0 ? u"," : u"";
        rtl::AppendCsvField(out, columnas[c].nombre);
    }
    out += u"\r\n";
    for (const auto& fila : filas) {
        for (size_t c = 0; c < columnas.size(); ++c) {
            out += c > 0 ? u"," : u"";
            // A short row still gets its commas, which keeps the number of fields equal on each
            // line.
            if (c < fila.size()) {
                AgregarCampoCsv(out, fila[c], columnas[c].tipo);
            }
        }
        out += u"\r\n";
    }
    return rtl::ToUtf8(out);
}

TQHistorial::TQHistorial(vcl::TComponent* owner) : vcl::TComponent(owner) {}

// One viewer for the whole process, returned by reference so that the caller can assign it; until
// then Mostrar builds the history but shows nothing.
std::function<void(const THistorial&)>& TQHistorial::Visor() {
    static std::function<void(const THistorial&)> visor;
    return visor;
}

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

void TQHistorial::EscribirCsv(const std::string& path) {
    if (!OnEmpresa) {
        throw rtl::Exception(u"Esta ventana no lleva historial de cambios");
    }
    rtl::WriteWholeFile(path, OnEmpresa().Csv());
}
