// The floor's texts through libharu and through cairo, the two fastest
// PDF writers Debian packages: the same frames in Liberation Sans, embedded,
// UTF-8 text, compressed streams.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hpdf.h>

#include <cstring>
#include <stdexcept>

#include "bench/Floor.h"

namespace bench {

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so one millimetre is about 2.835 points. Both
// canvases receive millimetres and multiply by this factor just before calling their library.
constexpr double kPtPerMm = 72.0 / 25.4;
// The page is 8.5 by 11 inches: 215.9 mm gives 612 points across and 279.4 mm gives 792 points
// down.
constexpr double kPageWidthPt = 215.9 * kPtPerMm;
constexpr double kPageHeightPt = 279.4 * kPtPerMm;

// The file fontconfig picks for Liberation Sans in a style, as Qt does.
std::string FontFile(bool bold, bool italic) {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must run before FcFontMatch: the first applies the configuration's rules
    // to the pattern, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    // The string behind `path` belongs to `match`, so it is copied into `file` before the patterns
    // are destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    // Still empty when there was no match or the match carries no file name.
    if (file.empty()) {
        throw std::runtime_error("no Liberation Sans font file");
    }
    return file;
}

// ---- libharu --------------------------------------------------------------

// libharu's handler is called from C: it notes the first error, which the
// canvas raises once control is back.
void HaruError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
    // `data` is the address of the canvas's error_, handed over in HPDF_New. An empty string
    // stands for no error so far, and Finish tests it.
    auto* first = static_cast<std::string*>(data);
    if (first->empty()) {
        *first = "libharu error " + std::to_string(error) + "/" + std::to_string(detail);
    }
}

// Draws through libharu, where text and graphics belong to different page modes. Text opens a text
// object on demand and leaves it open for the next text; Line, Logo and EndPage close it first.
// StartPage has to come before any drawing, since page_ is null until then. The document is built
// in memory and reaches the disk in Finish, which also raises any error noted along the way.
class HaruFloorCanvas final : public FloorCanvas {
  public:
    HaruFloorCanvas(const std::string& path, const Company& company) : path_(path) {
        // libharu keeps the address of error_, so this object must stay at its place in memory
        // while pdf_ lives.
        pdf_ = HPDF_New(HaruError, &error_);
        if (pdf_ == nullptr) {
            throw std::runtime_error("HPDF_New failed");
        }
        HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
        // Registers the UTF-8 encoder. Selecting it by name below, and asking for fonts with it,
        // work only after this call.
        HPDF_UseUTFEncodings(pdf_);
        // The document information strings are converted with the current encoder, so it is set
        // before the title with its accented letters.
        HPDF_SetCurrentEncoder(pdf_, "UTF-8");
        HPDF_SetInfoAttr(pdf_, HPDF_INFO_TITLE, "Relación unidades de distribución y empleado");
        HPDF_SetInfoAttr(pdf_, HPDF_INFO_AUTHOR, "FastReport");
        HPDF_SetInfoAttr(pdf_, HPDF_INFO_SUBJECT, "FastReport PDF export");
        HPDF_SetInfoAttr(pdf_, HPDF_INFO_CREATOR, "FastReport");
        // One loaded font name per style, indexed by bold (1) plus italic (2). The six faces need
        // just three loads: kBold10, kBold8 and kBold6 share index 1, the regular ones index 0,
        // and kItalic8 takes index 2.
        std::string names[4];
        for (int i = 0; i < kFontCount; ++i) {
            const int style = (kFloorFaces[i].bold ? 1 : 0) + (kFloorFaces[i].italic ? 2 : 0);
            if (names[style].empty()) {
                // HPDF_TRUE embeds the font in the document. The call returns the name by which
                // HPDF_GetFont finds it.
                names[style] = HPDF_LoadTTFontFromFile(
                    pdf_, FontFile(kFloorFaces[i].bold, kFloorFaces[i].italic).c_str(), HPDF_TRUE);
            }
            // The handle carries no size; Text sets that together with the font.
            fonts_[i] = HPDF_GetFont(pdf_, names[style].c_str(), "UTF-8");
        }
        if (!company.logo.empty()) {
            logo_ = HPDF_LoadPngImageFromMem(
                pdf_, reinterpret_cast<const HPDF_BYTE*>(company.logo.data()),
                static_cast<HPDF_UINT>(company.logo.size()));
        }
    }
    ~HaruFloorCanvas() override {
        if (pdf_ != nullptr) {
            // Frees the pages, fonts and image along with the document, so those handles need no
            // release of their own.
            HPDF_Free(pdf_);
        }
    }

    void StartPage() override {
        page_ = HPDF_AddPage(pdf_);
        HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(kPageWidthPt));
        HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(kPageHeightPt));
        // A new page starts outside a text object and with no font chosen, so both notes from the
        // page before are dropped. With a stale current_, Text would skip setting the font on this
        // page.
        inText_ = false;
        current_ = -1;
    }
    void EndPage() override { CloseText(); }
    void Text(const Frame& f, double bandTop, const std::string& utf8) override {
        if (utf8.empty()) {
            return;
        }
        OpenText();
        const FloorFace& face = kFloorFaces[f.font];
        // The font must be set before the width is measured below, because HPDF_Page_TextWidth
        // uses the page's current font and size.
        if (f.font != current_) {
            HPDF_Page_SetFontAndSize(page_, fonts_[f.font], static_cast<HPDF_REAL>(face.pt));
            current_ = f.font;
        }
        // Font metrics come in thousandths of the font size: an ascent of 905 at 10 pt is 9.05
        // points. The descent is reported as a negative number, hence the sign change.
        const double ascent = HPDF_Font_GetAscent(fonts_[f.font]) * face.pt / 1000.0;
        const double descent = -HPDF_Font_GetDescent(fonts_[f.font]) * face.pt / 1000.0;
        // Frames count from the band's left edge, which lies 10 mm into the page.
        double x = (10 + f.left) * kPtPerMm;
        double top = (bandTop + f.top) * kPtPerMm;
        if (f.align == Align::Right) {
            x += f.width * kPtPerMm - HPDF_Page_TextWidth(page_, utf8.c_str());
        } else if (f.align == Align::CenterVertically) {
            // Half of the spare height goes above the line: in a frame 14 points high, an ascent
            // of 9 and a descent of 2 leave 3, so the text moves down 1.5 points.
            top += (f.height * kPtPerMm - ascent - descent) / 2;
        }
        // libharu measures y upwards from the bottom of the page and places text by its baseline.
        // A top at 100 points with an ascent of 9 gives 792 - 100 - 9 = 683.
        HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(x),
                          static_cast<HPDF_REAL>(kPageHeightPt - top - ascent), utf8.c_str());
    }
    void Line(double x1, double y, double x2, double thickness) override {
        // Path operators are not allowed inside a text object, so an open one is ended first.
        CloseText();
        HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(thickness * kPtPerMm));
        const auto py = static_cast<HPDF_REAL>(kPageHeightPt - y * kPtPerMm);
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(x1 * kPtPerMm), py);
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(x2 * kPtPerMm), py);
        HPDF_Page_Stroke(page_);
    }
    void Logo(double x, double y, double w, double h) override {
        CloseText();
        // The image is placed by its lower left corner, hence y + h subtracted from the page
        // height.
        HPDF_Page_DrawImage(page_, logo_, static_cast<HPDF_REAL>(x * kPtPerMm),
                            static_cast<HPDF_REAL>(kPageHeightPt - (y + h) * kPtPerMm),
                            static_cast<HPDF_REAL>(w * kPtPerMm),
                            static_cast<HPDF_REAL>(h * kPtPerMm));
    }
    void Finish() override {
        // A successful save is not enough: error_ may hold a failure from an earlier drawing call,
        // whose status is not checked there.
        if (HPDF_SaveToFile(pdf_, path_.c_str()) != HPDF_OK || !error_.empty()) {
            throw std::runtime_error("libharu could not write " + path_ + ": " + error_);
        }
    }
    int LogoWidth() const override {
        return logo_ != nullptr ? static_cast<int>(HPDF_Image_GetWidth(logo_)) : 0;
    }
    int LogoHeight() const override {
        return logo_ != nullptr ? static_cast<int>(HPDF_Image_GetHeight(logo_)) : 0;
    }

  private:
    void OpenText() {
        // The flag makes repeated calls harmless, so a run of texts shares one text object.
        if (!inText_) {
            HPDF_Page_BeginText(page_);
            inText_ = true;
        }
    }
    void CloseText() {
        if (inText_) {
            HPDF_Page_EndText(page_);
            inText_ = false;
        }
    }

    std::string path_;
    std::string error_;
    HPDF_Doc pdf_ = nullptr;
    HPDF_Page page_ = nullptr;
    HPDF_Font fonts_[kFontCount] = {};
    HPDF_Image logo_ = nullptr;
    // The FontId last set on this page, or -1 for none yet.
    int current_ = -1;
    bool inText_ = false;
};

// ---- cairo ----------------------------------------------------------------

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    // The closure is a view of the logo bytes not yet read; each call takes its piece from the
    // front and shortens the view.
    auto* rest = static_cast<std::string_view*>(closure);
    // cairo expects exactly `length` bytes, so running short is an error and not a partial read.
    if (rest->size() < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, rest->data(), length);
    rest->remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws through cairo, whose y axis runs downwards from the top left corner, so positions need
// scaling to points but no flipping as with libharu. A single context serves all pages. The
// constructor prepares the scaled fonts and their line metrics once, and Text only picks among
// them.
class CairoFloorCanvas final : public FloorCanvas {
  public:
    CairoFloorCanvas(const std::string& path, const Company& company) {
        surface_ = cairo_pdf_surface_create(path.c_str(), kPageWidthPt, kPageHeightPt);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                       "Relación unidades de distribución y empleado");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_AUTHOR, "FastReport");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_SUBJECT,
                                       "FastReport PDF export");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "FastReport");
        cr_ = cairo_create(surface_);
        // cairo objects carry their errors with them: a context made on a failed surface reports
        // that failure, so this one test covers both.
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            throw std::runtime_error("cairo could not start " + path);
        }
        for (int i = 0; i < kFontCount; ++i) {
            cairo_select_font_face(
                cr_, "Liberation Sans",
                kFloorFaces[i].italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                kFloorFaces[i].bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr_, kFloorFaces[i].pt);
            // The scaled font belongs to the context, which replaces it on the next turn of the
            // loop. The extra reference keeps it alive until the destructor drops it.
            fonts_[i] = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
            cairo_font_extents(cr_, &extents_[i]);
        }
        std::string_view rest(company.logo);
        if (!rest.empty()) {
            // The whole PNG is decoded during this call, so the local view may go out of scope
            // afterwards.
            logo_ = cairo_image_surface_create_from_png_stream(ReadPng, &rest);
        }
    }
    ~CairoFloorCanvas() override {
        for (cairo_scaled_font_t* f : fonts_) {
            cairo_scaled_font_destroy(f);
        }
        if (logo_ != nullptr) {
            cairo_surface_destroy(logo_);
        }
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }

    // The surface already has a page open, the first from its creation and later ones after
    // cairo_show_page, so only the font note is reset.
    void StartPage() override { current_ = -1; }
    void EndPage() override { cairo_show_page(cr_); }
    void Text(const Frame& f, double bandTop, const std::string& utf8) override {
        if (utf8.empty()) {
            return;
        }
        if (f.font != current_) {
            cairo_set_scaled_font(cr_, fonts_[f.font]);
            current_ = f.font;
        }
        const cairo_font_extents_t& e = extents_[f.font];
        double x = (10 + f.left) * kPtPerMm;
        double top = (bandTop + f.top) * kPtPerMm;
        if (f.align == Align::Right) {
            cairo_text_extents_t t;
            cairo_text_extents(cr_, utf8.c_str(), &t);
            // The advance, unlike the inked width, includes trailing spaces and side bearings.
            x += f.width * kPtPerMm - t.x_advance;
        } else if (f.align == Align::CenterVertically) {
            // The height here is the font's recommended line distance, which may exceed ascent
            // plus descent.
            top += (f.height * kPtPerMm - e.height) / 2;
        }
        // Text is placed by its baseline; with y growing downwards the ascent is added.
        cairo_move_to(cr_, x, top + e.ascent);
        cairo_show_text(cr_, utf8.c_str());
    }
    void Line(double x1, double y, double x2, double thickness) override {
        cairo_set_line_width(cr_, thickness * kPtPerMm);
        cairo_move_to(cr_, x1 * kPtPerMm, y * kPtPerMm);
        cairo_line_to(cr_, x2 * kPtPerMm, y * kPtPerMm);
        cairo_stroke(cr_);
    }
    void Logo(double x, double y, double w, double h) override {
        // Without the save and restore, the scaling and the logo as source would carry over into
        // later texts and lines.
        cairo_save(cr_);
        cairo_translate(cr_, x * kPtPerMm, y * kPtPerMm);
        // From here one unit is one logo pixel: a logo 200 pixels wide drawn 20 mm wide is scaled
        // by 56.69 / 200, about 0.283.
        cairo_scale(cr_, w * kPtPerMm / LogoWidth(), h * kPtPerMm / LogoHeight());
        cairo_set_source_surface(cr_, logo_, 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }
    void Finish() override {
        // Finishing writes out what remains of the PDF, so the status is read after it to catch
        // write errors too.
        cairo_surface_finish(surface_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            throw std::runtime_error("cairo could not write the PDF");
        }
    }
    int LogoWidth() const override {
        return logo_ != nullptr ? cairo_image_surface_get_width(logo_) : 0;
    }
    int LogoHeight() const override {
        return logo_ != nullptr ? cairo_image_surface_get_height(logo_) : 0;
    }

  private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_surface_t* logo_ = nullptr;
    cairo_scaled_font_t* fonts_[kFontCount] = {};
    cairo_font_extents_t extents_[kFontCount] = {};
    int current_ = -1;
};

}  // namespace

std::unique_ptr<FloorCanvas> HaruCanvas(const std::string& path, const Company& company) {
    return std::make_unique<HaruFloorCanvas>(path, company);
}

std::unique_ptr<FloorCanvas> CairoCanvas(const std::string& path, const Company& company) {
    return std::make_unique<CairoFloorCanvas>(path, company);
}

}  // namespace bench
