/*
 * Finds installed font files for the report's fonts, turns lines of text into positioned glyphs
 * and cuts each font down to the glyphs used. Shape is the way in for text: it answers from a
 * cache or splits the line into runs by font file, and ShapeRun has HarfBuzz shape each run,
 * appends the glyphs to a shared arena and marks them in their FontFile. Subset keeps only marked
 * glyphs, so it has to come after all the lines that use the font are shaped. A shaped line points
 * into the arena and is good only until the next call of Shape.
 */
#include "platform/reportengine/detail/PdfFonts.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cctype>

#include "platform/reportengine/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace report::detail {

namespace {

// The cache starts afresh past these: a long report's unique texts (codes,
// contract numbers) would otherwise pile up.
constexpr size_t kMaxShapedTexts = 8192;
constexpr size_t kMaxShapedGlyphs = 131072;

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t Short(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Judges by the file extension alone, in either case, without opening the file.
bool IsSfnt(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == "ttf" || ext == "otf" || ext == "ttc";
}

// The installed font fontconfig ranks first for the design font, among
// those HarfBuzz can read (and that hold `needed` when it is not 0).
bool MatchFont(const PreparedFont& design, char32_t needed, std::string& path, int& index) {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    const std::string family = rtl::ToUtf8(MapFontFamily(design.family));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (design.style & kBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (design.style & kItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to be made before sorting: they add the configured aliases and the
    // defaults that the ranking relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // FcFalse keeps fonts that add no new characters to those ranked before them. Trimming could
    // drop the readable file that stands behind one this loop skips.
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    bool found = false;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            !IsSfnt(reinterpret_cast<const char*>(file))) {
            continue;
        }
        if (needed != 0) {
            FcCharSet* set = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch ||
                !FcCharSetHasChar(set, needed)) {
                continue;
            }
        }
        int fontIndex = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &fontIndex);
        // The string belongs to the pattern, so it is copied before the font set is destroyed.
        // When nothing matches, path and index stay as the caller gave them.
        path = reinterpret_cast<const char*>(file);
        index = fontIndex;
        found = true;
    }
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
    return found;
}

int16_t BigEndian16(const char* p) {
    // The bytes pass through uint8_t so that a negative char does not spread its sign over the
    // upper half: FF F4 gives -12.
    return static_cast<int16_t>(static_cast<uint8_t>(p[0]) << 8 | static_cast<uint8_t>(p[1]));
}

}  // namespace

// On failure the constructor does not throw but leaves face_ and font_ null; FileFor checks
// Valid() before keeping the file.
FontFile::FontFile(std::string path, int index) : path_(std::move(path)) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path_.c_str());
    if (blob == nullptr) {
        return;
    }
    face_ = hb_face_create(blob, static_cast<unsigned>(index));
    // The face holds its own reference to the blob, so this one can be released at once.
    hb_blob_destroy(blob);
    upem_ = hb_face_get_upem(face_);
    hb_blob_t* glyf = hb_face_reference_table(face_, HB_TAG('g', 'l', 'y', 'f'));
    hb_blob_t* cff = hb_face_reference_table(face_, HB_TAG('C', 'F', 'F', ' '));
    cff_ = hb_blob_get_length(glyf) == 0 && hb_blob_get_length(cff) > 0;
    const bool outlines = hb_blob_get_length(glyf) > 0 || cff_;
    hb_blob_destroy(glyf);
    hb_blob_destroy(cff);
    // A font without glyf or CFF outlines, such as one made of bitmaps only, is refused.
    if (!outlines || upem_ == 0) {
        hb_face_destroy(face_);
        face_ = nullptr;
        return;
    }
    font_ = hb_font_create(face_);
    // With the scale equal to the units per em, HarfBuzz reports advances and offsets in the
    // font's own units.
    hb_font_set_scale(font_, static_cast<int>(upem_), static_cast<int>(upem_));
}

FontFile::~FontFile() {
    if (font_ != nullptr) {
        hb_font_destroy(font_);
    }
    if (face_ != nullptr) {
        hb_face_destroy(face_);
    }
}

bool FontFile::Covers(char32_t c) const {
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the font's sign for a missing character, so it does not count as coverage.
    return font_ != nullptr && hb_font_get_nominal_glyph(font_, c, &glyph) && glyph != 0;
}

int FontFile::Advance(uint16_t glyph) const {
    return hb_font_get_glyph_h_advance(font_, glyph);
}

void FontFile::Use(uint16_t glyph, const char16_t* text, size_t length) {
    if (used_.size() <= glyph) {
        used_.resize(glyph + 1u);
    }
    // An empty slot means that the glyph is not used, which is what Subset tests. The first call
    // for a glyph decides its text; later ones leave it as it is.
    std::u16string& slot = used_[glyph];
    if (slot.empty()) {
        // A glyph that stands for no text of its own still has to be there.
        slot = length > 0 ? std::u16string(text, length) : std::u16string(1, u'\0');
    }
    anyUsed_ = true;
}

std::string FontFile::Subset() const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) {
        throw EReportError(u"No se puede preparar la fuente para el PDF");
    }
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    // Glyph 0 is kept even if no text used it, since a font must have it.
    hb_set_add(glyphs, 0);
    for (size_t g = 0; g < used_.size(); ++g) {
        if (!used_[g].empty()) {
            hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
        }
    }
    // Glyphs keep their numbers, so those already stored in shaped lines are still right for the
    // reduced font.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    // These layout tables serve shaping, which is done by now: the chosen glyphs and their offsets
    // are already stored. DSIG signs the whole font and would not match a reduced one.
    for (hb_tag_t tag :
         {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
          HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G')}) {
        hb_set_add(drop, tag);
    }
    hb_face_t* subset = hb_subset_or_fail(face_, input);
    hb_subset_input_destroy(input);
    if (subset == nullptr) {
        throw EReportError(u"No se puede reducir la fuente '" + rtl::FromUtf8(path_) +
                           u"' para el PDF");
    }
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string bytes(data, length);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    return bytes;
}

std::string FontFile::PostScriptName() const {
    char buffer[128];
    unsigned size = sizeof buffer;
    hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buffer);
    std::string name;
    for (const char* p = buffer; *p != '\0'; ++p) {
        const char c = *p;
        // Keeps printable ASCII without spaces, PDF delimiters or the escape sign #, so the result
        // can stand in a PDF name: "My Font(1)" becomes MyFont1.
        if (c > 32 && c < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string::npos) {
            name.push_back(c);
        }
    }
    return name.empty() ? std::string("Font") : name;
}

int FontFile::Ascent() const {
    hb_font_extents_t e{};
    hb_font_get_h_extents(font_, &e);
    // PDF gives font metrics in thousandths of an em: 1854 units of 2048 become 905.
    return static_cast<int>(e.ascender * 1000 / static_cast<int>(upem_));
}

int FontFile::Descent() const {
    hb_font_extents_t e{};
    hb_font_get_h_extents(font_, &e);
    // The cast to int keeps the division signed, which a descender below the baseline needs: -434
    // of 2048 gives -211.
    return static_cast<int>(e.descender * 1000 / static_cast<int>(upem_));
}

int FontFile::CapHeight() const {
    hb_position_t cap = 0;
    if (hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap) && cap > 0) {
        return static_cast<int>(cap * 1000 / static_cast<int>(upem_));
    }
    // A font that states no capital height, or one of zero, gets its ascent instead.
    return Ascent();
}

int FontFile::ItalicAngle() const {
    hb_blob_t* post = hb_face_reference_table(face_, HB_TAG('p', 'o', 's', 't'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(post, &length);
    // The angle is a 16.16 fixed-point number at byte 4, of which the upper half is read. That
    // rounds down: -12.5 degrees gives -13. A table too short to hold it counts as upright.
    const int angle = length >= 8 ? BigEndian16(data + 4) : 0;
    hb_blob_destroy(post);
    return angle;
}

std::vector<int> FontFile::BoundingBox() const {
    hb_blob_t* head = hb_face_reference_table(face_, HB_TAG('h', 'e', 'a', 'd'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(head, &length);
    std::vector<int> box = {0, Descent(), 1000, Ascent()};
    // The four 16-bit values xMin, yMin, xMax and yMax take bytes 36 to 43, the same order as in
    // box. With a shorter table the box made from descent and ascent stays.
    if (length >= 44) {
        for (int i = 0; i < 4; ++i) {
            box[static_cast<size_t>(i)] =
                BigEndian16(data + 36 + 2 * i) * 1000 / static_cast<int>(upem_);
        }
    }
    hb_blob_destroy(head);
    return box;
}

// ---- the document's fonts -------------------------------------------------

PdfFonts::PdfFonts(const PreparedReport& report)
    : report_(report), designs_(report.Fonts().size()), buffer_(hb_buffer_create()) {}

PdfFonts::~PdfFonts() {
    hb_buffer_destroy(buffer_);
}

int PdfFonts::FileFor(const std::string& path, int index) {
    // The index is part of the key because one collection file holds several fonts.
    const std::string key = path + '#' + std::to_string(index);
    if (auto it = fileIndex_.find(key); it != fileIndex_.end()) {
        return it->second;
    }
    auto file = std::make_unique<FontFile>(path, index);
    const int id = file->Valid() ? static_cast<int>(files_.size()) : -1;
    if (file->Valid()) {
        files_.push_back(std::move(file));
    }
    // A file that failed is remembered as -1, so it is not opened again. Valid files are only ever
    // appended, which keeps the ids already given out correct.
    fileIndex_.emplace(key, id);
    return id;
}

uint16_t PdfFonts::PrimaryFile(uint16_t font) {
    Design& design = designs_[font];
    // Resolved at the first use of the design font. Without a usable file this raises an error, so
    // callers always get an index into files_.
    if (design.primary < 0) {
        std::string path;
        int index = 0;
        if (MatchFont(report_.Fonts()[font], 0, path, index)) {
            design.primary = FileFor(path, index);
        }
        if (design.primary < 0) {
            throw EReportError(u"No hay una fuente instalada para '" +
                               report_.Fonts()[font].family + u"'");
        }
    }
    return static_cast<uint16_t>(design.primary);
}

int PdfFonts::FallbackFor(Design& design, uint16_t font, char32_t c) {
    if (auto it = design.fallback.find(c); it != design.fallback.end()) {
        return it->second;
    }
    // Relies on PrimaryFile having run, as Shape makes sure. If no other font has the character,
    // the primary one stays and shows its missing-glyph sign; that answer is cached too, which
    // spares another search.
    int file = design.primary;
    std::string path;
    int index = 0;
    if (MatchFont(report_.Fonts()[font], c, path, index)) {
        const int found = FileFor(path, index);
        if (found >= 0 && files_[static_cast<size_t>(found)]->Covers(c)) {
            file = found;
        }
    }
    design.fallback.emplace(c, file);
    return file;
}

void PdfFonts::ShapeRun(int file, rtl::StringView line, size_t start, size_t end) {
    FontFile& f = *files_[static_cast<size_t>(file)];
    hb_buffer_clear_contents(buffer_);
    // HarfBuzz gets the whole line with the run's bounds, so it sees the neighbouring text and
    // reports clusters as positions in the line, not in the run.
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const uint16_t*>(line.data()),
                        static_cast<int>(line.size()), static_cast<unsigned>(start),
                        static_cast<int>(end - start));
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(f.Font(), buffer_, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, &count);
    // A cluster's text runs up to the next cluster in the text's order
    // (glyphs of a right-to-left run come in the other order): the clusters
    // sorted once, each one's end found by a binary search.
    clusters_.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        clusters_[i] = infos[i].cluster;
    }
    std::sort(clusters_.begin(), clusters_.end());
    clusters_.erase(std::unique(clusters_.begin(), clusters_.end()), clusters_.end());
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t cluster = infos[i].cluster;
        const bool first = i == 0 || infos[i - 1].cluster != cluster;
        // With clusters 5, 3, 3, 0 in a run ending at 6, the sorted list is 0, 3, 5: cluster 3
        // covers the text from 3 to 5 and cluster 5 that from 5 to 6.
        const auto after = std::upper_bound(clusters_.begin(), clusters_.end(), cluster);
        const uint32_t next = after != clusters_.end() ? *after : static_cast<uint32_t>(end);
        const auto glyph = static_cast<uint16_t>(infos[i].codepoint);
        // Only the first glyph of a cluster carries its text; giving it to the others as well
        // would repeat it.
        if (first) {
            f.Use(glyph, line.data() + cluster, next - cluster);
        } else {
            f.Use(glyph, nullptr, 0);
        }
        // Stores how far the advance departs from the glyph's normal one: 580 against 600 gives
        // -20, and 0 means no adjustment.
        arena_.push_back({static_cast<uint16_t>(file), glyph,
                          Short(positions[i].x_advance - f.Advance(glyph)),
                          Short(positions[i].x_offset), Short(positions[i].y_offset)});
    }
}

ShapedLine PdfFonts::Shape(uint16_t font, rtl::StringView line) {
    // The font index leads the key, so the same text in two fonts has two entries.
    key_.assign(1, static_cast<char16_t>(font));
    key_.append(line);
    if (auto it = cache_.find(key_); it != cache_.end()) {
        return {arena_.data() + it->second.first, it->second.second};
    }
    if (cache_.size() >= kMaxShapedTexts || arena_.size() >= kMaxShapedGlyphs) {
        // Both go together, since cache entries are positions in the arena. The limits are tested
        // before a line is added, so that line may exceed them.
        cache_.clear();
        arena_.clear();
    }
    const uint16_t primary = PrimaryFile(font);
    Design& design = designs_[font];
    // A position rather than a pointer, because the arena may move while it grows.
    const auto first = static_cast<uint32_t>(arena_.size());
    size_t runStart = 0;
    int runFile = primary;
    for (size_t i = 0; i < line.size();) {
        char32_t c = line[i];
        size_t width = 1;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
            line[i + 1] < 0xE000) {
            // The pair D83D DE00 gives 0x1F600. A surrogate without its partner is taken as it
            // stands, one unit wide.
            c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            width = 2;
        }
        // Marks and joiners stay with the character before them.
        const bool attaches = c == 0x200D || c == 0xFE0F || (c >= 0x300 && c < 0x370);
        int file = runFile;
        if (!attaches && !files_[primary]->Covers(c)) {
            // Spaces and control characters stay with the primary font, so they start no search
            // for a fallback.
            file = c <= 0x20 ? primary : FallbackFor(design, font, c);
        } else if (!attaches) {
            file = primary;
        }
        // A run ends where the file changes: "ab", a symbol from another font and "cd" make three
        // runs. The second test avoids an empty run when the first character already needs a
        // fallback.
        if (file != runFile && i > runStart) {
            ShapeRun(runFile, line, runStart, i);
            runStart = i;
        }
        runFile = file;
        i += width;
    }
    if (runStart < line.size()) {
        ShapeRun(runFile, line, runStart, line.size());
    }
    const auto count = static_cast<uint32_t>(arena_.size()) - first;
    cache_.emplace(key_, std::make_pair(first, count));
    // The pointer is taken only now that all runs are in the arena. An empty line adds no glyphs
    // and gives a count of 0.
    return {arena_.data() + first, count};
}

}  // namespace report::detail
