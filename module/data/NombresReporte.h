// The employees' names of one report run: read for every employee the
// report rows name when the first row asks, in a few batched queries, and
// kept until the run ends. The names are those stored when the run read them.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/db/DataSet.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Component.h"

class VClientDataSet;

class NombresReporte {
  public:
    // `filas` are the report rows with their company and employee fields;
    // `empresaDe` gives the company an employee is looked up in for a row's
    // company code.
    NombresReporte(vcl::TComponent* owner, db::TDataSet& filas, const db::TField& codEmpr,
                   const db::TField& codEmpl, std::function<int16_t(int16_t)> empresaDe);

    // The connection of the module's datasets.
    VClientDataSet& Consulta() { return *consulta_; }
    // A new run: nothing read is kept.
    void Olvidar();
    // The given names without trailing blanks, a blank and the surnames
    // without leading blanks; a single blank for an employee not stored.
    const rtl::String& Nombre(int16_t empresa, double empleado);

  private:
    struct Clave {
        int16_t empresa;
        double empleado;
        bool operator==(const Clave&) const = default;
    };
    struct Hash {
        size_t operator()(const Clave& c) const {
            return std::hash<double>()(c.empleado) * 31 + static_cast<size_t>(c.empresa);
        }
    };
    void Cargar();

    db::TDataSet& filas_;
    const db::TField& codEmpr_;
    const db::TField& codEmpl_;
    std::function<int16_t(int16_t)> empresaDe_;
    VClientDataSet* consulta_;
    std::unordered_map<Clave, rtl::String, Hash> nombres_;
    bool cargados_ = false;
    rtl::String blanco_ = u" ";
};
