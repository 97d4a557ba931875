/*
 * Sets the starting size and colour of panels, scroll boxes and images, and reports changes of
 * their properties. A setter stores the new value before it calls NotifyChange, so an observer
 * reads the new state. Panel properties that move the inner edge also realign the children.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/rtl/Exceptions.h"

namespace vcl {

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
    InitDefaults(185, 41, clBtnFace);
}

TRect TPanel::AlignRect() const {
    const int bevels =
        (bevelOuter_ != TBevelCut::bvNone ? 1 : 0) + (bevelInner_ != TBevelCut::bvNone ? 1 : 0);
    // With a border of 3, a raised outer bevel and no inner one, the inset is 4: a panel of 185 x
    // 41 gives {4, 4, 181, 37}.
    const int inset = borderWidth_ + bevels;
    return {inset, inset, Width() - inset, Height() - inset};
}

void TPanel::SetAlignment(TAlignment alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        NotifyChange(this, ChangeKind::Alignment);
    }
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    if (bevel != bevelOuter_) {
        bevelOuter_ = bevel;
        NotifyChange(this, ChangeKind::Bevel);
        // AlignRect depends on the bevels, so the children must be laid out again; the caption's
        // alignment does not affect it.
        Realign();
    }
}

void TPanel::SetBevelInner(TBevelCut bevel) {
    if (bevel != bevelInner_) {
        bevelInner_ = bevel;
        NotifyChange(this, ChangeKind::Bevel);
        Realign();
    }
}

void TPanel::SetBorderWidth(int width) {
    if (width < 0) {
        throw rtl::EListError(u"El ancho del borde no puede ser negativo");
    }
    if (width != borderWidth_) {
        borderWidth_ = width;
        NotifyChange(this, ChangeKind::BorderWidth);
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
    // Pictures are not compared, so setting an equal one still notifies.
    picture_ = std::move(picture);
    NotifyChange(this, ChangeKind::Picture);
}

void TImage::SetStretch(bool stretch) {
    if (stretch != stretch_) {
        stretch_ = stretch;
        NotifyChange(this, ChangeKind::Picture);
    }
}

void TImage::SetCenter(bool center) {
    if (center != center_) {
        center_ = center;
        NotifyChange(this, ChangeKind::Picture);
    }
}

}  // namespace vcl
