// The module's exported entry points, as the host calls them.
#pragma once

#include <cstdint>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

// The twelve exports (exports.map keeps every other symbol local).
//
// Errors: an entry that fails raises a C++ exception through the extern "C"
// boundary; nothing returns an error code. Each is an rtl::Exception (from
// platform/rtl/Exceptions.h, a std::exception whose what() is the message in
// UTF-8 and whose Message() is the user's text), or std::bad_alloc. A host
// must call every entry inside a try block that catches std::exception,
// and a host written in another language must call them through a C++ shim
// that does: an exception that reaches a frame without C++ unwinding ends
// the process.
extern "C" {

// Load: stores the login values, creates the module's objects and returns
// the main form's window handle. Takes wide strings by value (copied).
// Raises rtl::EConnectionError when the server cannot be reached or refuses
// the login, rtl::EDatabaseError when the company does not exist or a first
// query fails, rtl::EConvertError when the company is not a number. The
// objects a failed load made are freed by QOpUnLoadDll.
RRHH_API uint32_t QOpLoadDll(int32_t reservado, rtl::BSTR protocolo, rtl::BSTR alias,
                             rtl::BSTR servidor, rtl::BSTR usuario, rtl::BSTR clave,
                             rtl::BSTR empresa, rtl::BSTR parametros, rtl::BSTR versionFecha);
// The same with NUL-terminated UTF-16 text; a null pointer reads as empty.
// Raises as QOpLoadDll.
RRHH_API uint32_t QOpLoadDllW(int32_t reservado, const char16_t* protocolo, const char16_t* alias,
                              const char16_t* servidor, const char16_t* usuario,
                              const char16_t* clave, const char16_t* empresa,
                              const char16_t* parametros, const char16_t* versionFecha);
// Frees the module's objects (see the README on calls from inside an
// event). Raises nothing.
RRHH_API void QOpUnLoadDll();

// Identity of the second server component: a fresh copy into the caller's
// wide-string variable, or the address of the module's constant text.
// The copies raise std::bad_alloc only; the W forms raise nothing.
RRHH_API void getServerGuidNet(rtl::BSTR* valor);
RRHH_API void getServerNameNet(rtl::BSTR* valor);
RRHH_API void getServerPublicT(rtl::BSTR* valor);
RRHH_API const char16_t* getServerGuidNetW(const char16_t** valor);
RRHH_API const char16_t* getServerNameNetW(const char16_t** valor);
RRHH_API const char16_t* getServerPublicTW(const char16_t** valor);

// Sizing of the main form; without a loaded form they do nothing.
// CambiarAltura and CambiarTamano raise nothing; CambiarTamanoW raises
// rtl::EConvertError when a text is not a whole number.
RRHH_API void CambiarAltura(int32_t altura);
RRHH_API void CambiarTamano(int32_t ancho, int32_t alto);
RRHH_API void CambiarTamanoW(const char16_t* ancho, const char16_t* alto);
}
