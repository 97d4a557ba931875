// Main menu and menu items. Items are components (owned, usually by the
// form) arranged in a tree under the menu's root item.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Events.h"

namespace vcl {

class TMainMenu;

// A key with its modifiers, as menu items carry them: the virtual key in
// the low byte, scShift, scCtrl and scAlt above it.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
RRHH_API TShortCut ShortCut(uint16_t key, TShiftState shift);

class RRHH_API TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* owner) : TComponent(owner) {}
    ~TMenuItem() override;

    const rtl::String& Caption() const { return caption_; }
    void SetCaption(rtl::StringView caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // The key that clicks the item wherever the focus is in its form.
    TShortCut ShortCutKey() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);

    // Sub-items, in the order added.
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Item(int index) const { return items_.at(index); }
    TMenuItem* Parent() const { return parent_; }
    // Moves `item` under this one (at the end, or at `index`).
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    // Whether a click is accepted: it and every parent item are enabled and
    // visible.
    bool AcceptsInput() const;

    TNotifyEvent OnClick;
    TEventRef FindEvent(rtl::StringView name) override;

  private:
    rtl::String caption_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    TShortCut shortCut_ = 0;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};

class RRHH_API TMainMenu : public TComponent {
  public:
    explicit TMainMenu(TComponent* owner);
    // The invisible root; its sub-items are the menu bar's entries.
    TMenuItem* Items() const { return items_; }
    // The item (at any depth) whose shortcut this is; nullptr when none.
    TMenuItem* FindShortCut(TShortCut shortCut) const;

  private:
    TMenuItem* items_;  // owned through the component list
};

}  // namespace vcl
