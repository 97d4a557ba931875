// The payroll cost of each unit ("Costo por unidad"): the stored splits of
// the selected company's contracts (every company's under 0) read in
// groups of equal rows, the figures computed from them (CostoUnidades.h),
// and the report that shows them.
#include "module/data/CostoUnidades.h"
#include "module/data/DNmUndie.h"
#include "module/data/DistribucionIncompleta.h"
#include "module/reports/RCosto.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The company is a number of ours: it goes into the texts as one.
rtl::String CondicionEmpresa(const char16_t* columna, int16_t empresa) {
    return empresa == 0 ? rtl::String()
                        : u"WHERE " + rtl::String(columna) + u" = " + rtl::IntToStr(empresa) + u" ";
}

// Each contract once with its salary and whether its split is incomplete
// (by the rule of the check of the splits); then two kinds of groups of
// equal rows: the contracts' own (company, incomplete or not, salary) and
// the stored rows of the complete splits (company, unit, salary,
// percentage). The program does the sums, the same on every back end.
rtl::String TextoCosto(int16_t empresa) {
    return u"WITH k AS (SELECT c.cod_empr AS cod_empr, c.cod_empl AS cod_empl, "
           u"c.nro_cont AS nro_cont, COALESCE(c.sue_basi, 0.0) AS sue_basi, "
           u"CASE WHEN " +
           rtl::String(kDistribucionIncompleta) +
           u" THEN 1 ELSE 0 END AS incompleta "
           u"FROM NM_CONTR c "
           u"LEFT JOIN NM_UNDIE u ON u.COD_EMPR = c.cod_empr AND u.COD_EMPL = c.cod_empl "
           u"AND u.NRO_CONT = c.nro_cont " +
           CondicionEmpresa(u"c.cod_empr", empresa) +
           u"GROUP BY c.cod_empr, c.cod_empl, c.nro_cont, c.sue_basi) "
           u"SELECT k.cod_empr AS cod_empr, CAST(NULL AS INTEGER) AS cod_undi, "
           u"k.incompleta AS incompleta, k.sue_basi AS sue_basi, "
           u"CAST(0 AS DOUBLE PRECISION) AS por_undi, COUNT(*) AS filas "
           u"FROM k GROUP BY k.cod_empr, k.incompleta, k.sue_basi "
           u"UNION ALL "
           u"SELECT k.cod_empr, u.COD_UNDI, 0, k.sue_basi, u.POR_UNDI, COUNT(*) "
           u"FROM k JOIN NM_UNDIE u ON u.COD_EMPR = k.cod_empr AND u.COD_EMPL = k.cod_empl "
           u"AND u.NRO_CONT = k.nro_cont "
           u"WHERE k.incompleta = 0 AND u.POR_UNDI <> 0 "
           u"GROUP BY k.cod_empr, u.COD_UNDI, k.sue_basi, u.POR_UNDI "
           u"ORDER BY 1, 2, 3, 4, 5";
}

}  // namespace

void TDtmNmUndie::CrearCosto() {
    QryCosto = new VClientDataSet(this);
    QryCosto->SetName(u"QryCosto");
    QryCosto->SetProviderName(u"DtsPCosto");
    QryCosto->SetCompany(0);
    QryCosto->SetVAuditFields(false);
    frxDBQryCosto = std::make_unique<TfrxCostoDataset>(u"QryCosto");
    frxRCosto = std::make_unique<report::Report>();
    DisenarCosto(*frxRCosto, *frxDBQryCosto);
}

std::vector<CostoEmpresa> TDtmNmUndie::LeerCosto(int16_t empresa) {
    struct Cerrar {
        VClientDataSet* ds;
        ~Cerrar() { ds->Close(); }
    } cerrar{QryCosto};
    auto abrir = [&](const rtl::String& texto) {
        QryCosto->Close();
        QryCosto->SetCommandText(texto);
        QryCosto->Open();
    };
    auto campo = [&](const char16_t* nombre) { return QryCosto->FieldByName(nombre); };

    std::map<int16_t, rtl::String> empresas;
    abrir(u"SELECT COD_EMPR AS cod_empr, TRIM(NOM_EMPR) AS nom_empr FROM GN_EMPRE " +
          CondicionEmpresa(u"COD_EMPR", empresa));
    for (QryCosto->First(); !QryCosto->Eof(); QryCosto->Next()) {
        empresas[static_cast<int16_t>(campo(u"cod_empr")->AsInteger())] =
            campo(u"nom_empr")->AsString();
    }
    std::vector<UnidadCosto> unidades;
    abrir(u"SELECT cod_empr, cod_unid, TRIM(nom_unid) AS nom_unid FROM NM_CUDIS " +
          CondicionEmpresa(u"cod_empr", empresa));
    for (QryCosto->First(); !QryCosto->Eof(); QryCosto->Next()) {
        unidades.push_back({static_cast<int16_t>(campo(u"cod_empr")->AsInteger()),
                            campo(u"cod_unid")->AsInteger(), campo(u"nom_unid")->AsString()});
    }
    std::vector<FilaCosto> filas;
    abrir(TextoCosto(empresa));
    for (QryCosto->First(); !QryCosto->Eof(); QryCosto->Next()) {
        FilaCosto f;
        f.empresa = static_cast<int16_t>(campo(u"cod_empr")->AsInteger());
        if (!campo(u"cod_undi")->IsNull()) {
            f.unidad = campo(u"cod_undi")->AsInteger();
        }
        f.incompleta = campo(u"incompleta")->AsInteger() != 0;
        f.sueldo = campo(u"sue_basi")->AsFloat();
        f.porcentaje = campo(u"por_undi")->AsFloat();
        f.filas = campo(u"filas")->AsLargeInt();
        filas.push_back(f);
    }
    return CalcularCosto(filas, unidades, empresas);
}

void TDtmNmUndie::AbrirCosto(int16_t empresa) {
    frxDBQryCosto->SetCosto(LeerCosto(empresa));
}
