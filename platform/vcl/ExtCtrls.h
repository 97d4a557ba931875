// Panels, scroll boxes and images.
#pragma once

#include <algorithm>

#include "platform/rtl/Api.h"
#include "platform/vcl/Control.h"

namespace vcl {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A container with a caption drawn inside its bevels.
class RRHH_API TPanel : public TWinControl {
  public:
    explicit TPanel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    // Inside the border and a pixel for each bevel.
    TRect AlignRect() const override;

  private:
    TAlignment alignment_ = TAlignment::taCenter;
    TBevelCut bevelOuter_ = TBevelCut::bvRaised;
    TBevelCut bevelInner_ = TBevelCut::bvNone;
    int borderWidth_ = 0;
};

// A container that scrolls its children when they do not fit.
class RRHH_API TScrollBox : public TWinControl {
  public:
    explicit TScrollBox(TComponent* owner);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool autoScroll) { autoScroll_ = autoScroll; }
    // Inside its sunken 2-pixel border.
    int ClientWidth() const override { return std::max(Width() - 4, 0); }
    int ClientHeight() const override { return std::max(Height() - 4, 0); }

  private:
    bool autoScroll_ = true;
};

class RRHH_API TImage : public TGraphicControl {
  public:
    explicit TImage(TComponent* owner);

    const TBitmap& Picture() const { return picture_; }
    void SetPicture(TBitmap picture);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);

  private:
    TBitmap picture_;
    bool stretch_ = false;
    bool center_ = false;
};

}  // namespace vcl
