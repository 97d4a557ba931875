/*
 * Answers for a report preview without a window, or passes the preview on to the application. The
 * headless window stores the request it is shown, and its later calls read the report, commands
 * and exports from that copy, so Show has to come first. The other window turns a request into a
 * document for the preview service. CurrentPreviewWindow picks a window that was set, else the
 * service.
 */
#include "platform/reportengine/Preview.h"

#include "platform/reportengine/Errors.h"

namespace report {

void HeadlessPreview::Show(const PreviewRequest& request) {
    // The copy shares ownership of the report, so its pages stay readable after the caller drops
    // its own pointer.
    request_ = request;
    ++showCount_;
}

const PreparedReport& HeadlessPreview::Report() const {
    if (!request_.report) {
        throw EReportError(u"La vista previa no tiene ningún reporte");
    }
    return *request_.report;
}

int HeadlessPreview::PageCount() const {
    return request_.report ? request_.report->PageCount() : 0;
}

std::vector<rtl::String> HeadlessPreview::PageTexts(int pageIndex) const {
    return Report().PageTexts(pageIndex);
}

bool HeadlessPreview::Offers(PreviewCommand command) const {
    // Each command is one bit: with Print and Export set (1 + 8 = 9), Export gives 9 & 8 = 8,
    // true, and Find gives 9 & 32 = 0, false.
    return (request_.settings.commands & static_cast<uint32_t>(command)) != 0;
}

bool HeadlessPreview::Export(size_t exportIndex, const rtl::String& path) const {
    if (!Offers(PreviewCommand::Export) || exportIndex >= request_.exports.size()) {
        throw EReportError(u"La vista previa no ofrece esa exportación");
    }
    return RunExport(request_.exports[exportIndex], Report(), path);
}

bool HeadlessPreview::ChooseDetail(int pageIndex, int row) const {
    const DetailLine line = DetailLineOf(Report(), pageIndex, row);
    // The handler is tested before the call because calling an empty std::function throws.
    return line.Found() && request_.onChooseDetail && request_.onChooseDetail(line);
}

void HeadlessPreview::Print(const PrintOptions& options) const {
    if (!Offers(PreviewCommand::Print)) {
        throw EReportError(u"La vista previa no ofrece impresión");
    }
    report::Print(Report(), options);
}

void HeadlessPreview::Clear() {
    // The default settings offer all commands again, so a Print after this fails in Report(), not
    // in Offers.
    request_ = {};
    showCount_ = 0;
}

rtl::String PreviewCommandName(PreviewCommand command) {
    switch (command) {
        case PreviewCommand::Print:
            return u"print";
        case PreviewCommand::Load:
            return u"load";
        case PreviewCommand::Save:
            return u"save";
        case PreviewCommand::Export:
            return u"export";
        case PreviewCommand::Zoom:
            return u"zoom";
        case PreviewCommand::Find:
            return u"find";
        case PreviewCommand::Outline:
            return u"outline";
        case PreviewCommand::PageSetup:
            return u"page setup";
        case PreviewCommand::Tools:
            return u"tools";
        case PreviewCommand::Edit:
            return u"edit";
        case PreviewCommand::PageNavigation:
            return u"page navigation";
        case PreviewCommand::QuickExport:
            return u"quick export";
    }
    return {};
}

namespace {

// Hands the pages to the application's preview service.
class ServicesPreview : public PreviewWindow {
  public:
    void Show(const PreviewRequest& request) override {
        PreviewPages document;
        document.title = request.report ? request.report->title : rtl::String();
        document.pageCount = request.report ? request.report->PageCount() : 0;
        // Stops at the first bit outside the mask (4096 after 2048), so the command bits must stay
        // without gaps.
        for (uint32_t bit = 1; bit & kAllPreviewCommands; bit <<= 1) {
            if (request.settings.commands & bit) {
                document.commands.push_back(PreviewCommandName(static_cast<PreviewCommand>(bit)));
            }
        }
        document.request = request;
        vcl::Services().ReportPreview().Show(document);
    }
};

PreviewWindow* gCurrentPreview = nullptr;

}  // namespace

void SetPreviewWindow(PreviewWindow* window) {
    // Only the pointer is kept: the window must outlive its use here.
    gCurrentPreview = window;
}

PreviewWindow& CurrentPreviewWindow() {
    static ServicesPreview services;
    return gCurrentPreview ? *gCurrentPreview : services;
}

}  // namespace report
