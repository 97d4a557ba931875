/*
 * Holds a report's design (bands, data sets and variables) and turns it into prepared pages to
 * show or print. PrepareReport runs the preparer over the design, and showing and printing then
 * work on its result. ShowReport prepares each time, while ShowPreparedReport and Print do so only
 * when there are no pages, so a design changed after preparing does not reach them until
 * PrepareReport runs again.
 */
#include "platform/reportengine/Report.h"

#include <algorithm>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/detail/Preparer.h"
#include "platform/reportengine/detail/QtBridge.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"

namespace report {

// Starts with an empty report, not null: the methods below dereference it unchecked.
Report::Report() : prepared_(std::make_shared<PreparedReport>()) {}
Report::~Report() = default;

Band& Report::AddBand(BandKind kind, rtl::StringView name, double heightMm) {
    // Groups can nest, so their headers and footers may repeat; a second band of another kind is
    // refused before anything is added.
    const bool single = kind != BandKind::GroupHeader && kind != BandKind::GroupFooter;
    if (single && BandOf(kind) != nullptr) {
        throw EReportError(u"El reporte ya tiene una banda del tipo de '" + rtl::String(name) +
                           u"'");
    }
    // Each band has its own allocation, so references handed out earlier survive the vector's
    // growth.
    bands_.push_back(std::make_unique<Band>(kind, name, heightMm));
    return *bands_.back();
}

Band& Report::AddGroupHeader(rtl::StringView name, double heightMm, rtl::StringView groupField,
                             bool repeatOnNewPage) {
    Band& band = AddBand(BandKind::GroupHeader, name, heightMm);
    band.groupField = rtl::String(groupField);
    band.repeatOnNewPage = repeatOnNewPage;
    return band;
}

Band& Report::AddMasterData(rtl::StringView name, double heightMm, rtl::StringView dataSet) {
    Band& band = AddBand(BandKind::MasterData, name, heightMm);
    band.dataSet = rtl::String(dataSet);
    return band;
}

Band* Report::FindBand(rtl::StringView name) const {
    for (const auto& band : bands_) {
        if (rtl::SameText(band->name, name)) {
            return band.get();
        }
    }
    return nullptr;
}

Band* Report::BandOf(BandKind kind) const {
    for (const auto& band : bands_) {
        if (band->kind == kind) {
            return band.get();
        }
    }
    return nullptr;
}

void Report::AddDataSet(DataSetAdapter& dataSet) {
    // A data set of the same name is replaced, not doubled. Only the pointer is stored, so the
    // adapter must outlive its place in the list.
    RemoveDataSet(dataSet.Name());
    dataSets_.push_back(&dataSet);
}

void Report::RemoveDataSet(rtl::StringView name) {
    std::erase_if(dataSets_, [&](DataSetAdapter* d) { return rtl::SameText(d->Name(), name); });
}

DataSetAdapter* Report::FindDataSet(rtl::StringView name) const {
    for (DataSetAdapter* d : dataSets_) {
        if (rtl::SameText(d->Name(), name)) {
            return d;
        }
    }
    return nullptr;
}

void Report::AddVariable(rtl::StringView name, rtl::StringView category, rtl::Variant value) {
    // A known name keeps its place in the list and takes the new category and value.
    for (Variable& v : variables_) {
        if (rtl::SameText(v.name, name)) {
            v.category = rtl::String(category);
            v.value = std::move(value);
            return;
        }
    }
    variables_.push_back({rtl::String(name), rtl::String(category), std::move(value)});
}

const PreparedReport& Report::PrepareReport(bool clearLastReport) {
    detail::EnsureGuiApplication();
    if (clearLastReport) {
        // Built aside and swapped in only on success: a failure keeps the old pages, and a preview
        // still holding the old report is not disturbed.
        auto fresh = std::make_shared<PreparedReport>();
        fresh->title = title;
        fresh->pageSettings = page;
        detail::Preparer(*this, *fresh).Run();
        prepared_ = std::move(fresh);
        return *prepared_;
    }
    // Appending: a failure leaves the pages prepared before as they were.
    const int before = prepared_->PageCount();
    try {
        detail::Preparer(*this, *prepared_).Run();
    } catch (...) {
        // With 5 pages before and 2 added when the failure comes, this cuts back to 5.
        prepared_->TruncatePages(before);
        throw;
    }
    return *prepared_;
}

void Report::ShowPages() {
    // The preview waits for the reader: the action's reads are over.
    vcl::WaitingForUser();
    // The report's own window goes before the shared one.
    PreviewWindow& window = previewWindow ? *previewWindow : CurrentPreviewWindow();
    window.Show({prepared_, preview, exports, onChooseDetail});
}

void Report::ShowPreparedReport() {
    if (prepared_->PageCount() == 0) {
        PrepareReport(true);
    }
    ShowPages();
}

void Report::ShowReport(bool clearLastReport) {
    PrepareReport(clearLastReport);
    ShowPages();
}

void Report::Print(const PrintOptions& options) {
    if (prepared_->PageCount() == 0) {
        PrepareReport(true);
    }
    report::Print(*prepared_, options);
}

}  // namespace report
