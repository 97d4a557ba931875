/*
 * Keeps menu items in a tree linked both ways, parent to children and child to parent, whose
 * setters call NotifyChange only when a value really changes. Insert and Remove update both links,
 * but the tree frees nothing: an item's lifetime belongs to its component owner. Shortcut lookup
 * descends the tree, while the test for accepting input climbs it.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Control.h"

namespace vcl {

TMenuItem::~TMenuItem() {
    // Sent first, while the item still has its parent and sub-items. The sub-items are then
    // detached, not deleted, so that none keeps a parent_ pointing at a dead item.
    NotifyChange(this, ChangeKind::Destroyed);
    for (TMenuItem* item : items_) {
        item->parent_ = nullptr;
    }
    if (parent_ != nullptr) {
        parent_->Remove(this);
    }
}

void TMenuItem::SetCaption(rtl::StringView caption) {
    if (caption != caption_) {
        caption_ = rtl::String(caption);
        NotifyChange(this, ChangeKind::Caption);
    }
}

void TMenuItem::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        NotifyChange(this, ChangeKind::Enabled);
    }
}

void TMenuItem::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        NotifyChange(this, ChangeKind::Visible);
    }
}

void TMenuItem::SetChecked(bool checked) {
    if (checked != checked_) {
        checked_ = checked;
        NotifyChange(this, ChangeKind::Checked);
    }
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    if (shortCut != shortCut_) {
        shortCut_ = shortCut;
        // A new shortcut is announced as a Caption change, so whoever handles that kind must read
        // the shortcut again too.
        NotifyChange(this, ChangeKind::Caption);
    }
}

TShortCut ShortCut(uint16_t key, TShiftState shift) {
    // Only the low byte of the key is kept, leaving the high bits to the modifiers: key 0x53 with
    // Ctrl gives 0x4053.
    TShortCut out = key & 0xFF;
    if (shift.Contains(ssShift)) {
        out |= scShift;
    }
    if (shift.Contains(ssCtrl)) {
        out |= scCtrl;
    }
    if (shift.Contains(ssAlt)) {
        out |= scAlt;
    }
    return out;
}

namespace {
TMenuItem* FindIn(TMenuItem* item, TShortCut shortCut) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Item(i);
        // Only an item without sub-items can match. The search is depth first, so of two items
        // with the same shortcut the earlier in menu order wins, even if it is disabled or hidden.
        if (child->ShortCutKey() == shortCut && child->Count() == 0) {
            return child;
        }
        if (TMenuItem* found = FindIn(child, shortCut)) {
            return found;
        }
    }
    return nullptr;
}
}  // namespace

TMenuItem* TMainMenu::FindShortCut(TShortCut shortCut) const {
    // 0 means "no shortcut" and is the default of every item; searching for it would return the
    // first leaf that has none.
    return shortCut == 0 ? nullptr : FindIn(items_, shortCut);
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (item == nullptr) {
        throw rtl::EListError(u"No se puede agregar un elemento de menú inexistente");
    }
    // Climbs from this item to the root: finding `item` on the way means it would become its own
    // ancestor, and the recursive and climbing loops would not end.
    for (TMenuItem* p = this; p != nullptr; p = p->parent_) {
        if (p == item) {
            throw rtl::EListError(u"Un elemento de menú no puede contenerse a sí mismo");
        }
    }
    if (item->parent_ != nullptr) {
        item->parent_->Remove(item);
    }
    if (index < 0 || index > Count()) {
        throw rtl::EListError(u"Índice de menú fuera de los límites (" + rtl::IntToStr(index) +
                              u")");
    }
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    NotifyChange(this, ChangeKind::Items, index);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) {
        return;
    }
    items_.erase(it);
    item->parent_ = nullptr;
    NotifyChange(this, ChangeKind::Items);
}

bool TMenuItem::AcceptsInput() const {
    for (const TMenuItem* i = this; i != nullptr; i = i->parent_) {
        if (!i->enabled_ || !i->visible_) {
            return false;
        }
    }
    return true;
}

TEventRef TMenuItem::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnClick")) {
        return TEventRef::To(OnClick);
    }
    return TComponent::FindEvent(name);
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {}

}  // namespace vcl
