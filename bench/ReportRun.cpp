/*
 * Times the report button inside the current process. The click runs the command, which hands its
 * pages to the installed PdfExportingPreview; Show exports them and keeps the report, row count
 * and two time stamps, which RunReportCommand reads after the click returns. The form, data module
 * and preview window are shared globals, so criteria and preview must be set before the click.
 */
#include "bench/ReportRun.h"

#include <QFile>
#include <QString>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "bench/Bench.h"
#include "bench/Fixtures.h"
#include "framework/QConsultaEjemplo.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"

namespace bench {
namespace {

// The preview that exports what it is shown with the report's PDF export
// and returns once the file is written.
class PdfExportingPreview final : public report::PreviewWindow {
  public:
    explicit PdfExportingPreview(std::string path) : path_(std::move(path)) {}

    void Show(const report::PreviewRequest& request) override {
        // Taken before the export, so it ends the prepare span and starts the export span.
        shownAt_ = std::chrono::steady_clock::now();
        const report::ExportFilter* pdf = nullptr;
        for (const auto& filter : request.exports) {
            if (filter.format == report::ExportFilter::Format::Pdf) {
                pdf = &filter;
                break;
            }
        }
        if (pdf == nullptr || request.report == nullptr) {
            throw std::runtime_error("the preview was offered no PDF export");
        }
        if (!report::RunExport(*pdf, *request.report, rtl::FromUtf8(path_))) {
            throw std::runtime_error("the PDF export was declined");
        }
        // Set only after the export succeeded, so a null Shown() means no report got this far.
        shown_ = request.report;
        rows_ = DtmNmUndie->QrUndieRpt->RecordCount();
        exportedAt_ = std::chrono::steady_clock::now();
    }

    const report::PreparedReport* Shown() const { return shown_.get(); }
    // The report query's rows: every one is a detail of this report.
    int Rows() const { return rows_; }
    std::chrono::steady_clock::time_point ShownAt() const { return shownAt_; }
    std::chrono::steady_clock::time_point ExportedAt() const { return exportedAt_; }

  private:
    std::string path_;
    std::shared_ptr<const report::PreparedReport> shown_;
    int rows_ = 0;
    std::chrono::steady_clock::time_point shownAt_;
    std::chrono::steady_clock::time_point exportedAt_;
};

}  // namespace

void RunReportCommand(const ReportRequest& request, Results& out) {
    StartQt(request.workDir);
    ResetPeakRss();
    LoadModule(request.params, request.company);
    if (request.warm) {
        FrmNmUndie->QSDBQbe->SetValor(u"tip_cont", u"F");
        FrmNmUndie->QSDBQbe->SetValor(u"cod_turn", u"1");
        PdfExportingPreview earlier(request.pdf + ".warm.pdf");
        report::SetPreviewWindow(&earlier);
        vcl::Click(FrmNmUndie->spbReporte);
        // Uninstalled before the local preview goes out of scope, so no pointer to it remains.
        report::SetPreviewWindow(nullptr);
        // Empties the criteria again, or the measured run would keep the warm run's filter even
        // when tenth is false.
        FrmNmUndie->QSDBQbe->SetValor(u"tip_cont", u"");
        FrmNmUndie->QSDBQbe->SetValor(u"cod_turn", u"");
        std::remove((request.pdf + ".warm.pdf").c_str());
    }
    if (request.tenth) {
        FrmNmUndie->QSDBQbe->SetValor(u"tip_cont", u"F");
        FrmNmUndie->QSDBQbe->SetValor(u"cod_turn", u"1");
    }
    PdfExportingPreview preview(request.pdf);
    report::SetPreviewWindow(&preview);

    const double before = StatusMb("VmRSS");
    // Resets the peak a second time, so that loading the module and the warm run do not count
    // towards it.
    ResetPeakRss();
    bool clicked = false;
    const auto start = std::chrono::steady_clock::now();
    const double seconds = Seconds([&] { clicked = vcl::Click(FrmNmUndie->spbReporte); });
    const double peak = StatusMb("VmHWM");
    // A click can succeed without reaching the preview, so both are checked.
    if (!clicked || preview.Shown() == nullptr) {
        throw std::runtime_error("the report button showed no report");
    }
    // QFile gives size 0 for a missing file too, so this catches both an absent and an empty PDF.
    if (QFile(QString::fromStdString(request.pdf)).size() == 0) {
        throw std::runtime_error("the report left no PDF");
    }
    using Span = std::chrono::duration<double>;
    out["seconds"] = ToText(seconds);
    // With the click at 0 s, Show entered at 3 s and the export done at 5 s, prepare is 3 and
    // export 2; seconds also includes whatever the command does after Show returns.
    out["prepare_seconds"] = ToText(Span(preview.ShownAt() - start).count());
    out["export_seconds"] = ToText(Span(preview.ExportedAt() - preview.ShownAt()).count());
    out["pages"] = std::to_string(preview.Shown()->PageCount());
    out["rows"] = std::to_string(preview.Rows());
    out["peak_rss_mb"] = ToText(peak);
    out["rss_before_mb"] = ToText(before);
    // Read after the click, so it is the text the command left; the floor runs replay it.
    out["sql"] = rtl::ToUtf8(DtmNmUndie->QrUndieRpt->CommandText());
}

}  // namespace bench
