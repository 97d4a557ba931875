// The host framework's base maintenance form: the master list of a module
// with its navigator, company selector, query by example, notes, menus and
// audit panel, on the connection to the application server. A module
// derives its main form from it; the form's resource binds events to
// methods by name, so a derived form's published FormCreate,
// cmbEmpresaChange and dtsFrmDataChange take them over and call these
// base handlers explicitly.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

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
class TQHistorial;
struct TCondicionMaestro;

// Asks the desktop where a workbook goes, suggesting `nombre`; the name
// chosen gets ".xlsx" when it has no such ending. False when cancelled.
RRHH_API bool PedirLibro(rtl::StringView titulo, rtl::StringView nombre, rtl::String& path);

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
    // Shown while the query by example narrows the list: what it asks, and
    // the button that lifts it.
    vcl::TLabel* LblConsulta;
    vcl::TSpeedButton* spbQuitarConsulta;
    // The status line: what the last command did.
    vcl::TLabel* LblEstado;
    // The export tool: the list as the clerk sees it, to a spreadsheet.
    vcl::TSpeedButton* spbExportar;
    vcl::TMenuItem* ExportarLista1;
    // The history of the current record's changes, when the module keeps one.
    vcl::TSpeedButton* spbHistorial;
    vcl::TMenuItem* Historial1;
    TQHistorial* QHistorialFrm;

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
    void QuitarConsultaClick(vcl::TComponent* sender);
    void HistorialClick(vcl::TComponent* sender);
    void ExportarListaClick(vcl::TComponent* sender);

    // Writes the list as shown (its visible columns, titled as they are, and
    // a row per record it shows) to a workbook at `path`; numbers, dates and
    // times go as cells of their kind. Raises rtl::Exception.
    void ExportarLista(const rtl::String& path);

    // The master dataset's text as designed, before the form narrows it.
    const rtl::String& TextoBaseMaestro() const { return textoBaseMaestro_; }
    // Re-queries the master list for the selected company, the query by
    // example's conditions, the quick search and the sort order. Every
    // condition goes into the text with its values as quoted literals.
    void ConsultarMaestro();

    // A calculated column of the list that the query can reach:
    // `expresion` is its text in SQL over the master table's row. A click
    // on its title sorts by it (case and accents aside), and the quick
    // search and the query by example find its text anywhere in it.
    void SetCampoCalculado(rtl::StringView campo, rtl::StringView expresion);
    // What the quick search looks in: master fields (a number typed finds
    // numeric fields by equality, a text finds text fields that start with
    // it) and calculated columns with an expression (a text anywhere in
    // them); texts compare by the host's search rule (Busqueda.h), the
    // typed text bound as a parameter.
    void SetBusqueda(std::vector<rtl::String> campos);
    TCondicionMaestro CondicionBusqueda() const;
    // The sort order: a master field (or a calculated column's expression)
    // and its direction; empty: none.
    const rtl::String& Orden() const { return orden_; }
    bool OrdenDescendente() const { return descendente_; }

    // Shows `texto` on the status line until the next change of record.
    void MostrarEstado(rtl::StringView texto);

    // Resizing asked for by the host: width and height in pixels.
    void CambiarTamano(int width, int height);
    void CambiarAltura(int height);

  private:
    class LecturasDeAccion;
    void LlenarEmpresas();
    void SeleccionarEmpresaInicial();

    const rtl::String* ExpresionDe(rtl::StringView campo) const;
    // The window's width shared out: the detail keeps what its contents
    // need and the list takes the rest; on a narrow window the list and
    // the tool bar's company selector and search box give up width first.
    void RepartirAncho();
    void Resized(int dw, int dh) override;

    rtl::String textoBaseMaestro_;
    std::vector<rtl::String> camposBusqueda_;
    std::vector<std::pair<rtl::String, rtl::String>> calculados_;  // field, SQL
    rtl::String orden_;                                            // the field sorted by
    rtl::String ordenSql_;                                         // what the query sorts by
    bool descendente_ = false;
    bool construida_ = false;  // every control exists: the width can be shared out
    // The tool bar's places before it first had to give up width.
    std::vector<std::pair<vcl::TControl*, int>> izquierdasBarra_;
    std::unique_ptr<LecturasDeAccion> lecturas_;
};
