/*
 * Creates the module's data module, form and report, and frees them in the reverse order. Each
 * global goes back to null once freed, so a second LiberarFormas finds nothing left to free.
 */
#include "library/DLLUFORM.h"

#include "data/DNmUndie.h"
#include "forms/UNmUndie.h"
#include "host/Ugnnorma.h"
#include "reports/UREPORQ2.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"

TFrmNmUndie* gFrmPrincipal = nullptr;

void CrearFormas() {
    vcl::TApplication& app = vcl::Application();
    app.CreateForm(DtmNmUndie);
    app.CreateForm(FrmNmUndie);
    app.CreateForm(RptNmUnemp);
}

void LiberarFormas() {
    // Dropped first, so it does not outlive the form.
    gFrmPrincipal = nullptr;
    if (RptNmUnemp != nullptr) {
        vcl::TComponent::Free(RptNmUnemp);
        RptNmUnemp = nullptr;
    }
    if (FrmNmUndie != nullptr) {
        FrmNmUndie->Close();
        vcl::TComponent::Free(FrmNmUndie);
        FrmNmUndie = nullptr;
    }
    if (DtmNmUndie != nullptr) {
        vcl::TComponent::Free(DtmNmUndie);
        DtmNmUndie = nullptr;
    }
}
