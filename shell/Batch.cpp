#include "shell/Batch.h"

#include <stdexcept>

#include "reportengine/Exports.h"
#include "vcl/Buttons.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"

namespace shell {

void PdfFilePreview::Show(const report::PreviewRequest& request) {
    if (request.report == nullptr) {
        throw std::runtime_error("el reporte no tiene páginas");
    }
    report::PdfExportOptions options;
    for (const report::ExportFilter& filter : request.exports) {
        if (filter.format == report::ExportFilter::Format::Pdf) {
            options = filter.pdf;
            break;
        }
    }
    // The file was named on the command line: nobody is there to ask.
    options.overwritePrompt = false;
    options.overwrite = nullptr;
    if (!report::ExportPdf(*request.report, rtl::FromUtf8(path_), options)) {
        throw std::runtime_error("no se escribió el PDF " + path_);
    }
    ++written_;
}

namespace {

// Installs the batch services for one run and puts back the previous ones.
class BatchServices {
  public:
    BatchServices(PdfFilePreview& preview, RecordingErrorDisplay& errors)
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

void WriteReportPdf(vcl::TCustomForm& form, const std::string& pdfPath) {
    auto* command = dynamic_cast<vcl::TControl*>(form.FindComponent(u"spbReporte"));
    if (command == nullptr) {
        throw std::runtime_error("la ventana del módulo no tiene el comando de reporte");
    }
    PdfFilePreview preview(pdfPath);
    RecordingErrorDisplay errors;
    {
        BatchServices services(preview, errors);
        vcl::Click(command);
    }
    if (!errors.Messages().empty()) {
        throw std::runtime_error(rtl::ToUtf8(errors.Messages().front()));
    }
    if (preview.Written() == 0) {
        throw std::runtime_error("el comando de reporte no mostró ningún reporte");
    }
}

}  // namespace shell
