// The module's maintenance form: contract list, employee header and the
// unit grid, on the host's base maintenance form.
#pragma once

#include "host/FormaMaestro.h"

class TFrmNmUndie : public TfrmFormaMaestro {
public:
    explicit TFrmNmUndie(vcl::TComponent* owner);

    void FormCreate(vcl::TComponent* sender) override;
    rtl::String CodiUsua() const;
};

extern TFrmNmUndie* FrmNmUndie;
