// The data module: every client dataset of the module, the handlers that
// compute their display-only fields, and the operations that load, check
// and save a contract's split over distribution units.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "framework/QHistorial.h"
#include "framework/VClientDataSet.h"
#include "module/data/CostoUnidades.h"
#include "module/data/NombresReporte.h"
#include "module/reports/FrxDataSet.h"
#include "module/reports/RCosto.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/reportengine/Report.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"

namespace db {
class TCustomRemoteServer;
}

// A save that was stored, whose reload afterwards failed: the grid shows
// what was typed, which is what is stored.
class EGuardadaSinRecargar : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
    ~EGuardadaSinRecargar() override;
};

// A save refused because another user saved the contract's split since the
// grid was loaded; the message says who and when, as far as the history
// tells.
class ECambioAjeno : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

class TDtmNmUndie : public vcl::TDataModule {
  public:
    explicit TDtmNmUndie(vcl::TComponent* owner);
    ~TDtmNmUndie() override;

    // Client datasets.
    VClientDataSet* QryNmUndie;
    VClientDataSet* QryEmpleados;
    VClientDataSet* QryUnidades;
    VClientDataSet* QryBiEmple;
    VClientDataSet* QrUndieRpt;
    VClientDataSet* QryNmUndie2;
    VClientDataSet* QryGnEmpre;
    VClientDataSet* QryNmContr;
    // The history of the splits' changes: the rows a save adds, and the
    // rows the history command and the batch run read.
    VClientDataSet* QryHistorial;
    VClientDataSet* QryHistorialLectura;
    // The contracts whose stored split is incomplete, and their report.
    VClientDataSet* QryRevision;
    TfrxDBDataset* frxDBQryRevision;
    std::unique_ptr<report::Report> frxRRevision;

    // The payroll cost of each unit: its query, its figures as the report
    // reads them, and its report.
    VClientDataSet* QryCosto;
    std::unique_ptr<TfrxCostoDataset> frxDBQryCosto;
    std::unique_ptr<report::Report> frxRCosto;

    // The unit-employee report, its data sets and its PDF export.
    std::unique_ptr<report::Report> frxRNmUndie;
    TfrxDBDataset* frxDBQrUndieRpt;
    TfrxDBDataset* frxDBQryGnEmpre;
    report::ExportFilter frxPDFExport1;

    // Data sources; no control is bound to them.
    db::TDataSource* DtsNmUnemp;
    db::TDataSource* DtsCabeza;

    // Declared fields the code reaches by component.
    db::TField* QryNmUndieACT_USUA;
    db::TField* QryNmUndieACT_HORA;
    db::TField* QryNmUndieACT_ESTA;
    db::TField* QryNmUndieCOD_EMPR;
    db::TField* QryNmUndieCOD_EMPL;
    db::TField* QryNmUndieNRO_CONT;
    db::TField* QryNmUndieCOD_UNDI;
    db::TField* QryNmUndiePOR_UNDI;
    db::TField* QryEmpleadoscod_empl;
    db::TField* QryEmpleadoscod_empr;
    db::TField* QryEmpleadosnro_cont;
    db::TField* QryEmpleadosDtfNmbEmpresa;
    db::TField* QryEmpleadosDtfNmbEmpleado;
    db::TField* QryEmpleadosDtfApeEmpleado;
    db::TField* QryEmpleadosDtfNmbsEmpleado;
    db::TField* QryEmpleadosDtfCodInte;
    db::TField* QryBiEmpleNOM_EMPL;
    db::TField* QryBiEmpleAPE_EMPL;
    db::TField* QryBiEmpleCOD_INTE;
    db::TField* QrUndieRptcod_empr;
    db::TField* QrUndieRptcod_empl;
    db::TField* QrUndieRptDtfNmbEmpleado;
    db::TField* QryGnEmpreNOM_EMPR;

    // Handlers bound to the datasets' events.
    void DataModuleCreate(vcl::TComponent* sender);
    void QryEmpleadosCalcFields(db::TDataSet* DataSet);
    void QryEmpleadosReconcileError(db::TClientDataSet* DataSet, rtl::Exception& E,
                                    db::UpdateKind UpdateKind, db::ReconcileAction& Action);
    void QrUndieRptCalcFields(db::TDataSet* DataSet);
    void QrUndieRptAfterScroll(db::TDataSet* DataSet);
    void QryNmUndieBeforePost(db::TDataSet* DataSet);
    // Answers the report's variables by name.
    void frxRNmUndieGetValue(const rtl::String& VarName, rtl::Variant& Value);

    // Loads the current contract's stored percentages into the unit grid
    // and shows the stored total.
    void PorcentajeEmpleado();
    // The stored total of the current contract.
    long double SumarPorcentajes();
    // Checks that the grid adds up to exactly 100 and writes it row by row,
    // with a history row for every unit removed, changed or inserted (which
    // the database writes itself on the shared server), in one transaction.
    // Once the commit has returned, the save is stored: a reload that fails
    // then raises EGuardadaSinRecargar; a commit whose answer was lost raises
    // a connection error that says the outcome is unknown.
    void GuardarEmpleado();

    // After another user's save refused this one: loads the split stored
    // now as the one the grid works from, shows it beside the percentages,
    // and puts back what the user typed, every value (`soloCambios` false)
    // or only those she changed from what she had loaded; nothing is saved.
    void CargarGuardadaConLoEscrito(bool soloCambios);
    // The stored rows the grid was loaded from; 0 when it shows no contract.
    int UnidadesGuardadas() const;

    // The current contract's history, newest first; the selected company's
    // (every company's under 0), oldest first, as a batch run writes it.
    THistorial HistorialContrato();
    THistorial HistorialEmpresa();

    // Opens the check of every contract's stored split for `empresa` (every
    // company for 0): one row per contract to review, by company and
    // contract, with cod_empr, nom_empr, cod_empl, nombre, nro_cont, total,
    // unidades and motivo (sin_distribucion, porcentaje_negativo or
    // total_distinto, the first that holds).
    void AbrirRevision(int16_t empresa);

    // The cost per unit of `empresa` (every company for 0), by company,
    // from the stored splits; and the same made ready for its report.
    std::vector<CostoEmpresa> LeerCosto(int16_t empresa);
    void AbrirCosto(int16_t empresa);

    // Gives every dataset the main form's connection as remote server.
    void VincularConexion(db::TCustomRemoteServer* conexion);

    // Closes the unit query and opens it for `empresa`, with the text the
    // company filter gives that company (all companies' units for 0).
    void AbrirUnidades(int16_t empresa);
    // The grid no longer shows a contract's split (it is being rebuilt):
    // nothing can be saved until the next load.
    void OlvidarContratoDeLaGrilla() { grilla_.reset(); }

    // A contract's key: the working company, the employee, the number.
    struct Contrato {
        int16_t empresa = 0;
        double empleado = 0;
        rtl::String numero;
        bool operator==(const Contrato&) const = default;
    };
    // The contract whose split the grid shows, if any.
    std::optional<Contrato> ContratoDeLaGrilla() const;

    // A stored unit row as a load read it: unit and percentage.
    using FilasGuardadas = std::vector<std::pair<int32_t, rtl::Variant>>;

    // Reorganisations in bulk (an imported file, a split copied to many
    // contracts, a split restored from the history): the split each named
    // contract is to have, checked as a save checks the grid, then written
    // for all of them in one transaction, or for none.
    struct FilaObjetivo {
        int32_t unidad = 0;
        rtl::String porcentaje;  // as typed, with a point as decimal separator
    };
    struct DistribucionObjetivo {
        Contrato contrato;
        std::vector<FilaObjetivo> filas;  // every row the contract keeps
    };
    struct Rechazo {
        Contrato contrato;
        rtl::String motivo;
    };
    struct PlanContrato {
        Contrato contrato;
        FilasGuardadas guardadas;  // what was stored when it was checked
        // The rows to write, in the grid's order (0: remove the unit's row).
        std::vector<std::pair<int32_t, double>> filas;
        int cambiadas = 0;
        int quitadas = 0;
        int nuevas = 0;
    };
    struct PlanReorganizacion {
        std::vector<Rechazo> rechazos;  // any refusal refuses every contract
        std::vector<PlanContrato> contratos;
        int Cambiadas() const;
        int Quitadas() const;
        int Nuevas() const;
    };
    // The check: every contract must exist (of the selected company unless
    // all are selected), its units be its company's, none twice, the total
    // exactly 100 as the grid's save adds it. Writes nothing.
    PlanReorganizacion RevisarReorganizacion(const std::vector<DistribucionObjetivo>& objetivos);
    // Writes an accepted plan in one transaction, after checking that no
    // contract's stored rows changed since the plan was made; one history
    // row per change. Raises ECambioAjeno, or the server's error; writes
    // nothing then. The grid is loaded again afterwards.
    void AplicarReorganizacion(const PlanReorganizacion& plan);
    // "del contrato C-1 del empleado 1001": whose split a message means.
    static rtl::String DelContrato(const Contrato& contrato);
    // The stored rows the grid was loaded from; null when it shows none.
    const FilasGuardadas* FilasDeLaGrilla() const { return grilla_ ? &grilla_->filas : nullptr; }
    // Saves the grid's contract's split as it was after the save of row
    // `fila` of its history as shown (`mostrado`, newest first), checked and
    // written as a reorganisation of one contract. Raises rtl::Exception
    // when the history changed since it was shown or the check refuses it.
    void RestaurarDesdeHistorial(const THistorial& mostrado, size_t fila);

  private:
    void CrearHistorial();
    void CrearRevision();
    void CrearCosto();
    // A change a save made to one unit: A inserted, M changed, E removed.
    struct Cambio {
        int32_t unidad = 0;
        rtl::Variant anterior;  // null for an insertion
        rtl::Variant nuevo;     // null for a removal
        char16_t tipo = u'A';
    };
    struct GrillaCargada {
        Contrato contrato;
        FilasGuardadas filas;  // every stored row of the contract, at the load
    };

    // The company a contract's unit rows live under: the selected one, or
    // the contract's own under "all companies".
    int16_t EmpresaDeTrabajo() const;
    // The current contract of the list, if the list stands on one.
    std::optional<Contrato> ContratoActual() const;
    // The grid's contract, checked against the current one before a save.
    Contrato ContratoParaGuardar() const;
    void AbrirEmpleado(int16_t empresa, double codigoEmpleado);
    void PrepararUnidadesContrato(const Contrato& contrato);
    void AbrirUnidadesContrato(const Contrato& contrato);
    // The stored total's query on the general-purpose dataset, and its
    // answer once open.
    void PrepararSuma();
    long double LeerSuma();
    FilasGuardadas LeerFilasGuardadas();
    // Column 2 of the grid and the total panel from a load's rows and total.
    void MostrarFilas(const FilasGuardadas& filas, long double total);
    // The save's transaction: the stored rows of the contract as it leaves them.
    FilasGuardadas GuardarEnTransaccion(const Contrato& contrato,
                                        const std::vector<double>& porcentajes);
    // Runs `escribir` in one transaction that holds the keys of the
    // contracts' saves, and commits it; on a failure it is rolled back and
    // no insertion is left to be sent again.
    void EnUnaTransaccion(const std::vector<Contrato>& contratos,
                          const std::function<void()>& escribir);
    // After the commit: the reload, whose failure does not undo the save.
    void DespuesDeGuardar(const Contrato& contrato, FilasGuardadas guardadas);
    // Writes a contract's rows (unit, percentage; 0 removes the unit's row)
    // inside a transaction, after checking that what is stored is still
    // `cargadas`; returns the stored rows as it leaves them.
    FilasGuardadas EscribirDistribucion(const Contrato& contrato, const FilasGuardadas& cargadas,
                                        const std::vector<std::pair<int32_t, double>>& filas,
                                        std::vector<Cambio>& cambios);
    // The stored total: during a save, of the rows the save has stored.
    long double TotalGuardado();
    // Before a save's first change: asks whether the database writes the
    // history itself, which also makes sure that its table is there (a save
    // the history could not follow changes nothing).
    void PrepararHistorial();
    // A transaction's moment: now, but later than the one before it, so
    // that two quick saves of a contract never share one and the restore
    // tells them apart (the shared server's history takes the transaction's
    // own time, which differs too).
    rtl::DateTime SiguienteMomento();
    // Writes the save's history rows, unless the database writes them.
    void EscribirHistorial(const Contrato& contrato, const std::vector<Cambio>& cambios);
    // The refusal of a save that another user's save came before.
    rtl::String MensajeCambioAjeno(const Contrato& contrato);
    void EjecutarSQL(const rtl::String& sentencia);

    std::optional<GrillaCargada> grilla_;
    // The stored rows of the contract a save is writing, as it writes them.
    const std::map<int32_t, rtl::Variant>* guardadasEnCurso_ = nullptr;
    // Of the save under way, once PrepararHistorial has asked.
    std::optional<bool> historialPropio_;
    // The moment of the transaction under way, which its history rows carry,
    // and the one before it.
    rtl::DateTime momento_;
    std::optional<rtl::DateTime> momentoAnterior_;
    // The report rows' employee names, read once per report run.
    std::unique_ptr<NombresReporte> nombresReporte_;
};

extern TDtmNmUndie* DtmNmUndie;
// The show flag the report reads as gBlMuestra: set by the first scroll of
// the report rows, never reset while the module is loaded.
extern bool gBlMuestra;

// The company selected in the host (the application object's tag).
int16_t EmpresaActual();
// The company a record's rows live under: the selected one, or under "all
// companies" (0) the record's own `cod_empr`.
int16_t EmpresaDelRegistro(const db::TField& codEmpr);
// The exact check of a split's total (extended precision, no tolerance):
// the refusal's message when it is not 100, empty when it is.
rtl::String RechazoDeLaSuma(long double total);
