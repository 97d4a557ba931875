/*
 * Turns the command line into an Options value and refuses bad combinations. ParseOptions looks
 * each argument up in OptionTable, writes through the member pointer found there and ends in
 * CheckCombination, which runs the import, output and printing checks in turn. A check answers
 * nullopt when content and otherwise the message for the user, so the first failure wins. Batch
 * and its two narrower forms tell whether work without a window was asked for, and the checks lean
 * on Batch. The remaining functions work out default paths and the login name from the environment
 * and the system, and know the test actions.
 */
#include "shell/Options.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/rtl/Csv.h"
#include "server/DemoData.h"
#include "shell/StandardOutput.h"

namespace shell {

namespace {

// Digits only, so a sign or a blank fails. The limit of five characters comes before stoi, so the
// number always fits an int: "32767" and "00001" pass, "32768" fails.
bool IsCompanyNumber(const std::string& text) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::stoi(text) <= 32767;  // the module passes it on as a 16-bit integer
}

// A whole number in [low, high] written in decimal digits only.
bool ParseCount(const std::string& text, int low, int high, int& value) {
    // Six digits at most keep the sum below within an int (999999 at worst). An empty text fails
    // here instead of counting as zero.
    if (text.empty() || text.size() > 6) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Moves the digits read so far one decimal place up: "205" goes 2, 20, 205. A failed parse
        // can leave value partly built, so a caller must go by the result alone.
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

// Options that only shape a print job are refused without --print rather than ignored. The page
// and copy numbers are parsed just to validate them and then dropped, as Options keeps their text.
std::optional<std::string> CheckPrinting(const Options& o) {
    const std::pair<const char*, bool> needPrint[] = {{"--printer", !o.printer.empty()},
                                                      {"--print-to", !o.printTo.empty()},
                                                      {"--pages", !o.pages.empty()},
                                                      {"--copies", !o.copies.empty()},
                                                      {"--landscape", o.landscape}};
    // With several of them given, the message names the first in the order of this array.
    for (const auto& [flag, given] : needPrint) {
        if (given && !o.print) {
            return std::string(flag) + " necesita --print";
        }
    }
    if (!o.printer.empty() && !o.printTo.empty()) {
        return "--printer y --print-to no van juntos";
    }
    int from = 0;
    int to = 0;
    if (!o.pages.empty() && !ParsePageRange(o.pages, from, to)) {
        return "--pages necesita un intervalo de páginas como 2-3: " + o.pages;
    }
    int copies = 0;
    if (!o.copies.empty() && !ParseCount(o.copies, 1, 999, copies)) {
        return "--copies necesita un número de copias de 1 a 999: " + o.copies;
    }
    return std::nullopt;
}

// The CSV style is parsed only to check the word. It also needs an output to apply to, and
// --import-report counts as one because its list is CSV too.
std::optional<std::string> CheckOutputs(const Options& o) {
    if (!o.csvFormat.empty()) {
        rtl::CsvStyle style;
        if (!rtl::ParseCsvStyle(o.csvFormat, style)) {
            return "--csv-format necesita regional o plain: " + o.csvFormat;
        }
        if (o.reportCsv.empty() && o.checkReportCsv.empty() && o.historyCsv.empty() &&
            o.costReportCsv.empty() && o.importReport.empty()) {
            return "--csv-format necesita --report-csv, --check-report-csv, --history-csv, "
                   "--cost-report-csv o --import-report";
        }
    }
    int toStandardOutput = 0;
    // Two outputs on one stream would run into each other. With "-" for both --report-csv and
    // --history-csv the count is 2 and the options are refused; with a file name for one of them
    // it is 1 and they pass. A new option that writes a file needs its member in this list to be
    // counted.
    for (const std::string* file : {&o.reportPdf, &o.reportCsv, &o.reportXlsx, &o.checkReportPdf,
                                    &o.checkReportCsv, &o.historyCsv, &o.printTo, &o.costReportPdf,
                                    &o.costReportCsv, &o.costReportXlsx, &o.importReport}) {
        toStandardOutput += *file == kStandardOutputName ? 1 : 0;
    }
    if (toStandardOutput > 1) {
        return "solo una salida puede ir a la salida estándar (-)";
    }
    return std::nullopt;
}

std::optional<std::string> CheckImport(const Options& o) {
    // Without an import file its two companion options have nothing to act on, so each is an
    // error; with none of the three the check passes.
    if (o.importSplits.empty()) {
        if (o.dryRun) {
            return "--dry-run necesita --import-splits";
        }
        if (!o.importReport.empty()) {
            return "--import-report necesita --import-splits";
        }
        return std::nullopt;
    }
    if (o.importSplits == kStandardOutputName) {
        return "--import-splits necesita un archivo (no -)";
    }
    // Batch counts importSplits itself, so asking it about o would always say yes here. The copy
    // has the import's own members emptied, which leaves Batch to answer for the other outputs
    // alone.
    Options others = o;
    others.importSplits.clear();
    others.importReport.clear();
    others.dryRun = false;
    if (Batch(others) || !o.createDb.empty()) {
        return "--import-splits no va con las otras salidas sin ventana ni con --create-db";
    }
    return std::nullopt;
}

// Runs once all arguments are read, so the options may come in any order on the command line.
std::optional<std::string> CheckCombination(const Options& o) {
    if (!o.db.empty() && !o.server.empty()) {
        return "--db y --server no van juntos";
    }
    if (!o.company.empty() && !IsCompanyNumber(o.company)) {
        return "--company necesita un número de empresa (0 = todas): " + o.company;
    }
    if (!o.testAction.empty() && !IsTestAction(o.testAction)) {
        return "--test-action no conoce " + o.testAction;
    }
    // The size is parsed only to check the word. The database must be named outright, so creation
    // is refused rather than aimed at the default one, and no batch option may go with it.
    if (!o.createDb.empty()) {
        server::DemoSize size;
        if (!server::ParseDemoSize(o.createDb, size)) {
            return "--create-db necesita empty, small o large: " + o.createDb;
        }
        if (o.db.empty() && o.server.empty()) {
            return "--create-db necesita --db o --server";
        }
        if (Batch(o)) {
            return "--create-db no va con las salidas sin ventana (--report-pdf, --report-csv, "
                   "--report-xlsx, --print, --check-report-pdf, --check-report-csv, "
                   "--history-csv, --cost-report-pdf, --cost-report-csv, --cost-report-xlsx)";
        }
    }
    if (auto error = CheckImport(o)) {
        return error;
    }
    if (auto error = CheckOutputs(o)) {
        return error;
    }
    return CheckPrinting(o);
}

}  // namespace

// print counts by itself: the default printer may be the destination, and then there is no name to
// test.
bool ReportBatch(const Options& options) {
    return !options.reportPdf.empty() || !options.reportCsv.empty() ||
           !options.reportXlsx.empty() || options.print;
}

bool CostReportBatch(const Options& options) {
    return !options.costReportPdf.empty() || !options.costReportCsv.empty() ||
           !options.costReportXlsx.empty();
}

// dryRun and importReport are not asked about, since CheckImport lets them through only with
// importSplits, which counts here.
bool Batch(const Options& options) {
    return ReportBatch(options) || !options.checkReportPdf.empty() ||
           !options.checkReportCsv.empty() || !options.historyCsv.empty() ||
           CostReportBatch(options) || !options.importSplits.empty();
}

// "2-3" gives 2 and 3. Without a dash, substr takes the whole text and both ends are the same, so
// "4" gives 4 and 4. "2-" fails on its empty end, "2-3-4" because "3-4" is not all digits, and
// "3-2" on the order. from and to may be changed even when the result is false.
bool ParsePageRange(const std::string& text, int& from, int& to) {
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    return ParseCount(first, 1, 99999, from) && ParseCount(last, 1, 99999, to) && from <= to;
}

// Built on the first call and shared by later ones. The kind of member pointer decides how
// ParseOptions reads an entry: a bool member takes no value, a string member must have one. An
// entry with empty help is still accepted on the command line, so an option becomes known to the
// parser by being listed here.
const std::vector<OptionEntry>& OptionTable() {
    static const std::vector<OptionEntry> table = {
        {"--db", "RUTA", &Options::db,
         "la base de datos SQLite; por defecto nomina.db en la carpeta de datos del usuario "
         "(véase ENTORNO), creada con los datos de demostración pequeños si no existe; una "
         "base nombrada aquí debe existir (véase --create-db)"},
        {"--server", "URI", &Options::server,
         "una base de datos PostgreSQL en lugar de SQLite, por ejemplo "
         "postgresql://ana@db.example/nomina; la URI no lleva contraseña"},
        {"--user", "CÓDIGO", &Options::user,
         "el código de usuario de las filas que guarde (por defecto el nombre de sesión); con "
         "--server también el rol de la base de datos"},
        {"--company", "N", &Options::company,
         "la empresa seleccionada al inicio; 0 muestra todas (por defecto 1 si la base de datos "
         "la tiene, si no 0)"},
        {"--params", "TEXTO", &Options::params, "los parámetros adicionales del módulo"},
        {"--module", "RUTA", &Options::module,
         "el módulo a cargar (por defecto libVEdAzudu.so junto al programa, o en ../lib/rrhh "
         "cuando está instalado)"},
        {"--create-db", "TAMAÑO", &Options::createDb,
         "con --db o --server: crea las tablas con los datos de demostración empty (ninguno), "
         "small (pequeños) o large (grandes) y termina; una base de datos con tablas se rechaza "
         "y queda como estaba"},
        {"--report-pdf", "ARCHIVO", &Options::reportPdf,
         "sin ventana: el reporte de unidades y empleados de la empresa en PDF"},
        {"--report-csv", "ARCHIVO", &Options::reportCsv,
         "sin ventana: los datos del reporte en CSV (UTF-8 con marca de orden de bytes, una "
         "línea de títulos y una por fila de detalle)"},
        {"--report-xlsx", "ARCHIVO", &Options::reportXlsx,
         "sin ventana: los datos del reporte en un libro de Excel, con números, fechas y "
         "porcentajes en celdas de su tipo"},
        {"--check-report-pdf", "ARCHIVO", &Options::checkReportPdf,
         "sin ventana: la revisión de distribuciones (los contratos sin distribución, con un "
         "total distinto de 100 o con un porcentaje negativo) en PDF"},
        {"--check-report-csv", "ARCHIVO", &Options::checkReportCsv,
         "sin ventana: la misma revisión en CSV, una línea por contrato con sus columnas "
         "cod_empr, cod_empl, nombre, nro_cont, total, unidades y motivo"},
        {"--history-csv", "ARCHIVO", &Options::historyCsv,
         "sin ventana: el historial de cambios de las distribuciones de la empresa (de todas "
         "con --company 0) en CSV"},
        {"--cost-report-pdf", "ARCHIVO", &Options::costReportPdf,
         "sin ventana: el costo por unidad (el sueldo básico que cada unidad de distribución "
         "lleva por las distribuciones guardadas, y el de los contratos sin distribución "
         "completa) en PDF, con su gráfico"},
        {"--cost-report-csv", "ARCHIVO", &Options::costReportCsv,
         "sin ventana: el mismo costo en CSV, una línea por unidad y una \"Sin distribuir\" por "
         "empresa, con sus columnas cod_empr, cod_undi, nom_undi, contratos, equivalentes y "
         "sueldo_distribuido"},
        {"--cost-report-xlsx", "ARCHIVO", &Options::costReportXlsx,
         "sin ventana: el mismo costo en un libro de Excel, con los números en celdas de "
         "número"},
        {"--csv-format", "FORMA", &Options::csvFormat,
         "la forma de los CSV: regional (por defecto), como los lee la hoja de cálculo de la "
         "configuración regional (donde el separador decimal es la coma, como en es_CO o de_DE, "
         "';' entre campos y la coma decimal; donde es el punto, como en C o en_US, ',' y el "
         "punto), o plain, para programas: ',' y el punto siempre (RFC 4180)"},
        {"--import-splits", "ARCHIVO", &Options::importSplits,
         "sin ventana: importa las distribuciones de un libro de Excel o un CSV con las "
         "columnas de --report-xlsx y --report-csv (Empresa, Unidad, Identificación, Nro. "
         "Cont., Porcentaje; los nombres no se leen): cada contrato nombrado queda con "
         "exactamente sus filas; todo se revisa antes (el contrato existe en la empresa de "
         "inicio, o en cualquiera con --company 0; sus unidades son de su empresa, ninguna dos "
         "veces; la suma es exactamente 100, como al guardar) y se guarda todo o nada, con el "
         "historial; un contrato rechazado rechaza el archivo (una línea por contrato, estado "
         "1)"},
        {"--dry-run", "", &Options::dryRun,
         "con --import-splits: solo la revisión y los cambios que haría, sin guardar nada"},
        {"--import-report", "ARCHIVO", &Options::importReport,
         "con --import-splits: una línea CSV por contrato nombrado con lo que la revisión hizo "
         "de él: cod_empr, cod_empl, nro_cont, estado (rechazada, cambia, sin_cambios), "
         "cambiadas, quitadas, nuevas, motivo"},
        {"--print", "", &Options::print,
         "sin ventana: imprime el reporte en la impresora predeterminada"},
        {"--printer", "NOMBRE", &Options::printer, "con --print: en la impresora NOMBRE"},
        {"--print-to", "ARCHIVO", &Options::printTo,
         "con --print: en un archivo PDF por la impresora PDF de Qt"},
        {"--pages", "A-B", &Options::pages,
         "con --print: solo las páginas A a B (A sola: la página A)"},
        {"--copies", "N", &Options::copies, "con --print: N copias (1 a 999), cada una completa"},
        {"--landscape", "", &Options::landscape,
         "con --print: en hoja horizontal (las páginas se reducen para caber)"},
        {"--help", "", &Options::help, "esta ayuda, y termina"},
        {"--version", "", &Options::version, "la versión y la licencia, y termina"},
        {"--screenshot", "ARCHIVO", &Options::screenshot, ""},
        {"--preview-screenshot", "ARCHIVO", &Options::previewScreenshot, ""},
        {"--test-action", "ACCIÓN", &Options::testAction, ""},
    };
    return table;
}

// out is filled as the arguments are read, so after an error it holds what came before it. --help
// and --version go through the same checks as the rest.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& out) {
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Rewritten before the lookup, so -h and --help together count as one option given twice.
        if (arg == "-h") {
            arg = "--help";
        }
        // Only the first '=' splits, so "--params=a=b" gives the value "a=b". With no '=' equals
        // is npos and substr keeps the whole argument as the flag.
        const size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        const std::string_view flag = arg.substr(0, equals);
        const std::vector<OptionEntry>& table = OptionTable();
        const auto known = std::find_if(table.begin(), table.end(),
                                        [flag](const OptionEntry& o) { return o.flag == flag; });
        if (known == table.end()) {
            return "opción desconocida: " + std::string(flag);
        }
        if (std::find(given.begin(), given.end(), flag) != given.end()) {
            return std::string(flag) + " va una sola vez";
        }
        given.push_back(known->flag);
        // get_if gives null when the target is a string member, and the option then goes on to the
        // value handling below.
        if (auto* target = std::get_if<bool Options::*>(&known->target)) {
            if (equals != std::string_view::npos) {
                return std::string(flag) + " no lleva valor";
            }
            out.*(*target) = true;
            continue;
        }
        std::string_view value;
        // An '=' settles where the value is: "--db=" has an empty one and is refused below,
        // without trying the next argument. An option at the end of the line with no value ends in
        // the same error.
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // Moving the index keeps the loop from reading the value as an option. The argument is
            // taken whatever it starts with, which lets "-" stand for standard output.
            value = argv[++i];
        }
        if (value.empty()) {
            return std::string(flag) + " necesita un valor";
        }
        out.*std::get<std::string Options::*>(known->target) = std::string(value);
    }
    return CheckCombination(out);
}

// A variable that is set but empty counts as unset. With HOME=/home/ana and no XDG_DATA_HOME the
// result is /home/ana/.local/share/rrhh/nomina.db; with neither, the path is relative to the
// current directory. Only the path is worked out; nothing is created.
std::string DefaultDatabasePath() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = ".";
    }
    return (base / "rrhh" / "nomina.db").string();
}

std::string DefaultModulePath() {
    std::error_code ec;
    // The link leads to the running executable, so the result does not depend on the directory the
    // program was started from unless the link can't be read.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = ec ? std::filesystem::current_path() : self.parent_path();
    const auto beside = dir / "libVEdAzudu.so";
    const auto installed = dir.parent_path() / "lib" / "rrhh" / "libVEdAzudu.so";
    // For a program in /usr/bin the second candidate is /usr/lib/rrhh/libVEdAzudu.so. It is chosen
    // only when it exists and the near one does not; when both are missing, the near path is
    // returned.
    if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) {
        return installed.string();
    }
    return beside.string();
}

// Exact match, case included. Probe::Act compares against the same words, so a new action needs an
// entry here and a branch there; "none" has no branch because it does nothing.
bool IsTestAction(const std::string& kind) {
    for (std::string_view k :
         {"none", "refusal", "preview", "notes", "page-setup", "print", "export", "save"}) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// The account of the effective user id comes first, so USER matters only when the system has no
// entry for that id. The fixed word at the end is for when USER is unset as well.
std::string LoginName() {
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
    if (const char* user = std::getenv("USER"); user != nullptr) {
        return user;
    }
    return "usuario";
}

}  // namespace shell
