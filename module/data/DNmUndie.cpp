/*
 * Builds the module's client datasets in the constructor: query texts and parameters first, then
 * declared fields, the cached field pointers, the unit-name lookups, the unit-employee report and
 * last the event handlers. VincularConexion then gives the datasets their server, which they need
 * before they are opened. As rows are read, the handlers fill the computed fields: employee names
 * come through QryBiEmple for the contract list and through nombresReporte_ for the report. The
 * company behind those reads comes from the application's tag, where 0 stands for all companies
 * and the row's own code takes over. The report gets its variables, gBlMuestra among them, by
 * asking frxRNmUndieGetValue.
 */
#include "module/data/DNmUndie.h"

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "framework/Ugnnorma.h"
#include "framework/VDCOMConnection.h"
#include "module/data/UFiltroTodas.h"
#include "module/forms/UNmUndie.h"
#include "module/reports/RNmUndie.h"
#include "platform/db/ServerTransaction.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Controls.h"

TDtmNmUndie* DtmNmUndie = nullptr;
bool gBlMuestra = false;

namespace {

using db::FieldKind;
using db::FieldType;
using db::ParamType;

// Query texts are kept exactly as designed: the company filter and the
// report command search them for words, spacing and letter case included.
rtl::String Lineas(std::initializer_list<rtl::StringView> lineas) {
    rtl::String texto;
    for (rtl::StringView linea : lineas) {
        texto += linea;
        // The last line gets its break too, so the text of QryEmpleados is "SELECT *", a break,
        // "FROM NM_CONTR" and a final break. Code that appends to or searches a text has to allow
        // for that ending.
        texto += u"\r\n";
    }
    return texto;
}

// One row of the field tables below. The size is given for text fields and is 0 for numbers, dates
// and blobs. The kind stands last with a default so that plain columns can leave it out; only
// lookup and calculated fields name it.
struct CampoDef {
    FieldType type;
    const char16_t* name;
    int size;
    const char16_t* label;  // nullptr: the field name
    FieldKind kind = FieldKind::Data;
};

// The last entry is no column of NM_UNDIE: it is a lookup that stays without a source until the
// constructor ties it to QryUnidades through Buscar.
const CampoDef kCamposNmUndie[] = {
    {FieldType::FixedChar, u"ACT_USUA", 8, nullptr},
    {FieldType::DateTime, u"ACT_HORA", 0, nullptr},
    {FieldType::FixedChar, u"ACT_ESTA", 1, nullptr},
    {FieldType::SmallInt, u"COD_EMPR", 0, nullptr},
    {FieldType::Float, u"COD_EMPL", 0, nullptr},
    {FieldType::FixedChar, u"NRO_CONT", 12, nullptr},
    {FieldType::Integer, u"COD_UNDI", 0, nullptr},
    {FieldType::Float, u"POR_UNDI", 0, nullptr},
    {FieldType::String, u"DtfNmbUnidad", 40, nullptr, FieldKind::Lookup},
};

// The query selects every column, so this table decides which ones the code and the screens can
// reach by a declared field. The five calculated entries at the end have no column behind them;
// QryEmpleadosCalcFields fills them.
const CampoDef kCamposEmpleados[] = {
    {FieldType::Float, u"cod_empl", 0, u"Identificación"},
    {FieldType::SmallInt, u"cod_empr", 0, u"Código Empresa"},
    {FieldType::String, u"tip_cont", 1, u"Tipo Contrato"},
    {FieldType::String, u"nro_cont", 12, u"Nro. Contrato"},
    {FieldType::Float, u"por_remu", 0, u"Porcentaje Remuneración"},
    {FieldType::String, u"tip_remu", 1, u"Tipo Remuneración"},
    {FieldType::String, u"rot_turn", 1, u"Rotación Turnos"},
    {FieldType::String, u"man_turn", 1, u"Maneja Turno"},
    {FieldType::SmallInt, u"cod_gtur", 0, u"Grupo Turno"},
    {FieldType::String, u"tip_sala", 1, u"Tipo Salario"},
    {FieldType::SmallInt, u"cod_turn", 0, u"Turno"},
    {FieldType::DateTime, u"fec_cont", 0, u"Fecha Contrato"},
    {FieldType::DateTime, u"fec_ingr", 0, u"Fecha Ingreso"},
    {FieldType::DateTime, u"fec_venc", 0, u"Fecha Vencimiento"},
    {FieldType::String, u"tip_rete", 1, u"Tipo Retención"},
    {FieldType::String, u"ind_sind", 1, u"Indicador Sindicato"},
    {FieldType::String, u"cod_carg", 6, u"Cargo"},
    {FieldType::String, u"cod_esca", 5, u"Estado Cargo"},
    {FieldType::SmallInt, u"cod_cenp", 0, u"Centro de Pago"},
    {FieldType::SmallInt, u"cod_ccos", 0, u"Centro de Costo"},
    {FieldType::String, u"for_pago", 1, u"Forma Pago"},
    {FieldType::String, u"mar_tarj", 1, u"Marca Tarjeta"},
    {FieldType::String, u"ind_acti", 1, u"Indicador de Actividad"},
    {FieldType::DateTime, u"fec_nomb", 0, u"Fecha Nombramiento"},
    {FieldType::String, u"res_nomb", 10, u"Resolución Nombramiento"},
    {FieldType::DateTime, u"fec_pose", 0, u"Fecha Posesion"},
    {FieldType::String, u"res_pose", 10, u"Resolución Posesion"},
    {FieldType::String, u"cod_mdej", 5, u"Motivo Dejación"},
    {FieldType::String, u"res_deja", 10, u"Resolución Dejación"},
    {FieldType::DateTime, u"fec_deja", 0, u"Fecha Dejación"},
    {FieldType::SmallInt, u"cod_tnom", 0, u"Clase de Nómina"},
    {FieldType::SmallInt, u"cod_gpro", 0, u"Grupo de Prototipos"},
    {FieldType::String, u"tip_pens", 1, u"Tipo Pensión."},
    {FieldType::String, u"reg_cesa", 1, u"Regímen Cesantías"},
    {FieldType::DateTime, u"fec_cesa", 0, u"Fecha Cesantías"},
    {FieldType::DateTime, u"fec_vaca", 0, u"Fecha Vacaciones"},
    {FieldType::DateTime, u"fec_anti", 0, u"Fecha Antiguedad"},
    {FieldType::Float, u"sue_basi", 0, u"Sueldo Básico"},
    {FieldType::DateTime, u"fec_suel", 0, u"Fecha Sueldo"},
    {FieldType::Float, u"sue_ante", 0, u"Sueldo Anterior"},
    {FieldType::SmallInt, u"cod_arbo", 0, u"Arbol"},
    {FieldType::String, u"ide_arbo", 2, u"Identificador Arbol"},
    {FieldType::Integer, u"cod_niv1", 0, u"Nivel 1"},
    {FieldType::Integer, u"cod_niv2", 0, u"Nivel 2"},
    {FieldType::Integer, u"cod_niv3", 0, u"Nivel 3"},
    {FieldType::Integer, u"cod_niv4", 0, u"Nivel 4"},
    {FieldType::Integer, u"cod_niv5", 0, u"Nivel 5"},
    {FieldType::Integer, u"cod_niv6", 0, u"Nivel 6"},
    {FieldType::Integer, u"cod_niv7", 0, u"Nivel 7"},
    {FieldType::String, u"act_usua", 8, u"Usuario"},
    {FieldType::DateTime, u"act_hora", 0, u"Fecha"},
    {FieldType::String, u"act_esta", 1, u"Operación"},
    {FieldType::String, u"DtfNmbEmpresa", 80, u"Empresa", FieldKind::Calculated},
    {FieldType::String, u"DtfNmbEmpleado", 50, u"Nombres", FieldKind::Calculated},
    {FieldType::String, u"DtfApeEmpleado", 25, u"Apellidos", FieldKind::Calculated},
    {FieldType::String, u"DtfNmbsEmpleado", 25, u"Nombres Empleado", FieldKind::Calculated},
    {FieldType::String, u"DtfCodInte", 6, u"Cod. Interno", FieldKind::Calculated},
};

// The lookups name cod_unid and nom_unid as texts in the Buscar calls, so a renamed column has to
// change here, in the query text and in those calls together.
const CampoDef kCamposUnidades[] = {
    {FieldType::SmallInt, u"cod_empr", 0, nullptr},
    {FieldType::Integer, u"cod_unid", 0, nullptr},
    {FieldType::FixedChar, u"nom_unid", 40, nullptr},
};

const CampoDef kCamposBiEmple[] = {
    {FieldType::SmallInt, u"COD_EMPR", 0, nullptr},  {FieldType::String, u"NOM_EMPL", 25, nullptr},
    {FieldType::Float, u"COD_EMPL", 0, nullptr},     {FieldType::String, u"APE_EMPL", 25, nullptr},
    {FieldType::FixedChar, u"COD_INTE", 6, nullptr},
};

// The first eight entries match the select list of QrUndieRpt. The other two are worked out on the
// client: the unit's name by lookup and the employee's name by QrUndieRptCalcFields.
const CampoDef kCamposUndieRpt[] = {
    {FieldType::FixedChar, u"act_usua", 8, nullptr},
    {FieldType::DateTime, u"act_hora", 0, nullptr},
    {FieldType::FixedChar, u"act_esta", 1, nullptr},
    {FieldType::SmallInt, u"cod_empr", 0, nullptr},
    {FieldType::Float, u"cod_empl", 0, nullptr},
    {FieldType::FixedChar, u"nro_cont", 12, nullptr},
    {FieldType::Integer, u"cod_undi", 0, nullptr},
    {FieldType::Float, u"por_undi", 0, nullptr},
    {FieldType::String, u"DtfNmbUnidad", 40, nullptr, FieldKind::Lookup},
    {FieldType::String, u"DtfNmbEmpleado", 100, u"Nombre Empleado", FieldKind::Calculated},
};

const CampoDef kCamposGnEmpre[] = {
    {FieldType::SmallInt, u"COD_EMPR", 0, nullptr},
    {FieldType::FixedChar, u"INI_EMPR", 10, nullptr},
    {FieldType::FixedChar, u"NOM_EMPR", 80, nullptr},
    {FieldType::Blob, u"BMP_REPO", 0, nullptr},
    {FieldType::Float, u"NIT_EMPR", 0, nullptr},
    {FieldType::SmallInt, u"PAI_EMPR", 0, nullptr},
};

// Each field becomes a component of `owner` named after its dataset and column: "QryNmUndie" and
// "COD_EMPR" give "QryNmUndieCOD_EMPR", the name Campo looks for later. The dataset must therefore
// have its name before this is called, and a column may appear only once per dataset.
void DeclararCampos(vcl::TComponent* owner, VClientDataSet* ds, std::span<const CampoDef> campos) {
    for (const CampoDef& c : campos) {
        db::TField* f =
            db::CreateField(ds, owner, c.type, c.name, c.size, c.kind, ds->Name() + c.name);
        if (c.label != nullptr) {
            f->SetDisplayLabel(c.label);
        }
    }
}

// The cast yields null both when no component has that name and when the one found is not a field,
// so either case raises here. A misspelt name thus stops the module's construction instead of
// leaving a null pointer to fail at first use.
db::TField* Campo(vcl::TComponent* owner, rtl::StringView componente) {
    auto* f = dynamic_cast<db::TField*>(owner->FindComponent(componente));
    if (f == nullptr) {
        throw rtl::EDatabaseError(u"Campo no declarado: " + rtl::String(componente));
    }
    return f;
}

// `clave` is the field of the dataset that owns `f`, `llave` the matching field of `fuente`;
// swapping them breaks the match. With COD_UNDI as `clave` and cod_unid as `llave`, a row of unit
// 12 shows the nom_unid of the `fuente` row whose cod_unid is 12.
void Buscar(db::TField* f, VClientDataSet* fuente, const char16_t* clave, const char16_t* llave,
            const char16_t* resultado) {
    f->SetLookupDataSet(fuente);
    f->SetLookupKeyFields(llave);
    f->SetLookupResultField(resultado);
    f->SetKeyFields(clave);
}

// The new dataset belongs to `owner`, which frees it, so callers keep plain pointers and must not
// delete them. The name is set here because DeclararCampos builds the field names from it.
VClientDataSet* Consulta(vcl::TComponent* owner, const char16_t* name, const char16_t* provider,
                         const rtl::String& text) {
    auto* ds = new VClientDataSet(owner);
    ds->SetName(name);
    ds->SetProviderName(provider);
    ds->SetCommandText(text);
    ds->SetCompany(0);
    ds->SetVAuditFields(false);
    return ds;
}

}  // namespace

// The tag is read at each call and nothing is kept, so a change of company counts from the next
// call on. The cast keeps 16 bits, which limits company codes to the range of a SmallInt column.
int16_t EmpresaActual() {
    return static_cast<int16_t>(vcl::Application().Tag());
}

// With company 3 selected, a record of company 7 gives 3; with 0 selected it gives 7. The field is
// read only in the second case, and then its dataset must stand on the record that is meant.
int16_t EmpresaDelRegistro(const db::TField& codEmpr) {
    const int16_t empresa = EmpresaActual();
    return empresa != 0 ? empresa : static_cast<int16_t>(codEmpr.AsInteger());
}

// The order of the steps matters: fields need the named datasets, Campo needs the declared fields,
// and the lookups, the name reader and the handlers need what Campo returned.
TDtmNmUndie::TDtmNmUndie(vcl::TComponent* owner) : vcl::TDataModule(owner) {
    SetName(u"DtmNmUndie");

    // A contract is identified by company, employee and number together, so all three parameters
    // must be set before opening; the number alone does not select one contract's split. Rows come
    // in unit order.
    QryNmUndie = Consulta(this, u"QryNmUndie", u"DtsPNmUndie",
                          Lineas({u"SELECT *  FROM NM_UNDIE", u" WHERE COD_EMPR = :CODEMPR",
                                  u"  AND COD_EMPL = :CODEMPL", u"  AND NRO_CONT = :NROCONT",
                                  u" ORDER BY COD_UNDI"}));
    // Parameter names repeat the markers of the text without the colon. Code that sets values
    // finds them by these names, so a marker renamed in the text has to be renamed here and there
    // as well.
    QryNmUndie->Params().CreateParam(FieldType::SmallInt, u"CODEMPR", ParamType::Input);
    QryNmUndie->Params().CreateParam(FieldType::Float, u"CODEMPL", ParamType::Input);
    QryNmUndie->Params().CreateParam(FieldType::String, u"NROCONT", ParamType::Input);
    QryNmUndie->SetFilter(u"cod_empr > 0");

    // The text has no WHERE clause: as written it selects the contracts of every company, and a
    // restriction to one has to come from the company filter working on this text.
    QryEmpleados =
        Consulta(this, u"QryEmpleados", u"DtsPEmpleados", Lineas({u"SELECT *", u"FROM NM_CONTR"}));
    QryEmpleados->SetFilter(u"COD_EMPL > 0");

    QryUnidades = Consulta(this, u"QryUnidades", u"DtsPUnidades",
                           Lineas({u"SELECT cod_empr,cod_unid,nom_unid", u"FROM    NM_CUDIS",
                                   u"WHERE COD_EMPR = :P_COD_EMPR"}));
    QryUnidades->Params().CreateParam(FieldType::SmallInt, u"P_COD_EMPR", ParamType::Unknown);
    QryUnidades->SetFilter(u"COD_UNID > 0");

    QryBiEmple = Consulta(
        this, u"QryBiEmple", u"DtsPBiEmple",
        Lineas({u"SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE", u" FROM     BI_EMPLE",
                u" WHERE  COD_EMPR = :P_COD_EMPR", u"       AND COD_EMPL = :P_COD_EMPL "}));
    QryBiEmple->Params().CreateParam(FieldType::SmallInt, u"P_COD_EMPR", ParamType::Input);
    QryBiEmple->Params().CreateParam(FieldType::Float, u"P_COD_EMPL", ParamType::Input);
    QryBiEmple->SetFilter(u"COD_EMPL > 0");

    // Rows are ordered by unit, not by employee, so an employee whose contract is split over
    // several units can come up again far down the report. That is why the names are kept per
    // employee during a run.
    QrUndieRpt = Consulta(
        this, u"QrUndieRpt", u"DtsPUndieRpt",
        Lineas({u"select act_usua,act_hora,act_esta, cod_empr,cod_empl,nro_cont,cod_undi,por_undi",
                u"from    nm_undie", u"where cod_empr = :P_COD_EMPR", u"ORDER  by cod_undi"}));
    QrUndieRpt->Params().CreateParam(FieldType::SmallInt, u"P_COD_EMPR", ParamType::Unknown);

    // Adds the unit to the contract's three-part key, so it addresses the stored row of one unit
    // where QryNmUndie reads the whole split.
    QryNmUndie2 = Consulta(
        this, u"QryNmUndie2", u"DtsPNmUndie2",
        Lineas({u"SELECT * FROM NM_UNDIE ", u" WHERE COD_EMPR = :P_COD_EMPR  ",
                u"      AND COD_EMPL  = :P_COD_EMPL  ", u"      AND NRO_CONT = :P_NRO_CONT  ",
                u"      AND COD_UNDI  = :P_COD_UNDI"}));
    QryNmUndie2->Params().CreateParam(FieldType::SmallInt, u"P_COD_EMPR", ParamType::Input);
    QryNmUndie2->Params().CreateParam(FieldType::Float, u"P_COD_EMPL", ParamType::Input);
    QryNmUndie2->Params().CreateParam(FieldType::String, u"P_NRO_CONT", ParamType::Input);
    QryNmUndie2->Params().CreateParam(FieldType::Integer, u"P_COD_UNDI", ParamType::Input);

    QryGnEmpre = Consulta(this, u"QryGnEmpre", u"DtsGnEmpre", u"");
    QryGnEmpre->Params().CreateParam(FieldType::SmallInt, u"PSM_COD_EMPR", ParamType::Input);

    QryNmContr = Consulta(this, u"QryNmContr", u"DtsPNmContr", u"");
    QryNmContr->Params().CreateParam(FieldType::SmallInt, u"P_COD_EMPR", ParamType::Input);
    QryNmContr->Params().CreateParam(FieldType::Float, u"P_COD_EMPL", ParamType::Input);
    QryNmContr->Params().CreateParam(FieldType::String, u"P_NRO_CONT", ParamType::Input);

    CrearHistorial();
    CrearRevision();
    CrearCosto();

    // Must come before the first call of Campo, which finds only components that already exist.
    // QryNmUndie2 and QryNmContr get no declared fields here.
    DeclararCampos(this, QryNmUndie, kCamposNmUndie);
    DeclararCampos(this, QryEmpleados, kCamposEmpleados);
    DeclararCampos(this, QryUnidades, kCamposUnidades);
    DeclararCampos(this, QryBiEmple, kCamposBiEmple);
    DeclararCampos(this, QrUndieRpt, kCamposUndieRpt);
    DeclararCampos(this, QryGnEmpre, kCamposGnEmpre);
    // These are component names, dataset prefix included, and not column names. BMP_REPO and
    // PAI_EMPR are left out, so a company may lack its image or its country.
    for (const char16_t* requerido : {u"QryGnEmpreCOD_EMPR", u"QryGnEmpreINI_EMPR",
                                      u"QryGnEmpreNOM_EMPR", u"QryGnEmpreNIT_EMPR"}) {
        Campo(this, requerido)->SetRequired(true);
    }

    // The pointers are looked up once and kept, which spares the handlers a search by name for
    // each row. The fields belong to the module, so the pointers hold as long as it lives and must
    // not be deleted.
    QryNmUndieACT_USUA = Campo(this, u"QryNmUndieACT_USUA");
    QryNmUndieACT_HORA = Campo(this, u"QryNmUndieACT_HORA");
    QryNmUndieACT_ESTA = Campo(this, u"QryNmUndieACT_ESTA");
    QryNmUndieCOD_EMPR = Campo(this, u"QryNmUndieCOD_EMPR");
    QryNmUndieCOD_EMPL = Campo(this, u"QryNmUndieCOD_EMPL");
    QryNmUndieNRO_CONT = Campo(this, u"QryNmUndieNRO_CONT");
    QryNmUndieCOD_UNDI = Campo(this, u"QryNmUndieCOD_UNDI");
    QryNmUndiePOR_UNDI = Campo(this, u"QryNmUndiePOR_UNDI");
    QryEmpleadoscod_empl = Campo(this, u"QryEmpleadoscod_empl");
    QryEmpleadoscod_empr = Campo(this, u"QryEmpleadoscod_empr");
    QryEmpleadosnro_cont = Campo(this, u"QryEmpleadosnro_cont");
    QryEmpleadosDtfNmbEmpresa = Campo(this, u"QryEmpleadosDtfNmbEmpresa");
    QryEmpleadosDtfNmbEmpleado = Campo(this, u"QryEmpleadosDtfNmbEmpleado");
    QryEmpleadosDtfApeEmpleado = Campo(this, u"QryEmpleadosDtfApeEmpleado");
    QryEmpleadosDtfNmbsEmpleado = Campo(this, u"QryEmpleadosDtfNmbsEmpleado");
    QryEmpleadosDtfCodInte = Campo(this, u"QryEmpleadosDtfCodInte");
    QryBiEmpleNOM_EMPL = Campo(this, u"QryBiEmpleNOM_EMPL");
    QryBiEmpleAPE_EMPL = Campo(this, u"QryBiEmpleAPE_EMPL");
    QryBiEmpleCOD_INTE = Campo(this, u"QryBiEmpleCOD_INTE");
    QrUndieRptcod_empr = Campo(this, u"QrUndieRptcod_empr");
    QrUndieRptcod_empl = Campo(this, u"QrUndieRptcod_empl");
    QrUndieRptDtfNmbEmpleado = Campo(this, u"QrUndieRptDtfNmbEmpleado");
    QryGnEmpreNOM_EMPR = Campo(this, u"QryGnEmpreNOM_EMPR");

    // Both lookups read the rows that QryUnidades holds at that moment, so it has to be open for
    // the right company before unit names are shown.
    Buscar(Campo(this, u"QryNmUndieDtfNmbUnidad"), QryUnidades, u"COD_UNDI", u"cod_unid",
           u"nom_unid");
    Buscar(Campo(this, u"QrUndieRptDtfNmbUnidad"), QryUnidades, u"cod_undi", u"cod_unid",
           u"nom_unid");

    frxDBQrUndieRpt = new TfrxDBDataset(this);
    frxDBQrUndieRpt->SetName(u"frxDBQrUndieRpt");
    frxDBQrUndieRpt->SetDataSet(QrUndieRpt);
    frxDBQrUndieRpt->SetUserName(u"QrUndieRpt");
    frxDBQryGnEmpre = new TfrxDBDataset(this);
    frxDBQryGnEmpre->SetName(u"frxDBQryGnEmpre");
    frxDBQryGnEmpre->SetDataSet(QryGnEmpre);
    frxDBQryGnEmpre->SetUserName(u"QryGnEmpre");
    frxPDFExport1 = ExportacionPdfRNmUndie();
    frxRNmUndie = std::make_unique<report::Report>();
    DisenarRNmUndie(*frxRNmUndie);
    frxRNmUndie->AddDataSet(*frxDBQrUndieRpt);
    frxRNmUndie->AddDataSet(*frxDBQryGnEmpre);
    frxRNmUndie->exports = {frxPDFExport1, ExportacionXlsxRNmUndie()};
    // The handler captures the module's pointer, so the report must not outlive the module; the
    // destructor drops the report first.
    frxRNmUndie->onGetValue = [this](const rtl::String& name, rtl::Variant& value) {
        frxRNmUndieGetValue(name, value);
    };

    DtsNmUnemp = new db::TDataSource(this);
    DtsNmUnemp->SetName(u"DtsNmUnemp");
    DtsNmUnemp->SetDataSet(QryNmUndie);
    DtsCabeza = new db::TDataSource(this);
    DtsCabeza->SetName(u"DtsCabeza");

    QryNmUndie->BeforePost = [this](db::TDataSet* ds) { QryNmUndieBeforePost(ds); };
    QryEmpleados->OnCalcFields = [this](db::TDataSet* ds) { QryEmpleadosCalcFields(ds); };
    // `action` is passed on by reference, because the choice made in the handler has to get back
    // to the dataset that raised the error.
    QryEmpleados->OnReconcileError = [this](db::TClientDataSet* ds, rtl::Exception& e,
                                            db::UpdateKind kind, db::ReconcileAction& action) {
        QryEmpleadosReconcileError(ds, e, kind, action);
    };
    QrUndieRpt->OnCalcFields = [this](db::TDataSet* ds) { QrUndieRptCalcFields(ds); };
    // A report run reads its rows and its employees' names in one read
    // transaction, the names once per employee.
    nombresReporte_ = std::make_unique<NombresReporte>(this, *QrUndieRpt, *QrUndieRptcod_empr,
                                                       *QrUndieRptcod_empl, [](int16_t fila) {
                                                           // The same rule as EmpresaDelRegistro, on a plain
                                                           // number instead of a field. QrUndieRptCalcFields
                                                           // asks for names under the company that function
                                                           // gives, so the two must agree or names would be
                                                           // looked for under a different company than the one
                                                           // they were read for.
                                                           const int16_t empresa = EmpresaActual();
                                                           return empresa != 0 ? empresa : fila;
                                                       });
    QrUndieRpt->SetReadTransaction(true);
    // Names are dropped before each opening, so that a run shows the names as they stand now, and
    // again after closing, so that none are held between runs.
    QrUndieRpt->BeforeOpen = [this](db::TDataSet*) { nombresReporte_->Olvidar(); };
    QrUndieRpt->AfterClose = [this](db::TDataSet*) { nombresReporte_->Olvidar(); };
    QrUndieRpt->AfterScroll = [this](db::TDataSet* ds) { QrUndieRptAfterScroll(ds); };

    // DataModuleCreate passes on datasets made above, so it may run only once they exist.
    OnCreate = [this](vcl::TComponent* sender) { DataModuleCreate(sender); };
}

// C++ runs this body before it destroys the members and then the base class, which frees the owned
// components. The data sets are thus still there while the reports are being dropped.
TDtmNmUndie::~TDtmNmUndie() {
    // The reports refer to data sets that the owned components hold.
    frxRNmUndie.reset();
    frxRRevision.reset();
    frxRCosto.reset();
    LiberarConsultas();
}

// The list is written out by hand: a dataset added to the module has to be added here too, or it
// has no server to open from. It includes the name reader's own query, which is reached through
// nombresReporte_, so the constructor must have finished.
void TDtmNmUndie::VincularConexion(db::TCustomRemoteServer* conexion) {
    for (VClientDataSet* ds : {QryNmUndie, QryEmpleados, QryUnidades, QryBiEmple, QrUndieRpt,
                               QryNmUndie2, QryGnEmpre, QryNmContr, &nombresReporte_->Consulta(),
                               QryHistorial, QryHistorialLectura, QryRevision, QryCosto}) {
        ds->SetRemoteServer(conexion);
    }
}

void TDtmNmUndie::DataModuleCreate(vcl::TComponent* /*sender*/) {
    // Each of the three texts takes its company from P_COD_EMPR. QryUnidades is the one
    // QryEmpleadosCalcFields later hands to ReabrirConsultas with the selected company.
    RegistrarConsultas({QryBiEmple, QryUnidades, QrUndieRpt});
}

// Closing first matters: opening a dataset that is already open does nothing, and the previous
// employee's row would stay. An employee that is not found raises nothing here; the dataset is
// just empty, which the caller has to test.
void TDtmNmUndie::AbrirEmpleado(int16_t empresa, double codigoEmpleado) {
    QryBiEmple->Close();
    QryBiEmple->Params().ParamByName(u"P_COD_EMPR").SetAsSmallInt(empresa);
    QryBiEmple->Params().ParamByName(u"P_COD_EMPL").SetAsFloat(codigoEmpleado);
    QryBiEmple->Open();
}

// Under "all companies" the answer depends on the row where QryEmpleados stands, so it can change
// when the list moves.
int16_t TDtmNmUndie::EmpresaDeTrabajo() const {
    return EmpresaDelRegistro(*QryEmpleadoscod_empr);
}

// Works out the display fields of one contract row, and in doing so reopens QryUnidades and
// QryBiEmple. Code that relies on the position or rows of either must expect them to change
// whenever a contract row is calculated.
void TDtmNmUndie::QryEmpleadosCalcFields(db::TDataSet* /*DataSet*/) {
    // Taken from the current row of QryGnEmpre, not looked up by the contract's company, so that
    // dataset has to be loaded beforehand.
    QryEmpleadosDtfNmbEmpresa->SetAsString(QryGnEmpreNOM_EMPR->AsString());
    ReabrirConsultas({QryUnidades}, EmpresaActual());
    // Under "all companies" the employee belongs to the contract's own company.
    AbrirEmpleado(EmpresaDelRegistro(*QryEmpleadoscod_empr), QryEmpleadoscod_empl->AsFloat());
    // Without a matching employee the four employee fields are not assigned, while the company
    // name set above stays. Reading on would take values from a dataset with no row.
    if (QryBiEmple->IsEmpty()) {
        return;
    }
    QryEmpleadosDtfNmbEmpleado->SetAsString(QryBiEmpleNOM_EMPL->AsString() + u" " +
                                            QryBiEmpleAPE_EMPL->AsString());
    QryEmpleadosDtfNmbsEmpleado->SetAsString(QryBiEmpleNOM_EMPL->AsString());
    QryEmpleadosDtfApeEmpleado->SetAsString(QryBiEmpleAPE_EMPL->AsString());
    QryEmpleadosDtfCodInte->SetAsString(QryBiEmpleCOD_INTE->AsString());
}

void TDtmNmUndie::QryEmpleadosReconcileError(db::TClientDataSet* DataSet, rtl::Exception& E,
                                             db::UpdateKind UpdateKind,
                                             db::ReconcileAction& Action) {
    VClientDataSet::VortaReconcileError(DataSet, E, UpdateKind, Action);
}

void TDtmNmUndie::QrUndieRptCalcFields(db::TDataSet* /*DataSet*/) {
    // Asks the run's kept names instead of opening QryBiEmple per row. With 0 selected, a row of
    // company 4 and employee 1001 asks for (4, 1001); with company 2 selected, the same row asks
    // for (2, 1001).
    QrUndieRptDtfNmbEmpleado->SetAsString(nombresReporte_->Nombre(
        EmpresaDelRegistro(*QrUndieRptcod_empr), QrUndieRptcod_empl->AsFloat()));
}

void TDtmNmUndie::QrUndieRptAfterScroll(db::TDataSet* /*DataSet*/) {
    // The report sees this through frxRNmUndieGetValue: asked before the rows have scrolled for
    // the first time, it gets false.
    gBlMuestra = true;
}

// A name that matches none of the three leaves Value as it came in. A variable added to the
// report's design needs its branch here.
void TDtmNmUndie::frxRNmUndieGetValue(const rtl::String& VarName, rtl::Variant& Value) {
    if (VarName == u"gStCodUsua") {
        // Read from the main form at the moment the report asks, so FrmNmUndie must exist while
        // the report is being prepared.
        Value = FrmNmUndie->CodiUsua();
    } else if (VarName == u"gStNomProg") {
        // The explicit String makes the variant receive a string object and not a bare character
        // pointer.
        Value = rtl::String(u"QNmUndie");
    } else if (VarName == u"gBlMuestra") {
        Value = gBlMuestra;
    }
}
