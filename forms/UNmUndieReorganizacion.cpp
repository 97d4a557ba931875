// The form's commands that reorganise many contracts' splits at once, on
// the data module's one check-and-write engine.
#include "data/ArchivoDistribuciones.h"
#include "data/DNmUndie.h"
#include "forms/UNmUndie.h"

void TFrmNmUndie::CrearReorganizaciones() {
    QImportacionFrm = new TQImportacion(this);
    QImportacionFrm->SetName(u"QImportacionFrm");
    QImportacionFrm->OnImportar = [](const rtl::String& archivo, bool guardar) {
        return ImportarDistribuciones(*DtmNmUndie, archivo, guardar);
    };
}
