// Window handles: 32-bit numbers handed out on first request and resolved
// back to their form by the host.
#pragma once

#include <cstdint>

#include "platform/rtl/Api.h"

namespace vcl {

class TCustomForm;
using HWND = uint32_t;

namespace handles {
RRHH_API HWND Allocate(TCustomForm* form);
RRHH_API void Release(HWND handle);
// The form behind a handle, nullptr when the handle is unknown or released.
RRHH_API TCustomForm* Resolve(HWND handle);
}  // namespace handles

}  // namespace vcl
