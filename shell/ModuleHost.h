// Loads the module library and calls its entry points by name, as the host
// application does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/String.h"

namespace vcl {
class TCustomForm;
}

namespace shell {

struct Login;

struct LoginValues {
    rtl::String protocol;  // "sqlite" or "postgresql"
    rtl::String alias;
    rtl::String server;
    rtl::String user;
    rtl::String password;
    rtl::String company;
    rtl::String params;
    rtl::String versionDate;  // "version;date"
};

// The host's own version and date, as the load entry receives them.
inline constexpr char16_t kHostVersionDate[] = u"1.0;2026-12-22";

LoginValues ToLoginValues(const Login& login);

class ModuleHost {
  public:
    // Opens the library; throws std::runtime_error with dlerror's text.
    explicit ModuleHost(const std::string& path);
    // Unloads when still loaded, then releases the library.
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Load entry (the UTF-16 one); returns the main window's handle.
    uint32_t Load(const LoginValues& login);
    // Sets the user code, loads and resolves the handle to the form;
    // raises what the load entry raised.
    vcl::TCustomForm& LoadForm(const Login& login);
    void Unload();
    bool Loaded() const { return loaded_; }
    void Resize(int width, int height);

  private:
    void* Symbol(const char* name);

    void* library_ = nullptr;
    bool loaded_ = false;
};

}  // namespace shell
