/*
 * Builds the form that shows a percentage for each distribution unit, on top of the base
 * maintenance form, and fills its unit grid. It works on the global data module: the constructor
 * links that module to the form's connection, FormCreate gives its employee dataset to the base
 * form, and AsignacionUnidades reads the units from it. The data module must therefore exist
 * before FormCreate runs.
 */
#include "forms/UNmUndie.h"

#include "data/DNmUndie.h"
#include "db/DataSource.h"
#include "host/Ugnnorma.h"
#include "host/VDCOMConnection.h"
#include "rtl/SysUtils.h"
#include "vcl/Controls.h"

TFrmNmUndie* FrmNmUndie = nullptr;

TFrmNmUndie::TFrmNmUndie(vcl::TComponent* owner) : TfrmFormaMaestro(owner) {
    SetName(u"FrmNmUndie");
    SetCaption(
        u"GESTION ADMON. REC. HUMANOS - Nómina - Relación Unidades de Distribución y Empleado");
    SetClientHeight(457);
    DCOMCnction->SetServerGUID(u"{3F1A9C27-8B4D-4E62-9A15-C07D2E9B6F48}");
    DCOMCnction->SetServerName(u"QNmUndie.QNmUndieDmr");

    SGUnidad = new vcl::TStringGrid(this);
    SGUnidad->SetName(u"SGUnidad");
    SGUnidad->SetColCount(3);
    SGUnidad->SetFixedCols(2);
    PnlTotal = new vcl::TPanel(this);
    PnlTotal->SetName(u"PnlTotal");
    PnlTotal->SetCaption(u"PnlTotal");

    // The data module's datasets name this form's connection.
    if (DtmNmUndie != nullptr) {
        DtmNmUndie->VincularConexion(DCOMCnction);
    }
}

void TFrmNmUndie::FormCreate(vcl::TComponent* sender) {
    // Set before the base FormCreate, which hands this dataset to the notes and the log and keeps
    // its query text.
    dtsFrm->SetDataSet(DtmNmUndie->QryEmpleados);
    gStNombProg = u"QNmUndie";
    TfrmFormaMaestro::FormCreate(sender);
}

rtl::String TFrmNmUndie::CodiUsua() const {
    return gStCodiUsua;
}

void TFrmNmUndie::AsignacionUnidades() {
    TDtmNmUndie& dm = *DtmNmUndie;
    const int16_t empresa = EmpresaActual();
    dm.QryUnidades->Close();
    dm.QryUnidades->Params().ParamByName(u"P_COD_EMPR").SetAsSmallInt(empresa);
    dm.QryUnidades->Open();

    // Under "all companies" the query holds every company's units: the
    // grid takes those of the contract's own company.
    const int16_t empresaContrato =
        dm.QryEmpleadoscod_empr->IsNull()
            ? empresa
            : static_cast<int16_t>(dm.QryEmpleadoscod_empr->AsInteger());
    dm.QryUnidades->SetFilter(u"cod_empr = " + rtl::IntToStr(empresaContrato));
    dm.QryUnidades->SetFiltered(true);

    // Counted with the filter on: three units of the contract's company give four rows, the
    // heading and rows 1 to 3.
    const int unidades = dm.QryUnidades->RecordCount();
    SGUnidad->SetRowCount(unidades + 1);
    SGUnidad->SetCell(0, 0, u"Código");
    SGUnidad->SetCell(1, 0, u"Nombre Unidad de Distribución");
    SGUnidad->SetCell(2, 0, u"Porcentaje");
    if (unidades > 0) {
        // Fixed only when a unit row follows, so that the grid keeps a row that is not fixed.
        SGUnidad->SetFixedRows(1);
    }
    db::TField* codigo = dm.QryUnidades->FieldByName(u"cod_unid");
    db::TField* nombre = dm.QryUnidades->FieldByName(u"nom_unid");
    int fila = 1;
    for (dm.QryUnidades->First(); !dm.QryUnidades->Eof(); dm.QryUnidades->Next()) {
        SGUnidad->SetCell(0, fila, rtl::IntToStr(codigo->AsInteger()));
        SGUnidad->SetCell(1, fila, nombre->AsString());
        SGUnidad->SetCell(2, fila, u"0");
        ++fila;
    }
    // The filter stays on but lets through every company from 0 up, so the dataset is no longer
    // limited to this contract's company.
    dm.QryUnidades->SetFilter(u" cod_empr >= 0 ");
}
