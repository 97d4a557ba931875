// The fonts of the PDF writer: the font files fontconfig picks for a design
// font (as Qt picks them), texts shaped by HarfBuzz into glyphs once per
// distinct text, other installed fonts for characters the first one lacks,
// and each font embedded as a subset of the glyphs the document uses.
// Private to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/reportengine/PreparedReport.h"

struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

namespace report::detail {

// One font file as the document embeds it.
class FontFile {
  public:
    FontFile(std::string path, int index);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    bool Valid() const { return font_ != nullptr; }
    bool Covers(char32_t c) const;
    unsigned UnitsPerEm() const { return upem_; }
    // The glyph's own advance, font units.
    int Advance(uint16_t glyph) const;
    hb_font_t* Font() const { return font_; }

    // What the document used: the glyphs, each with the text it stands for.
    void Use(uint16_t glyph, const char16_t* text, size_t length);
    const std::vector<std::u16string>& Used() const { return used_; }  // by glyph; empty: unused
    bool AnyUsed() const { return anyUsed_; }

    // The font program with only the used glyphs (glyph numbers kept), and
    // what the font descriptor states.
    std::string Subset() const;
    bool IsCff() const { return cff_; }
    std::string PostScriptName() const;
    int Ascent() const;   // 1/1000 em
    int Descent() const;  // 1/1000 em, negative
    int CapHeight() const;
    int ItalicAngle() const;
    std::vector<int> BoundingBox() const;  // 1/1000 em: xMin yMin xMax yMax

  private:
    std::string path_;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    unsigned upem_ = 1000;
    bool cff_ = false;
    std::vector<std::u16string> used_;
    bool anyUsed_ = false;
};

// A glyph as shaping placed it, in font units of its file: the kerning
// added to its own advance, and its offset from the pen.
struct PlacedGlyph {
    uint16_t file;
    uint16_t glyph;
    int16_t kern;
    int16_t xOffset;
    int16_t yOffset;
};

// The glyphs of a shaped text, valid until the next Shape.
struct ShapedLine {
    const PlacedGlyph* glyphs;
    size_t count;
};

class PdfFonts {
  public:
    explicit PdfFonts(const PreparedReport& report);
    ~PdfFonts();
    PdfFonts(const PdfFonts&) = delete;
    PdfFonts& operator=(const PdfFonts&) = delete;

    // The line shaped in the report's font `font`; the same text is shaped
    // once (within a bounded cache). Records the glyphs as used.
    ShapedLine Shape(uint16_t font, rtl::StringView line);
    const std::vector<std::unique_ptr<FontFile>>& Files() const { return files_; }
    // The first file of a report font (the one its size applies to).
    uint16_t PrimaryFile(uint16_t font);

  private:
    struct Design {
        int primary = -1;
        std::unordered_map<char32_t, int> fallback;  // code point -> file
    };
    int FileFor(const std::string& path, int index);
    int FallbackFor(Design& design, uint16_t font, char32_t c);
    void ShapeRun(int file, rtl::StringView line, size_t start, size_t end);

    const PreparedReport& report_;
    std::vector<Design> designs_;
    std::vector<std::unique_ptr<FontFile>> files_;
    std::unordered_map<std::string, int> fileIndex_;
    // Shaped texts: the glyphs of each in one arena, (start, count) by text.
    std::unordered_map<std::u16string, std::pair<uint32_t, uint32_t>> cache_;
    std::vector<PlacedGlyph> arena_;
    std::u16string key_;
    std::vector<uint32_t> clusters_;  // ShapeRun's, kept for their memory
    hb_buffer_t* buffer_ = nullptr;
};

}  // namespace report::detail
