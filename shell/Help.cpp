/*
 * Builds the texts the program prints about itself. HelpDocument assembles a list of sections,
 * taking the options from OptionTable, and two writers walk that list: Usage lays it out in plain
 * columns and ManPage in roff. In both, an entry with an empty term is a paragraph and any other
 * is a term with its explanation. A change to a section therefore shows in both texts, while
 * ShortUsage and VersionText stand apart from the list.
 */
#include "shell/Help.h"

#include <string_view>

#include "shell/Options.h"

namespace shell {

namespace {

constexpr size_t kWidth = 79;
// Explanations start after this many columns, which leaves 79 - 26 = 53 for their text.
constexpr size_t kTextColumn = 26;
constexpr char kUsageLine[] = "Uso: rrhh [OPCIÓN]...\n";

// Columns a UTF-8 text takes: one per character.
size_t Columns(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: OPCIÓN is 7 bytes
        // but 6 columns.
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// `text` broken between words into lines of at most `width` columns, each
// line after the first indented by `indent` blanks.
std::string Wrap(std::string_view text, size_t indent, size_t width) {
    std::string out;
    // Counts from the start of the text and leaves the indent out, so a caller that indents must
    // pass the width already reduced by it. The first line gets no indent because the caller has
    // placed it.
    size_t column = 0;
    bool first = true;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // Two blanks in a row give an empty word; skipping it reduces them to one.
        if (word.empty()) {
            continue;
        }
        // The 1 is the blank before the word. At width 10, "uno dos" fills 7 columns and "tres"
        // would make 12, so it moves to the next line. A word wider than the line is not cut: it
        // gets a line to itself.
        if (!first && column + 1 + Columns(word) > width) {
            out += '\n';
            out.append(indent, ' ');
            column = 0;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += Columns(word);
        first = false;
    }
    return out;
}

// Text for roff: backslashes and hyphens escaped, no line taken for a
// request.
std::string Roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            // A bare backslash would start a roff escape; \e prints one.
            out += "\\e";
        } else if (c == '-') {
            // In roff a plain hyphen may come out as a typographic one, while \- keeps an option
            // such as --db fit to be copied.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A line that begins with a dot or an apostrophe is a roff request, and the zero-width \& in
    // front prevents that. Only the start of the string is checked, so the text must hold no line
    // breaks.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

std::string BugAddress() {
    return RRHH_BUG_ADDRESS;
}

}  // namespace

std::vector<HelpSection> HelpDocument() {
    std::vector<HelpSection> document;
    // This section has to stay first: Usage leaves out the heading of the first section, whichever
    // it is.
    document.push_back(
        {"Descripción",
         "DESCRIPCIÓN",
         {{"", "",
           "rrhh es el programa de nómina que guarda, para cada contrato de un empleado, cómo se "
           "reparte su costo entre las unidades de distribución (el módulo VEdAzudu). Sin "
           "opciones de salida abre su ventana; con alguna de las salidas sin ventana hace el "
           "reporte, lo escribe y termina: todas ellas van juntas en una misma corrida."}}});

    HelpSection options{"Opciones", "OPCIONES", {}};
    for (const OptionEntry& option : OptionTable()) {
        // An option without help text is left out of --help and the manual page alike.
        if (!option.help.empty()) {
            options.entries.push_back(
                {std::string(option.flag), std::string(option.value), std::string(option.help)});
        }
    }
    // Added after the loop, so this paragraph closes the list of options.
    options.entries.push_back(
        {"", "",
         "El valor de una opción va tras ella, separado por un espacio o por '=' "
         "(--db=nomina.db). Cada opción va una sola vez. Un ARCHIVO '-' es la salida "
         "estándar, que una sola salida puede tomar."});
    document.push_back(std::move(options));

    document.push_back(
        {"Estado de salida",
         "ESTADO DE SALIDA",
         {{"0", "", "terminó bien"},
          {"1", "", "un error, dicho en una sola línea «rrhh: ...» en la salida de errores"},
          {"2", "", "opciones mal dadas, dicho en una línea seguida del uso"},
          {"128+N", "",
           "terminado por la señal N: SIGHUP (129), SIGINT (130) o SIGTERM (143) cierran la "
           "ventana y sus diálogos en menos de 2 segundos"}}});
    document.push_back(
        {"Entorno",
         "ENTORNO",
         {{"XDG_DATA_HOME", "",
           "la carpeta de datos del usuario, por defecto ~/.local/share; la base de datos por "
           "defecto es rrhh/nomina.db en ella"},
          {"PGHOST, PGPORT, PGDATABASE, PGUSER", "",
           "con --server, lo que la URI no dice, como lo lee libpq"},
          {"PGPASSWORD, PGPASSFILE", "",
           "con --server, la contraseña (si no, ~/.pgpass; si falta o no vale, la ventana la "
           "pide)"},
          {"PGSSLMODE, PGSSLROOTCERT", "",
           "con --server, el cifrado y la autoridad que firma el certificado del servidor"},
          {"DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM", "",
           "la pantalla de la ventana; sin ninguna, la ventana se dibuja fuera de pantalla"},
          {"LC_ALL, LC_NUMERIC, LANG", "",
           "el formato regional: el separador decimal de los números que se muestran, se "
           "escriben y se imprimen, y la forma de los CSV regionales"}}});
    document.push_back(
        {"Archivos",
         "ARCHIVOS",
         {{"~/.local/share/rrhh/nomina.db", "", "la base de datos SQLite por defecto"},
          {"~/.pgpass", "", "las contraseñas de PostgreSQL, si PGPASSWORD no da una"},
          {"~/.postgresql/root.crt", "",
           "la autoridad que firma el certificado del servidor PostgreSQL, si la URI no da "
           "sslrootcert"}}});
    document.push_back({"Errores",
                        "INFORMAR DE ERRORES",
                        {{"", "", "Informe de los errores a <" + BugAddress() + ">."}}});
    return document;
}

std::string ShortUsage() {
    return std::string(kUsageLine) + "Pruebe «rrhh --help» para ver las opciones.\n";
}

std::string Usage() {
    std::string out = kUsageLine;
    bool first = true;
    for (const HelpSection& section : HelpDocument()) {
        // The first section follows the usage line directly, without a heading.
        if (!first) {
            out += "\n" + section.heading + ":\n";
        }
        first = false;
        bool afterTerm = false;
        for (const HelpEntry& e : section.entries) {
            if (e.term.empty()) {
                // The blank line sets a paragraph off from a term above it; a paragraph right
                // under a heading gets none.
                out += (afterTerm ? "\n" : "") + Wrap(e.text, 0, kWidth) + "\n";
                afterTerm = false;
                continue;
            }
            afterTerm = true;
            const std::string term = "  " + e.term + (e.value.empty() ? "" : " " + e.value);
            // At least two blanks must separate term and text. "  XDG_DATA_HOME" takes 15 columns
            // and is padded with 11, while "  PGHOST, PGPORT, PGDATABASE, PGUSER" takes 36 and
            // gets its own line. The test also keeps the unsigned subtraction below from wrapping
            // around.
            if (Columns(term) + 2 <= kTextColumn) {
                out += term + std::string(kTextColumn - Columns(term), ' ');
            } else {
                out += term + "\n" + std::string(kTextColumn, ' ');
            }
            out += Wrap(e.text, kTextColumn, kWidth - kTextColumn) + "\n";
        }
    }
    return out;
}

std::string ManPage() {
    // A roff comment that tells groff's preconv the encoding. It must stay at the top, where
    // preconv looks for it; otherwise the accented letters may be misread.
    std::string out = "'\\\" -*- coding: UTF-8 -*-\n";
    // RRHH_VERSION is joined to its neighbours as adjacent literals, so it must be a string
    // literal. The empty third argument is the page's date.
    out += ".TH RRHH 1 \"\" \"rrhh " RRHH_VERSION "\" \"Órdenes de usuario\"\n";
    // groff knows English words only: no breaking of Spanish ones.
    out += ".nh\n";
    out += ".SH NOMBRE\nrrhh \\- nómina: relación de unidades de distribución y empleado\n";
    // .RI alternates roman and italic, which leaves the brackets roman and sets OPCIÓN in italics.
    out += ".SH SINOPSIS\n.B rrhh\n.RI [ OPCIÓN ]...\n";
    for (const HelpSection& section : HelpDocument()) {
        // The heading goes out without Roff, so it should hold no backslash or hyphen.
        out += ".SH " + section.manHeading + "\n";
        for (const HelpEntry& e : section.entries) {
            if (e.term.empty()) {
                out += ".PP\n" + Roff(e.text) + "\n";
                continue;
            }
            // .TP takes the whole next line as its tag, so the value is appended to the term's
            // line and the newline comes only before the explanation.
            out += ".TP\n\\fB" + Roff(e.term) + "\\fR";
            if (!e.value.empty()) {
                out += " \\fI" + Roff(e.value) + "\\fR";
            }
            out += "\n" + Roff(e.text) + "\n";
        }
    }
    return out;
}

std::string VersionText() {
    return "rrhh (VEdAzudu) " RRHH_VERSION
           "\n"
           "Copyright 2026 los autores de VEdAzudu\n"
           "Licencia Apache, versión 2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n";
}

}  // namespace shell
