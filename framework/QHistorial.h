// The history of changes of a form's records: the base form's command shows
// the current record's history, newest first, in the desktop's dialog, and a
// batch run writes a company's as CSV. The module says what the history is
// (its rows come from the module's own queries); the framework shows and
// writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/Csv.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Component.h"

// A table of typed values: column names (for files), titles (for people)
// and rows.
struct RRHH_API THistorial {
    enum class Tipo : uint8_t { Texto, Numero, FechaHora };
    struct Columna {
        rtl::String nombre;
        rtl::String titulo;
        Tipo tipo = Tipo::Texto;
    };
    rtl::String titulo;
    std::vector<Columna> columnas;
    std::vector<std::vector<rtl::Variant>> filas;
    // Where the record can be put back as it was after a row's change (the
    // dialog's "Restaurar" on a chosen row): does it, as a save, or raises
    // rtl::Exception with what refused it.
    std::function<void(size_t fila)> restaurar;

    // What a cell shows: numbers in the regional format, date and time as
    // dd/mm/yyyy hh:nn:ss, nothing for no value.
    rtl::String Texto(size_t fila, size_t columna) const;
    // UTF-8 with a byte-order mark: a line of column names, then a line per
    // row, in the CSV form `style` (rtl::CsvStyle): numbers with its decimal
    // separator, times as YYYY-MM-DD HH:MM:SS, texts as rtl::AppendCsvField
    // writes them; lines end in CR LF.
    std::string Csv(rtl::CsvStyle style = rtl::CsvStyle::Regional) const;
};

class RRHH_API TQHistorial : public vcl::TComponent {
  public:
    explicit TQHistorial(vcl::TComponent* owner);

    // The module answers: the current record's history, newest first, and
    // the selected company's (every company's under 0).
    std::function<THistorial()> OnRegistro;
    std::function<THistorial()> OnEmpresa;
    bool Disponible() const { return static_cast<bool>(OnRegistro); }

    // Shows the current record's history in the desktop's dialog.
    void Mostrar();
    // Writes the company's history as CSV to `path` (rtl::OutputFile's
    // rule). Raises rtl::Exception when it cannot.
    void EscribirCsv(const std::string& path, rtl::CsvStyle style = rtl::CsvStyle::Regional);

    // Shows a history; the desktop sets it, tests may.
    static std::function<void(const THistorial&)>& Visor();
};
