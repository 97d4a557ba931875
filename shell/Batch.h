// The batch run: the form's report command, with a preview that writes the
// report it is shown into a PDF file instead of showing it.
#pragma once

#include <string>
#include <vector>

#include "reportengine/Preview.h"
#include "vcl/Services.h"

namespace vcl {
class TCustomForm;
}

namespace shell {

// Writes each report it is shown to one file, with the settings of the
// report's own PDF export when it offers one.
class PdfFilePreview : public report::PreviewWindow {
  public:
    explicit PdfFilePreview(std::string path) : path_(std::move(path)) {}
    void Show(const report::PreviewRequest& request) override;
    int Written() const { return written_; }

  private:
    std::string path_;
    int written_ = 0;
};

// Keeps the messages the form shows; a batch run fails on the first.
class RecordingErrorDisplay : public vcl::IErrorDisplay {
  public:
    void ShowError(const rtl::String& message) override { messages_.push_back(message); }
    const std::vector<rtl::String>& Messages() const { return messages_; }

  private:
    std::vector<rtl::String> messages_;
};

// Clicks the form's report command (spbReporte) and writes the report it
// shows to `pdfPath`. Raises std::runtime_error with the message the form
// showed, or when no report came out. The services in force are restored.
void WriteReportPdf(vcl::TCustomForm& form, const std::string& pdfPath);

}  // namespace shell
