// The host framework's base maintenance form: the master list of a module
// with its navigator, company selector, query by example, notes, menus and
// audit panel, on the connection to the application server. A module
// derives its main form from it; the form's resource binds events to
// methods by name, so a derived form's published FormCreate,
// cmbEmpresaChange and dtsFrmDataChange take them over and call these
// base handlers explicitly.
#pragma once

#include <memory>
#include <vector>

#include "rtl/Api.h"
#include "rtl/String.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace db {
class TDataSource;
class TDBEdit;
class TField;
}  // namespace db
class VClientDataSet;
class VDCOMConnection;
class TQueldaDBgrid;
class TQNavegador;
class TQSDBQbe;
class TQNotas;
class TQInfoAyuda;
class TQDatasetLog;

class RRHH_API TfrmFormaMaestro : public vcl::TForm {
  public:
    explicit TfrmFormaMaestro(vcl::TComponent* owner);
    ~TfrmFormaMaestro() override;

    // Layout.
    vcl::TPanel* PnlMenu;
    vcl::TPanel* PnlFrmPrncpal;
    vcl::TPanel* Panel2;
    vcl::TPanel* GridPanel1;
    vcl::TPanel* PnlQuelda;
    vcl::TImage* ImgQuelda;
    vcl::TPanel* PnlGrdFrm;
    TQueldaDBgrid* DBGFrm;
    vcl::TScrollBox* ScBFrm;
    vcl::TPanel* pnlAuditor;
    vcl::TLabel* LblUsuario;
    db::TDBEdit* DBEUsuario;
    vcl::TLabel* LblAuditoria;

    // Commands.
    vcl::TSpeedButton* spbReporte;
    vcl::TSpeedButton* spbPreview;
    TQNavegador* QNvgdrFrm;
    vcl::TLabel* LblEmpresa;
    vcl::TComboBox* cmbEmpresa;
    TQNotas* NotasQuelda;
    // Filter tools: query by example, a quick search, sorting by a title.
    vcl::TSpeedButton* spbConsulta;
    vcl::TLabel* LblBuscar;
    vcl::TEdit* EdtBuscar;
    vcl::TMainMenu* MMnFrm;
    vcl::TMenuItem* Archivo1;
    vcl::TMenuItem* Imprimir1;
    vcl::TMenuItem* Imprimir3;
    vcl::TMenuItem* PrepararPgina1;
    vcl::TMenuItem* Salir1;
    vcl::TMenuItem* Registros1;
    vcl::TMenuItem* Consulta1;
    vcl::TMenuItem* QuitarFiltros1;

    // Data.
    VDCOMConnection* DCOMCnction;
    db::TDataSource* dtsFrm;
    TQSDBQbe* QSDBQbe;
    TQInfoAyuda* QInfoAyudaFrm;
    TQDatasetLog* QDtstLgFrm;
    VClientDataSet* CdsGnEmpre;
    VClientDataSet* CdsTemporal;  // the general-purpose dataset
    VClientDataSet* CdsGnUempr;
    VClientDataSet* CdsTmpExpExcel;
    VClientDataSet* CdsNotas;

    // Handlers, published under these names.
    void FormCreate(vcl::TComponent* sender);
    void cmbEmpresaChange(vcl::TComponent* sender);
    void dtsFrmDataChange(vcl::TComponent* sender, db::TField* field);
    void Salir1Click(vcl::TComponent* sender);
    void ConsultaClick(vcl::TComponent* sender);
    void QuitarFiltrosClick(vcl::TComponent* sender);
    void EdtBuscarChange(vcl::TComponent* sender);
    void DBGFrmTitleClick(vcl::TComponent* sender, int col);

    // The master dataset's text as designed, before the form narrows it.
    const rtl::String& TextoBaseMaestro() const { return textoBaseMaestro_; }
    // Re-queries the master list for the selected company, the query by
    // example's conditions, the quick search and the sort order. Every
    // condition goes into the text with its values as quoted literals.
    void ConsultarMaestro();

    // What the quick search looks in: master fields (a number typed finds
    // numeric fields by equality, any text finds text fields that start
    // with it) and conditions of the module's own in which every "{}"
    // stands for the text as a quoted LIKE pattern (contains, upper case).
    void SetBusqueda(std::vector<rtl::String> campos, std::vector<rtl::String> plantillas);
    rtl::String CondicionBusqueda() const;
    // The sort order: a master data field and its direction; empty: none.
    const rtl::String& Orden() const { return orden_; }
    bool OrdenDescendente() const { return descendente_; }

    // Resizing asked for by the host: width and height in pixels.
    void CambiarTamano(int width, int height);
    void CambiarAltura(int height);

  private:
    class LecturasDeAccion;
    void LlenarEmpresas();
    void SeleccionarEmpresaInicial();

    rtl::String textoBaseMaestro_;
    std::vector<rtl::String> camposBusqueda_;
    std::vector<rtl::String> plantillasBusqueda_;
    rtl::String orden_;
    bool descendente_ = false;
    std::unique_ptr<LecturasDeAccion> lecturas_;
};
