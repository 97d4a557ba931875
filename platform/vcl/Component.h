// Owned components: an owner frees the components it owns, newest first.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Events.h"

namespace vcl {

class RRHH_API TComponent {
  public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const rtl::String& Name() const { return name_; }
    void SetName(rtl::StringView name) { name_ = rtl::String(name); }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Component(int index) const { return components_.at(index); }
    // Owned component by name (case-insensitive), nullptr when absent.
    TComponent* FindComponent(rtl::StringView name) const;

    // Frees an owned component or a free-standing one; nullptr is a no-op.
    static void Free(TComponent* component) { delete component; }

    // The event of this component called `name` (case-insensitive), for
    // binding by name; an empty reference when there is none. Each class
    // answers its own events and passes other names to its base.
    virtual TEventRef FindEvent(rtl::StringView name);

  private:
    void InsertComponent(TComponent* c) { components_.push_back(c); }
    void RemoveComponent(TComponent* c);

    TComponent* owner_ = nullptr;
    rtl::String name_;
    int tag_ = 0;
    std::vector<TComponent*> components_;
    bool destroying_ = false;
};

}  // namespace vcl
