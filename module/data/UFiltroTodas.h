// The company filter: keeps the initial query texts of chosen datasets and
// re-opens them for one company, or for all companies (code 0) with the
// company condition cut out of the text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/rtl/String.h"

class VClientDataSet;

// The register of initial texts: one entry per registered dataset.
using TRegistroConsultas = std::vector<std::pair<const VClientDataSet*, rtl::String>>;
extern TRegistroConsultas* gSlConsultas;

// Replaces the register's content with the current texts of `datasets`.
void RegistrarConsultas(std::initializer_list<VClientDataSet*> datasets);
// Makes each dataset ready for `empresa`: left alone when already open on a
// company, otherwise given its registered text (without the company
// condition for 0, with the company in its first parameter otherwise) and
// opened.
void ReabrirConsultas(std::initializer_list<VClientDataSet*> datasets, int16_t empresa);
// The registered text of `ds` for `empresa`: as registered, or for 0 with
// the company condition cut.
rtl::String TextoParaEmpresa(const VClientDataSet& ds, int16_t empresa);
// Frees the register (module unload).
void LiberarConsultas();

// Cut the company condition out of a query text: an unqualified company
// column, or one qualified by a one-letter table alias.
rtl::String QuitarFiltroEmpresa(rtl::StringView texto);
rtl::String QuitarFiltroEmpresaAlias(rtl::StringView texto);
