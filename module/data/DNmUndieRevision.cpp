// The check of every contract's stored split: the contracts of the selected
// company (all of them under 0) that have no stored row, whose stored total
// is not 100 once the doubles' storage error is set aside, or that hold a
// negative percentage; and the report that lists them.
#include "module/data/DNmUndie.h"
#include "module/data/DistribucionIncompleta.h"
#include "module/reports/RRevision.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A contract is listed once, for the first reason that holds of it.
rtl::String TextoRevision(int16_t empresa) {
    rtl::String texto =
        u"SELECT c.cod_empr AS cod_empr, TRIM(g.NOM_EMPR) AS nom_empr, c.cod_empl AS cod_empl, "
        u"TRIM(COALESCE(e.NOM_EMPL, '') || ' ' || COALESCE(e.APE_EMPL, '')) AS nombre, "
        u"c.nro_cont AS nro_cont, COALESCE(SUM(u.POR_UNDI), 0.0) AS total, "
        u"COUNT(u.COD_UNDI) AS unidades, "
        u"CASE WHEN COUNT(u.COD_UNDI) = 0 THEN 'sin_distribucion' "
        u"WHEN MIN(u.POR_UNDI) < 0 THEN 'porcentaje_negativo' "
        u"ELSE 'total_distinto' END AS motivo "
        u"FROM NM_CONTR c "
        u"LEFT JOIN NM_UNDIE u ON u.COD_EMPR = c.cod_empr AND u.COD_EMPL = c.cod_empl "
        u"AND u.NRO_CONT = c.nro_cont "
        u"LEFT JOIN BI_EMPLE e ON e.COD_EMPR = c.cod_empr AND e.COD_EMPL = c.cod_empl "
        u"LEFT JOIN GN_EMPRE g ON g.COD_EMPR = c.cod_empr ";
    // The company is a number of ours: it goes into the text as one.
    if (empresa != 0) {
        texto += u"WHERE c.cod_empr = " + rtl::IntToStr(empresa) + u" ";
    }
    texto +=
        u"GROUP BY c.cod_empr, g.NOM_EMPR, c.cod_empl, e.NOM_EMPL, e.APE_EMPL, c.nro_cont "
        u"HAVING ";
    texto += kDistribucionIncompleta;
    texto += u" ORDER BY c.cod_empr, c.cod_empl, c.nro_cont";
    return texto;
}

}  // namespace

void TDtmNmUndie::CrearRevision() {
    QryRevision = new VClientDataSet(this);
    QryRevision->SetName(u"QryRevision");
    QryRevision->SetProviderName(u"DtsPRevision");
    QryRevision->SetCompany(0);
    QryRevision->SetVAuditFields(false);
    frxDBQryRevision = new TfrxDBDataset(this);
    frxDBQryRevision->SetName(u"frxDBQryRevision");
    frxDBQryRevision->SetDataSet(QryRevision);
    frxDBQryRevision->SetUserName(u"QryRevision");
    frxRRevision = std::make_unique<report::Report>();
    DisenarRevision(*frxRRevision);
    frxRRevision->AddDataSet(*frxDBQryRevision);
    frxRRevision->onGetValue = [this](const rtl::String& name, rtl::Variant& value) {
        if (name == u"TextoMotivo" && QryRevision->Active() && !QryRevision->IsEmpty()) {
            value = TextoMotivo(QryRevision->FieldByName(u"motivo")->AsString());
        }
    };
}

void TDtmNmUndie::AbrirRevision(int16_t empresa) {
    QryRevision->Close();
    QryRevision->SetCommandText(TextoRevision(empresa));
    QryRevision->Open();
}
