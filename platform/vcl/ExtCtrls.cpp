#include "platform/vcl/ExtCtrls.h"

#include "platform/rtl/Exceptions.h"

namespace vcl {

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
    InitDefaults(185, 41, clBtnFace);
}

TRect TPanel::AlignRect() const {
    const int bevels =
        (bevelOuter_ != TBevelCut::bvNone ? 1 : 0) + (bevelInner_ != TBevelCut::bvNone ? 1 : 0);
    const int inset = borderWidth_ + bevels;
    return {inset, inset, Width() - inset, Height() - inset};
}

void TPanel::SetAlignment(TAlignment alignment) {
    ChangeProperty(this, alignment_, alignment, ChangeKind::Alignment);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    if (ChangeProperty(this, bevelOuter_, bevel, ChangeKind::Bevel)) {
        Realign();
    }
}

void TPanel::SetBevelInner(TBevelCut bevel) {
    if (ChangeProperty(this, bevelInner_, bevel, ChangeKind::Bevel)) {
        Realign();
    }
}

void TPanel::SetBorderWidth(int width) {
    if (width < 0) {
        throw rtl::EListError(u"El ancho del borde no puede ser negativo");
    }
    if (ChangeProperty(this, borderWidth_, width, ChangeKind::BorderWidth)) {
        Realign();
    }
}

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
    InitDefaults(185, 41, clBtnFace);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    InitDefaults(105, 105, clBtnFace);
}

void TImage::SetPicture(TBitmap picture) {
    picture_ = std::move(picture);
    NotifyChange(this, ChangeKind::Picture);
}

void TImage::SetStretch(bool stretch) {
    ChangeProperty(this, stretch_, stretch, ChangeKind::Picture);
}

void TImage::SetCenter(bool center) {
    ChangeProperty(this, center_, center, ChangeKind::Picture);
}

}  // namespace vcl
