// The control base: window tree (parent and children) apart from ownership,
// bounds, visibility, enabled state, colour, hints, tab order, and the
// change notifications a presenter observes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Sets.h"

namespace vcl {

class TCustomForm;
class TLabel;
class TWinControl;

// What changed in a component. `col`/`row` name the cell for Cell and
// CurrentCell, the column for ColWidth, the item for Items; -1 otherwise.
enum class ChangeKind {
    Caption,
    Text,
    Enabled,
    Visible,
    Bounds,
    ClientSize,
    Color,
    Hint,
    TabOrder,
    Parent,
    Align,
    Alignment,
    Bevel,
    BorderWidth,
    ReadOnly,
    MaxLength,
    Glyph,
    Flat,
    Picture,
    Items,
    ItemIndex,
    Checked,
    Menu,
    Cell,
    RowCount,
    ColCount,
    FixedRows,
    FixedCols,
    ColWidth,
    RowHeight,
    Options,
    CurrentCell,
    EditorMode,
    Selection,       // the caret or selection of a grid's cell editor moved
    TopLeft,         // a grid scrolled
    Contents,        // a data-aware grid: any cell may have changed, read the shown ones again
    AccessibleName,  // the control's own name, or the label that names it
    Destroyed,       // sent from the destructor: use the pointer as a key only
};

// A presenter: told about changes of the form it observes and of every
// component in the form's window tree or owned by it.
class RRHH_API IChangeObserver {
  public:
    virtual ~IChangeObserver() = default;
    virtual void OnControlChanged(TComponent* component, ChangeKind kind, int col, int row) = 0;
};

// Reports a change of `component` to the observers of its form. Costs one
// test when no form in the process is observed.
RRHH_API void NotifyChange(TComponent* component, ChangeKind kind, int col = -1, int row = -1);

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

struct TRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TRect&) const = default;
};

class RRHH_API TControl : public TCreatable {
  public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // The window tree. Children are listed in creation order whatever the
    // order they were parented in; a control cannot be its own ancestor.
    TControl* Parent() const { return parent_; }
    void SetParent(TControl* parent);
    int ControlCount() const { return static_cast<int>(children_.size()); }
    TControl* Control(int index) const { return children_.at(index); }

    // Tab order among the windowed children of the parent: 0 is first.
    // Setting it moves the control there (clamped to the list); set before
    // the control has a parent it applies when parented. -1 for controls
    // that take no focus (labels, speed buttons, images) and unparented ones.
    int TabOrder() const;
    void SetTabOrder(int order);
    int TabControlCount() const { return static_cast<int>(tabList_.size()); }
    TWinControl* TabControl(int index) const { return tabList_.at(index); }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }

    // Layout of the children whenever this control's client area changes
    // size. Docked children (Align) claim the edges of AlignRect in the
    // order top, bottom, left, right, then client; among children of one
    // alignment the one nearer its edge goes first (ties: creation order),
    // and each keeps its own size across the edge (an alTop child its
    // height). The other children follow their anchors: the distances to
    // the anchored edges of the parent's client area stay as they were when
    // the child's bounds were last set; anchored both left and right (or
    // top and bottom) it stretches; anchored to neither side it keeps its
    // centre's relative place.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    // The client area children are placed in, from the control's origin.
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    // The part of the client area docked children share.
    virtual TRect AlignRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
    // Lays the children out again (done by itself on every change that
    // needs it).
    void Realign();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Whether user input reaches the control: it and every parent are
    // enabled and visible (a form itself need not be shown, so that a
    // headless form can be driven).
    bool AcceptsInput() const;

    const rtl::String& Caption() const { return caption_; }
    void SetCaption(rtl::StringView caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    const rtl::String& Hint() const { return hint_; }
    void SetHint(rtl::StringView hint);
    // With ParentShowHint (the default) the parent's setting applies;
    // setting ShowHint turns ParentShowHint off.
    bool ShowHint() const;
    void SetShowHint(bool show);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool parent);

    // What a screen reader calls the control when neither its caption nor
    // a label says what it is; empty: the caption, hint or label apply. A
    // panel is read as this name followed by its caption (its value).
    const rtl::String& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(rtl::StringView name);

    TNotifyEvent OnClick;

    TEventRef FindEvent(rtl::StringView name) override;

  protected:
    // What a user's click does once it is accepted: raises OnClick.
    virtual void DoClick();
    // After the bounds changed (a container lays its children out).
    virtual void BoundsChanged() {}
    // The outer size changed by (dw, dh), before the children are laid out.
    virtual void Resized(int /*dw*/, int /*dh*/) {}
    friend struct InputDispatch;

    // Class defaults, set by constructors without a change notification.
    void InitDefaults(int width, int height, TColor color) {
        width_ = width;
        height_ = height;
        color_ = color;
    }
    void InitVisible(bool visible) { visible_ = visible; }

  private:
    void InsertChild(TControl* child);
    void RemoveChild(TControl* child);
    void PlaceInTabList(TWinControl* child, int order);
    // Bounds given by the layout: they neither move the anchor origin nor
    // start a layout of the parent.
    void PlaceBy(int left, int top, int width, int height);
    void RememberAnchorOrigin();
    void Anchor();
    // The parent lays out again after a change of this child's place.
    void ParentRealign();

    TControl* parent_ = nullptr;
    std::vector<TControl*> children_;
    std::vector<TWinControl*> tabList_;
    uint64_t creationSeq_;
    int pendingTabOrder_ = -1;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_{akLeft, akTop};
    // Bounds and parent's client size when they were last set from outside.
    struct AnchorOrigin {
        int left, top, width, height, parentWidth, parentHeight;
    } origin_{};
    bool aligning_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    rtl::String caption_;
    rtl::String hint_;
    rtl::String accessibleName_;
    TColor color_ = clBtnFace;
};

// A control that is a window of its own: it takes the focus, has a tab
// order, and receives keys.
class RRHH_API TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* owner) : TControl(owner) {}
    ~TWinControl() override;

    // The labels whose FocusControl is this control, in the order they
    // were pointed at it.
    const std::vector<TLabel*>& Labels() const { return labels_; }

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    TEventRef FindEvent(rtl::StringView name) override;

  protected:
    // The platform's handling of a key after the control's event saw it and
    // left it non-zero. Nothing by default.
    virtual void KeyDownDefault(uint16_t& /*key*/, TShiftState /*shift*/) {}
    virtual void KeyPressDefault(char16_t& /*key*/) {}
    virtual void KeyUpDefault(uint16_t& /*key*/, TShiftState /*shift*/) {}
    friend struct InputDispatch;

  private:
    friend class TLabel;
    std::vector<TLabel*> labels_;
};

// A control drawn on its parent: no focus, no keys, no tab order.
class RRHH_API TGraphicControl : public TControl {
  public:
    explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
};

}  // namespace vcl
