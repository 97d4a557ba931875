#include "forms/UNmUndie.h"

#include "host/Ugnnorma.h"

TFrmNmUndie* FrmNmUndie = nullptr;

TFrmNmUndie::TFrmNmUndie(vcl::TComponent* owner) : TfrmFormaMaestro(owner) {
    SetName(u"FrmNmUndie");
    SetCaption(u"GESTION ADMON. REC. HUMANOS - Nómina - Relación Unidades de Distribución y Empleado");
    SetClientHeight(457);
}

void TFrmNmUndie::FormCreate(vcl::TComponent* sender) {
    gStNombProg = u"QNmUndie";
    TfrmFormaMaestro::FormCreate(sender);
}

rtl::String TFrmNmUndie::CodiUsua() const { return gStCodiUsua; }
