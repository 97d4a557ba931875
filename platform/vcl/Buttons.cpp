/*
 * Stores the glyph state of the two button classes and reports changes through NotifyChange.
 */
#include "platform/vcl/Buttons.h"

namespace vcl {

// Notifies on every call, since bitmaps are not compared; SetGlyphName skips an equal name.
void TBitBtn::SetGlyph(TBitmap glyph) {
    glyph_ = std::move(glyph);
    NotifyChange(this, ChangeKind::Glyph);
}

void TBitBtn::SetGlyphName(rtl::StringView name) {
    if (name != glyphName_) {
        glyphName_ = rtl::String(name);
        NotifyChange(this, ChangeKind::Glyph);
    }
}

// InitDefaults writes the 23 by 22 size directly, so no notification or layout runs during
// construction.
TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    InitDefaults(23, 22, clBtnFace);
}

void TSpeedButton::SetFlat(bool flat) {
    if (flat != flat_) {
        flat_ = flat;
        NotifyChange(this, ChangeKind::Flat);
    }
}

void TSpeedButton::SetGlyph(TBitmap glyph) {
    glyph_ = std::move(glyph);
    NotifyChange(this, ChangeKind::Glyph);
}

void TSpeedButton::SetGlyphName(rtl::StringView name) {
    if (name != glyphName_) {
        glyphName_ = rtl::String(name);
        NotifyChange(this, ChangeKind::Glyph);
    }
}

}  // namespace vcl
