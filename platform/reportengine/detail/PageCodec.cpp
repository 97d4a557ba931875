/*
 * Packs a Page into a compact binary record and rebuilds it. The record has no tags or field
 * names: EncodePage and DecodePage agree on the order alone, so a change to one needs the same
 * change in the other. Writer appends to the caller's string; Reader moves through the record and
 * checks what is left before each read. DecodePage also checks sizes, positions and indices, some
 * against the report's styles and images, and a failed check ends in EBadRecord.
 */
#include "platform/reportengine/detail/PageCodec.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace report::detail {

// The base is built before the member, so `why` is read for the message before it is moved away.
EBadRecord::EBadRecord(rtl::String why)
    : EReportError(u"El archivo del reporte preparado " + why), why_(std::move(why)) {}

void BadRecord(rtl::StringView why) {
    throw EBadRecord(rtl::String(why));
}

void CheckPageSize(double widthMm, double heightMm) {
    // Written so that NaN fails too.
    if (!(widthMm > 0 && widthMm <= kMaxPageMm && heightMm > 0 && heightMm <= kMaxPageMm)) {
        BadRecord(u"tiene una página de más de 2000 mm o de un tamaño que no es un número");
    }
}

void CheckFontSize(float sizePt) {
    if (!(sizePt > 0 && sizePt <= kMaxFontPt)) {
        BadRecord(u"tiene letras de más de 1000 puntos o de un tamaño que no es un número");
    }
}

void CheckReach(double v, double reachMm) {
    // Both ends are allowed. NaN fails both comparisons, so the negated test refuses it as well.
    if (!(v >= -reachMm && v <= reachMm)) {
        BadRecord(u"tiene un objeto fuera de su página");
    }
}

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
// Values below 128 take one byte.
void Writer::Varint(uint64_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
}

// Lowest byte first on any machine: 0x01020304 is written 04 03 02 01.
void Writer::U32(uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<char>(v >> (8 * i));
    }
    out_.append(b, 4);
}

void Writer::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

// Copies the bits, so the value comes back exactly as it was.
void Writer::Float(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void Writer::Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
}

// Writes the length in UTF-16 units, a flag, then the units: one byte each if they are all below
// 0x100, otherwise two, low byte first. "año" is 03 00 61 F1 6F; a single "€" makes the whole text
// wide.
void Writer::Text(rtl::StringView text) {
    Varint(text.size());
    const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
    Byte(narrow ? 0 : 1);
    const size_t at = out_.size();
    if (narrow) {
        out_.resize(at + text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            out_[at + i] = static_cast<char>(text[i]);
        }
        return;
    }
    out_.resize(at + 2 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out_[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
        out_[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

uint8_t Reader::Byte() {
    if (p_ >= end_) {
        BadRecord();
    }
    return static_cast<uint8_t>(*p_++);
}

uint64_t Reader::Varint() {
    uint64_t v = 0;
    // At most ten bytes, with shifts from 0 to 63. If the tenth still says that more follow, the
    // record is refused.
    for (int shift = 0; shift < 64; shift += 7) {
        const uint8_t b = Byte();
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return v;
        }
    }
    BadRecord();
}

size_t Reader::Count(size_t itemSize) {
    const uint64_t n = Varint();
    // A count can't promise more items than the bytes left could hold: with 100 left and 13 per
    // item, at most 7. This bounds the caller's allocation before it happens. `itemSize` must be
    // the smallest encoding of an item, or good records would be refused.
    if (n > static_cast<uint64_t>(end_ - p_) / std::max<size_t>(itemSize, 1)) {
        BadRecord();
    }
    return static_cast<size_t>(n);
}

const char* Reader::Bytes(size_t size) {
    // Compares with what is left instead of adding to the pointer, which a huge size could carry
    // past the buffer. The result points into the record and lives as long as it does.
    if (size > static_cast<size_t>(end_ - p_)) {
        BadRecord();
    }
    const char* at = p_;
    p_ += size;
    return at;
}

uint32_t Reader::U32() {
    const auto* b = reinterpret_cast<const uint8_t*>(Bytes(4));
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint64_t Reader::U64() {
    // Read in a statement of its own: the operands of | have no fixed order, and the two halves
    // could be swapped.
    const uint64_t low = U32();
    return low | static_cast<uint64_t>(U32()) << 32;
}

float Reader::Float() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double Reader::Double() {
    const uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void Reader::Text(std::u16string& out) {
    const size_t n = Count(1);
    const bool narrow = Byte() == 0;
    // Bytes checks the full length, 2 * n when wide, before `out` is resized.
    const auto* b = reinterpret_cast<const uint8_t*>(Bytes(narrow ? n : 2 * n));
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = narrow ? char16_t{b[i]} : static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
    }
}

rtl::String Reader::Text() {
    rtl::String s;
    Text(s);
    return s;
}

namespace {

struct Frame {
    float x, w, h;
    uint16_t style;
    bool operator==(const Frame&) const = default;
};

struct FrameHash {
    size_t operator()(const Frame& f) const {
        uint32_t a, b, c;
        std::memcpy(&a, &f.x, 4);
        std::memcpy(&b, &f.w, 4);
        std::memcpy(&c, &f.h, 4);
        return (static_cast<size_t>(a) * 31 + b) * 31 + c + f.style;
    }
};

}  // namespace

// Texts of a page share a few frames (a column's x, width, height and
// style): each text names its frame and carries its own top.
void EncodePage(const Page& page, std::string& out) {
    Writer w(out);
    w.Float(page.widthMm);
    w.Float(page.heightMm);
    w.Text(page.chars);
    std::vector<Frame> frames;
    std::vector<uint32_t> frameOf;
    frameOf.reserve(page.texts.size());
    std::unordered_map<Frame, uint32_t, FrameHash> index;
    for (const TextItem& t : page.texts) {
        const Frame f{t.x, t.w, t.h, t.style};
        // The number offered is the one the frame gets if it is new. Texts with frames A, B, A
        // give the list A, B and the numbers 0, 1, 0.
        auto [it, added] = index.emplace(f, static_cast<uint32_t>(frames.size()));
        if (added) {
            frames.push_back(f);
        }
        frameOf.push_back(it->second);
    }
    w.Varint(frames.size());
    for (const Frame& f : frames) {
        w.Float(f.x);
        w.Float(f.w);
        w.Float(f.h);
        w.Varint(f.style);
    }
    w.Varint(page.texts.size());
    for (size_t i = 0; i < page.texts.size(); ++i) {
        const TextItem& t = page.texts[i];
        w.Varint(frameOf[i]);
        w.Float(t.y);
        w.Varint(t.start);
        w.Varint(t.length);
    }
    w.Varint(page.lines.size());
    for (const LineItem& l : page.lines) {
        for (float v : {l.x1, l.y1, l.x2, l.y2, l.thickness}) {
            w.Float(v);
        }
        w.U32(l.color);
    }
    w.Varint(page.rects.size());
    for (const RectItem& r : page.rects) {
        for (float v : {r.x, r.y, r.w, r.h, r.penWidth}) {
            w.Float(v);
        }
        w.U32(r.penColor);
        w.U32(r.fillColor);
        w.Byte(r.filled ? 1 : 0);
    }
    w.Varint(page.images.size());
    for (const ImageItem& im : page.images) {
        for (float v : {im.x, im.y, im.w, im.h}) {
            w.Float(v);
        }
        w.Varint(im.image);
        w.Byte(im.transparent ? 1 : 0);
    }
    w.Varint(page.bands.size());
    for (const BandSpan& b : page.bands) {
        w.Byte(static_cast<uint8_t>(b.kind));
        w.Varint(b.firstText);
        w.Varint(b.textCount);
        w.Float(b.top);
        w.Float(b.height);
    }
    // A flat list of start and length pairs into the page's characters, so the count written is
    // twice the number of pairs.
    w.Varint(page.cells.size());
    for (uint32_t c : page.cells) {
        w.Varint(c);
    }
}

Page DecodePage(const PreparedReport& report, std::string_view record) {
    Reader r(record.data(), record.size());
    Page page;
    page.widthMm = r.Float();
    page.heightMm = r.Float();
    // Must come before the reach is worked out, since the limits for the objects derive from these
    // sizes: 210 x 297 mm allows 420 across and 594 down.
    CheckPageSize(page.widthMm, page.heightMm);
    // Nothing on a page lies more than twice its side away from its corner.
    const double reachX = 2.0 * page.widthMm;
    const double reachY = 2.0 * page.heightMm;
    const double reach = std::max(reachX, reachY);
    r.Text(page.chars);
    const size_t chars = page.chars.size();
    // 13 is the least a frame takes: three floats of 4 bytes and a one-byte style. The numbers
    // given to Count below are found the same way and must follow any change in EncodePage.
    std::vector<Frame> frames(r.Count(13));
    for (Frame& f : frames) {
        f.x = r.Float();
        f.w = r.Float();
        f.h = r.Float();
        CheckReach(f.x, reachX);
        CheckReach(f.w, reachX);
        CheckReach(f.h, reachY);
        const uint64_t style = r.Varint();
        // Tested before the cast to 16 bits, where 70000 would turn into 4464 and could pass for a
        // real style.
        if (style >= report.Styles().size()) {
            BadRecord();
        }
        f.style = static_cast<uint16_t>(style);
    }
    // 1 for the frame, 4 for the top, 1 each for start and length.
    page.texts.resize(r.Count(7));
    for (TextItem& t : page.texts) {
        const uint64_t frame = r.Varint();
        if (frame >= frames.size()) {
            BadRecord();
        }
        const Frame& f = frames[frame];
        t.x = f.x;
        t.w = f.w;
        t.h = f.h;
        t.style = f.style;
        t.y = r.Float();
        CheckReach(t.y, reachY);
        const uint64_t start = r.Varint();
        const uint64_t length = r.Varint();
        // Written without start + length, which could overflow. With 10 characters, start 8 and
        // length 3 fail since 3 > 2, while start 10 and length 0 pass.
        if (start > chars || length > chars - start) {
            BadRecord();
        }
        t.start = static_cast<uint32_t>(start);
        t.length = static_cast<uint32_t>(length);
    }
    page.lines.resize(r.Count(24));
    for (LineItem& l : page.lines) {
        for (float* v : {&l.x1, &l.y1, &l.x2, &l.y2, &l.thickness}) {
            *v = r.Float();
        }
        CheckReach(l.x1, reachX);
        CheckReach(l.x2, reachX);
        CheckReach(l.y1, reachY);
        CheckReach(l.y2, reachY);
        // A thickness has no direction, so the larger of the two limits applies.
        CheckReach(l.thickness, reach);
        l.color = r.U32();
    }
    // Five floats, two colors and a byte: 20 + 8 + 1.
    page.rects.resize(r.Count(29));
    for (RectItem& x : page.rects) {
        for (float* v : {&x.x, &x.y, &x.w, &x.h, &x.penWidth}) {
            *v = r.Float();
        }
        CheckReach(x.x, reachX);
        CheckReach(x.w, reachX);
        CheckReach(x.y, reachY);
        CheckReach(x.h, reachY);
        CheckReach(x.penWidth, reach);
        x.penColor = r.U32();
        x.fillColor = r.U32();
        x.filled = r.Byte() != 0;
    }
    page.images.resize(r.Count(18));
    for (ImageItem& im : page.images) {
        for (float* v : {&im.x, &im.y, &im.w, &im.h}) {
            *v = r.Float();
        }
        CheckReach(im.x, reachX);
        CheckReach(im.w, reachX);
        CheckReach(im.y, reachY);
        CheckReach(im.h, reachY);
        const uint64_t image = r.Varint();
        if (image >= report.ImageCount()) {
            BadRecord();
        }
        im.image = static_cast<uint32_t>(image);
        im.transparent = r.Byte() != 0;
    }
    page.bands.resize(r.Count(11));
    for (BandSpan& b : page.bands) {
        const uint8_t kind = r.Byte();
        // Relies on PageFooter being the last kind: one declared after it would be refused here.
        if (kind > static_cast<uint8_t>(BandKind::PageFooter)) {
            BadRecord();
        }
        b.kind = static_cast<BandKind>(kind);
        const uint64_t first = r.Varint();
        const uint64_t count = r.Varint();
        // A band names a range of the page's texts, so the texts have to be decoded before the
        // bands.
        if (first > page.texts.size() || count > page.texts.size() - first) {
            BadRecord();
        }
        b.firstText = static_cast<uint32_t>(first);
        b.textCount = static_cast<uint32_t>(count);
        b.top = r.Float();
        b.height = r.Float();
        CheckReach(b.top, reachY);
        CheckReach(b.height, reachY);
    }
    const size_t cells = r.Count(1);
    // The loop below reads two numbers at a time, so an odd count would make it write past the
    // end.
    if (cells % 2 != 0) {
        BadRecord();
    }
    page.cells.resize(cells);
    for (size_t i = 0; i < cells; i += 2) {
        const uint64_t start = r.Varint();
        const uint64_t length = r.Varint();
        if (start > chars || length > chars - start) {
            BadRecord();
        }
        page.cells[i] = static_cast<uint32_t>(start);
        page.cells[i + 1] = static_cast<uint32_t>(length);
    }
    // Bytes left over mean the record does not have the layout read here, so it is refused even
    // though each field passed.
    if (!r.AtEnd()) {
        BadRecord();
    }
    return page;
}

}  // namespace report::detail
