#include "host/FormaMaestro.h"

#include "host/Ugnnorma.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

TfrmFormaMaestro::TfrmFormaMaestro(vcl::TComponent* owner) : vcl::TCustomForm(owner) {
    SetBounds(800, 600);
    OnCreate = [this](vcl::TComponent* sender) { FormCreate(sender); };
}

void TfrmFormaMaestro::FormCreate(vcl::TComponent* /*sender*/) {
    // The back end is chosen by the login's protocol; anything else cannot
    // be served, and the form must not come up half connected.
    const rtl::String protocol = rtl::LowerCase(rtl::Trim(gStProtocolo));
    if (!protocol.empty() && protocol != u"sqlite" && protocol != u"postgresql") {
        throw rtl::EConnectionError(u"Protocolo de conexión no soportado: '" + gStProtocolo + u"'");
    }
}

void TfrmFormaMaestro::CambiarTamano(int width, int height) { SetBounds(width, height); }

void TfrmFormaMaestro::CambiarAltura(int height) { SetBounds(Width(), height); }
