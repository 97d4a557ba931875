// The host framework's base maintenance form. Modules derive their main
// form from it and take over its creation, company-change and data-change
// handlers, calling the base ones explicitly.
#pragma once

#include "rtl/String.h"
#include "vcl/Forms.h"

namespace db {
class TDataSource;
}
class VClientDataSet;
class VDCOMConnection;

class TfrmFormaMaestro : public vcl::TCustomForm {
  public:
    explicit TfrmFormaMaestro(vcl::TComponent* owner);
    ~TfrmFormaMaestro() override;

    // The connection every client dataset of the form names as its server.
    VDCOMConnection* DCOMCnction;
    // The master data source: the module sets its dataset, the form opens it.
    db::TDataSource* dtsFrm;
    // The general-purpose dataset for ad-hoc query text.
    VClientDataSet* CdsTemporal;

    // Handlers bound to the form's events; a derived form overrides them and
    // calls the base ones at its chosen step.
    virtual void FormCreate(vcl::TComponent* sender);

    // The master dataset's text as designed, before the form narrows it.
    const rtl::String& TextoBaseMaestro() const { return textoBaseMaestro_; }

    // Resizing asked for by the host: width and height in pixels.
    void CambiarTamano(int width, int height);
    void CambiarAltura(int height);

  protected:
    // Narrows the master dataset's text to the selected company (none for
    // 0, all companies) and opens it again.
    void ConsultarMaestro();

  private:
    rtl::String textoBaseMaestro_;
};
