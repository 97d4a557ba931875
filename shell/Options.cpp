#include "shell/Options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "server/DemoData.h"

namespace shell {

namespace {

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
    if (text.empty() || text.size() > 6) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

std::optional<std::string> CheckPrinting(const Options& o) {
    const std::pair<const char*, bool> needPrint[] = {{"--printer", !o.printer.empty()},
                                                      {"--print-to", !o.printTo.empty()},
                                                      {"--pages", !o.pages.empty()},
                                                      {"--copies", !o.copies.empty()},
                                                      {"--landscape", o.landscape}};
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
                   "--history-csv)";
        }
    }
    return CheckPrinting(o);
}

}  // namespace

bool ReportBatch(const Options& options) {
    return !options.reportPdf.empty() || !options.reportCsv.empty() ||
           !options.reportXlsx.empty() || options.print;
}

bool Batch(const Options& options) {
    return ReportBatch(options) || !options.checkReportPdf.empty() ||
           !options.checkReportCsv.empty() || !options.historyCsv.empty();
}

bool ParsePageRange(const std::string& text, int& from, int& to) {
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    return ParseCount(first, 1, 99999, from) && ParseCount(last, 1, 99999, to) && from <= to;
}

std::optional<std::string> ParseOptions(int argc, char** argv, Options& out) {
    struct Valued {
        std::string_view flag;
        std::string* target;
    };
    const Valued valued[] = {{"--db", &out.db},
                             {"--server", &out.server},
                             {"--user", &out.user},
                             {"--company", &out.company},
                             {"--params", &out.params},
                             {"--module", &out.module},
                             {"--create-db", &out.createDb},
                             {"--report-pdf", &out.reportPdf},
                             {"--report-csv", &out.reportCsv},
                             {"--report-xlsx", &out.reportXlsx},
                             {"--check-report-pdf", &out.checkReportPdf},
                             {"--check-report-csv", &out.checkReportCsv},
                             {"--history-csv", &out.historyCsv},
                             {"--printer", &out.printer},
                             {"--print-to", &out.printTo},
                             {"--pages", &out.pages},
                             {"--copies", &out.copies},
                             {"--screenshot", &out.screenshot},
                             {"--preview-screenshot", &out.previewScreenshot},
                             {"--test-action", &out.testAction}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        if (arg == "--print") {
            out.print = true;
            continue;
        }
        if (arg == "--landscape") {
            out.landscape = true;
            continue;
        }
        bool known = false;
        for (const Valued& v : valued) {
            if (arg == v.flag) {
                if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
                    return std::string(arg) + " necesita un valor";
                }
                *v.target = argv[++i];
                known = true;
                break;
            }
        }
        if (!known) {
            return "opción desconocida: " + std::string(arg);
        }
    }
    return CheckCombination(out);
}

std::string Usage() {
    return "Uso: rrhh [opciones]\n"
           "  --db PATH          base de datos SQLite (por defecto " +
           DefaultDatabasePath() +
           ",\n"
           "                     creada con datos de demostración si no existe)\n"
           "  --server URI       servidor PostgreSQL (postgresql://usuario@host/base)\n"
           "  --user CODE        código de usuario (por defecto el nombre de sesión)\n"
           "  --company N        empresa seleccionada al inicio (0 = todas; por defecto 1\n"
           "                     si la base de datos la tiene, si no 0)\n"
           "  --params TEXT      parámetros adicionales para el módulo\n"
           "  --module PATH      módulo a cargar (por defecto libVEdAzudu.so junto al programa)\n"
           "  --create-db SIZE   crea el esquema en --db o --server con los datos de\n"
           "                     demostración empty, small o large, y termina\n"
           "  --report-pdf FILE  sin ventana: genera el reporte de la empresa en FILE y termina\n"
           "  --report-csv FILE  sin ventana: los datos del reporte en FILE (CSV en UTF-8: una\n"
           "                     línea de títulos y una por fila de detalle)\n"
           "  --report-xlsx FILE sin ventana: los datos del reporte en un libro de Excel, con\n"
           "                     números, fechas y porcentajes en celdas de su tipo\n"
           "  --print            sin ventana: imprime el reporte en la impresora predeterminada\n"
           "  --printer NAME     con --print: en la impresora NAME\n"
           "  --print-to FILE    con --print: en un archivo PDF por la impresora PDF de Qt\n"
           "  --pages A-B        con --print: solo las páginas A a B (o una: --pages A)\n"
           "  --copies N         con --print: N copias, cada una completa\n"
           "  --landscape        con --print: en hoja horizontal (las páginas se reducen para\n"
           "                     caber)\n"
           "  --check-report-pdf FILE  sin ventana: la revisión de distribuciones (los\n"
           "                     contratos sin distribución, con un total distinto de 100 o\n"
           "                     con un porcentaje negativo) en PDF\n"
           "  --check-report-csv FILE  sin ventana: la misma revisión en CSV, una línea por\n"
           "                     contrato: "
           "cod_empr,cod_empl,nombre,nro_cont,total,unidades,motivo\n"
           "  --history-csv FILE sin ventana: el historial de cambios de las distribuciones\n"
           "                     de la empresa en CSV\n"
           "                     todas las salidas sin ventana van juntas en una corrida\n"
           "  --help             esta ayuda\n";
}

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
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = ec ? std::filesystem::current_path() : self.parent_path();
    const auto beside = dir / "libVEdAzudu.so";
    const auto installed = dir.parent_path() / "lib" / "rrhh" / "libVEdAzudu.so";
    if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) {
        return installed.string();
    }
    return beside.string();
}

bool IsTestAction(const std::string& kind) {
    for (std::string_view k :
         {"none", "refusal", "preview", "notes", "page-setup", "print", "export", "save"}) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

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
