/*
 * Adds up contracts, full-time equivalents and salary by company and unit, and rounds them so that
 * the lines of a company sum exactly to its equivalents and salary. CalcularCosto gathers
 * unrounded figures in hundredths and cents; Repartir then turns each set into whole numbers that
 * meet the company's total. Rounding waits until the end because lines rounded one by one could
 * miss that total.
 */
#include "module/data/CostoUnidades.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Each figure is rounded down, and the gap to the total is closed one unit at a time. For 33.3,
// 33.3 and 33.4 with total 100 the floors sum to 99, so the largest remainder gets one: 33, 33,
// 34.
std::vector<int64_t> Repartir(const std::vector<long double>& exactos, int64_t total) {
    std::vector<int64_t> partes(exactos.size());
    std::vector<long double> restos(exactos.size());
    int64_t suma = 0;
    for (size_t i = 0; i < exactos.size(); ++i) {
        const long double piso = std::floor(exactos[i]);
        partes[i] = static_cast<int64_t>(piso);
        restos[i] = exactos[i] - piso;
        suma += partes[i];
    }
    // No parts means nobody to take the total; the modulo below would also divide by zero.
    if (exactos.empty()) {
        return partes;
    }
    std::vector<size_t> orden(exactos.size());
    std::iota(orden.begin(), orden.end(), size_t{0});
    // Stable, so among equal remainders the earlier item gets its unit first.
    std::stable_sort(orden.begin(), orden.end(),
                     [&](size_t a, size_t b) { return restos[a] > restos[b]; });
    // Short of the total: the largest remainders get a unit each; over it
    // (the exact figures drift past it), the smallest give one back.
    for (int64_t falta = total - suma, k = 0; falta != 0; ++k) {
        // The modulo starts another round when the gap is larger than the number of items.
        const size_t n = orden.size();
        if (falta > 0) {
            ++partes[orden[static_cast<size_t>(k) % n]];
            --falta;
        } else {
            --partes[orden[n - 1 - static_cast<size_t>(k) % n]];
            ++falta;
        }
    }
    return partes;
}

namespace {

struct Acumulado {
    rtl::String nombre;
    int64_t contratos = 0;
    long double equivalentes = 0;  // hundredths
    long double sueldo = 0;        // cents
};

struct Empresa {
    std::map<int32_t, Acumulado> unidades;
    Acumulado sinDistribuir;
    int64_t contratos = 0;
    long double sueldo = 0;  // cents
};

}  // namespace

std::vector<CostoEmpresa> CalcularCosto(const std::vector<FilaCosto>& filas,
                                        const std::vector<UnidadCosto>& unidades,
                                        const std::map<int16_t, rtl::String>& empresas) {
    std::map<int16_t, Empresa> porEmpresa;
    // Units are entered before the rows, so one without contracts still gets its line, with zeros.
    for (const UnidadCosto& u : unidades) {
        porEmpresa[u.empresa].unidades[u.unidad].nombre = u.nombre;
    }
    for (const FilaCosto& f : filas) {
        Empresa& e = porEmpresa[f.empresa];
        const auto n = static_cast<long double>(f.filas);
        // A row without a unit stands for whole contracts and is the only kind that feeds the
        // company's totals. Incomplete ones also go in full to the undistributed line.
        if (!f.unidad) {
            e.contratos += f.filas;
            e.sueldo += n * f.sueldo * 100;
            if (f.incompleta) {
                e.sinDistribuir.contratos += f.filas;
                e.sinDistribuir.equivalentes += n * 100;
                e.sinDistribuir.sueldo += n * f.sueldo * 100;
            }
            continue;
        }
        // Salary x percentage / 100, in cents: salary x percentage.
        Acumulado& a = e.unidades[*f.unidad];
        // A contract split between two units counts in both, so the lines' contracts can exceed
        // the company's. A salary of 2000 at 50 percent adds 100000 cents, or 1000.00.
        a.contratos += f.filas;
        a.equivalentes += n * f.porcentaje;
        a.sueldo += n * f.sueldo * f.porcentaje;
    }

    std::vector<CostoEmpresa> out;
    for (auto& [codigo, e] : porEmpresa) {
        CostoEmpresa c;
        c.empresa = codigo;
        if (auto it = empresas.find(codigo); it != empresas.end()) {
            c.nombre = it->second;
        }
        c.contratos = e.contratos;
        c.equivalentes = 100 * e.contratos;
        c.sueldo = std::llround(e.sueldo);
        std::vector<long double> equivalentes;
        std::vector<long double> sueldos;
        for (auto& [unidad, a] : e.unidades) {
            c.lineas.push_back({unidad, a.nombre, a.contratos, 0, 0});
            equivalentes.push_back(a.equivalentes);
            sueldos.push_back(a.sueldo);
        }
        // Added for each company, even at zero, so Repartir has at least one part. The two vectors
        // follow the order of lineas, which the index below depends on.
        c.lineas.push_back({std::nullopt, kSinDistribuir, e.sinDistribuir.contratos, 0, 0});
        equivalentes.push_back(e.sinDistribuir.equivalentes);
        sueldos.push_back(e.sinDistribuir.sueldo);
        const std::vector<int64_t> eq = Repartir(equivalentes, c.equivalentes);
        const std::vector<int64_t> su = Repartir(sueldos, c.sueldo);
        for (size_t i = 0; i < c.lineas.size(); ++i) {
            c.lineas[i].equivalentes = eq[i];
            c.lineas[i].sueldo = su[i];
        }
        out.push_back(std::move(c));
    }
    return out;
}
