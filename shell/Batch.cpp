#include "shell/Batch.h"

#include <stdexcept>

#include "framework/QHistorial.h"
#include "framework/QImportacion.h"
#include "platform/rtl/Files.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"

namespace shell {

namespace {

// The report's own settings of an export (the defaults when it offers
// none). The file was named on the command line: nobody is there to ask
// before it is replaced.
report::ExportFilter BatchExport(const report::PreviewRequest& request,
                                 report::ExportFilter::Format format) {
    report::ExportFilter chosen = report::OfferedExport(request.exports, format);
    for (report::FileExportOptions* options :
         {static_cast<report::FileExportOptions*>(&chosen.pdf),
          static_cast<report::FileExportOptions*>(&chosen.csv),
          static_cast<report::FileExportOptions*>(&chosen.xlsx)}) {
        options->overwritePrompt = false;
        options->overwrite = nullptr;
    }
    return chosen;
}

}  // namespace

void BatchPreview::Show(const report::PreviewRequest& request) {
    if (request.report == nullptr) {
        throw std::runtime_error("el reporte no tiene páginas");
    }
    using Format = report::ExportFilter::Format;
    const report::PreparedReport& prepared = *request.report;
    if (!outputs_.pdf.empty() && !report::ExportPdf(prepared, rtl::FromUtf8(outputs_.pdf),
                                                    BatchExport(request, Format::Pdf).pdf)) {
        throw std::runtime_error("no se escribió el PDF " + outputs_.pdf);
    }
    if (!outputs_.csv.empty()) {
        report::CsvExportOptions options = BatchExport(request, Format::Csv).csv;
        options.style = outputs_.csvStyle;
        if (!report::ExportCsv(prepared, rtl::FromUtf8(outputs_.csv), options)) {
            throw std::runtime_error("no se escribió el CSV " + outputs_.csv);
        }
    }
    if (!outputs_.xlsx.empty()) {
        report::XlsxExportOptions options = BatchExport(request, Format::Xlsx).xlsx;
        options.showProgress = false;
        if (!report::ExportXlsx(prepared, rtl::FromUtf8(outputs_.xlsx), options)) {
            throw std::runtime_error("no se escribió el libro " + outputs_.xlsx);
        }
    }
    if (outputs_.print) {
        report::Print(prepared, outputs_.printing);
    }
    ++shown_;
}

namespace {

// Installs the batch services for one run and puts back the previous ones.
class BatchServices {
  public:
    BatchServices(BatchPreview& preview, RecordingErrorDisplay& errors)
        : previousErrors_(&vcl::Services().ErrorDisplay()) {
        vcl::Services().SetErrorDisplay(&errors);
        report::SetPreviewWindow(&preview);
    }
    ~BatchServices() {
        report::SetPreviewWindow(nullptr);
        vcl::Services().SetErrorDisplay(previousErrors_);
    }
    BatchServices(const BatchServices&) = delete;
    BatchServices& operator=(const BatchServices&) = delete;

  private:
    vcl::IErrorDisplay* previousErrors_;
};

}  // namespace

void RunReportBatch(vcl::TCustomForm& form, const BatchOutputs& outputs) {
    RunCommandBatch(form, u"spbReporte", outputs);
}

void WriteHistoryCsv(vcl::TCustomForm& form, const std::string& path, rtl::CsvStyle style) {
    auto* historial = dynamic_cast<TQHistorial*>(form.FindComponent(u"QHistorialFrm"));
    if (historial == nullptr || !historial->Disponible()) {
        throw std::runtime_error("la ventana del módulo no lleva historial de cambios");
    }
    historial->EscribirCsv(path, style);
}

int RunImportBatch(vcl::TCustomForm& form, const std::string& file, bool dryRun,
                   const std::string& report, rtl::CsvStyle style, std::FILE* summary) {
    auto* importacion = dynamic_cast<TQImportacion*>(form.FindComponent(u"QImportacionFrm"));
    if (importacion == nullptr || !importacion->OnImportar) {
        throw std::runtime_error("la ventana del módulo no importa distribuciones");
    }
    const TResultadoImportacion result = importacion->OnImportar(rtl::FromUtf8(file), !dryRun);
    if (!report.empty()) {
        rtl::WriteWholeFile(report, result.informe.Csv(style));
    }
    for (const rtl::String& line : result.rechazos) {
        std::fprintf(stderr, "rrhh: %s\n", rtl::ToUtf8(line).c_str());
    }
    const bool refused = !result.rechazos.empty();
    std::fprintf(refused ? stderr : summary, refused ? "rrhh: %s\n" : "%s\n",
                 rtl::ToUtf8(result.resumen).c_str());
    return refused ? 1 : 0;
}

void RunCommandBatch(vcl::TCustomForm& form, rtl::StringView name, const BatchOutputs& outputs) {
    auto* command = dynamic_cast<vcl::TControl*>(form.FindComponent(name));
    if (command == nullptr) {
        throw std::runtime_error("la ventana del módulo no tiene el comando de reporte " +
                                 rtl::ToUtf8(name));
    }
    BatchPreview preview(outputs);
    RecordingErrorDisplay errors;
    {
        BatchServices services(preview, errors);
        vcl::Click(command);
    }
    if (!errors.Messages().empty()) {
        throw std::runtime_error(rtl::ToUtf8(errors.Messages().front()));
    }
    if (preview.Shown() == 0) {
        throw std::runtime_error("el comando de reporte no mostró ningún reporte");
    }
}

}  // namespace shell
