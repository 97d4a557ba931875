// The batch run: the form's report command, with a preview that writes the
// report it is shown to files and the printer instead of showing it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/Csv.h"
#include "platform/vcl/Services.h"

namespace vcl {
class TCustomForm;
}

namespace shell {

// What a batch run makes of the report; any of them, all from one run.
struct BatchOutputs {
    std::string pdf;   // the report as PDF, with the report's own PDF settings
    std::string csv;   // the report's data as CSV
    std::string xlsx;  // the report's data as a workbook
    rtl::CsvStyle csvStyle = rtl::CsvStyle::Regional;
    bool print = false;
    report::PrintOptions printing;  // printer or PDF file, pages, copies, orientation
};

// Writes each report it is shown to the outputs.
class BatchPreview : public report::PreviewWindow {
  public:
    explicit BatchPreview(BatchOutputs outputs) : outputs_(std::move(outputs)) {}
    void Show(const report::PreviewRequest& request) override;
    int Shown() const { return shown_; }

  private:
    BatchOutputs outputs_;
    int shown_ = 0;
};

// Keeps the messages the form shows; a batch run fails on the first.
class RecordingErrorDisplay : public vcl::IErrorDisplay {
  public:
    void ShowError(const rtl::String& message) override { messages_.push_back(message); }
    const std::vector<rtl::String>& Messages() const { return messages_; }

  private:
    std::vector<rtl::String> messages_;
};

// Clicks the form's report command (spbReporte) and makes the outputs of
// the report it shows. Raises std::runtime_error with the message the form
// showed, or when no report came out. The services in force are restored.
void RunReportBatch(vcl::TCustomForm& form, const BatchOutputs& outputs);
// The same with the command of another report: the split check (spbRevisar),
// the cost per unit (spbCosto).
void RunCommandBatch(vcl::TCustomForm& form, rtl::StringView command, const BatchOutputs& outputs);
// Writes the history of changes of the selected company as CSV (the base
// form's history, QHistorialFrm). Raises std::runtime_error.
void WriteHistoryCsv(vcl::TCustomForm& form, const std::string& path, rtl::CsvStyle style);

// Imports the splits of `file` through the form's import (QImportacionFrm):
// checked, and written unless `dryRun`. Writes the check's list to `report`
// as CSV when one is named. Returns the exit status: 0 when the file passed
// the check, 1 when it refused a contract (each refusal and the summary on
// standard error; otherwise the summary on `summary`). Raises
// std::runtime_error when the file cannot be read or the write failed.
int RunImportBatch(vcl::TCustomForm& form, const std::string& file, bool dryRun,
                   const std::string& report, rtl::CsvStyle style, std::FILE* summary);

}  // namespace shell
