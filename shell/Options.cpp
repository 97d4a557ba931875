#include "shell/Options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace shell {

std::optional<std::string> ParseOptions(int argc, char** argv, Options& out) {
    struct Valued {
        std::string_view flag;
        std::string* target;
    };
    const Valued valued[] = {{"--db", &out.db},         {"--server", &out.server},
                             {"--user", &out.user},     {"--company", &out.company},
                             {"--params", &out.params}, {"--module", &out.module}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        bool known = false;
        for (const Valued& v : valued) {
            if (arg == v.flag) {
                if (i + 1 >= argc) {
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
    if (!out.db.empty() && !out.server.empty()) {
        return "--db y --server no van juntos";
    }
    return std::nullopt;
}

std::string Usage() {
    return "Uso: rrhh [opciones]\n"
           "  --db PATH       base de datos SQLite (por defecto " +
           DefaultDatabasePath() +
           ")\n"
           "  --server URI    servidor PostgreSQL (postgresql://usuario@host/base)\n"
           "  --user CODE     código de usuario (por defecto el nombre de sesión)\n"
           "  --company N     empresa seleccionada al inicio (0 = todas)\n"
           "  --params TEXT   parámetros adicionales para el módulo\n"
           "  --module PATH   módulo a cargar (por defecto libVEdAzudu.so junto al programa)\n"
           "  --help          esta ayuda\n";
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
    return (dir / "libVEdAzudu.so").string();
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
