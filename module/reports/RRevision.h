// The check of every contract's split ("Revisar distribuciones"): the
// contracts whose stored split is incomplete, grouped by company, with the
// reason and a count at the end.
#pragma once

#include "platform/reportengine/Report.h"

// The reasons a contract is listed, as the data exports write them.
inline constexpr char16_t kSinDistribucion[] = u"sin_distribucion";
inline constexpr char16_t kTotalDistinto[] = u"total_distinto";
inline constexpr char16_t kPorcentajeNegativo[] = u"porcentaje_negativo";

// What a reason says to the clerk.
rtl::String TextoMotivo(rtl::StringView motivo);

// Lays out `frx`; the data set "QryRevision" is added by the owner, and the
// variable "TextoMotivo" answered by its get-value handler.
void DisenarRevision(report::Report& frx);
