// The check of a reorganisation's file in the preview (the import's
// "Revisar" step): a line per contract the file names, with what the check
// made of it, and the summary at the end.
#pragma once

#include "framework/QHistorial.h"
#include "platform/reportengine/DataSetAdapter.h"
#include "platform/reportengine/Report.h"

// The check's list (TResultadoImportacion::informe) as the report's data
// set "Revision": its columns by name, each cell shown as the list shows it.
class TTablaRevision : public report::DataSetAdapter {
  public:
    explicit TTablaRevision(const THistorial& tabla) : tabla_(tabla) {}
    rtl::String Name() const override { return u"Revision"; }
    void First() override { fila_ = 0; }
    void Next() override { ++fila_; }
    bool Eof() const override { return fila_ >= tabla_.filas.size(); }
    bool IsEmpty() const override { return tabla_.filas.empty(); }
    rtl::Variant Value(const rtl::String& campo) const override;
    rtl::String DisplayText(const rtl::String& campo) const override;

  private:
    size_t Columna(const rtl::String& campo) const;
    const THistorial& tabla_;
    size_t fila_ = 0;
};

// Lays out `frx` over the data set "Revision", with `resumen` (what the
// check found) under the title and at the end.
void DisenarRevisionImportacion(report::Report& frx, const rtl::String& resumen);
