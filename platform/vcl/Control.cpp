/*
 * Keeps the window tree and tab lists, and lays out children. When a docked control changes
 * bounds, alignment, parent or visibility, its parent runs Realign, which docks aligned children
 * against a shrinking rectangle and then moves the others by their anchors. Layout places children
 * through PlaceBy, which leaves the anchor origin alone, while SetBounds records a new one;
 * repeated resizes therefore start from the last explicit bounds and rounding does not build up.
 * The aligning_ flag keeps a running layout from being entered again.
 */
#include "platform/vcl/Control.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

namespace {
// Numbers start at 1 and are unique, giving siblings a fixed order that reparenting does not
// change.
uint64_t NextCreationSeq() {
    static uint64_t seq = 0;
    return ++seq;
}
}  // namespace

TControl::TControl(TComponent* owner) : TCreatable(owner), creationSeq_(NextCreationSeq()) {}

TControl::~TControl() {
    // Sent first, while the control is still linked to its parent and children.
    NotifyChange(this, ChangeKind::Destroyed);
    // Children may outlive their parent (their owner frees them later).
    for (TControl* child : children_) {
        // Otherwise the child's own destructor would later call RemoveChild on a parent that is
        // gone.
        child->parent_ = nullptr;
    }
    children_.clear();
    tabList_.clear();
    if (parent_ != nullptr) {
        parent_->RemoveChild(this);
        // The control has already left the child list, so its docked siblings now take over the
        // space it held.
        if (align_ != TAlign::alNone && visible_) {
            ParentRealign();
        }
    }
}

void TControl::SetParent(TControl* parent) {
    if (parent == parent_) {
        return;
    }
    // Walks up from the new parent; meeting this control would mean a cycle. The check comes
    // before any change, so a throw leaves the tree as it was.
    for (TControl* p = parent; p != nullptr; p = p->parent_) {
        if (p == this) {
            throw rtl::Exception(
                u"Un control no puede tener como padre a sí mismo ni a uno de sus hijos");
        }
    }
    if (parent_ != nullptr) {
        parent_->RemoveChild(this);
    }
    TControl* oldParent = parent_;
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->InsertChild(this);
    }
    // Anchor distances are measured against the new parent's client size from here on; with no
    // parent that size counts as 0.
    RememberAnchorOrigin();
    NotifyChange(this, ChangeKind::Parent);
    if (align_ != TAlign::alNone) {
        // Both sides need a layout: the old parent closes the gap and the new one makes room.
        if (oldParent != nullptr) {
            oldParent->Realign();
        }
        ParentRealign();
    }
}

void TControl::InsertChild(TControl* child) {
    // Inserts by creation number, not at the end: with children 3 and 7 present, number 5 goes
    // between them.
    auto at = std::upper_bound(
        children_.begin(), children_.end(), child,
        [](const TControl* a, const TControl* b) { return a->creationSeq_ < b->creationSeq_; });
    children_.insert(at, child);
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) {
        PlaceInTabList(windowed, child->pendingTabOrder_);
    }
}

void TControl::RemoveChild(TControl* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    auto it = std::find(tabList_.begin(), tabList_.end(), child);
    if (it != tabList_.end()) {
        tabList_.erase(it);
        child->pendingTabOrder_ = -1;  // a new parent appends it
    }
}

// The child is taken out first, so the index refers to the list without it: moving C to 0 in A, B,
// C gives C, A, B. A negative or too large order appends.
void TControl::PlaceInTabList(TWinControl* child, int order) {
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), child), tabList_.end());
    const int size = static_cast<int>(tabList_.size());
    const int at = order < 0 || order > size ? size : order;
    tabList_.insert(tabList_.begin() + at, child);
}

// The position is derived from the parent's list, so moving one control renumbers its siblings
// without storing anything in them.
int TControl::TabOrder() const {
    if (parent_ == nullptr) {
        return pendingTabOrder_;
    }
    const auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TControl::SetTabOrder(int order) {
    auto* windowed = dynamic_cast<TWinControl*>(this);
    if (windowed == nullptr) {
        return;
    }
    // A negative request becomes 0, the first place; the append value -1 cannot be set from here.
    pendingTabOrder_ = std::max(order, 0);
    if (parent_ != nullptr) {
        parent_->PlaceInTabList(windowed, pendingTabOrder_);
    }
    NotifyChange(this, ChangeKind::TabOrder);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    PlaceBy(left, top, width, height);
    // Runs after PlaceBy so that the clamped size is recorded, and also when the bounds were
    // equal, because the parent's size may have changed since.
    RememberAnchorOrigin();
    if (align_ != TAlign::alNone) {
        ParentRealign();
    }
}

void TControl::PlaceBy(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    // Taken before the fields are overwritten. A pure move leaves both at 0 and skips the
    // children's layout, as their positions are relative to this control.
    const int dw = width - width_;
    const int dh = height - height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    NotifyChange(this, ChangeKind::Bounds);
    BoundsChanged();
    if (dw != 0 || dh != 0) {
        Resized(dw, dh);
        Realign();
    }
}

void TControl::SetAlign(TAlign align) {
    if (align != align_) {
        align_ = align;
        NotifyChange(this, ChangeKind::Align);
        // A control that stops being docked keeps the bounds docking gave it, and these become its
        // anchor origin.
        RememberAnchorOrigin();
        // Needed for alNone as well, so that the siblings can claim the edge it gave up.
        ParentRealign();
    }
}

void TControl::SetAnchors(TAnchors anchors) {
    if (anchors != anchors_) {
        anchors_ = anchors;
        RememberAnchorOrigin();
    }
}

void TControl::RememberAnchorOrigin() {
    const int pw = parent_ != nullptr ? parent_->ClientWidth() : 0;
    const int ph = parent_ != nullptr ? parent_->ClientHeight() : 0;
    origin_ = {left_, top_, width_, height_, pw, ph};
}

void TControl::ParentRealign() {
    if (parent_ != nullptr && !parent_->aligning_) {
        parent_->Realign();
    }
}

// Moves or stretches the child by how far the parent's client area has grown since the origin was
// recorded. If the parent went from 200 to 260 wide, dw is 60: anchored left and right the width
// grows by 60, right only moves it by 60, neither moves it by 30, and left only leaves it in
// place. Requires a parent.
void TControl::Anchor() {
    const int dw = parent_->ClientWidth() - origin_.parentWidth;
    const int dh = parent_->ClientHeight() - origin_.parentHeight;
    int left = origin_.left, top = origin_.top;
    int width = origin_.width, height = origin_.height;
    const bool l = anchors_.Contains(akLeft), r = anchors_.Contains(akRight);
    const bool t = anchors_.Contains(akTop), b = anchors_.Contains(akBottom);
    if (l && r) {
        width += dw;
    } else if (r) {
        left += dw;
    } else if (!l) {
        left += dw / 2;
    }
    if (t && b) {
        height += dh;
    } else if (b) {
        top += dh;
    } else if (!t) {
        top += dh / 2;
    }
    PlaceBy(left, top, width, height);
}

void TControl::Realign() {
    if (aligning_) {
        return;
    }
    aligning_ = true;
    // Clears the flag on every exit, including an exception from a change handler; a flag left set
    // would block all later layouts.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{aligning_};

    // Each docked child cuts its strip off this rectangle. With 300 by 200, a top child 30 high, a
    // bottom child 20 high and a left child 50 wide, a client child gets left 50, top 30, width
    // 250, height 150.
    TRect rect = AlignRect();
    // Nearer its edge first; children are kept in creation order, and the
    // sort is stable.
    auto docked = [this](TAlign align) {
        std::vector<TControl*> out;
        for (TControl* c : children_) {
            if (c->align_ == align && c->visible_) {
                out.push_back(c);
            }
        }
        std::stable_sort(out.begin(), out.end(), [align](const TControl* a, const TControl* b) {
            switch (align) {
                case TAlign::alTop:
                    return a->top_ < b->top_;
                case TAlign::alBottom:
                    // Bottom and right compare the far edges, so the child reaching furthest goes
                    // first.
                    return a->top_ + a->height_ > b->top_ + b->height_;
                case TAlign::alLeft:
                    return a->left_ < b->left_;
                case TAlign::alRight:
                    return a->left_ + a->width_ > b->left_ + b->width_;
                default:
                    return false;
            }
        });
        return out;
    };
    for (TControl* c : docked(TAlign::alTop)) {
        // The child keeps its full height, but the rectangle gives up no more than it has left: a
        // child 30 high with 20 remaining takes 20, so the strip cannot push the rectangle's
        // height below zero.
        const int h = std::min(c->height_, std::max(0, rect.Height()));
        c->PlaceBy(rect.left, rect.top, rect.Width(), c->height_);
        rect.top += h;
    }
    for (TControl* c : docked(TAlign::alBottom)) {
        const int h = std::min(c->height_, std::max(0, rect.Height()));
        c->PlaceBy(rect.left, rect.bottom - c->height_, rect.Width(), c->height_);
        rect.bottom -= h;
    }
    for (TControl* c : docked(TAlign::alLeft)) {
        const int w = std::min(c->width_, std::max(0, rect.Width()));
        c->PlaceBy(rect.left, rect.top, c->width_, rect.Height());
        rect.left += w;
    }
    for (TControl* c : docked(TAlign::alRight)) {
        const int w = std::min(c->width_, std::max(0, rect.Width()));
        c->PlaceBy(rect.right - c->width_, rect.top, c->width_, rect.Height());
        rect.right -= w;
    }
    // The rectangle is not reduced here, so several client children share the same area.
    for (TControl* c : docked(TAlign::alClient)) {
        c->PlaceBy(rect.left, rect.top, rect.Width(), rect.Height());
    }
    // Hidden children are included here, unlike docked ones, so they are in the right place when
    // shown.
    for (TControl* c : children_) {
        if (c->align_ == TAlign::alNone) {
            c->Anchor();
        }
    }
}

void TControl::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        NotifyChange(this, ChangeKind::Enabled);
    }
}

void TControl::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        NotifyChange(this, ChangeKind::Visible);
        if (align_ != TAlign::alNone) {
            ParentRealign();
        }
    }
}

// Checks the whole parent chain. Visibility is ignored for the topmost control, but its enabled
// state still counts.
bool TControl::AcceptsInput() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (!c->enabled_) {
            return false;
        }
        const bool isTopLevel = c->parent_ == nullptr;
        if (!c->visible_ && !isTopLevel) {
            return false;
        }
    }
    return true;
}

void TControl::SetCaption(rtl::StringView caption) {
    if (caption != caption_) {
        caption_ = rtl::String(caption);
        NotifyChange(this, ChangeKind::Caption);
    }
}

void TControl::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        NotifyChange(this, ChangeKind::Color);
    }
}

void TControl::SetHint(rtl::StringView hint) {
    if (hint != hint_) {
        hint_ = rtl::String(hint);
        NotifyChange(this, ChangeKind::Hint);
    }
}

// Climbs to the nearest ancestor that does not defer to its parent; a control without a parent
// uses its own setting.
bool TControl::ShowHint() const {
    if (parentShowHint_ && parent_ != nullptr) {
        return parent_->ShowHint();
    }
    return showHint_;
}

void TControl::SetShowHint(bool show) {
    showHint_ = show;
    parentShowHint_ = false;
    NotifyChange(this, ChangeKind::Hint);
}

void TControl::SetParentShowHint(bool parent) {
    parentShowHint_ = parent;
    NotifyChange(this, ChangeKind::Hint);
}

void TControl::SetAccessibleName(rtl::StringView name) {
    if (name != accessibleName_) {
        accessibleName_ = rtl::String(name);
        NotifyChange(this, ChangeKind::AccessibleName);
    }
}

void TControl::DoClick() {
    if (OnClick) {
        OnClick(this);
    }
}

// Returns a reference to the member itself, so a binding made through it sets OnClick. Unknown
// names go down the base chain and end as an empty reference.
TEventRef TControl::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnClick")) {
        return TEventRef::To(OnClick);
    }
    return TCreatable::FindEvent(name);
}

TWinControl::~TWinControl() {
    // The labels that named it outlive it pointing at nothing.
    for (TLabel* label : labels_) {
        // TLabel keeps a raw pointer to this control, which would dangle once the control is
        // freed.
        label->focusControl_ = nullptr;
    }
}

TEventRef TWinControl::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnKeyDown")) {
        return TEventRef::To(OnKeyDown);
    }
    if (rtl::SameText(name, u"OnKeyPress")) {
        return TEventRef::To(OnKeyPress);
    }
    if (rtl::SameText(name, u"OnKeyUp")) {
        return TEventRef::To(OnKeyUp);
    }
    return TControl::FindEvent(name);
}

}  // namespace vcl
