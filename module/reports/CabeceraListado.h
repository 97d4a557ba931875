// The page header the module's lists share: a title and a subtitle, the
// page, date and time at the right, and a rule under them; the column
// titles go between that rule and the band's second one, at 16 mm.
#pragma once

#include <tuple>

#include "module/reports/TextoArial.h"

inline report::Band& CabeceraListado(report::Report& frx, const char16_t* titulo,
                                     const char16_t* subtitulo) {
    using report::kBold;
    report::Band& cabecera = frx.AddBand(report::BandKind::PageHeader, u"PageHeader1", 22);
    TextoArial(cabecera, u"Titulo", {0, 0, 160, 6}, titulo, 12, kBold);
    TextoArial(cabecera, u"Subtitulo", {0, 7, 160, 4}, subtitulo, 8);
    for (auto [name, top, text] : {std::tuple{u"SysMemo1", 0.0, u"Página: [Page#]"},
                                   std::tuple{u"SysMemo2", 4.0, u"Fecha: [Date]"},
                                   std::tuple{u"SysMemo3", 8.0, u"Hora: [Time]"}}) {
        TextoArial(cabecera, name, {170, top, 26, 4}, text, 6, kBold).vAlign =
            report::VAlign::Center;
    }
    cabecera.AddLine(u"Line1", {0, 15.5, 195.79, 0}, 0.53);
    cabecera.AddLine(u"Line2", {0, 20.5, 195.79, 0}, 0.53);
    return cabecera;
}
