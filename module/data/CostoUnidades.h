// The payroll cost of each distribution unit: how the basic salary of a
// company's contracts is charged to its units by their stored splits.
//
// Money is kept in cents and full-time equivalents in hundredths, as whole
// numbers, so that what is shown adds up. A company's total is the sum of
// its contracts' basic salaries rounded to the cent (half away from zero).
// Each line's exact figure (the sum of salary x percentage / 100, in long
// double) is rounded down to the cent, and the cents still missing to the
// total go one each to the lines with the largest remainders (the earlier
// line first on a tie); equivalents the same way, to the company's number
// of contracts. So every line is within a cent of its exact figure and the
// lines add up to the total exactly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/rtl/String.h"

// A group of equal rows of the cost query. A contract's own row (a company,
// a salary and whether its split is incomplete) or a stored unit row of a
// contract whose split is complete (a unit and a percentage).
struct FilaCosto {
    int16_t empresa = 0;
    std::optional<int32_t> unidad;  // none: a contract's own row
    bool incompleta = false;        // of a contract's own row
    long double sueldo = 0;
    long double porcentaje = 0;
    int64_t filas = 0;  // how many equal rows
};

struct UnidadCosto {
    int16_t empresa = 0;
    int32_t unidad = 0;
    rtl::String nombre;
};

// One line of a company: a unit, or (no unit) the contracts whose split is
// incomplete, with their whole salary and one equivalent each.
struct LineaCosto {
    std::optional<int32_t> unidad;
    rtl::String nombre;
    int64_t contratos = 0;
    int64_t equivalentes = 0;  // hundredths
    int64_t sueldo = 0;        // cents
};

struct CostoEmpresa {
    int16_t empresa = 0;
    rtl::String nombre;
    // Every unit of the company and every unit its splits name, by code;
    // the line of the undistributed contracts last.
    std::vector<LineaCosto> lineas;
    int64_t contratos = 0;     // of the company
    int64_t equivalentes = 0;  // hundredths: 100 a contract
    int64_t sueldo = 0;        // cents: the company's basic salaries
};

inline constexpr char16_t kSinDistribuir[] = u"Sin distribuir";

// The companies by code, those with units or contracts.
std::vector<CostoEmpresa> CalcularCosto(const std::vector<FilaCosto>& filas,
                                        const std::vector<UnidadCosto>& unidades,
                                        const std::map<int16_t, rtl::String>& empresas);

// Whole numbers near `exactos` that add up to `total`: each rounded down,
// and the difference to the total spread one by one from the largest
// remainder (the earlier value first on a tie).
std::vector<int64_t> Repartir(const std::vector<long double>& exactos, int64_t total);
