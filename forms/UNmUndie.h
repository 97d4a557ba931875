// The module's maintenance form: contract list, employee header and the
// unit grid, on the host's base maintenance form.
#pragma once

#include "host/FormaMaestro.h"

namespace vcl {
class TPanel;
class TStringGrid;
}  // namespace vcl

class TFrmNmUndie : public TfrmFormaMaestro {
  public:
    explicit TFrmNmUndie(vcl::TComponent* owner);

    vcl::TStringGrid* SGUnidad;
    vcl::TPanel* PnlTotal;

    void FormCreate(vcl::TComponent* sender) override;
    rtl::String CodiUsua() const;

    // Rebuilds the unit grid for the current contract's company.
    void AsignacionUnidades();
};

extern TFrmNmUndie* FrmNmUndie;
