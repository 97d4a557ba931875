// The host framework's base maintenance form. Modules derive their main
// form from it and take over its creation, company-change and data-change
// handlers, calling the base ones explicitly.
#pragma once

#include "vcl/Forms.h"

class TfrmFormaMaestro : public vcl::TCustomForm {
public:
    explicit TfrmFormaMaestro(vcl::TComponent* owner);

    // Handlers bound to the form's events; a derived form overrides them and
    // calls the base ones at its chosen step.
    virtual void FormCreate(vcl::TComponent* sender);

    // Resizing asked for by the host: width and height in pixels.
    void CambiarTamano(int width, int height);
    void CambiarAltura(int height);
};
