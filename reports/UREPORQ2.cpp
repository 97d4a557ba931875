/*
 * Routes the OnCreate event of the report forms to the virtual FormCreate, so a derived form
 * reacts by overriding it and calling the base version first.
 */
#include "reports/UREPORQ2.h"

TRptNmUnemp* RptNmUnemp = nullptr;

TRptReporteMaestro::TRptReporteMaestro(vcl::TComponent* owner) : vcl::TCustomForm(owner) {
    OnCreate = [this](vcl::TComponent* sender) { FormCreate(sender); };
}

void TRptReporteMaestro::FormCreate(vcl::TComponent* /*sender*/) {}

TRptNmUnemp::TRptNmUnemp(vcl::TComponent* owner) : TRptReporteMaestro(owner) {
    SetName(u"RptNmUnemp");
    SetCaption(u"RptNmUndie");
}

void TRptNmUnemp::FormCreate(vcl::TComponent* sender) {
    TRptReporteMaestro::FormCreate(sender);
}
