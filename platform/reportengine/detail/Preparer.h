// Lays a report's bands out into pages. Private to the engine.
#pragma once

#include <vector>

#include "platform/reportengine/Report.h"
#include "platform/reportengine/detail/TextMeasurer.h"

namespace report::detail {

// A number as a text object shows it: by the format, or empty for no value.
rtl::String FormattedNumber(const NumberFormat& format, const rtl::Variant& value);

class Preparer {
  public:
    Preparer(Report& report, PreparedReport& out);
    // Appends the report's pages to `out`.
    void Run();

  private:
    struct Placed {
        const ReportObject* object = nullptr;
        double top = 0;
        double height = 0;
        rtl::String text;
        uint16_t style = 0;
        bool deferred = false;
        int image = -1;
        RectMm imageRect;
        std::vector<ChartBar> bars;  // of a chart, as it shows them
    };
    struct GroupState {
        Band* header = nullptr;
        Band* footer = nullptr;
        bool open = false;
    };
    struct DeferredText {
        int page;
        size_t item;
    };
    struct DataCell {
        DataSetAdapter* data;
        rtl::String field;
    };

    void Validate() const;
    void ValidateObject(const Band& band, const ReportObject& object) const;
    DataSetAdapter& DataSetNamed(const rtl::String& name, const rtl::String& user) const;

    // For each record, the outermost group it opens (groups_.size(): none),
    // and 0 after the last record.
    std::vector<size_t> GroupBreaks(DataSetAdapter& data) const;
    void RunMasterData(Band& master, DataSetAdapter& data);
    void OpenGroups(size_t from, double keepWithMm);
    void CloseGroups(size_t downTo);

    void StartPage();
    void FinishPage(bool last);
    void PlaceFooter(bool last);
    int PageNumber() const { return out_.PageCount() + 1; }
    void ResolveDataColumns();
    void AddDataRow();
    bool WantsPrint(Band& band);
    // Places a band that passed its before-print event, on a new page when
    // it (with `keepWithMm` below it) does not fit above the page footer.
    void PlaceFlowing(Band& band, double keepWithMm);
    void PlaceAt(Band& band, double top);

    double Layout(Band& band);
    void LayoutText(const Band& band, const TextObject& text, Placed& placed);
    void LayoutPicture(const PictureObject& picture, Placed& placed);
    void EmitChart(const ChartObject& chart, const Placed& placed, float left, float top);
    void ApplyShifts();
    void Emit(const Band& band, double top, double height);

    void ComposeText(const TextObject& text, rtl::String& out, bool& deferred);
    rtl::String VariableText(const TextPart& part, const NumberFormat& format);
    int ImageFor(const rtl::Blob& bytes);
    void ResolveDeferred();

    Report& report_;
    PreparedReport& out_;
    Page page_;  // the page being laid out
    std::vector<DataCell> dataCells_;
    TextMeasurer measurer_;
    rtl::DateTime now_;

    Band* pageHeader_ = nullptr;
    Band* columnHeader_ = nullptr;
    Band* summary_ = nullptr;
    Band* pageFooter_ = nullptr;
    std::vector<GroupState> groups_;

    int pagesInRun_ = 0;
    int detailCount_ = 0;
    double y_ = 0;
    double footerTop_ = 0;
    bool pageHasBody_ = false;

    std::vector<Placed> placed_;
    size_t placedCount_ = 0;
    std::vector<size_t> shiftOrder_;
    rtl::String scratch_;
    rtl::String visible_;
    std::vector<DeferredText> deferred_;
    rtl::Blob lastImageBytes_;
    int lastImage_ = -1;
};

}  // namespace report::detail
