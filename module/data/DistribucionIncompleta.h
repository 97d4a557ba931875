// When a contract's stored split is incomplete: no stored row, a unit with a
// negative percentage, or a total that is not 100 once rounded to 9
// decimals (a split typed as 33.4, 33.3 and 33.3 adds up to
// 100.00000000000001 in doubles). The check of every split lists these
// contracts; the cost per unit charges none of them to its units.
#pragma once

#include "platform/rtl/String.h"

// The condition over the aggregates of a contract's stored rows, for a
// query that groups by contract the rows of NM_UNDIE joined as `u` (a LEFT
// JOIN, so that a contract without rows has its group).
inline constexpr char16_t kDistribucionIncompleta[] =
    u"(COUNT(u.COD_UNDI) = 0 OR MIN(u.POR_UNDI) < 0 "
    u"OR ABS(COALESCE(SUM(u.POR_UNDI), 0.0) - 100) >= 0.0000000005)";
