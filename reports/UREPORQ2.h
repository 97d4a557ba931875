// Report forms of the second report engine: the master template and the
// unit-employee report derived from it.
#pragma once

#include "vcl/Forms.h"

class TRptReporteMaestro : public vcl::TCustomForm {
  public:
    explicit TRptReporteMaestro(vcl::TComponent* owner);
    virtual void FormCreate(vcl::TComponent* sender);
};

class TRptNmUnemp : public TRptReporteMaestro {
  public:
    explicit TRptNmUnemp(vcl::TComponent* owner);
    void FormCreate(vcl::TComponent* sender) override;
};

extern TRptNmUnemp* RptNmUnemp;
