/*
 * Implements the ownership list: a component joins its owner's list on construction and leaves it
 * on destruction, and a dying owner deletes what it still holds.
 */
#include "platform/vcl/Component.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) {
        owner_->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    destroying_ = true;
    // Newest first, so that a component never outlives one it was built on.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // With the owner cleared, the child's destructor does not call back into this list, from
        // which it has already been popped.
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_ != nullptr) {
        owner_->RemoveComponent(this);
    }
}

// Searches direct children only, and the earliest inserted match wins.
TComponent* TComponent::FindComponent(rtl::StringView name) const {
    for (TComponent* c : components_) {
        if (rtl::SameText(c->Name(), name)) {
            return c;
        }
    }
    return nullptr;
}

TEventRef TComponent::FindEvent(rtl::StringView /*name*/) {
    return {};
}

void TComponent::RemoveComponent(TComponent* c) {
    if (destroying_) {
        return;
    }
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) {
        components_.erase(it);
    }
}

}  // namespace vcl
