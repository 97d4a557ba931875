// The splits of a file a clerk imports: what the report's data export
// writes (a workbook, or CSV in either form), or the same columns typed by
// hand: company, unit, employee, contract and percentage, the names left
// out. Rows of one contract make its split.
#pragma once

#include <vector>

#include "framework/QImportacion.h"
#include "module/data/DNmUndie.h"
#include "platform/rtl/String.h"

// Raises rtl::Exception, naming the file and the line, for a file that
// cannot be read as such (not a workbook nor CSV, a column missing, a code
// that is not a number); a percentage is kept as written, for the check.
std::vector<TDtmNmUndie::DistribucionObjetivo> LeerArchivoDistribuciones(const rtl::String& ruta);

// A number a workbook holds as a fraction shown as a percentage ("0.334")
// as the clerk typed the percentage ("33.4"): the point moved two places,
// rounded to 9 decimals (what a binary fraction adds below them is none of
// hers); empty when `numero` is not a number.
rtl::String PorcentajeDeFraccion(const rtl::String& numero);

// A file read and checked: the plan to write and what the check said (the
// summary of what the writing would do).
struct TImportacion {
    TDtmNmUndie::PlanReorganizacion plan;
    TResultadoImportacion resultado;
    size_t distribuciones = 0;
};
// Reads the file and checks its splits; writes nothing.
TImportacion RevisarArchivoDistribuciones(TDtmNmUndie& dm, const rtl::String& ruta);
// Writes a checked file whose check refused nothing (against what was
// stored when it was checked), and says so in its summary.
void GuardarImportacion(TDtmNmUndie& dm, TImportacion& importacion);
// Both: checks, and when `guardar` and the check refuses none, writes.
TResultadoImportacion ImportarDistribuciones(TDtmNmUndie& dm, const rtl::String& ruta,
                                             bool guardar);
// "2 filas cambiadas, 0 quitadas, 3 nuevas"; "1 fila cambiada, 1 quitada, 1 nueva".
rtl::String FilasDelPlan(const TDtmNmUndie::PlanReorganizacion& plan);
// What a check of `distribuciones` splits says ("Revisadas 2 distribuciones,
// sin guardar nada: ...") or, `guardada`, their import ("Importadas 2
// distribuciones: ...", "Importada 1 distribución: ...").
rtl::String ResumenImportacion(size_t distribuciones, const TDtmNmUndie::PlanReorganizacion& plan,
                               bool guardada);
// "Empresa 1, empleado 1001, contrato C-1: " + what was refused.
rtl::String LineaDeRechazo(const TDtmNmUndie::Rechazo& rechazo);
