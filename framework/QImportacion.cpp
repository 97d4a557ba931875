/*
 * Constructs the import component; the OnImportar handler does the importing.
 */
#include "framework/QImportacion.h"

TQImportacion::TQImportacion(vcl::TComponent* owner) : vcl::TComponent(owner) {}
