/*
 * Turns a workbook or CSV of percentage splits into one target split per contract, has the data
 * module check them and, when asked, stores the result. LeerArchivoDistribuciones brings both
 * formats to the same rows, finds the columns by title and groups the rows by contract.
 * RevisarArchivoDistribuciones keeps the resulting plan, and GuardarImportacion applies that same
 * plan, so a check has to come first. An unreadable file raises through Falla before the data
 * module is asked anything, while refused splits come back as lines of the report.
 */
#include "module/data/ArchivoDistribuciones.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/reportengine/WorkbookReader.h"
#include "platform/rtl/CsvReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A file from outside is checked against this before it is read.
constexpr uint64_t kMaxBytes = 64ull << 20;

struct Celda {
    rtl::String texto;
    bool fraccion = false;  // a workbook's number shown as a percentage
};
// The line number comes from the reader and is not counted here, so that error messages name the
// place in the source file.
struct Fila {
    size_t linea = 0;
    std::vector<Celda> celdas;
};

// A column title without case, accents, blanks or punctuation: "Nro. Cont."
// and "nro_cont" are one.
std::string Clave(const rtl::String& titulo) {
    std::string out;
    for (char16_t c : titulo) {
        const char16_t sin = [c]() -> char16_t {
            switch (c) {
                case u'á':
                case u'Á':
                    return u'a';
                case u'é':
                case u'É':
                    return u'e';
                case u'í':
                case u'Í':
                    return u'i';
                case u'ó':
                case u'Ó':
                    return u'o';
                case u'ú':
                case u'Ú':
                case u'ü':
                case u'Ü':
                    return u'u';
                case u'ñ':
                case u'Ñ':
                    return u'n';
                default:
                    return c;
            }
        }();
        // Only ASCII letters and digits get through, so the casts to char lose nothing.
        // "Identificación" becomes "identificacion" and "Nro. Cont." becomes "nrocont"; an
        // accented letter outside the switch is dropped.
        if (sin >= u'A' && sin <= u'Z') {
            out.push_back(static_cast<char>(sin - u'A' + 'a'));
        } else if ((sin >= u'a' && sin <= u'z') || (sin >= u'0' && sin <= u'9')) {
            out.push_back(static_cast<char>(sin));
        }
    }
    return out;
}

// The order is shared with kTitulos, which is indexed by these values; kColumnas is their count
// and has to stay last.
enum Columna { kEmpresa, kUnidad, kEmpleado, kContrato, kPorcentaje, kColumnas };
constexpr const char16_t* kTitulos[kColumnas] = {u"Empresa", u"Unidad", u"Identificación",
                                                 u"Nro. Cont.", u"Porcentaje"};

std::optional<Columna> ColumnaDe(const rtl::String& titulo) {
    // The keys have to be written as Clave returns them, in lower case without punctuation, or
    // they would never match. A title not listed gives no column, and the reader passes over it.
    static const std::map<std::string, Columna> nombres = {
        {"empresa", kEmpresa},   {"codempr", kEmpresa},       {"unidad", kUnidad},
        {"codundi", kUnidad},    {"codunid", kUnidad},        {"identificacion", kEmpleado},
        {"empleado", kEmpleado}, {"codempl", kEmpleado},      {"nrocont", kContrato},
        {"contrato", kContrato}, {"porcentaje", kPorcentaje}, {"porundi", kPorcentaje}};
    const auto it = nombres.find(Clave(titulo));
    return it == nombres.end() ? std::nullopt : std::optional<Columna>(it->second);
}

// It never returns, so callers go on after it without a value of their own for the failed case.
[[noreturn]] void Falla(const rtl::String& ruta, const rtl::String& porque) {
    throw rtl::Exception(u"No se puede importar " + rtl::QuotedValue(ruta) + u": " + porque);
}

std::string LeerBytes(const rtl::String& ruta) {
    const std::string archivo = rtl::ToUtf8(ruta);
    struct stat st {};
    if (::stat(archivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Falla(ruta, u"no es un archivo que se pueda leer");
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly 64 MB still passes.
    if (static_cast<uint64_t>(st.st_size) > kMaxBytes) {
        Falla(ruta, u"pasa de 64 MB");
    }
    std::ifstream in(archivo, std::ios::binary);
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    // The read fails when fewer bytes arrive than stat announced, for instance because the file
    // shrank in between.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        Falla(ruta, u"no se pudo leer");
    }
    return bytes;
}

// The program's CSV writes a text a spreadsheet would take for a formula
// behind a quote: the contract number is what follows it.
rtl::String SinNeutralizar(const rtl::String& texto) {
    // The quote goes only when a formula character follows: "'=A1" becomes "=A1", while "'123" and
    // a lone quote stay as they are.
    if (texto.size() >= 2 && texto[0] == u'\'' &&
        rtl::String(u"=+-@\t\r").find(texto[1]) != rtl::String::npos) {
        return texto.substr(1);
    }
    return texto;
}

}  // namespace

// The digits are kept without their point, and punto counts how many stand before it, so scaling
// only moves punto. "0.334" gives digits "0334" with punto 1; two places more make it 3, which
// splits them into "033" and "4", and the result is "33.4".
rtl::String PorcentajeDeFraccion(const rtl::String& numero) {
    // Digits and the place of the point, read from the text: no binary
    // arithmetic in between.
    const rtl::String t = rtl::Trim(numero);
    size_t i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negativo = t[i] == u'-';
        ++i;
    }
    std::string digitos;
    long punto = -1;
    for (; i < t.size() && ((t[i] >= u'0' && t[i] <= u'9') || t[i] == u'.'); ++i) {
        if (t[i] == u'.') {
            if (punto >= 0) {
                return {};
            }
            punto = static_cast<long>(digitos.size());
        } else {
            digitos.push_back(static_cast<char>(t[i]));
        }
    }
    // Together with the limits on punto below, this bounds the length of the strings built further
    // down.
    if (digitos.empty() || digitos.size() > 400) {
        return {};
    }
    // Without a written point it stands after the last digit: "5" has punto 1.
    if (punto < 0) {
        punto = static_cast<long>(digitos.size());
    }
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegativo = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
            expNegativo = t[i] == u'-';
            ++i;
        }
        long exp = 0;
        const size_t inicio = i;
        // Four digits at most keep exp within 9999. A fifth stays unread and makes the text fail
        // the end test below.
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9' && i - inicio < 4; ++i) {
            exp = exp * 10 + (t[i] - u'0');
        }
        if (i == inicio) {
            return {};
        }
        // The exponent shifts the point and leaves the digits alone: "3.34E-2" has punto 1, which
        // becomes -1 here and 1 after the percentage shift, giving "3.34".
        punto += expNegativo ? -exp : exp;
    }
    // Anything left after the number, such as the sign in "0.5%", makes the text no number.
    if (i != t.size() || punto < -400 || punto > 400) {
        return {};
    }
    punto += 2;  // a fraction to a percentage
    // Whole part and 9 decimals, rounded half up on the next digit.
    std::string entero;
    std::string decimales;
    // Ten decimals are taken, the last only for rounding, and places outside the digits read as
    // zero. A negative punto starts the loop early to supply leading zeros: "1e-5" ends with punto
    // -2, so the decimals are "0010000000" and the result is "0.001".
    for (long k = std::min(punto, 0L); k < punto + 10; ++k) {
        const char d =
            k >= 0 && k < static_cast<long>(digitos.size()) ? digitos[static_cast<size_t>(k)] : '0';
        if (k < punto) {
            entero.push_back(d);
        } else {
            decimales.push_back(d);
        }
    }
    const bool subir = decimales.back() >= '5';
    decimales.pop_back();
    std::string todo = entero + decimales;
    if (subir) {
        size_t k = todo.size();
        // The carry runs left through the nines, across the point if need be. "0.999999999999"
        // gives "099" and nine nines, rounded up to "100" and nine zeros, so the result is "100".
        while (k > 0 && todo[k - 1] == '9') {
            todo[--k] = '0';
        }
        // All the digits were nines, so the number grows by one at the front.
        if (k == 0) {
            todo.insert(todo.begin(), '1');
        } else {
            ++todo[k - 1];
        }
    }
    // The last nine characters are still the decimals, because a carry can lengthen the text only
    // at the front.
    std::string ent = todo.substr(0, todo.size() - 9);
    std::string dec = todo.substr(todo.size() - 9);
    // When the whole part is all zeros the search finds nothing, and min turns that into erasing
    // everything; the "0" is put back below.
    ent.erase(0, std::min(ent.find_first_not_of('0'), ent.size()));
    while (!dec.empty() && dec.back() == '0') {
        dec.pop_back();
    }
    std::string out = ent.empty() ? "0" : ent;
    if (!dec.empty()) {
        out += "." + dec;
    }
    // A negative value that rounds to nothing is written "0", without a sign.
    if (negativo && out != "0") {
        out.insert(out.begin(), '-');
    }
    return rtl::FromUtf8(out);
}

// Works in three passes: the rows are read into one shape whatever the format, the first row is
// matched to the columns, and the remaining rows are grouped by contract. The rows of a contract
// need not be together; the splits keep the order in which their contracts first appear.
std::vector<TDtmNmUndie::DistribucionObjetivo> LeerArchivoDistribuciones(const rtl::String& ruta) {
    const std::string bytes = LeerBytes(ruta);
    std::vector<Fila> filas;
    char16_t decimal = u'.';
    if (report::LooksLikeWorkbook(bytes)) {
        for (report::WorkbookRow& r : report::ReadWorkbook(ruta)) {
            Fila& fila = filas.emplace_back();
            fila.linea = r.number;
            for (report::WorkbookCell& c : r.cells) {
                if (c.column >= 64) {
                    break;  // beyond any column the file may have
                }
                // Each cell goes to its own column index, so a gap in the row leaves empty cells
                // and the values stay under their titles. Cells in columns 0 and 3 make a row of
                // four.
                fila.celdas.resize(std::max<size_t>(fila.celdas.size(), c.column + 1));
                fila.celdas[c.column] = {std::move(c.text), c.percent};
            }
        }
    } else {
        const std::string_view texto(bytes);
        // Only the first line decides the separator; a text without a line break is taken whole.
        const char16_t separador = rtl::CsvSeparatorOf(texto.substr(0, texto.find('\n')));
        // The regional form writes the decimal comma between semicolons.
        decimal = separador == u';' ? u',' : u'.';
        try {
            for (rtl::CsvRecord& r : rtl::ReadCsv(texto, separador)) {
                Fila& fila = filas.emplace_back();
                fila.linea = r.line;
                for (rtl::String& f : r.fields) {
                    fila.celdas.push_back({std::move(f), false});
                }
            }
        } catch (const rtl::EConvertError& e) {
            // Raised again through Falla so that the message also names the file.
            Falla(ruta, e.Message());
        }
    }
    // The title search below reads the first row, so there has to be one.
    if (filas.empty()) {
        Falla(ruta, u"está vacío");
    }

    // The first row names the columns.
    std::vector<std::optional<size_t>> columnas(kColumnas);
    for (size_t i = 0; i < filas.front().celdas.size(); ++i) {
        // When two titles stand for the same column, as "Empresa" and "cod_empr" do, the first
        // from the left is used.
        if (const auto c = ColumnaDe(filas.front().celdas[i].texto); c && !columnas[*c]) {
            columnas[*c] = i;
        }
    }
    for (int c = 0; c < kColumnas; ++c) {
        if (!columnas[static_cast<size_t>(c)]) {
            Falla(ruta, u"le falta la columna " + rtl::String(kTitulos[c]) +
                            u" (lee Empresa, Unidad, Identificación, Nro. Cont. y Porcentaje, por "
                            u"sus títulos en la primera fila)");
        }
    }

    const rtl::FormatSettings formato{decimal, decimal == u',' ? u'.' : u','};
    std::vector<TDtmNmUndie::DistribucionObjetivo> out;
    // Holds each contract's position in out and not a pointer, since out may move its elements as
    // it grows.
    std::map<std::pair<int16_t, std::pair<double, rtl::String>>, size_t> indice;
    for (size_t f = 1; f < filas.size(); ++f) {
        const Fila& fila = filas[f];
        // A row may be shorter than the title row; its lacking cells read as empty. The empty cell
        // is static because a reference to it is returned. The dereference relies on the check
        // above that all the columns were found.
        auto celda = [&](Columna c) -> const Celda& {
            static const Celda vacia;
            const size_t i = *columnas[c];
            return i < fila.celdas.size() ? fila.celdas[i] : vacia;
        };
        // Only the five known columns count, so a row with text in other columns alone is skipped
        // too.
        bool vacia = true;
        for (int c = 0; c < kColumnas; ++c) {
            vacia = vacia && rtl::Trim(celda(static_cast<Columna>(c)).texto).empty();
        }
        if (vacia) {
            continue;
        }
        const rtl::String linea = u"línea " + rtl::IntToStr(static_cast<int64_t>(fila.linea));
        // Zero is accepted and negative numbers are not. The maximum matters for the company:
        // 32767 is the largest value that the cast to int16_t below can hold.
        auto entero = [&](Columna c, int32_t maximo) {
            int32_t v = 0;
            if (!rtl::TryStrToInt(rtl::Trim(celda(c).texto), v) || v < 0 || v > maximo) {
                Falla(ruta, linea + u": " + rtl::String(kTitulos[c]) + u" " +
                                rtl::QuotedValue(celda(c).texto) + u" no es un código");
            }
            return v;
        };
        const auto empresa = static_cast<int16_t>(entero(kEmpresa, 32767));
        const int32_t unidad = entero(kUnidad, 2147483647);
        double empleado = 0;
        try {
            empleado = rtl::StrToDouble(celda(kEmpleado).texto, formato);
        } catch (const rtl::EConvertError&) {
            Falla(ruta, linea + u": Identificación " + rtl::QuotedValue(celda(kEmpleado).texto) +
                            u" no es un número");
        }
        // The quote is removed before trimming, and only trailing blanks go. Leading blanks stay
        // part of the number, so " C-1" and "C-1" are different contracts here.
        const rtl::String contrato = rtl::TrimRight(SinNeutralizar(celda(kContrato).texto));
        if (rtl::Trim(contrato).empty()) {
            Falla(ruta, linea + u": falta el número de contrato");
        }
        const Celda& p = celda(kPorcentaje);
        rtl::String porcentaje = rtl::Trim(p.texto);
        // Only cells that the workbook shows as percentages are scaled: a stored 0.334 becomes
        // 33.4, while a plain 33.4 stays. A text that cannot be converted goes on to the check as
        // it was written.
        if (p.fraccion) {
            if (rtl::String convertido = PorcentajeDeFraccion(porcentaje); !convertido.empty()) {
                porcentaje = convertido;
            }
        } else if (decimal != u'.') {
            // Brings "33,4" to "33.4", so the check gets a decimal point from either CSV form.
            std::replace(porcentaje.begin(), porcentaje.end(), decimal, u'.');
        }
        const auto clave = std::pair{empresa, std::pair{empleado, contrato}};
        // For a known contract emplace changes nothing and returns the existing entry; for a new
        // one it records the index that the push_back below fills. Rows of contracts A, B, A thus
        // give two splits, the first with two rows.
        auto [it, nuevo] = indice.emplace(clave, out.size());
        if (nuevo) {
            out.push_back({TDtmNmUndie::Contrato{empresa, empleado, contrato}, {}});
        }
        out[it->second].filas.push_back({unidad, porcentaje});
    }
    return out;
}

rtl::String LineaDeRechazo(const TDtmNmUndie::Rechazo& rechazo) {
    return u"Empresa " + rtl::IntToStr(rechazo.contrato.empresa) + u", empleado " +
           rtl::FloatToStr(rechazo.contrato.empleado) + u", contrato " +
           rtl::TrimRight(rechazo.contrato.numero) + u": " + rechazo.motivo;
}

namespace {

// "1 fila cambiada", "0 filas cambiadas": the count and its words.
rtl::String Cuenta(int64_t n, const char16_t* una, const char16_t* varias) {
    return rtl::IntToStr(n) + u" " + (n == 1 ? una : varias);
}

}  // namespace

rtl::String FilasDelPlan(const TDtmNmUndie::PlanReorganizacion& plan) {
    return Cuenta(plan.Cambiadas(), u"fila cambiada", u"filas cambiadas") + u", " +
           Cuenta(plan.Quitadas(), u"quitada", u"quitadas") + u", " +
           Cuenta(plan.Nuevas(), u"nueva", u"nuevas");
}

rtl::String ResumenImportacion(size_t distribuciones, const TDtmNmUndie::PlanReorganizacion& plan,
                               bool guardada) {
    const auto n = static_cast<int64_t>(distribuciones);
    const rtl::String cuantas = Cuenta(n, u"distribución", u"distribuciones");
    if (!guardada) {
        return (n == 1 ? u"Revisada " : u"Revisadas ") + cuantas + u", sin guardar nada: " +
               FilasDelPlan(plan);
    }
    return (n == 1 ? u"Importada " : u"Importadas ") + cuantas + u": " + FilasDelPlan(plan);
}

// Refused splits and accepted contracts go into the same report, refused ones first. The stored
// data is not changed; the plan is returned with the report so that GuardarImportacion can apply
// it later.
TImportacion RevisarArchivoDistribuciones(TDtmNmUndie& dm, const rtl::String& ruta) {
    const std::vector<TDtmNmUndie::DistribucionObjetivo> objetivos =
        LeerArchivoDistribuciones(ruta);
    TImportacion importacion;
    importacion.distribuciones = objetivos.size();
    importacion.plan = dm.RevisarReorganizacion(objetivos);
    const TDtmNmUndie::PlanReorganizacion& plan = importacion.plan;
    TResultadoImportacion& r = importacion.resultado;
    using Tipo = THistorial::Tipo;
    r.informe.titulo = u"Revisión de " + rtl::QuotedValue(ruta);
    r.informe.columnas = {{u"cod_empr", u"Empresa", Tipo::Numero},
                          {u"cod_empl", u"Identificación", Tipo::Numero},
                          {u"nro_cont", u"Nro. Contrato", Tipo::Texto},
                          {u"estado", u"Estado", Tipo::Texto},
                          {u"cambiadas", u"Filas cambiadas", Tipo::Numero},
                          {u"quitadas", u"Filas quitadas", Tipo::Numero},
                          {u"nuevas", u"Filas nuevas", Tipo::Numero},
                          {u"motivo", u"Motivo", Tipo::Texto}};
    for (const TDtmNmUndie::Rechazo& rechazo : plan.rechazos) {
        r.rechazos.push_back(LineaDeRechazo(rechazo));
        // The counts are null and not zero, which sets a refused split apart from an accepted one
        // that changes nothing.
        r.informe.filas.push_back({rechazo.contrato.empresa, rechazo.contrato.empleado,
                                   rtl::TrimRight(rechazo.contrato.numero), u"rechazada",
                                   rtl::Null{}, rtl::Null{}, rtl::Null{}, rechazo.motivo});
    }
    for (const TDtmNmUndie::PlanContrato& c : plan.contratos) {
        // An accepted contract whose plan holds no rows is reported as "sin_cambios".
        r.informe.filas.push_back({c.contrato.empresa, c.contrato.empleado,
                                   rtl::TrimRight(c.contrato.numero),
                                   c.filas.empty() ? u"sin_cambios" : u"cambia", c.cambiadas,
                                   c.quitadas, c.nuevas, rtl::String()});
    }
    const rtl::String cuantas = rtl::IntToStr(static_cast<int64_t>(objetivos.size()));
    // One refusal is enough for the summary to say that nothing was imported, which matches
    // ImportarDistribuciones: it writes all the splits or none.
    r.resumen = plan.rechazos.empty()
                    ? ResumenImportacion(objetivos.size(), plan, false)
                    : u"No se importó nada: la revisión rechazó " +
                          rtl::IntToStr(static_cast<int64_t>(plan.rechazos.size())) + u" de " +
                          cuantas + u" distribuciones";
    return importacion;
}

void GuardarImportacion(TDtmNmUndie& dm, TImportacion& importacion) {
    // Applied before the result is touched, so if this raises, the result still reads as a check
    // and not as an import.
    dm.AplicarReorganizacion(importacion.plan);
    importacion.resultado.guardada = true;
    importacion.resultado.resumen =
        ResumenImportacion(importacion.distribuciones, importacion.plan, true);
}

TResultadoImportacion ImportarDistribuciones(TDtmNmUndie& dm, const rtl::String& ruta,
                                             bool guardar) {
    TImportacion importacion = RevisarArchivoDistribuciones(dm, ruta);
    if (guardar && importacion.resultado.rechazos.empty()) {
        GuardarImportacion(dm, importacion);
    }
    // Moved explicitly because a member of a local variable would otherwise be copied on return.
    return std::move(importacion.resultado);
}
