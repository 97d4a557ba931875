// The unit-employee report's layout: company header, the report rows
// grouped by distribution unit, the row count and the footer.
#pragma once

#include "platform/reportengine/Report.h"

// Lays out `frx` (bands, objects, variables, page and preview settings).
// The data sets "QrUndieRpt" and "QryGnEmpre" are added by the owner.
void DisenarRNmUndie(report::Report& frx);

// The PDF export the preview offers, with its settings.
report::ExportFilter ExportacionPdfRNmUndie();
// The workbook export: its sheet's name whole, in the 31 characters a
// sheet's name may have (the title has more).
report::ExportFilter ExportacionXlsxRNmUndie();
