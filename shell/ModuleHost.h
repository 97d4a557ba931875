// Loads the module library and calls its entry points by name, as the host
// application does.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/String.h"

namespace shell {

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

class ModuleHost {
  public:
    // Opens the library; throws std::runtime_error with dlerror's text.
    explicit ModuleHost(const std::string& path);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Load entry (the UTF-16 one); returns the main window's handle.
    uint32_t Load(const LoginValues& login);
    void Unload();
    void Resize(int width, int height);

  private:
    void* Symbol(const char* name);

    void* library_ = nullptr;
    bool loaded_ = false;
};

}  // namespace shell
