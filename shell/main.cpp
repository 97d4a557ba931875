// rrhh: the host program. Logs in, loads the module, shows what it returned
// and unloads it.
#include <cstdio>
#include <exception>

#include "host/Ugnnorma.h"
#include "rtl/Exceptions.h"
#include "shell/ModuleHost.h"
#include "shell/Options.h"
#include "vcl/Forms.h"

namespace {

constexpr char16_t kHostVersion[] = u"1.0;2026-12-22";

int Run(const shell::Options& options) {
    shell::LoginValues login;
    if (!options.server.empty()) {
        login.protocol = u"postgresql";
        login.server = rtl::FromUtf8(options.server);
    } else {
        login.protocol = u"sqlite";
        login.server =
            rtl::FromUtf8(options.db.empty() ? shell::DefaultDatabasePath() : options.db);
    }
    const std::string user = options.user.empty() ? shell::LoginName() : options.user;
    login.user = rtl::FromUtf8(user);
    login.company = rtl::FromUtf8(options.company);
    login.params = rtl::FromUtf8(options.params);
    login.versionDate = kHostVersion;
    gStCodiUsua = login.user;

    shell::ModuleHost module(options.module.empty() ? shell::DefaultModulePath() : options.module);
    const uint32_t hwnd = module.Load(login);
    vcl::TCustomForm* form = vcl::handles::Resolve(hwnd);
    if (form == nullptr) {
        throw std::runtime_error("el módulo no devolvió una ventana");
    }
    form->Show();
    std::printf("Módulo cargado: %s\n", rtl::ToUtf8(form->Caption()).c_str());
    std::printf("Ventana 0x%08x, programa %s, usuario %s\n", hwnd,
                rtl::ToUtf8(gStNombProg.View()).c_str(), user.c_str());
    module.Unload();
    std::printf("Módulo descargado\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    shell::Options options;
    if (auto error = shell::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "rrhh: %s\n%s", error->c_str(), shell::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(shell::Usage().c_str(), stdout);
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rrhh: %s\n", e.what());
        return 1;
    }
}
