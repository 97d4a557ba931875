// How the program, the tests and the benchmark install the application
// server: the framework never links it, so a connection finds a server
// only once this has run.
#pragma once

#include "platform/rtl/Api.h"

namespace server {

// Registers this library's remote data modules by GUID and name, as
// installing a COM server would. Call it once before a connection looks a
// server up; idempotent.
RRHH_API void RegisterServers();

}  // namespace server
