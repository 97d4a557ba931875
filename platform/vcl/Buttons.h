// Buttons with glyphs.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

// A push button with a caption and a glyph: a small bitmap, or the name of
// a glyph the presentation draws (e.g. "check", "cross").
class RRHH_API TBitBtn : public TButton {
  public:
    explicit TBitBtn(TComponent* owner) : TButton(owner) {}

    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(TBitmap glyph);
    const rtl::String& GlyphName() const { return glyphName_; }
    void SetGlyphName(rtl::StringView name);

  private:
    TBitmap glyph_;
    rtl::String glyphName_;
};

// A tool button: no focus, optionally flat, usually a glyph and a hint.
class RRHH_API TSpeedButton : public TGraphicControl {
  public:
    explicit TSpeedButton(TComponent* owner);

    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(TBitmap glyph);
    const rtl::String& GlyphName() const { return glyphName_; }
    void SetGlyphName(rtl::StringView name);

  private:
    bool flat_ = false;
    TBitmap glyph_;
    rtl::String glyphName_;
};

}  // namespace vcl
