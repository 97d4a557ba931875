// The report "Costo por unidad": per company, a line per unit with its
// contracts, full-time equivalents and the basic salary it carries, the
// line "Sin distribuir", the company's totals and the same figures as a
// chart of bars.
#pragma once

#include <vector>

#include "module/data/CostoUnidades.h"
#include "platform/reportengine/Report.h"

// The figures as the report reads them: one record per line, company after
// company. Fields cod_empr, nom_empr, cod_undi (null on the line "Sin
// distribuir"), nom_undi, contratos, equivalentes and sueldo_distribuido
// (numbers), and the last two as their exports write them
// (equivalentes_dato, sueldo_dato: two decimals, a point).
class TfrxCostoDataset : public report::DataSetAdapter {
  public:
    explicit TfrxCostoDataset(rtl::StringView name) : name_(name) {}

    void SetCosto(std::vector<CostoEmpresa> costo);
    const std::vector<CostoEmpresa>& Costo() const { return costo_; }
    // The company of the current line (its footers print on its last
    // line); nullptr past the end.
    const CostoEmpresa* Empresa() const;
    // On the line "Sin distribuir".
    bool EnSinDistribuir() const;

    rtl::String Name() const override { return name_; }
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool IsEmpty() const override;
    rtl::Variant Value(const rtl::String& field) const override;

  private:
    rtl::String name_;
    std::vector<CostoEmpresa> costo_;
    size_t empresa_ = 0;
    size_t linea_ = 0;
};

// Cents or hundredths as an export writes them: "-1234.05".
rtl::String DosDecimales(int64_t centesimas);

// Lays out `frx` over `datos`, which must outlive it; the chart's bars and
// the totals come from the company whose lines end.
void DisenarCosto(report::Report& frx, TfrxCostoDataset& datos);
