// The splits of a file a clerk imports: what the report's data export
// writes (a workbook, or CSV in either form), or the same columns typed by
// hand: company, unit, employee, contract and percentage, the names left
// out. Rows of one contract make its split.
#pragma once

#include <vector>

#include "data/DNmUndie.h"
#include "host/QImportacion.h"
#include "rtl/String.h"

// Raises rtl::Exception, naming the file and the line, for a file that
// cannot be read as such (not a workbook nor CSV, a column missing, a code
// that is not a number); a percentage is kept as written, for the check.
std::vector<TDtmNmUndie::DistribucionObjetivo> LeerArchivoDistribuciones(const rtl::String& ruta);

// A number a workbook holds as a fraction shown as a percentage ("0.334")
// as the clerk typed the percentage ("33.4"): the point moved two places,
// rounded to 9 decimals (what a binary fraction adds below them is none of
// hers); empty when `numero` is not a number.
rtl::String PorcentajeDeFraccion(const rtl::String& numero);

// Reads the file, checks its splits and, when `guardar` and the check
// refuses none, writes them (TDtmNmUndie::AplicarReorganizacion).
TResultadoImportacion ImportarDistribuciones(TDtmNmUndie& dm, const rtl::String& ruta,
                                             bool guardar);
// "Empresa 1, empleado 1001, contrato C-1: " + what was refused.
rtl::String LineaDeRechazo(const TDtmNmUndie::Rechazo& rechazo);
