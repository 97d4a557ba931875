// Importing a form's records in bulk from a file: the module checks what
// the file gives every record it names and writes it all or nothing; the
// framework runs it from a batch run and shows what it said.
#pragma once

#include <functional>
#include <vector>

#include "framework/QHistorial.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Component.h"

struct RRHH_API TResultadoImportacion {
    // One line per record the check refused, with its reason; any refusal
    // refuses the whole file.
    std::vector<rtl::String> rechazos;
    // What was written, or would be: "Importadas 128 distribuciones: ...".
    rtl::String resumen;
    bool guardada = false;
    // One line per record the file names, what the check made of it.
    THistorial informe;
};

class RRHH_API TQImportacion : public vcl::TComponent {
  public:
    explicit TQImportacion(vcl::TComponent* owner);

    // The module answers: checks the file and, when `guardar` and nothing is
    // refused, writes it. Raises rtl::Exception for a file it cannot read or
    // a write that failed (nothing written then).
    std::function<TResultadoImportacion(const rtl::String& archivo, bool guardar)> OnImportar;
};
