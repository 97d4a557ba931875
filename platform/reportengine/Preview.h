// The report preview. Reports show in the application's preview service
// (vcl::Services().ReportPreview()) unless a PreviewWindow is set: the
// service receives a PreviewPages document, which a window that knows this
// engine draws (RenderPageBitmap) and exports (RunExport). HeadlessPreview
// records what it was shown, for tests and batch runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/reportengine/Exports.h"
#include "platform/reportengine/PreparedReport.h"
#include "platform/rtl/Api.h"
#include "platform/vcl/Services.h"

namespace report {

enum class PreviewCommand : uint32_t {
    Print = 1u << 0,
    Load = 1u << 1,
    Save = 1u << 2,
    Export = 1u << 3,
    Zoom = 1u << 4,
    Find = 1u << 5,
    Outline = 1u << 6,
    PageSetup = 1u << 7,
    Tools = 1u << 8,
    Edit = 1u << 9,
    PageNavigation = 1u << 10,
    QuickExport = 1u << 11,
};
using PreviewCommandSet = uint32_t;
inline constexpr PreviewCommandSet kAllPreviewCommands = (1u << 12) - 1;
constexpr PreviewCommandSet operator|(PreviewCommand a, PreviewCommand b) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b);
}

struct RRHH_API PreviewSettings {
    PreviewCommandSet commands = kAllPreviewCommands;
    int zoomPercent = 100;
};

// A detail line of a prepared page: where it is printed and its data, one
// cell per data column (PreparedReport::dataColumns).
struct RRHH_API DetailLine {
    int page = -1;  // 0-based; -1: none
    int row = -1;   // among the page's detail lines
    RectMm rect;    // millimetres from the page's corner, the page's width across
    std::vector<rtl::String> columns;
    std::vector<rtl::String> cells;
    bool Found() const { return page >= 0; }
    // The cell under a column's title, ignoring case; empty when none.
    rtl::String Cell(rtl::StringView column) const;
};
// The detail line printed at a point of a page, or none. A page whose lines
// cannot be told apart (a detail band that prints nothing) has none.
RRHH_API DetailLine DetailLineAt(const PreparedReport& report, int pageIndex, double xMm,
                                 double yMm);
// The `row`-th detail line of a page, or none.
RRHH_API DetailLine DetailLineOf(const PreparedReport& report, int pageIndex, int row);

// Answers a chosen detail line; true: taken, the preview closes.
using ChooseDetailEvent = std::function<bool(const DetailLine& line)>;

// What a preview is handed: the pages (which its edit command may change),
// the commands it offers, the exports its export command runs, and what a
// chosen detail line does (nothing when empty).
struct RRHH_API PreviewRequest {
    std::shared_ptr<PreparedReport> report;
    PreviewSettings settings;
    std::vector<ExportFilter> exports;
    ChooseDetailEvent onChooseDetail;
};

// The document handed to the application's preview service: title, page
// count and command names ("print", "export", ...) for any preview, the
// pages themselves for one that knows this engine.
struct RRHH_API PreviewPages : vcl::PreviewDocument {
    PreviewRequest request;
};
RRHH_API rtl::String PreviewCommandName(PreviewCommand command);

// An occurrence of a searched text on a prepared page.
struct RRHH_API TextMatch {
    int page = -1;        // 0-based; -1: none
    uint32_t item = 0;    // into Page::texts
    uint32_t offset = 0;  // into the item's text
    uint32_t length = 0;
    RectMm rect;  // where it is drawn, millimetres from the page's corner
    bool Found() const { return page >= 0; }
};
// The first occurrence of `text`, ignoring case, after `after` (by page,
// then by the order the texts were placed in, then by position), going on
// from the first page after the last; from the start when `after` is none.
RRHH_API TextMatch FindText(const PreparedReport& report, rtl::StringView text,
                            const TextMatch& after = {});

class RRHH_API PreviewWindow {
  public:
    virtual ~PreviewWindow() = default;
    // Shows the pages; a modal window returns when the user closes it.
    virtual void Show(const PreviewRequest& request) = 0;
};

class RRHH_API HeadlessPreview : public PreviewWindow {
  public:
    void Show(const PreviewRequest& request) override;

    int ShowCount() const { return showCount_; }
    bool HasReport() const { return request_.report != nullptr; }
    // The last report shown; raises EReportError before any.
    const PreparedReport& Report() const;
    int PageCount() const;
    std::vector<rtl::String> PageTexts(int pageIndex) const;
    bool Offers(PreviewCommand command) const;
    int ZoomPercent() const { return request_.settings.zoomPercent; }
    const std::vector<ExportFilter>& Exports() const { return request_.exports; }

    // The preview's commands, as a batch run uses them.
    bool Export(size_t exportIndex, const rtl::String& path) const;
    // Chooses the `row`-th detail line of a page, as a double click on it
    // would; false when there is none or nobody took it.
    bool ChooseDetail(int pageIndex, int row) const;
    void Print(const PrintOptions& options) const;
    void Clear();

  private:
    PreviewRequest request_;
    int showCount_ = 0;
};

// The preview reports show in unless they name their own; nullptr goes
// back to the application's preview service.
RRHH_API void SetPreviewWindow(PreviewWindow* window);
RRHH_API PreviewWindow& CurrentPreviewWindow();

}  // namespace report
