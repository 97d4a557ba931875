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
        if (!o.reportPdf.empty()) {
            return "--create-db y --report-pdf no van juntos";
        }
    }
    return std::nullopt;
}

}  // namespace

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
                             {"--screenshot", &out.screenshot},
                             {"--preview-screenshot", &out.previewScreenshot},
                             {"--test-action", &out.testAction}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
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
