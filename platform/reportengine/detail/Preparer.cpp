/*
 * Turns the bands of a report into finished pages of positioned texts, lines, rectangles and
 * images. Run picks out the bands by kind, checks them, then walks the master records, opening and
 * closing groups around each one. A band first passes WantsPrint, then Layout measures its objects
 * into `placed_`, and Emit copies them to `page_`. `placed_` holds one band at a time, so Emit has
 * to follow the Layout of the same band with no other Layout between. `y_` is the height reached
 * on the page and `footerTop_` the limit at which PlaceFlowing starts another page.
 */
#include "platform/reportengine/detail/Preparer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/detail/QtBridge.h"
#include "platform/rtl/SysUtils.h"

namespace report::detail {

namespace {

// Slack for comparing sums of millimetres, so that rounding in the last digits neither makes
// neighbours overlap nor pushes a band that just fits to another page.
constexpr double kEpsMm = 0.001;
// An object counts as above another when its bottom is at most this far
// below the other's top (designs round positions to hundredths).
constexpr double kAboveToleranceMm = 0.1;

// Frames that only touch do not overlap: with one from 0 to 50 and the other starting at 50, the
// test 50 < 49.999 fails.
bool OverlapHorizontally(const RectMm& a, const RectMm& b) {
    return a.left < b.left + b.width - kEpsMm && b.left < a.left + a.width - kEpsMm;
}

}  // namespace

Preparer::Preparer(Report& report, PreparedReport& out)
    : report_(report), out_(out), measurer_(out) {}

// Returns a reference, so callers need no null check; an unknown name throws. `user` is the object
// or band that names the data set, and serves only the message.
DataSetAdapter& Preparer::DataSetNamed(const rtl::String& name, const rtl::String& user) const {
    DataSetAdapter* data = report_.FindDataSet(name);
    if (data == nullptr) {
        throw EReportError(u"'" + user + u"' nombra el conjunto de datos '" + name +
                           u"', que el reporte no tiene");
    }
    return *data;
}

void Preparer::ValidateObject(const Band& band, const ReportObject& object) const {
    if (object.Kind() == ObjectKind::Picture) {
        const auto& picture = static_cast<const PictureObject&>(object);
        // A picture without a field shows its fixed image and needs no data set.
        if (!picture.field.empty()) {
            DataSetNamed(picture.dataSet, object.name);
        }
        return;
    }
    if (object.Kind() != ObjectKind::Text) {
        return;
    }
    for (const TextPart& part : static_cast<const TextObject&>(object).parts) {
        if (part.kind == TextPart::Kind::Field) {
            DataSetNamed(part.dataSet, object.name);
        } else if (part.kind == TextPart::Kind::Variable) {
            const auto& vars = report_.Variables();
            const bool declared = std::any_of(vars.begin(), vars.end(), [&](const Variable& v) {
                return rtl::SameText(v.name, part.text);
            });
            if (!declared) {
                throw EReportError(u"'" + object.name + u"' de la banda '" + band.name +
                                   u"' usa la variable '" + part.text +
                                   u"', que el reporte no declara");
            }
        }
    }
}

// Needs `groups_` already filled by Run. Throwing here, before StartPage, means a design error
// surfaces before any page is laid out.
void Preparer::Validate() const {
    for (const auto& band : report_.Bands()) {
        for (const auto& object : band->Objects()) {
            ValidateObject(*band, *object);
        }
        if (band->kind == BandKind::MasterData) {
            DataSetNamed(band->dataSet, band->name);
        }
        if (band->kind == BandKind::GroupHeader && band->groupField.empty()) {
            throw EReportError(u"El encabezado de grupo '" + band->name +
                               u"' no tiene campo de grupo");
        }
    }
    if (!groups_.empty() && report_.BandOf(BandKind::MasterData) == nullptr) {
        throw EReportError(u"El reporte tiene bandas de grupo pero ninguna banda de datos");
    }
}

// When the design has several bands of one of the single kinds, the last one is used. Group
// headers are kept in design order, which makes the first the outermost group.
void Preparer::Run() {
    for (const auto& band : report_.Bands()) {
        switch (band->kind) {
            case BandKind::PageHeader:
                pageHeader_ = band.get();
                break;
            case BandKind::ColumnHeader:
                columnHeader_ = band.get();
                break;
            case BandKind::ReportSummary:
                summary_ = band.get();
                break;
            case BandKind::PageFooter:
                pageFooter_ = band.get();
                break;
            case BandKind::GroupHeader:
                groups_.push_back({band.get(), nullptr, false});
                break;
            default:
                break;
        }
    }
    // Footers pair with headers by order: the first footer belongs to the first header, and so on.
    // Footers beyond the number of headers are ignored, and headers beyond the number of footers
    // keep a null footer.
    size_t footerIndex = 0;
    for (const auto& band : report_.Bands()) {
        if (band->kind == BandKind::GroupFooter && footerIndex < groups_.size()) {
            groups_[footerIndex++].footer = band.get();
        }
    }
    Validate();

    // Read once, so the whole run works with a single moment even if it takes long.
    now_ = report_.clock ? report_.clock() : rtl::DateTime::Now();
    ResolveDataColumns();

    bool print = true;
    if (report_.beforePrint) {
        report_.beforePrint(print);
    }
    if (!print) {
        return;
    }
    Band* master = report_.BandOf(BandKind::MasterData);
    DataSetAdapter* data = master ? &DataSetNamed(master->dataSet, master->name) : nullptr;
    // A report without a master data band counts as empty too. With `printIfEmpty` it still gets
    // its page headers, summary and footer.
    const bool empty = data == nullptr || data->IsEmpty();
    if (empty && !report_.printIfEmpty) {
        return;
    }
    StartPage();
    if (!empty) {
        RunMasterData(*master, *data);
    }
    if (summary_ != nullptr && WantsPrint(*summary_)) {
        PlaceFlowing(*summary_, 0);
    }
    FinishPage(true);
    // Deferred texts are recorded by page index in `out_`, so the last page must have been added
    // before they are resolved.
    ResolveDeferred();
}

// Reads the whole data set once and leaves the cursor at its end. With two groups and the records
// (1,x), (1,y), (2,y) the result is 0, 1, 0 and the closing 0: the third record breaks the outer
// group, which takes the inner one along although its value stayed y.
std::vector<size_t> Preparer::GroupBreaks(DataSetAdapter& data) const {
    std::vector<size_t> breaks;
    if (groups_.empty()) {
        return breaks;
    }
    std::vector<rtl::Variant> last(groups_.size());
    std::vector<rtl::Variant> values(groups_.size());
    for (data.First(); !data.Eof(); data.Next()) {
        // The first record has nothing to compare with and opens every group.
        size_t broken = breaks.empty() ? 0 : groups_.size();
        for (size_t g = 0; g < groups_.size(); ++g) {
            values[g] = data.Value(groups_[g].header->groupField);
            if (broken == groups_.size() && !(values[g] == last[g])) {
                broken = g;
            }
        }
        breaks.push_back(broken);
        // Swapping spares a copy; the old values left in `values` are overwritten at the next
        // record.
        last.swap(values);
    }
    breaks.push_back(0);
    return breaks;
}

void Preparer::RunMasterData(Band& master, DataSetAdapter& data) {
    // The groups' breaks are read ahead, so that a group closes before the
    // cursor leaves its last record: its footer's fields and events see the
    // group that ended, not the next one's first record.
    const std::vector<size_t> breaks = GroupBreaks(data);
    // Without groups the list is empty and this gives 0, which neither opens nor closes anything
    // because there are no groups to loop over.
    const auto breakAt = [&breaks](size_t record) {
        return record < breaks.size() ? breaks[record] : 0;
    };
    size_t record = 0;
    data.First();
    while (!data.Eof()) {
        const size_t opened = breakAt(record);
        if (opened < groups_.size()) {
            OpenGroups(opened, master.height);
        }
        if (WantsPrint(master)) {
            // Counts only the records that print, and before the layout, so that the band's own
            // texts are composed with the new count.
            ++detailCount_;
            PlaceFlowing(master, 0);
        }
        // Looks at the next record's break while the cursor is still on the current one. If the
        // next record breaks group 1, groups 1 and inward close now; a value of groups_.size()
        // closes none.
        CloseGroups(breakAt(++record));
        data.Next();
    }
    CloseGroups(0);
}

void Preparer::OpenGroups(size_t from, double keepWithMm) {
    for (size_t g = from; g < groups_.size(); ++g) {
        // A header must have room below it for the inner headers and one master band, so it is not
        // left alone at the foot of a page. With an inner header of 6 and a master band of 5, the
        // outer header asks for 11 and the inner one for 5. These are design heights, before any
        // growth.
        double below = keepWithMm;
        for (size_t inner = g + 1; inner < groups_.size(); ++inner) {
            below += groups_[inner].header->height;
        }
        if (WantsPrint(*groups_[g].header)) {
            PlaceFlowing(*groups_[g].header, below);
        }
        // Set only after the header is placed: if placing it starts a page, StartPage would
        // otherwise repeat the header there and it would appear twice.
        groups_[g].open = true;
    }
}

void Preparer::CloseGroups(size_t downTo) {
    // Goes from the innermost group outwards, so that footers nest inside those of the outer
    // groups.
    for (size_t g = groups_.size(); g-- > downTo;) {
        if (!groups_[g].open) {
            continue;
        }
        // Cleared before the footer is placed, so a footer that moves to a new page does not bring
        // back the header of the group it ends. Outer groups are still open and may repeat theirs.
        groups_[g].open = false;
        if (groups_[g].footer != nullptr && WantsPrint(*groups_[g].footer)) {
            PlaceFlowing(*groups_[g].footer, 0);
        }
    }
}

void Preparer::StartPage() {
    page_ = Page{};
    const PageSettings& ps = report_.page;
    page_.widthMm = static_cast<float>(ps.PageWidthMm());
    page_.heightMm = static_cast<float>(ps.PageHeightMm());
    ++pagesInRun_;
    y_ = ps.marginTopMm;
    pageHasBody_ = false;
    // The footer's design height is reserved on each page, even where the footer ends up not
    // printing, since the last page is not known in advance. With a page of 297, a bottom margin
    // of 10 and a footer of 12, the body ends at 275.
    footerTop_ = ps.PageHeightMm() - ps.marginBottomMm - (pageFooter_ ? pageFooter_->height : 0);

    if (pageHeader_ && (pagesInRun_ > 1 || pageHeader_->printOnFirstPage) &&
        WantsPrint(*pageHeader_)) {
        PlaceAt(*pageHeader_, y_);
    }
    if (columnHeader_ && WantsPrint(*columnHeader_)) {
        PlaceAt(*columnHeader_, y_);
    }
    for (GroupState& group : groups_) {
        if (group.open && group.header->repeatOnNewPage && WantsPrint(*group.header)) {
            PlaceAt(*group.header, y_);
        }
    }
}

void Preparer::FinishPage(bool last) {
    // The footer goes in before AddPage, while PageNumber() still gives the number of this page.
    PlaceFooter(last);
    out_.AddPage(std::move(page_));
    page_ = Page{};
}

void Preparer::PlaceFooter(bool last) {
    if (pageFooter_ == nullptr) {
        return;
    }
    // `pagesInRun_` counts this run's pages only, as `out_` may already hold pages from before.
    if ((pagesInRun_ == 1 && !pageFooter_->printOnFirstPage) ||
        (last && !pageFooter_->printOnLastPage)) {
        return;
    }
    if (!WantsPrint(*pageFooter_)) {
        return;
    }
    const double height = Layout(*pageFooter_);
    const PageSettings& ps = report_.page;
    // Placed by its laid out height from the bottom margin up, so a footer that grew extends
    // upwards.
    Emit(*pageFooter_, ps.PageHeightMm() - ps.marginBottomMm - height, height);
}

bool Preparer::WantsPrint(Band& band) {
    bool print = true;
    if (band.beforePrint) {
        band.beforePrint(band, print);
    }
    return print;
}

// Places without looking at the room left. It leaves `pageHasBody_` alone, so a page with nothing
// but headers still counts as having no body.
void Preparer::PlaceAt(Band& band, double top) {
    const double height = Layout(band);
    Emit(band, top, height);
    y_ = top + height;
}

void Preparer::PlaceFlowing(Band& band, double keepWithMm) {
    double height = Layout(band);
    // A page without body takes the band whatever its height; otherwise a band taller than a page
    // would start new pages forever. With `y_` at 250, a height of 10, 20 to keep with it and the
    // limit at 275, 280 is too much and the band moves.
    if (pageHasBody_ && y_ + height + keepWithMm > footerTop_ + kEpsMm) {
        FinishPage(false);
        StartPage();
        // The footer and headers placed meanwhile have also overwritten `placed_`, so Emit could
        // not use the first layout.
        height = Layout(band);  // page-dependent texts change with the page
    }
    Emit(band, y_, height);
    y_ += height;
    pageHasBody_ = true;
}

// Measures the band's objects and returns its height; nothing reaches the page yet, so it can be
// repeated. The order matters: texts get their heights, shifts move them, the band grows around
// the result, and last the MaxHeight texts stretch to the final height.
double Preparer::Layout(Band& band) {
    placedCount_ = 0;
    bool anyShift = false;
    const PageSettings& ps = report_.page;
    const double bandWidth = ps.PageWidthMm() - ps.marginLeftMm - ps.marginRightMm;
    for (const auto& object : band.Objects()) {
        if (!object->visible || object->frame.left >= bandWidth - kEpsMm) {
            continue;
        }
        // Slots are reused from band to band to keep their memory. Texts, image rectangles and
        // bars of earlier bands may remain in them, so read only what belongs to the object's
        // kind.
        if (placedCount_ == placed_.size()) {
            placed_.emplace_back();
        }
        Placed& p = placed_[placedCount_++];
        p.object = object.get();
        p.top = object->frame.top;
        p.height = object->frame.height;
        p.deferred = false;
        p.image = -1;
        if (object->Kind() == ObjectKind::Text) {
            const auto& text = static_cast<const TextObject&>(*object);
            LayoutText(band, text, p);
            anyShift = anyShift || text.shiftDown;
        } else if (object->Kind() == ObjectKind::Picture) {
            LayoutPicture(static_cast<const PictureObject&>(*object), p);
        } else if (object->Kind() == ObjectKind::Chart) {
            const auto& chart = static_cast<const ChartObject&>(*object);
            p.bars = ChartBarsThatFit(chart);
            p.height = static_cast<double>(p.bars.size()) * chart.barPitchMm;
        }
    }
    if (anyShift) {
        ApplyShifts();
    }
    double height = band.height;
    if (band.canGrow) {
        for (size_t i = 0; i < placedCount_; ++i) {
            height = std::max(height, placed_[i].top + placed_[i].height);
        }
    }
    for (size_t i = 0; i < placedCount_; ++i) {
        Placed& p = placed_[i];
        if (p.object->Kind() == ObjectKind::Text &&
            static_cast<const TextObject*>(p.object)->stretch == StretchMode::MaxHeight) {
            p.height = std::max(p.height, height - p.top);
        }
    }
    return height;
}

// Moves shiftDown texts by as much as the objects above them grew. Going from top to bottom makes
// shifts add up: if A at 0 grows from 5 to 9, B at 5 moves to 9, and C at 10, below a B of height
// 5, moves to 14.
void Preparer::ApplyShifts() {
    shiftOrder_.resize(placedCount_);
    for (size_t i = 0; i < placedCount_; ++i) {
        shiftOrder_[i] = i;
    }
    std::stable_sort(shiftOrder_.begin(), shiftOrder_.end(), [&](size_t a, size_t b) {
        return placed_[a].object->frame.top < placed_[b].object->frame.top;
    });
    for (size_t k = 0; k < shiftOrder_.size(); ++k) {
        Placed& p = placed_[shiftOrder_[k]];
        if (p.object->Kind() != ObjectKind::Text ||
            !static_cast<const TextObject*>(p.object)->shiftDown) {
            continue;
        }
        const RectMm& frame = p.object->frame;
        double delta = 0;
        for (size_t j = 0; j < k; ++j) {
            const Placed& above = placed_[shiftOrder_[j]];
            const RectMm& af = above.object->frame;
            // Which object is above is decided on the design frames, and only the distance comes
            // from the laid out ones. An object that shrank gives a negative distance, which the
            // maximum with 0 discards.
            if (af.top + af.height <= frame.top + kAboveToleranceMm &&
                OverlapHorizontally(af, frame)) {
                delta = std::max(delta, above.top + above.height - (af.top + af.height));
            }
        }
        p.top = frame.top + delta;
    }
}

void Preparer::LayoutText(const Band& band, const TextObject& text, Placed& p) {
    ComposeText(text, scratch_, p.deferred);
    const uint16_t font =
        out_.InternFont({text.font.family, static_cast<float>(text.font.sizePt), text.font.style});
    p.style = out_.InternStyle({font, text.font.color, text.hAlign, text.vAlign,
                                static_cast<float>(text.gapX), static_cast<float>(text.gapY)});
    const double width = text.frame.width - 2 * text.gapX;
    // Laid out, and so measured, drawn and exported, without hidden controls.
    const rtl::StringView shown = rtl::VisibleText(scratch_, visible_);
    const int lines = measurer_.Wrap(font, shown, width, text.wordWrap, p.text);
    const double lineHeight = measurer_.LineHeightMm(font);
    // Growing takes both the band's and the text's consent. Three lines of 4 with a vertical gap
    // of 0.5 need 13, and the frame's own height is the minimum.
    if (band.canGrow && text.stretch != StretchMode::None) {
        p.height = std::max(text.frame.height, lines * lineHeight + 2 * text.gapY);
        return;
    }
    // A frame that cannot grow shows the lines that fit, and at least one.
    const double room = text.frame.height - 2 * text.gapY;
    // The 0.01 lets in a line that misses by rounding: 12 / 4.01 is 2.99, which still counts as 3
    // lines.
    const int fitting = std::max(1, static_cast<int>(std::floor(room / lineHeight + 0.01)));
    if (lines > fitting) {
        size_t cut = 0;
        for (int n = 0; n < fitting; ++n) {
            // Ends just past the break that closes the last fitting line, and the resize drops
            // that break too. For "a\nb\nc" with 2 fitting lines, `cut` becomes 2, then 4, and
            // "a\nb" remains.
            cut = p.text.find(u'\n', cut) + 1;
        }
        p.text.resize(cut - 1);
    }
}

int Preparer::ImageFor(const rtl::Blob& bytes) {
    if (bytes.empty()) {
        return -1;
    }
    // Remembers the last image, so a picture repeated on successive records is not examined again.
    // Empty or unreadable bytes give -1 and are not remembered.
    if (lastImage_ >= 0 && bytes == lastImageBytes_) {
        return lastImage_;
    }
    // Wraps the bytes without copying them; `bytes` outlives the reader, which is local to this
    // call.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the size first, and decodes the whole image only when it cannot tell.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        size = DecodeImage(bytes).size();
    }
    if (size.isEmpty()) {
        return -1;
    }
    lastImageBytes_ = bytes;
    lastImage_ = static_cast<int>(out_.InternImage(bytes, size.width(), size.height()));
    return lastImage_;
}

void Preparer::LayoutPicture(const PictureObject& picture, Placed& p) {
    int image = -1;
    if (picture.field.empty()) {
        image = ImageFor(picture.fixedImage);
    } else {
        const rtl::Variant value = DataSetNamed(picture.dataSet, picture.name).Value(picture.field);
        if (!value.IsEmpty()) {
            image = ImageFor(value.AsBlob());
        }
    }
    p.image = image;
    if (image < 0) {
        return;
    }
    const EncodedImage& encoded = out_.Image(static_cast<uint32_t>(image));
    RectMm r = picture.frame;
    if (picture.fit == PictureObject::Fit::KeepAspect) {
        // The smaller ratio makes the whole image fit. An image of 800 by 400 in a frame of 40 by
        // 30 gets 0.05, so 40 by 20, and centering moves it down by 5.
        const double scale = std::min(r.width / encoded.pixelWidth, r.height / encoded.pixelHeight);
        const double w = encoded.pixelWidth * scale;
        const double h = encoded.pixelHeight * scale;
        if (picture.center) {
            r.left += (r.width - w) / 2;
            r.top += (r.height - h) / 2;
        }
        r.width = w;
        r.height = h;
    }
    p.imageRect = r;
}

void Preparer::Emit(const Band& band, double top, double height) {
    Page& page = page_;
    // The page being laid out is not in `out_` yet, so the current count is the index it will get.
    const int pageIndex = out_.PageCount();
    const auto x0 = static_cast<float>(report_.page.marginLeftMm);
    const auto y0 = static_cast<float>(top);
    BandSpan span{band.kind, static_cast<uint32_t>(page.texts.size()), 0, y0,
                  static_cast<float>(height)};
    for (size_t i = 0; i < placedCount_; ++i) {
        const Placed& p = placed_[i];
        const RectMm& f = p.object->frame;
        const auto left = x0 + static_cast<float>(f.left);
        switch (p.object->Kind()) {
            case ObjectKind::Text:
                // Noted before the push, while the size of the list is still the index of this
                // text.
                if (p.deferred) {
                    deferred_.push_back({pageIndex, page.texts.size()});
                }
                page.texts.push_back(page.AddText(left, y0 + static_cast<float>(p.top),
                                                  static_cast<float>(f.width),
                                                  static_cast<float>(p.height), p.text, p.style));
                break;
            case ObjectKind::Line: {
                const auto& line = static_cast<const LineObject&>(*p.object);
                const float y = y0 + static_cast<float>(f.top);
                // A line's frame is its starting point plus the distance to its end, so a width or
                // height of 0 gives a vertical or horizontal line.
                page.lines.push_back({left, y, left + static_cast<float>(f.width),
                                      y + static_cast<float>(f.height),
                                      static_cast<float>(line.thicknessMm), line.color});
                break;
            }
            case ObjectKind::Shape: {
                const auto& shape = static_cast<const ShapeObject&>(*p.object);
                page.rects.push_back({left, y0 + static_cast<float>(f.top),
                                      static_cast<float>(f.width), static_cast<float>(f.height),
                                      static_cast<float>(shape.penWidthMm), shape.penColor,
                                      shape.fillColor, shape.filled});
                break;
            }
            case ObjectKind::Picture:
                if (p.image >= 0) {
                    const auto& picture = static_cast<const PictureObject&>(*p.object);
                    page.images.push_back({x0 + static_cast<float>(p.imageRect.left),
                                           y0 + static_cast<float>(p.imageRect.top),
                                           static_cast<float>(p.imageRect.width),
                                           static_cast<float>(p.imageRect.height),
                                           static_cast<uint32_t>(p.image), picture.transparent});
                }
                break;
            case ObjectKind::Chart:
                EmitChart(static_cast<const ChartObject&>(*p.object), p, left,
                          y0 + static_cast<float>(p.top));
                break;
        }
    }
    span.textCount = static_cast<uint32_t>(page.texts.size()) - span.firstText;
    // A band with neither texts nor height leaves no span.
    if (span.textCount > 0 || height > 0) {
        page.bands.push_back(span);
    }
    // Runs while the cursor is still on the record just placed, because RunMasterData advances
    // only afterwards.
    if (band.kind == BandKind::MasterData) {
        AddDataRow();
    }
}

}  // namespace report::detail
