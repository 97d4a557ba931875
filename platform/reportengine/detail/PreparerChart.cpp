// A chart of horizontal bars, prepared into the page's texts, rectangles
// and a line: what fits in its frame, each bar with its label and value.
#include <algorithm>
#include <cmath>

#include "platform/reportengine/detail/Preparer.h"
#include "platform/rtl/SysUtils.h"

namespace report::detail {

namespace {

// Room between a column's text and the next column.
constexpr float kGapMm = 1.5F;
// The bar's share of its line's height.
constexpr float kBarShare = 0.7F;
constexpr float kAxisMm = 0.2F;
// Where a bar too long for the scale is cut, and how wide the cut.
constexpr float kCutFromEndMm = 6;
constexpr float kCutGapMm = 1.2F;

}  // namespace

}  // namespace report::detail

namespace report {

// Returns the bars unchanged if they fit; otherwise the largest ones, a bar with the sum of the
// rest, and the pinned ones last. With a height of 30, a pitch of 5 and 10 bars, one of them
// pinned, there are 6 lines: the 4 largest, the rest with the sum of 5, and the pinned one.
std::vector<ChartBar> ChartBarsThatFit(const ChartObject& chart) {
    // Without a pitch there is no limit on the lines. With one there is at least one line, and the
    // 0.01 forgives rounding in an exact fit.
    const size_t lines = chart.barPitchMm > 0
                             ? static_cast<size_t>(std::max(
                                   1.0, std::floor(chart.frame.height / chart.barPitchMm + 0.01)))
                             : chart.bars.size();
    if (chart.bars.size() <= lines) {
        return chart.bars;
    }
    std::vector<size_t> free;
    std::vector<ChartBar> pinned;
    for (size_t i = 0; i < chart.bars.size(); ++i) {
        if (chart.bars[i].pinned) {
            pinned.push_back(chart.bars[i]);
        } else {
            free.push_back(i);
        }
    }
    // The rest's bar takes a line of its own.
    const size_t room = lines > pinned.size() + 1 ? lines - pinned.size() - 1 : 0;
    // Ties keep the design order, so the choice among equal values is stable.
    std::stable_sort(free.begin(), free.end(),
                     [&](size_t a, size_t b) { return chart.bars[a].value > chart.bars[b].value; });
    // The chosen bars go back to design order; the sort by value only served to choose them.
    std::sort(free.begin(),
              free.begin() + static_cast<std::ptrdiff_t>(std::min(room, free.size())));
    std::vector<ChartBar> shown;
    ChartBar rest{chart.restLabel, 0, chart.restColor, false, true};
    for (size_t k = 0; k < free.size(); ++k) {
        if (k < room) {
            shown.push_back(chart.bars[free[k]]);
        } else {
            rest.value += chart.bars[free[k]].value;
        }
    }
    shown.push_back(rest);
    shown.insert(shown.end(), pinned.begin(), pinned.end());
    return shown;
}

}  // namespace report

namespace report::detail {

// Draws the bars that Layout chose and measured, so the drawing matches the height it reserved.
// `left` and `top` are page positions. It may overwrite `scratch_` and `visible_`, since the
// band's texts are already stored in their own slots.
void Preparer::EmitChart(const ChartObject& chart, const Placed& placed, float left, float top) {
    if (placed.bars.empty()) {
        return;
    }
    const auto pitch = static_cast<float>(chart.barPitchMm);
    const auto labelWidth = static_cast<float>(chart.labelWidthMm);
    const auto valueWidth = static_cast<float>(chart.valueWidthMm);
    const float barsLeft = left + labelWidth;
    const float barsWidth =
        std::max(0.0F, static_cast<float>(chart.frame.width) - labelWidth - valueWidth);
    // The rest's bar stays out of the scale, as its sum could dwarf the others. It sets the scale
    // only if no other bar is above zero.
    double largest = 0;
    for (const ChartBar& bar : placed.bars) {
        largest = std::max(largest, bar.rest ? 0 : bar.value);
    }
    if (largest <= 0) {
        for (const ChartBar& bar : placed.bars) {
            largest = std::max(largest, bar.value);
        }
    }
    const uint16_t font = out_.InternFont(
        {chart.font.family, static_cast<float>(chart.font.sizePt), chart.font.style});
    const uint16_t labelStyle =
        out_.InternStyle({font, chart.font.color, HAlign::Left, VAlign::Center, 0, 0});
    const uint16_t valueStyle = labelStyle;

    const auto height = static_cast<float>(placed.height);
    page_.lines.push_back({barsLeft, top, barsLeft, top + height, kAxisMm, chart.axisColor});
    for (size_t i = 0; i < placed.bars.size(); ++i) {
        const ChartBar& bar = placed.bars[i];
        const float y = top + static_cast<float>(i) * pitch;
        // A label longer than its column shows its first line only.
        measurer_.Wrap(font, rtl::VisibleText(bar.label, visible_), labelWidth - kGapMm, true,
                       scratch_);
        // With a single line `find` returns npos, and the minimum leaves the text whole.
        scratch_.resize(std::min(scratch_.size(), scratch_.find(u'\n')));
        page_.texts.push_back(
            page_.AddText(left, y, labelWidth - kGapMm, pitch, scratch_, labelStyle));
        float length = 0;
        // A value of zero or less draws no bar, and its figure stands next to the axis.
        if (largest > 0 && bar.value > 0) {
            // Only the rest's bar can exceed the scale. With values 50 and 30 and a rest of 200 on
            // a width of 100, it takes the full width in two pieces: 93.4 long, a gap of 1.2, and
            // 5.4 more.
            const bool cut = bar.value > largest;
            length = cut ? barsWidth : static_cast<float>(bar.value / largest) * barsWidth;
            // Centers the bar in its line: with a pitch of 5 it is 3.5 high and starts 0.75 down.
            const float barTop = y + pitch * (1 - kBarShare) / 2;
            const float before = cut ? length - kCutFromEndMm - kCutGapMm / 2 : length;
            page_.rects.push_back(
                {barsLeft, barTop, before, pitch * kBarShare, 0, bar.color, bar.color, true});
            if (cut) {
                page_.rects.push_back({barsLeft + before + kCutGapMm, barTop,
                                       length - before - kCutGapMm, pitch * kBarShare, 0, bar.color,
                                       bar.color, true});
            }
        }
        const rtl::String value = chart.valueFormat.kind == NumberFormat::Kind::None
                                      ? rtl::FloatToStr(bar.value)
                                      : FormattedNumber(chart.valueFormat, rtl::Variant(bar.value));
        // The value follows the end of its bar. After a bar of full width the text's box ends
        // exactly at the frame's right edge, because `barsWidth` left `valueWidth` free.
        page_.texts.push_back(page_.AddText(barsLeft + length + kGapMm, y, valueWidth - kGapMm,
                                            pitch, value, valueStyle));
    }
}

}  // namespace report::detail
