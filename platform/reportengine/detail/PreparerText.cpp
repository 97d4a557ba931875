// What the prepared texts say: the parts of a text object composed, the
// values known only at the end filled in, and the report's data rows.
#include <algorithm>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/detail/Preparer.h"
#include "platform/rtl/SysUtils.h"

namespace report::detail {

namespace {

// Pads on the left to two characters: 7 gives "07", while 12 and longer numbers stay as they are.
rtl::String TwoDigits(int v) {
    rtl::String s = rtl::IntToStr(v);
    return s.size() < 2 ? u"0" + s : s;
}

// Date and time patterns: yyyy yy m mm d dd h hh n nn s ss; text in quotes
// and any other character are copied.
rtl::String FormatDateTimePattern(rtl::StringView pattern, rtl::DateTime when) {
    int year, month, day, hour, minute, second, msec;
    when.ToParts(year, month, day, hour, minute, second, msec);
    rtl::String out;
    size_t i = 0;
    // Counts how often the letter c repeats from i on, in either case: at the start of "Dd/mm",
    // run(u'd') gives 2. It does not move i; the loop does that once the run is handled.
    auto run = [&](char16_t c) {
        size_t n = 0;
        while (i + n < pattern.size() && (pattern[i + n] | 0x20) == c) {
            ++n;
        }
        return n;
    };
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text ends at the next quote of the same kind, so a double quote may stand
            // inside single quotes. Without a closing quote the rest of the pattern is copied; i
            // then lands one past the end, which also stops the loop.
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == rtl::StringView::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const char16_t lower = c | 0x20;
        // Anything but an ASCII letter gets a run of 0, which sends the switch to its default
        // branch.
        size_t n = (lower >= u'a' && lower <= u'z') ? run(lower) : 0;
        auto number = [&](int v) { out += n >= 2 ? TwoDigits(v) : rtl::IntToStr(v); };
        switch (n == 0 ? 0 : lower) {
            case u'y':
                // One or two y print the last two digits, three or more the whole year: 2024
                // becomes 24 with "yy" and 2024 with "yyyy".
                out += n >= 3 ? rtl::IntToStr(year) : TwoDigits(year % 100);
                break;
            // An m is the month even right after the hours; minutes are written with n, as in
            // "hh:nn".
            case u'm':
                number(month);
                break;
            case u'd':
                number(day);
                break;
            case u'h':
                number(hour);
                break;
            case u'n':
                number(minute);
                break;
            case u's':
                number(second);
                break;
            default:
                out.push_back(c);
                // A letter with no meaning here may have a run longer than 1. Resetting n copies
                // the run one character at a time, each in its own case, instead of dropping all
                // but the first.
                n = 1;
                break;
        }
        i += n;
    }
    return out;
}

}  // namespace

// An empty value gives an empty text rather than a formatted zero. Every kind other than Printf is
// taken as a mask, so the callers handle Kind::None themselves before they come here.
rtl::String FormattedNumber(const NumberFormat& format, const rtl::Variant& value) {
    if (value.IsEmpty()) {
        return {};
    }
    if (format.kind == NumberFormat::Kind::Printf) {
        return rtl::FormatFloatSpec(format.pattern, value.AsDouble());
    }
    return rtl::FormatFloatMask(format.pattern, value.AsDouble());
}

// The report's data for exports that want values, not pages: the design's
// columns, or else every field its group headers and master data print.
void Preparer::ResolveDataColumns() {
    // The cells are rebuilt on each call, in the same order as the titles; AddDataRow later walks
    // them in that order. Each cell keeps a pointer to its data set adapter, which must therefore
    // outlive the cells.
    dataCells_.clear();
    std::vector<rtl::String> titles;
    std::vector<CellKind> kinds;
    auto add = [&](const rtl::String& title, const rtl::String& dataSet, const rtl::String& field,
                   const rtl::String& user) {
        dataCells_.push_back({&DataSetNamed(dataSet, user), field});
        titles.push_back(title);
    };
    if (!report_.dataColumns.empty()) {
        for (const DataColumn& c : report_.dataColumns) {
            add(c.title, c.dataSet, c.field, c.title);
            kinds.push_back(c.kind);
        }
    } else {
        // Group headers come first, in the order of groups_, then the master data band, which
        // fixes the column order. groups_ has to be filled before this runs.
        std::vector<const Band*> bands;
        for (const GroupState& g : groups_) {
            bands.push_back(g.header);
        }
        if (Band* master = report_.BandOf(BandKind::MasterData)) {
            bands.push_back(master);
        }
        for (const Band* band : bands) {
            for (const auto& object : band->Objects()) {
                if (object->Kind() != ObjectKind::Text) {
                    continue;
                }
                for (const TextPart& part : static_cast<const TextObject&>(*object).parts) {
                    if (part.kind != TextPart::Kind::Field) {
                        continue;
                    }
                    // A field printed in several places yields one column, at its first
                    // appearance. Both the field and the data set must match, ignoring case, so
                    // equal field names from two data sets stay two columns.
                    const bool seen =
                        std::any_of(dataCells_.begin(), dataCells_.end(), [&](const DataCell& c) {
                            return rtl::SameText(c.field, part.text) &&
                                   rtl::SameText(c.data->Name(), part.dataSet);
                        });
                    if (!seen) {
                        // The field name doubles as the title. No kind is recorded on this path,
                        // so kinds stays empty.
                        add(part.text, part.dataSet, part.text, object->name);
                    }
                }
            }
        }
    }
    // Output that already holds pages and columns keeps its titles and kinds; only dataCells_ is
    // renewed by this call.
    if (out_.PageCount() == 0 || out_.dataColumns.empty()) {
        out_.dataColumns = std::move(titles);
        out_.dataKinds = std::move(kinds);
    }
}

// Writes exactly one cell for each column, an empty one where there is nothing to show, because a
// skipped cell would shift the rest of the row under the wrong titles. Values are written raw,
// without the number formats of the text objects.
void Preparer::AddDataRow() {
    for (const DataCell& cell : dataCells_) {
        const rtl::Variant value = cell.data->Value(cell.field);
        // raw refers into value, so value has to stay alive through the tests below.
        const auto& raw = value.Raw();
        if (const auto* d = std::get_if<double>(&raw)) {
            page_.AddCell(rtl::FloatToStrRoundTrip(*d));
        } else if (const auto* b = std::get_if<bool>(&raw)) {
            page_.AddCell(*b ? u"1" : u"0");
        } else if (const auto* t = std::get_if<rtl::DateTime>(&raw)) {
            page_.AddCell(rtl::FromUtf8(t->ToIso()));
        } else if (std::holds_alternative<rtl::Blob>(raw) || value.IsEmpty()) {
            page_.AddCell(u"");
        } else {
            page_.AddCell(rtl::TrimRight(value.AsString()));
        }
    }
}

// The first variable whose name matches, ignoring case, supplies the starting value. The callback
// then runs even when no variable matched, and whatever value holds afterwards is what gets
// printed.
rtl::String Preparer::VariableText(const TextPart& part, const NumberFormat& format) {
    rtl::Variant value;
    for (const Variable& v : report_.Variables()) {
        if (rtl::SameText(v.name, part.text)) {
            value = v.value;
            break;
        }
    }
    if (report_.onGetValue) {
        report_.onGetValue(part.text, value);
    }
    return format.kind == NumberFormat::Kind::None ? value.AsString()
                                                   : FormattedNumber(format, value);
}

// Joins the parts into out, replacing its former content. deferred tells the caller that out holds
// a mark whose value is not known yet; ResolveDeferred swaps such marks at the end.
void Preparer::ComposeText(const TextObject& text, rtl::String& out, bool& deferred) {
    out.clear();
    deferred = false;
    for (const TextPart& part : text.parts) {
        // A part's own format wins over that of the whole text object, which applies only where
        // the part has none.
        const NumberFormat& format =
            part.format.kind != NumberFormat::Kind::None ? part.format : text.format;
        switch (part.kind) {
            case TextPart::Kind::Literal:
                out += part.text;
                break;
            case TextPart::Kind::Field: {
                DataSetAdapter& data = DataSetNamed(part.dataSet, text.name);
                // Without a format the data set supplies its own display text; with one, the raw
                // value is fetched and formatted here.
                out += format.kind == NumberFormat::Kind::None
                           ? data.DisplayText(part.text)
                           : FormattedNumber(format, data.Value(part.text));
                break;
            }
            case TextPart::Kind::Variable:
                out += VariableText(part, format);
                break;
            case TextPart::Kind::System:
                switch (part.system) {
                    case SystemValue::PageNumber:
                        out += rtl::IntToStr(PageNumber());
                        break;
                    case SystemValue::TotalPages:
                        out.push_back(kTotalPagesMark);
                        deferred = true;
                        break;
                    case SystemValue::DetailTotal:
                        out.push_back(kDetailTotalMark);
                        deferred = true;
                        break;
                    case SystemValue::Date:
                        out += FormatDateTimePattern(report_.dateFormat, now_);
                        break;
                    case SystemValue::Time:
                        out += FormatDateTimePattern(report_.timeFormat, now_);
                        break;
                    case SystemValue::DetailCount:
                        // This is the count reached so far, unlike DetailTotal, which leaves a
                        // mark and gets the final count.
                        out += rtl::IntToStr(detailCount_);
                        break;
                    case SystemValue::ReportTitle:
                        out += report_.title;
                        break;
                }
                break;
        }
    }
}

// Must run after the last page and the last detail row, since both totals are read once here.
// Texts are not wrapped again: position, size and line breaks stay as they were laid out with the
// mark measured as one digit. "1/" plus the page mark becomes "1/12" in a report of 12 pages.
void Preparer::ResolveDeferred() {
    const rtl::String pages = rtl::IntToStr(out_.PageCount());
    const rtl::String details = rtl::IntToStr(detailCount_);
    // The inner loop advances i through neighbouring entries of the same page, so such a run costs
    // one page copy and one ReplacePage. Every entry must name an existing page and text item.
    for (size_t i = 0; i < deferred_.size();) {
        const int pageIndex = deferred_[i].page;
        Page page = *out_.GetPage(pageIndex);
        for (; i < deferred_.size() && deferred_[i].page == pageIndex; ++i) {
            TextItem& item = page.texts[deferred_[i].item];
            rtl::String text;
            for (char16_t c : page.Text(item)) {
                if (c == kTotalPagesMark) {
                    text += pages;
                } else if (c == kDetailTotalMark) {
                    text += details;
                } else {
                    text.push_back(c);
                }
            }
            item = page.AddText(item.x, item.y, item.w, item.h, text, item.style);
        }
        out_.ReplacePage(pageIndex, std::move(page));
    }
}

}  // namespace report::detail
