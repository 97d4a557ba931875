/*
 * Keeps the pages of a finished report, holding the recently used ones in memory and the others as
 * encoded records on disk. AddPage and ReplacePage hand a page to Remember, which puts it at the
 * front of the cache and evicts from the back; GetPage reads a missing page back and does the
 * same. A page may leave memory only once its slot has an offset, either in the temporary spill
 * file or in the file the report was loaded from. Even const calls such as GetPage change this
 * shared cache, so concurrent callers must be kept apart. Save copies the records and then writes
 * the tables, and Load reads the tables first and leaves the pages on disk.
 */
#include "platform/reportengine/PreparedReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/detail/Files.h"
#include "platform/reportengine/detail/PageCodec.h"
#include "platform/reportengine/detail/QtBridge.h"
#include "platform/rtl/SysUtils.h"

namespace report {

// The paper size is stored as for portrait, and landscape swaps the two sides on reading: 210 by
// 297 paper in landscape gives a width of 297. Nothing may swap the stored values as well, or the
// turn would cancel out.
double PageSettings::PageWidthMm() const {
    return orientation == Orientation::Portrait ? paperWidthMm : paperHeightMm;
}

double PageSettings::PageHeightMm() const {
    return orientation == Orientation::Portrait ? paperHeightMm : paperWidthMm;
}

// The spare height is what remains of the box after both gaps and all the lines. With y 10, h 20,
// gapY 1 and two lines of 5, spare is 8, so the first line starts at 11, 15 when centred or 19 at
// the bottom. When the text is taller than the box, spare is negative and centred or bottom text
// starts above the top gap.
double FirstLineTopMm(const TextItem& item, const TextStyle& style, int lines,
                      double lineHeightMm) {
    const double top = item.y + style.gapY;
    const double spare = item.h - 2 * style.gapY - lines * lineHeightMm;
    switch (style.vAlign) {
        case VAlign::Center:
            return top + spare / 2;
        case VAlign::Bottom:
            return top + spare;
        default:
            return top;
    }
}

// Only the characters are stored here; the caller gets the item and has to put it in the page
// itself. The start is taken before the append, so it points at the first new character.
TextItem Page::AddText(float x, float y, float w, float h, rtl::StringView text, uint16_t style) {
    const auto start = static_cast<uint32_t>(chars.size());
    chars.append(text);
    return {x, y, w, h, start, static_cast<uint32_t>(text.size()), style};
}

// Cells are a flat list of start and length pairs into the same character buffer the text items
// use. Adding "ab" and then "xyz" to an empty page gives 0, 2, 2, 3.
void Page::AddCell(rtl::StringView text) {
    cells.push_back(static_cast<uint32_t>(chars.size()));
    cells.push_back(static_cast<uint32_t>(text.size()));
    chars.append(text);
}

std::vector<rtl::String> Page::Texts() const {
    std::vector<rtl::String> out;
    out.reserve(texts.size());
    for (const TextItem& item : texts) {
        out.emplace_back(Text(item));
    }
    return out;
}

namespace {

constexpr char kMagic[] = "RRHHREP1";
constexpr char kTrailer[] = "RRHHEND1";
constexpr size_t kMagicSize = 8;

// A quick key for finding equal images. Two different images may share it, so InternImage still
// compares the bytes.
uint64_t ContentHash(const rtl::Blob& bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h ^ bytes.size();
}

// Reads errno, so it has to be called straight after the failed system call.
[[noreturn]] void FileFailure(rtl::StringView what) {
    throw EReportError(rtl::String(what) + u": " + rtl::SysErrorMessage(errno));
}

// Loops because pread may return fewer bytes than asked for. The offset is passed with each call,
// so the descriptor's own position plays no part.
void ReadAt(int fd, int64_t offset, size_t size, std::string& out) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // End of file before the full size means the record is cut short. That is bad data and
            // not a system error, so errno has nothing to say about it.
            if (n == 0) {
                detail::BadRecord();
            }
            FileFailure(u"No se pueden leer las páginas del reporte");
        }
        done += static_cast<size_t>(n);
    }
}

void WriteAt(int fd, int64_t offset, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            FileFailure(u"No se pueden guardar las páginas del reporte en la carpeta temporal");
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

PreparedReport::PreparedReport() = default;

PreparedReport::~PreparedReport() {
    if (spillFd_ >= 0) {
        ::close(spillFd_);
    }
    if (loadedFd_ >= 0) {
        ::close(loadedFd_);
    }
}

uint16_t PreparedReport::InternFont(const PreparedFont& font) {
    // Equal fonts share one index, and entries are never moved or removed here, so an index
    // already handed out stays good. The search is linear.
    auto it = std::find(fonts_.begin(), fonts_.end(), font);
    if (it != fonts_.end()) {
        return static_cast<uint16_t>(it - fonts_.begin());
    }
    // Indexes are 16 bits wide. The check stops at 65535 entries, so the highest index given out
    // is 65534.
    if (fonts_.size() >= UINT16_MAX) {
        throw EReportError(u"Demasiadas fuentes en un reporte");
    }
    fonts_.push_back(font);
    return static_cast<uint16_t>(fonts_.size() - 1);
}

uint16_t PreparedReport::InternStyle(const TextStyle& style) {
    auto it = std::find(styles_.begin(), styles_.end(), style);
    if (it != styles_.end()) {
        return static_cast<uint16_t>(it - styles_.begin());
    }
    if (styles_.size() >= UINT16_MAX) {
        throw EReportError(u"Demasiados estilos de texto en un reporte");
    }
    styles_.push_back(style);
    return static_cast<uint16_t>(styles_.size() - 1);
}

uint32_t PreparedReport::InternImage(const rtl::Blob& bytes, int pixelWidth, int pixelHeight) {
    const uint64_t hash = ContentHash(bytes);
    auto [first, last] = imageIndex_.equal_range(hash);
    // Several images can sit under one hash, so each candidate is compared byte by byte. When a
    // match is found, the pixel size from the first call is kept and the new one is ignored.
    for (auto it = first; it != last; ++it) {
        if (images_[it->second].bytes == bytes) {
            return it->second;
        }
    }
    const auto id = static_cast<uint32_t>(images_.size());
    images_.push_back({bytes, pixelWidth, pixelHeight});
    imageIndex_.emplace(hash, id);
    return id;
}

// ---- the page store -------------------------------------------------------

void PreparedReport::SetPagesInMemory(int count) {
    // The floor of two means the loop below always stops with pages left, as Evict takes the back
    // of the list and needs it not to be empty.
    cacheLimit_ = std::max(2, count);
    while (static_cast<int>(cache_.size()) > cacheLimit_) {
        Evict();
    }
}

void PreparedReport::Remember(int index, std::shared_ptr<const Page> page) const {
    Slot& slot = pages_[static_cast<size_t>(index)];
    slot.page = std::move(page);
    if (slot.cached) {
        // Splicing moves the existing node to the front without copying it, so the iterator kept
        // in the slot stays valid.
        cache_.splice(cache_.begin(), cache_, slot.lru);
    } else {
        cache_.push_front(index);
        slot.lru = cache_.begin();
        slot.cached = true;
    }
    while (static_cast<int>(cache_.size()) > cacheLimit_) {
        Evict();
    }
}

void PreparedReport::Evict() const {
    const int index = cache_.back();
    Slot& slot = pages_[static_cast<size_t>(index)];
    // A page that already has a record is not written again, since ReplacePage resets the offset
    // whenever the content changes. The write comes before the slot is touched: if it throws, the
    // page is still in memory and still in the cache.
    if (slot.offset < 0) {
        WriteRecord(index);
    }
    cache_.pop_back();
    slot.cached = false;
    // Drops just the cache's reference. A caller still holding the pointer from GetPage keeps its
    // page alive.
    slot.page.reset();
}

int PreparedReport::SpillFile() const {
    if (spillFd_ >= 0) {
        return spillFd_;
    }
    // Unlinked at once: nothing is left behind, whatever ends the process.
    std::string pattern = QDir::tempPath().toStdString() + "/rrhh-report-XXXXXX";
    // Created on first need, so a report that never evicts an unsaved page makes no temporary
    // file. The call fills in the X characters in place, which is why the pattern is a local,
    // writable string.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        FileFailure(u"No se puede crear el archivo temporal de las páginas del reporte");
    }
    ::unlink(pattern.c_str());
    spillFd_ = fd;
    return fd;
}

void PreparedReport::WriteRecord(int index) const {
    Slot& slot = pages_[static_cast<size_t>(index)];
    scratch_.clear();
    detail::EncodePage(*slot.page, scratch_);
    const int fd = SpillFile();
    WriteAt(fd, spillEnd_, scratch_);
    // The slot and the end mark change only after the whole record is written. If the write fails,
    // the page still counts as unsaved and the next record starts at the same place, over the
    // partial bytes.
    slot.offset = spillEnd_;
    slot.size = static_cast<uint32_t>(scratch_.size());
    // A page that came from the loaded file and was then replaced now lives in the spill file, and
    // ReadRecord picks the descriptor by this flag.
    slot.inLoadedFile = false;
    spillEnd_ += static_cast<int64_t>(scratch_.size());
}

std::shared_ptr<const Page> PreparedReport::ReadRecord(int index) const {
    const Slot& slot = pages_[static_cast<size_t>(index)];
    std::string record;
    ReadAt(slot.inLoadedFile ? loadedFd_ : spillFd_, slot.offset, slot.size, record);
    return std::make_shared<const Page>(detail::DecodePage(*this, record));
}

// Takes the page from memory if it is there and decodes its record if not, then marks it as most
// recently used. This may evict another page and so write to disk, which means a read can also
// fail with a write error.
std::shared_ptr<const Page> PreparedReport::GetPage(int index) const {
    if (index < 0 || index >= PageCount()) {
        // Indexes start at 0 but the message counts pages from 1, so index 4 is reported as page
        // 5.
        throw EReportError(u"La página " + rtl::IntToStr(index + 1) + u" no existe");
    }
    Slot& slot = pages_[static_cast<size_t>(index)];
    std::shared_ptr<const Page> page = slot.page ? slot.page : ReadRecord(index);
    Remember(index, page);
    return page;
}

// Adds one outline entry for each group header band that has texts. The trimmed, non-empty texts
// are joined with spaces and line breaks become spaces: " Ventas " and "Norte\nSur" give "Ventas
// Norte Sur". Entries go at the end, so the caller must see to the page order.
void PreparedReport::NoteOutline(int index, const Page& page) {
    for (const BandSpan& band : page.bands) {
        if (band.kind != BandKind::GroupHeader || band.textCount == 0) {
            continue;
        }
        rtl::String text;
        for (uint32_t t = band.firstText; t < band.firstText + band.textCount; ++t) {
            const rtl::String part = rtl::Trim(page.Text(page.texts[t]));
            if (part.empty()) {
                continue;
            }
            if (!text.empty()) {
                text.push_back(u' ');
            }
            for (char16_t c : part) {
                text.push_back(c == u'\n' ? u' ' : c);
            }
        }
        outline_.push_back({index, std::move(text)});
    }
}

void PreparedReport::AddPage(Page page) {
    const int index = PageCount();
    // The outline is read from the page before the page is moved away below, and the slot must
    // exist before Remember looks it up.
    NoteOutline(index, page);
    pages_.emplace_back();
    Remember(index, std::make_shared<const Page>(std::move(page)));
}

void PreparedReport::ReplacePage(int index, Page page) {
    if (index < 0 || index >= PageCount()) {
        throw EReportError(u"La página " + rtl::IntToStr(index + 1) + u" no existe");
    }
    // The outline stays sorted by page. With entries for pages 0, 1, 1, 3, replacing page 1 leaves
    // 0, 3; the 3 is set aside as the tail, the new entries for page 1 are appended, and the tail
    // goes back behind them.
    std::erase_if(outline_, [&](const OutlineEntry& e) { return e.page == index; });
    const size_t at =
        static_cast<size_t>(std::find_if(outline_.begin(), outline_.end(),
                                         [&](const OutlineEntry& e) { return e.page > index; }) -
                            outline_.begin());
    std::vector<OutlineEntry> tail(outline_.begin() + static_cast<std::ptrdiff_t>(at),
                                   outline_.end());
    outline_.resize(at);
    NoteOutline(index, page);
    outline_.insert(outline_.end(), tail.begin(), tail.end());
    // The old record no longer matches the page. Clearing the offset makes Evict write a new one
    // and makes Save encode the page from memory.
    pages_[static_cast<size_t>(index)].offset = -1;
    Remember(index, std::make_shared<const Page>(std::move(page)));
}

void PreparedReport::TruncatePages(int count) {
    count = std::clamp(count, 0, PageCount());
    // The dropped pages must leave the cache list before their slots go, or a later Evict would
    // use an index past the end of pages_. Their bytes stay in the spill file, unused.
    for (size_t i = static_cast<size_t>(count); i < pages_.size(); ++i) {
        if (pages_[i].cached) {
            cache_.erase(pages_[i].lru);
        }
    }
    pages_.resize(static_cast<size_t>(count));
    std::erase_if(outline_, [&](const OutlineEntry& e) { return e.page >= count; });
}

std::vector<rtl::String> PreparedReport::PageTexts(int pageIndex) const {
    return GetPage(pageIndex)->Texts();
}

// ---- the report file ------------------------------------------------------
//
// "RRHHREP1", the page records one after the other, the tables (title,
// page settings, fonts, styles, images, data columns, outline, then each
// page's offset and size), the tables' offset, "RRHHEND1".

void PreparedReport::Save(const rtl::String& path) const {
    detail::TargetFile file(path);
    auto put = [&](const std::string& bytes) { file.Write(bytes); };
    put(std::string(kMagic, kMagicSize));
    // Counts the bytes written so far, so it is each record's offset in turn and at the end the
    // offset of the tables. Records of 100 and 50 bytes start at 8 and 108, and the tables at 158.
    uint64_t at = kMagicSize;
    std::vector<std::pair<uint64_t, uint32_t>> index;
    index.reserve(pages_.size());
    std::string record;
    for (int i = 0; i < PageCount(); ++i) {
        const Slot& slot = pages_[static_cast<size_t>(i)];
        record.clear();
        // A stored record is copied as it is, without decoding, and the cache is left alone. A
        // slot with no offset still has its page in memory, because Evict never drops one
        // unwritten.
        if (slot.offset >= 0) {
            ReadAt(slot.inLoadedFile ? loadedFd_ : spillFd_, slot.offset, slot.size, record);
        } else {
            detail::EncodePage(*slot.page, record);
        }
        put(record);
        index.emplace_back(at, static_cast<uint32_t>(record.size()));
        at += record.size();
    }
    std::string tables;
    detail::Writer w(tables);
    // Load reads these tables field by field in the same order, so both methods have to change
    // together. It also refuses any bytes left over after the kinds.
    w.Text(title);
    for (double v :
         {pageSettings.paperWidthMm, pageSettings.paperHeightMm, pageSettings.marginLeftMm,
          pageSettings.marginTopMm, pageSettings.marginRightMm, pageSettings.marginBottomMm}) {
        w.Double(v);
    }
    w.Byte(static_cast<uint8_t>(pageSettings.orientation));
    w.Varint(fonts_.size());
    for (const PreparedFont& f : fonts_) {
        w.Text(f.family);
        w.Float(f.sizePt);
        w.Byte(f.style);
    }
    w.Varint(styles_.size());
    for (const TextStyle& s : styles_) {
        w.Varint(s.font);
        w.U32(s.color);
        w.Byte(static_cast<uint8_t>(s.hAlign));
        w.Byte(static_cast<uint8_t>(s.vAlign));
        w.Float(s.gapX);
        w.Float(s.gapY);
    }
    w.Varint(images_.size());
    for (const EncodedImage& im : images_) {
        w.Varint(static_cast<uint64_t>(im.pixelWidth));
        w.Varint(static_cast<uint64_t>(im.pixelHeight));
        w.Varint(im.bytes.size());
        w.Bytes(im.bytes.data(), im.bytes.size());
    }
    w.Varint(dataColumns.size());
    for (const rtl::String& c : dataColumns) {
        w.Text(c);
    }
    w.Varint(outline_.size());
    for (const OutlineEntry& e : outline_) {
        w.Varint(static_cast<uint64_t>(e.page));
        w.Text(e.text);
    }
    w.Varint(index.size());
    for (const auto& [offset, size] : index) {
        w.U64(offset);
        w.U32(size);
    }
    // Last: a file written before the kinds were kept has none.
    w.Varint(dataKinds.size());
    for (CellKind k : dataKinds) {
        w.Byte(static_cast<uint8_t>(k));
    }
    w.U64(at);
    w.Bytes(kTrailer, kMagicSize);
    put(tables);
    file.Commit();
}

std::shared_ptr<PreparedReport> PreparedReport::Load(const rtl::String& path) {
    const std::string name = rtl::ToUtf8(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EReportError(u"No se puede abrir '" + path + u"': " + rtl::SysErrorMessage(errno));
    }
    auto report = std::make_shared<PreparedReport>();
    // From here the report owns the descriptor, so every throw below closes it through the
    // destructor.
    report->loadedFd_ = fd;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const auto notOne = [&] { return EReportError(u"'" + path + u"' no es un reporte preparado"); };
    std::string bytes;
    // The smallest possible file holds the opening mark, the tables' offset and the closing mark,
    // 24 bytes. A failed seek gives -1 and is turned away here too.
    if (end < static_cast<off_t>(3 * kMagicSize)) {
        throw notOne();
    }
    ReadAt(fd, 0, kMagicSize, bytes);
    if (bytes != std::string(kMagic, kMagicSize)) {
        throw notOne();
    }
    ReadAt(fd, end - static_cast<off_t>(2 * kMagicSize), 2 * kMagicSize, bytes);
    if (bytes.substr(kMagicSize) != std::string(kTrailer, kMagicSize)) {
        throw notOne();
    }
    uint64_t tablesAt = 0;
    // The offset is stored lowest byte first, so the loop runs from the last byte down. Bytes 8, 1
    // and then six zeros give 1 * 256 + 8 = 264.
    for (int i = 7; i >= 0; --i) {
        tablesAt = tablesAt << 8 | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    }
    const uint64_t tablesEnd = static_cast<uint64_t>(end) - 2 * kMagicSize;
    if (tablesAt < kMagicSize || tablesAt > tablesEnd) {
        throw notOne();
    }
    ReadAt(fd, static_cast<int64_t>(tablesAt), static_cast<size_t>(tablesEnd - tablesAt), bytes);
    try {
        detail::Reader r(bytes.data(), bytes.size());
        PreparedReport& p = *report;
        p.title = r.Text();
        PageSettings& ps = p.pageSettings;
        for (double* v : {&ps.paperWidthMm, &ps.paperHeightMm, &ps.marginLeftMm, &ps.marginTopMm,
                          &ps.marginRightMm, &ps.marginBottomMm}) {
            *v = r.Double();
        }
        detail::CheckPageSize(ps.paperWidthMm, ps.paperHeightMm);
        for (double margin :
             {ps.marginLeftMm, ps.marginTopMm, ps.marginRightMm, ps.marginBottomMm}) {
            detail::CheckReach(margin, detail::kMaxPageMm);
        }
        ps.orientation = r.Byte() == 0 ? Orientation::Portrait : Orientation::Landscape;
        p.fonts_.resize(r.Count(6));
        for (PreparedFont& f : p.fonts_) {
            f.family = r.Text();
            f.sizePt = r.Float();
            f.style = r.Byte();
            detail::CheckFontSize(f.sizePt);
        }
        p.styles_.resize(r.Count(15));
        for (TextStyle& s : p.styles_) {
            const uint64_t font = r.Varint();
            // The fonts are read before the styles so that each style's font index can be checked
            // against them here.
            if (font >= p.fonts_.size()) {
                detail::BadRecord();
            }
            s.font = static_cast<uint16_t>(font);
            s.color = r.U32();
            // Values beyond the last accepted one are lowered to 2 and not refused, so the cast
            // never sees a larger number.
            s.hAlign = static_cast<HAlign>(std::min<uint8_t>(r.Byte(), 2));
            s.vAlign = static_cast<VAlign>(std::min<uint8_t>(r.Byte(), 2));
            s.gapX = r.Float();
            s.gapY = r.Float();
            detail::CheckReach(s.gapX, detail::kMaxPageMm);
            detail::CheckReach(s.gapY, detail::kMaxPageMm);
        }
        const size_t images = r.Count(3);
        for (size_t i = 0; i < images; ++i) {
            const auto w = static_cast<int>(std::min<uint64_t>(r.Varint(), INT32_MAX));
            const auto h = static_cast<int>(std::min<uint64_t>(r.Varint(), INT32_MAX));
            const size_t size = r.Count(1);
            const auto* data = reinterpret_cast<const uint8_t*>(r.Bytes(size));
            p.images_.push_back({rtl::Blob(data, data + size), w, h});
        }
        p.dataColumns.resize(r.Count(2));
        for (rtl::String& c : p.dataColumns) {
            c = r.Text();
        }
        p.outline_.resize(r.Count(3));
        for (OutlineEntry& e : p.outline_) {
            e.page = static_cast<int>(std::min<uint64_t>(r.Varint(), INT32_MAX));
            e.text = r.Text();
        }
        p.pages_.resize(r.Count(12));
        for (Slot& slot : p.pages_) {
            const uint64_t offset = r.U64();
            const uint32_t size = r.U32();
            // The size is compared with the room left before the tables, because adding offset and
            // size could overflow. With the tables at 100 and an offset of 90, a size of 10 passes
            // and 11 is refused.
            if (offset < kMagicSize || offset > tablesAt || size > tablesAt - offset) {
                detail::BadRecord();
            }
            slot.offset = static_cast<int64_t>(offset);
            slot.size = size;
            slot.inLoadedFile = true;
        }
        if (!r.AtEnd()) {
            p.dataKinds.resize(r.Count(1));
            for (CellKind& k : p.dataKinds) {
                k = static_cast<CellKind>(std::min<uint8_t>(r.Byte(), 5));
            }
        }
        // Nothing may follow the kinds, and there must be either none of them or exactly one per
        // data column.
        if (!r.AtEnd() || (!p.dataKinds.empty() && p.dataKinds.size() != p.dataColumns.size())) {
            detail::BadRecord();
        }
        // The outline comes before the page index in the file, so its page numbers can be checked
        // only now that the page count is known.
        for (const OutlineEntry& e : p.outline_) {
            if (e.page >= p.PageCount()) {
                detail::BadRecord();
            }
        }
        // Every page is read once now: a file refused is refused whole,
        // before any of it is shown.
        std::string record;
        // The decoded pages are thrown away and the cache stays empty; GetPage reads them again
        // through the descriptor, which stays open for that. This runs last because decoding is
        // given the report with its tables already filled.
        for (const Slot& slot : p.pages_) {
            ReadAt(fd, slot.offset, slot.size, record);
            (void)detail::DecodePage(p, record);
        }
    } catch (const detail::EBadRecord& e) {
        // Turns the internal record error into the report error callers get elsewhere, adding the
        // path and the reason.
        throw EReportError(u"'" + path + u"' no es un reporte preparado válido: " + e.Why());
    }
    return report;
}

}  // namespace report
