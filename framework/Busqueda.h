// The one rule by which the host compares what a user looks for with the
// stored texts (the quick search, the query by example's name field, the
// order of the names): upper and lower case and the accents of Latin
// letters do not count. Both sides are folded in SQL by translate(), which
// PostgreSQL has and the SQLite server registers with the same meaning, so
// every back end finds the same rows. What the user typed travels as a
// bound parameter, never as SQL text.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace busqueda {

// `expresion` folded: A-Z and the accented Latin letters to their plain
// lower-case form (Á, á, À, Ä... to a; Ñ to n), every other character as
// it is.
RRHH_API rtl::String Plegada(rtl::StringView expresion);

// The LIKE patterns of `texto`: the texts that start with it, or that hold
// it anywhere; %, _ and the escape character typed by the user match
// themselves.
RRHH_API rtl::String PatronComienza(rtl::StringView texto);
RRHH_API rtl::String PatronContiene(rtl::StringView texto);

// " ESCAPE '...'": what a LIKE with the patterns above ends with.
RRHH_API rtl::String ClausulaEscape();

// "<expresion folded> LIKE <:parametro folded> ESCAPE ...": true for the
// rows whose text matches the pattern bound to `parametro` (named without
// the colon).
RRHH_API rtl::String Coincide(rtl::StringView expresion, rtl::StringView parametro);

}  // namespace busqueda
