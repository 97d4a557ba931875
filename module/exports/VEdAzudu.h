// The module's exported entry points, as the host calls them.
#pragma once

#include <cstdint>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

// The twelve exports (exports.map keeps every other symbol local).
extern "C" {

// Load: stores the login values, creates the module's objects and returns
// the main form's window handle. Takes wide strings by value (copied).
RRHH_API uint32_t QOpLoadDll(int32_t reservado, rtl::BSTR protocolo, rtl::BSTR alias,
                             rtl::BSTR servidor, rtl::BSTR usuario, rtl::BSTR clave,
                             rtl::BSTR empresa, rtl::BSTR parametros, rtl::BSTR versionFecha);
// The same with NUL-terminated UTF-16 text; a null pointer reads as empty.
RRHH_API uint32_t QOpLoadDllW(int32_t reservado, const char16_t* protocolo, const char16_t* alias,
                              const char16_t* servidor, const char16_t* usuario,
                              const char16_t* clave, const char16_t* empresa,
                              const char16_t* parametros, const char16_t* versionFecha);
RRHH_API void QOpUnLoadDll();

// Identity of the second server component: a fresh copy into the caller's
// wide-string variable, or the address of the module's constant text.
RRHH_API void getServerGuidNet(rtl::BSTR* valor);
RRHH_API void getServerNameNet(rtl::BSTR* valor);
RRHH_API void getServerPublicT(rtl::BSTR* valor);
RRHH_API const char16_t* getServerGuidNetW(const char16_t** valor);
RRHH_API const char16_t* getServerNameNetW(const char16_t** valor);
RRHH_API const char16_t* getServerPublicTW(const char16_t** valor);

// Sizing of the main form; without a loaded form they do nothing.
RRHH_API void CambiarAltura(int32_t altura);
RRHH_API void CambiarTamano(int32_t ancho, int32_t alto);
RRHH_API void CambiarTamanoW(const char16_t* ancho, const char16_t* alto);
}
