// Report forms of the second report engine: the master template with the
// common header, column header, summary and footer of the host's reports,
// and the unit-employee report derived from it. The module never shows
// them: it lends their printer set-up dialog and page orientation.
#pragma once

#include <memory>

#include "module/reports/FrxDataSet.h"
#include "platform/reportengine/Report.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

class VClientDataSet;

class TRptReporteMaestro : public vcl::TForm {
  public:
    explicit TRptReporteMaestro(vcl::TComponent* owner);
    ~TRptReporteMaestro() override;

    std::unique_ptr<report::Report> QCKReporte;
    VClientDataSet* QryEmpresa;
    VClientDataSet* QryTemp;
    TfrxDBDataset* DtsQryEmpresa;
    vcl::TPrinterSetupDialog* PrinterSetupDialog1;
    report::ExportFilter QRTextFilter1;
    report::ExportFilter QRHTMLFilter1;
    report::ExportFilter QRCSVFilter1;

    // Bands of the template.
    report::Band* PageHeaderBand1;
    report::Band* ColumnHeaderBand1;
    report::Band* DetailBand1;
    report::Band* SmmBndResumen;
    report::Band* PageFooterBand1;

    void FormCreate(vcl::TComponent* Sender);
    void QCKReporteBeforePrint(bool& PrintReport);

    // The object of a band by name; the report's design must hold it.
    report::ReportObject& Objeto(report::Band& band, rtl::StringView name) const;
};

class TRptNmUnemp : public TRptReporteMaestro {
  public:
    explicit TRptNmUnemp(vcl::TComponent* owner);

    report::Band* QRGroup1;
    TfrxDBDataset* DtsQrUndieRpt;
    TfrxDBDataset* DtsQryEmpleados;

    void FormCreate(vcl::TComponent* Sender);
    void DetailBand1BeforePrint(report::Band& Sender, bool& PrintBand);
};

extern TRptNmUnemp* RptNmUnemp;
