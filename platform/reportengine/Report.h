// A band report: page settings, bands, data sets, variables and the events
// a design answers; prepared into pages, shown in a preview, printed or
// exported.
//
// Bands print by kind: the page header and column header at the top of
// every page, group headers when their field changes, one master data band
// per record, group footers when a group ends, the summary after the last
// record and the page footer at the bottom of every page.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/reportengine/DataSetAdapter.h"
#include "platform/reportengine/Design.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/PreparedReport.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/Api.h"

namespace report {

// Answers a variable at print time; `value` comes in with the variable's
// stored value (unassigned when it has none) and is left alone for names
// the handler does not know.
using GetValueEvent = std::function<void(const rtl::String& name, rtl::Variant& value)>;

// A column of the report's data as the data exports write it: a field of a
// data set, read when each detail is printed, and the kind of its values.
struct RRHH_API DataColumn {
    rtl::String title;
    rtl::String dataSet;
    rtl::String field;
    CellKind kind = CellKind::Text;
};

struct RRHH_API Variable {
    rtl::String name;
    rtl::String category;
    rtl::Variant value;
};

class RRHH_API Report {
  public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    rtl::String name;
    rtl::String title;
    PageSettings page;
    // False: a report over an empty master data set prints no page.
    bool printIfEmpty = true;
    rtl::String dateFormat = u"dd/mm/yyyy";  // d dd m mm yy yyyy
    rtl::String timeFormat = u"hh:nn:ss";    // h hh n nn s ss
    std::function<rtl::DateTime()> clock;    // empty: rtl::DateTime::Now

    GetValueEvent onGetValue;
    // Before anything is prepared; print = false prepares no page.
    std::function<void(bool& print)> beforePrint;

    // The report's data, one row per detail printed; empty: every field
    // the group headers and the master data print, titled by field name.
    std::vector<DataColumn> dataColumns;

    PreviewSettings preview;
    std::vector<ExportFilter> exports;  // offered by the preview
    // The reader chose a detail line in the preview (a double click); true
    // when the choice was taken and the preview should close.
    ChooseDetailEvent onChooseDetail;
    PreviewWindow* previewWindow = nullptr;  // nullptr: CurrentPreviewWindow()

    // Bands. Page header, column header, master data, summary and page
    // footer exist once each; group headers nest in the order they are
    // added (the first is the outermost) and the n-th group footer closes
    // the n-th group.
    Band& AddBand(BandKind kind, rtl::StringView name, double heightMm);
    Band& AddGroupHeader(rtl::StringView name, double heightMm, rtl::StringView groupField,
                         bool repeatOnNewPage = false);
    Band& AddMasterData(rtl::StringView name, double heightMm, rtl::StringView dataSet);
    Band* FindBand(rtl::StringView name) const;
    Band* BandOf(BandKind kind) const;  // the first of that kind
    const std::vector<std::unique_ptr<Band>>& Bands() const { return bands_; }

    // Data sets the layout names; not owned, looked up by Name() ignoring case.
    void AddDataSet(DataSetAdapter& dataSet);
    void RemoveDataSet(rtl::StringView name);
    DataSetAdapter* FindDataSet(rtl::StringView name) const;

    void AddVariable(rtl::StringView name, rtl::StringView category, rtl::Variant value = {});
    const std::vector<Variable>& Variables() const { return variables_; }

    // Prepares the pages. With clearLastReport false the new pages follow
    // those prepared before, numbered on from them. Raises EReportError for
    // a design that names an unknown data set or variable.
    const PreparedReport& PrepareReport(bool clearLastReport = true);
    // Prepares and shows the pages in the preview.
    void ShowReport(bool clearLastReport = true);
    // Shows the pages prepared last (preparing them if there are none).
    void ShowPreparedReport();
    // Prints the pages prepared last (preparing them if there are none).
    void Print(const PrintOptions& options = {});

    const PreparedReport& Prepared() const { return *prepared_; }
    std::shared_ptr<const PreparedReport> PreparedShared() const { return prepared_; }

  private:
    void ShowPages();

    std::vector<std::unique_ptr<Band>> bands_;
    std::vector<DataSetAdapter*> dataSets_;
    std::vector<Variable> variables_;
    std::shared_ptr<PreparedReport> prepared_;
};

}  // namespace report
