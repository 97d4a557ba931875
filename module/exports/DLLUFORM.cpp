#include "module/exports/DLLUFORM.h"

#include <utility>

#include "framework/Ugnnorma.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "module/reports/UREPORQ2.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"

TFrmNmUndie* gFrmPrincipal = nullptr;
int gCarga = 0;

void CrearFormas() {
    ++gCarga;
    vcl::TApplication& app = vcl::Application();
    app.CreateForm(DtmNmUndie);
    app.CreateForm(FrmNmUndie);
    app.CreateForm(RptNmUnemp);
}

void LiberarFormas() {
    // A host may unload from one of the module's own events (the form's
    // close): the call inside the running unload does nothing.
    static bool liberando = false;
    if (liberando) {
        return;
    }
    liberando = true;
    struct Fin {
        ~Fin() { liberando = false; }
    } fin;

    // Each reference is cleared before its object goes, so that no code run
    // while it is freed reaches it.
    gFrmPrincipal = nullptr;
    if (TRptNmUnemp* reporte = std::exchange(RptNmUnemp, nullptr)) {
        vcl::TComponent::Free(reporte);
    }
    if (TFrmNmUndie* forma = FrmNmUndie) {
        forma->Close();
        FrmNmUndie = nullptr;
        vcl::TComponent::Free(forma);
    }
    if (TDtmNmUndie* datos = std::exchange(DtmNmUndie, nullptr)) {
        vcl::TComponent::Free(datos);
    }
}
