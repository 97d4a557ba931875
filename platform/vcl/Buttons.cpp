#include "platform/vcl/Buttons.h"

namespace vcl {

void TBitBtn::SetGlyph(TBitmap glyph) {
    glyph_ = std::move(glyph);
    NotifyChange(this, ChangeKind::Glyph);
}

void TBitBtn::SetGlyphName(rtl::StringView name) {
    ChangeProperty(this, glyphName_, name, ChangeKind::Glyph);
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    InitDefaults(23, 22, clBtnFace);
}

void TSpeedButton::SetFlat(bool flat) {
    ChangeProperty(this, flat_, flat, ChangeKind::Flat);
}

void TSpeedButton::SetGlyph(TBitmap glyph) {
    glyph_ = std::move(glyph);
    NotifyChange(this, ChangeKind::Glyph);
}

void TSpeedButton::SetGlyphName(rtl::StringView name) {
    ChangeProperty(this, glyphName_, name, ChangeKind::Glyph);
}

}  // namespace vcl
