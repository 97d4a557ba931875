/*
 * Connects the form to the application server and keeps its master list narrowed to one company.
 * The selected company travels in the application's Tag: FormCreate writes it from the login
 * value, and ConsultarMaestro reads it again at each query. FormCreate also saves the master's
 * designed text, which has to happen before the first query because each query rebuilds its text
 * from that copy.
 */
#include "host/FormaMaestro.h"

#include "db/DataSource.h"
#include "host/Ugnnorma.h"
#include "host/VClientDataSet.h"
#include "host/VDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"

TfrmFormaMaestro::TfrmFormaMaestro(vcl::TComponent* owner) : vcl::TCustomForm(owner) {
    SetBounds(800, 600);
    DCOMCnction = new VDCOMConnection(this);
    DCOMCnction->SetName(u"DCOMCnction");
    dtsFrm = new db::TDataSource(this);
    dtsFrm->SetName(u"dtsFrm");
    CdsTemporal = new VClientDataSet(this);
    CdsTemporal->SetName(u"CdsTemporal");
    CdsTemporal->SetProviderName(u"DtsPTemporal");
    CdsTemporal->SetRemoteServer(DCOMCnction);
    OnCreate = [this](vcl::TComponent* sender) { FormCreate(sender); };
}

TfrmFormaMaestro::~TfrmFormaMaestro() = default;

void TfrmFormaMaestro::FormCreate(vcl::TComponent* /*sender*/) {
    DCOMCnction->SetConnected(true);
    // The login's company is the one selected at start; blank means all.
    int32_t empresa = 0;
    if (!rtl::Trim(gStParEmp).empty()) {
        empresa = rtl::StrToInt(gStParEmp);
    }
    vcl::Application().SetTag(empresa);
    // Taken before the first narrowing. Read after a query, the text would already hold one
    // company's condition, and a change of company would add a second.
    if (auto* maestro = dynamic_cast<VClientDataSet*>(dtsFrm->DataSet())) {
        textoBaseMaestro_ = maestro->CommandText();
    }
    ConsultarMaestro();
}

void TfrmFormaMaestro::ConsultarMaestro() {
    db::TDataSet* maestro = dtsFrm->DataSet();
    if (maestro == nullptr) {
        return;
    }
    maestro->Close();
    if (auto* cds = dynamic_cast<VClientDataSet*>(maestro)) {
        // The condition goes into the text itself: reports copy the list's
        // text into their own queries, and bound values would not travel.
        rtl::String texto = textoBaseMaestro_;
        const int empresa = vcl::Application().Tag();
        if (empresa != 0) {
            // For company 3, a text without WHERE gains " WHERE cod_empr = 3" and one that has it
            // gains " AND cod_empr = 3".
            const bool tieneWhere = rtl::UpperCase(texto).find(u"WHERE") != rtl::String::npos;
            texto +=
                (tieneWhere ? u" AND cod_empr = " : u" WHERE cod_empr = ") + rtl::IntToStr(empresa);
        }
        cds->SetCommandText(texto);
    }
    maestro->Open();
}

void TfrmFormaMaestro::CambiarTamano(int width, int height) {
    SetBounds(width, height);
}

void TfrmFormaMaestro::CambiarAltura(int height) {
    SetBounds(Width(), height);
}
