// What a shared library of the system exports. Every library is built with
// hidden visibility: only declarations marked RRHH_API (classes whole, so
// that their type information is one across libraries) are seen outside it.
#pragma once

#define RRHH_API __attribute__((visibility("default")))
