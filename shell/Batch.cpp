/*
 * Runs a form's report, history and import work with nobody at the screen. A report starts in
 * RunCommandBatch, which finds a control by name, installs a preview and an error recorder through
 * BatchServices and clicks the control. While the click runs, BatchPreview::Show turns the report
 * into files and a print. Afterwards the recorded messages and the count of reports shown decide
 * whether the run failed. Failures raise std::runtime_error, except a refused import, which is
 * told by the exit status.
 */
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
// none), as a batch run writes the file: it was named on the command line,
// so nobody is there to ask before it is replaced.
report::ExportFilter BatchExport(const report::PreviewRequest& request, report::ExportFormat format,
                                 rtl::CsvStyle csvStyle) {
    report::ExportFilter chosen = report::OfferedExport(request.exports, format);
    chosen.File().overwritePrompt = false;
    chosen.File().overwrite = nullptr;
    // get_if gives null when the options hold another format, so both blocks are tried for each
    // export and at most one applies.
    if (auto* csv = std::get_if<report::CsvExportOptions>(&chosen.options)) {
        csv->style = csvStyle;
    }
    if (auto* xlsx = std::get_if<report::XlsxExportOptions>(&chosen.options)) {
        xlsx->showProgress = false;
    }
    return chosen;
}

}  // namespace

void BatchPreview::Show(const report::PreviewRequest& request) {
    if (request.report == nullptr) {
        throw std::runtime_error("el reporte no tiene páginas");
    }
    using Format = report::ExportFormat;
    // The paths are references into outputs_, which outlives this local table.
    const struct {
        const std::string& path;
        Format format;
        const char* what;
    } files[] = {
        {outputs_.pdf, Format::Pdf, "el PDF"},
        {outputs_.csv, Format::Csv, "el CSV"},
        {outputs_.xlsx, Format::Xlsx, "el libro"},
    };
    for (const auto& file : files) {
        // An empty path means the output was not asked for, and the test stops before RunExport is
        // reached.
        if (!file.path.empty() &&
            !report::RunExport(BatchExport(request, file.format, outputs_.csvStyle),
                               *request.report, rtl::FromUtf8(file.path))) {
            // The throw ends the whole request: if the CSV fails after the PDF, the PDF stays
            // written, and the workbook and the print are not tried.
            throw std::runtime_error(std::string("no se escribió ") + file.what + " " + file.path);
        }
    }
    if (outputs_.print) {
        report::Print(*request.report, outputs_.printing);
    }
    // Counted last, so a report whose outputs failed does not count as shown.
    ++shown_;
}

namespace {

// Installs the batch services for one run and puts back the previous ones.
class BatchServices {
  public:
    BatchServices(BatchPreview& preview, RecordingErrorDisplay& errors)
        : previousErrors_(&vcl::Services().ErrorDisplay()) {
        // The initialiser has already saved the display in force; reading it after this line would
        // save the batch one.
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
    // A missing component and one of another type both give null here, so one check covers them.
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
    // The second argument asks for the write, hence the negation: a dry run passes false.
    const TResultadoImportacion result = importacion->OnImportar(rtl::FromUtf8(file), !dryRun);
    // Written before the refusals are looked at, so a refused file gets its report too.
    if (!report.empty()) {
        rtl::WriteWholeFile(report, result.informe.Csv(style));
    }
    for (const rtl::String& line : result.rechazos) {
        std::fprintf(stderr, "rrhh: %s\n", rtl::ToUtf8(line).c_str());
    }
    // One refusal is enough. With two of them, standard error gets three lines with the prefix and
    // the status is 1; with none, the bare summary goes to `summary` and the status is 0.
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
    // Both objects are declared outside the block because the installed services point to them
    // until BatchServices is destroyed.
    BatchPreview preview(outputs);
    RecordingErrorDisplay errors;
    {
        BatchServices services(preview, errors);
        vcl::Click(command);
    }
    // Checked before the count, so a form that showed a message and no report fails with its own
    // words and not the general ones below.
    if (!errors.Messages().empty()) {
        throw std::runtime_error(rtl::ToUtf8(errors.Messages().front()));
    }
    if (preview.Shown() == 0) {
        throw std::runtime_error("el comando de reporte no mostró ningún reporte");
    }
}

}  // namespace shell
