/*
 * Drives the module library through entry points looked up by name. The order is fixed: the
 * servers are registered, the library is opened, the user code is set, the load entry runs, and
 * its handle is resolved to a form. On the way out the unload entry runs before the library is
 * closed, with loaded_ telling whether it is still due.
 */
#include "shell/ModuleHost.h"

#include <dlfcn.h>

#include <stdexcept>

#include "framework/Ugnnorma.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Handles.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"
#include "shell/Login.h"

namespace shell {

using LoadW = uint32_t (*)(int32_t, const char16_t*, const char16_t*, const char16_t*,
                           const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                           const char16_t*);
using UnloadFn = void (*)();
using ResizeFn = void (*)(int32_t, int32_t);

LoginValues ToLoginValues(const Login& login) {
    LoginValues v;
    v.protocol = login.connection.protocol;
    v.server = login.connection.server;
    v.user = login.connection.user;
    v.password = login.connection.password;
    v.company = login.company;
    v.params = login.params;
    v.versionDate = kHostVersionDate;
    return v;
}

ModuleHost::ModuleHost(const std::string& path) {
    // The host installs the application server the module's connection
    // asks for, before the module is there to ask.
    server::RegisterServers();
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        throw std::runtime_error("no se pudo cargar el módulo: " + std::string(dlerror()));
    }
}

// Unload comes first because its entry is code inside the library. A constructor that threw never
// gets here, so library_ is not null.
ModuleHost::~ModuleHost() {
    Unload();
    dlclose(library_);
}

void* ModuleHost::Symbol(const char* name) {
    void* p = dlsym(library_, name);
    if (p == nullptr) {
        throw std::runtime_error(std::string("el módulo no exporta ") + name);
    }
    return p;
}

uint32_t ModuleHost::Load(const LoginValues& v) {
    auto load = reinterpret_cast<LoadW>(Symbol("QOpLoadDllW"));
    // Set after the lookup, so a missing load entry leaves nothing to unload.
    loaded_ = true;  // a failed load may leave objects that unload frees
    return load(0, v.protocol.c_str(), v.alias.c_str(), v.server.c_str(), v.user.c_str(),
                v.password.c_str(), v.company.c_str(), v.params.c_str(), v.versionDate.c_str());
}

vcl::TCustomForm& ModuleHost::LoadForm(const Login& login) {
    // The load entry has no parameter for the user code, so this global must be set before Load.
    gStCodiUsua = login.userCode;
    const uint32_t hwnd = Load(ToLoginValues(login));
    vcl::TCustomForm* form = vcl::handles::Resolve(hwnd);
    if (form == nullptr) {
        throw std::runtime_error("el módulo no devolvió una ventana");
    }
    return *form;
}

void ModuleHost::Unload() {
    if (loaded_) {
        // Cleared before the call, so a second Unload does nothing.
        loaded_ = false;
        reinterpret_cast<UnloadFn>(Symbol("QOpUnLoadDll"))();
    }
}

void ModuleHost::Resize(int width, int height) {
    reinterpret_cast<ResizeFn>(Symbol("CambiarTamano"))(width, height);
}

}  // namespace shell
