// Creation and release of the module's objects, and the parser of the
// host's extra-parameter string.
#pragma once

#include "platform/rtl/String.h"

class TFrmNmUndie;

// The library's own reference to the main form, set once all three objects
// exist; the returned handle and the sizing entries use it.
extern TFrmNmUndie* gFrmPrincipal;
// Counts the loads: work left for after an event knows whether the objects
// it meant are still the current ones.
extern int gCarga;

// Creates the data module, the main form and the report form, in that
// order, owned by the application object.
void CrearFormas();
// Frees the report form, closes and frees the main form, frees the data
// module; clears every reference.
void LiberarFormas();

// Splits `parametros` into the items of a new gSlParams and leaves in it
// only the first item that begins with "AND" (or empty text).
void SepararParametros(rtl::String& parametros);
