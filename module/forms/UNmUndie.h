// The module's maintenance form: the contract list and the employee header
// on the host's base maintenance form, and the grid that splits the current
// contract over distribution units, with its total and its save and cancel
// buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "framework/FormaMaestro.h"
#include "framework/QImportacion.h"
#include "platform/vcl/Grids.h"

class TFrmNmUndie : public TfrmFormaMaestro {
  public:
    explicit TFrmNmUndie(vcl::TComponent* owner);

    // Employee header.
    vcl::TGroupBox* GroupBox1;
    vcl::TLabel* Lbel1;
    db::TDBEdit* DBEdit1;
    vcl::TLabel* Label2;
    db::TDBEdit* DBEdit2;
    TQInfoAyuda* QInfoAyuda1;
    // Unit grid.
    vcl::TGroupBox* GroupBox3;
    vcl::TStringGrid* SGUnidad;
    vcl::TPanel* PnlTotal;
    vcl::TBitBtn* BitBtnGuardar;
    vcl::TBitBtn* BitBtnCancelar;
    TQNotas* QNotas1;
    vcl::TLabel* Label1;
    db::TDBEdit* DBEDtfNmbsEmpleado;
    vcl::TLabel* Label3;
    db::TDBEdit* DBEDtfApeEmpleado;
    vcl::TLabel* Label4;
    db::TDBEdit* DBEDtfCodInte;
    // The check of every contract's split, on the base form's tool bar and
    // in its Registros menu.
    vcl::TSpeedButton* spbRevisar;
    vcl::TMenuItem* Revisar1;
    // The payroll cost of each unit, on the tool bar and in Registros.
    vcl::TSpeedButton* spbCosto;
    vcl::TMenuItem* Costo1;
    // The report's data to a spreadsheet, on the tool bar and in Archivo.
    vcl::TSpeedButton* spbExportarReporte;
    vcl::TMenuItem* ExportarReporte1;
    // Created by the resource, used by no operation of the module.
    VClientDataSet* qryError;
    VClientDataSet* QryGnUempr;

    // Handlers, published under these names.
    void FormCreate(vcl::TComponent* Sender);
    void cmbEmpresaChange(vcl::TComponent* Sender);
    void dtsFrmDataChange(vcl::TComponent* Sender, db::TField* Field);
    void BitBtnReporte(vcl::TComponent* Sender);
    void PrepararPgina1Click(vcl::TComponent* Sender);
    void SGUnidadKeyPress(vcl::TComponent* Sender, char16_t& Key);
    void SGUnidadKeyUp(vcl::TComponent* Sender, uint16_t& Key, vcl::TShiftState Shift);
    void SGUnidadSelectCell(vcl::TComponent* Sender, int ACol, int ARow, bool& CanSelect);
    void BitBtnCancelarClick(vcl::TComponent* Sender);
    void BitBtnGuardarClick(vcl::TComponent* Sender);
    void DBEdit1Change(vcl::TComponent* Sender);
    void RevisarDistribucionesClick(vcl::TComponent* Sender);
    void ExportarReporteClick(vcl::TComponent* Sender);
    void CostoPorUnidadClick(vcl::TComponent* Sender);

    // Opens the report's query on the contracts the list shows; the report
    // command and the spreadsheet export both print from it.
    void AbrirReporte();
    // Moves the contract list to a contract (its company matters under all
    // companies), lifting the list's filters when they hide it; raises
    // rtl::Exception when the list has no such contract.
    void IrAlContrato(int16_t empresa, double empleado, rtl::StringView numero);
    // The tool bar's and the menus' new commands, made by the constructor.
    void CrearHerramientas();
    // Reorganisations in bulk: the import of splits from a file (batch and
    // Registros), the copy of a split to the listed contracts (Porcentajes).
    void CrearReorganizaciones();
    TQImportacion* QImportacionFrm;
    vcl::TMenuItem* ImportarDistribuciones1;  // in Registros
    vcl::TMenuItem* CopiarALaLista1;          // in Porcentajes
    void ImportarDistribucionesClick(vcl::TComponent* Sender);
    void CopiarALaListaClick(vcl::TComponent* Sender);

    // Locks (true) or unlocks (false) the five header edits.
    void InactiveCabeza(bool pBoActivo);
    // Rebuilds the unit grid for the current contract's company.
    void AsignacionUnidades();
    // The grid's running total.
    long double SumarPorcentajesGrilla();
    rtl::String CodiUsua() const;

    // The split stored now, beside the percentages in a column of its own
    // that takes no edit (after another user's save), and that column gone.
    void MostrarGuardadaAlLado(const std::vector<rtl::String>& textos);
    void QuitarGuardadaAlLado();

  private:
    // Reloads the current contract's split: the grid is clean again.
    void RecargarGrilla();
    // After a refused save the total is the grid's, not one from inside the
    // save that was rolled back; the typed values stay, and so do the
    // buttons.
    void DespuesDeUnRechazo();
    // Another user saved the contract first: the refusal, and the choice of
    // loading the stored split with what she typed kept.
    void OfrecerLoEscrito(const rtl::String& rechazo);
    // The first percentage that is not a number: its row.
    std::optional<int> FilaNoNumerica() const;
    // The row of the wrong percentage last shown: shown once.
    std::optional<int> filaMostrada_;
};

extern TFrmNmUndie* FrmNmUndie;
