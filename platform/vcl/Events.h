// Event types of the component model, key codes and the modifier set, and
// the type-erased reference through which a resource binds an event.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <typeinfo>

#include "platform/rtl/Api.h"
#include "platform/vcl/Sets.h"

namespace db {
class TField;  // the data layer's field; only passed through here
}

namespace vcl {

class TComponent;

enum TShiftFlag { ssShift, ssAlt, ssCtrl };
using TShiftState = TSet<TShiftFlag>;

enum class TCloseAction { caNone, caHide };

using TNotifyEvent = std::function<void(TComponent* sender)>;
using TKeyPressEvent = std::function<void(TComponent* sender, char16_t& key)>;
using TKeyEvent = std::function<void(TComponent* sender, uint16_t& key, TShiftState shift)>;
// `field` is the changed field, or nullptr when the whole record changed.
using TDataChangeEvent = std::function<void(TComponent* sender, db::TField* field)>;
using TCloseEvent = std::function<void(TComponent* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TComponent* sender, bool& canClose)>;
using TSelectCellEvent = std::function<void(TComponent* sender, int col, int row, bool& canSelect)>;
using TTitleClickEvent = std::function<void(TComponent* sender, int col)>;

// Virtual key codes.
constexpr uint16_t VK_BACK = 8;
constexpr uint16_t VK_TAB = 9;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_SHIFT = 16;
constexpr uint16_t VK_CONTROL = 17;
constexpr uint16_t VK_MENU = 18;  // Alt
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_PRIOR = 33;  // Page Up
constexpr uint16_t VK_NEXT = 34;   // Page Down
constexpr uint16_t VK_END = 35;
constexpr uint16_t VK_HOME = 36;
constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_UP = 38;
constexpr uint16_t VK_RIGHT = 39;
constexpr uint16_t VK_DOWN = 40;
constexpr uint16_t VK_INSERT = 45;
constexpr uint16_t VK_DELETE = 46;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr uint16_t VK_NUMPAD0 = 96;  // to VK_NUMPAD0 + 9
constexpr uint16_t VK_DECIMAL = 110;
constexpr uint16_t VK_F1 = 112;  // to VK_F1 + 11 (F12)
constexpr uint16_t VK_F2 = 113;
constexpr uint16_t VK_OEM_COMMA = 188;
constexpr uint16_t VK_OEM_MINUS = 189;
constexpr uint16_t VK_OEM_PERIOD = 190;

// The character a key produces on a US layout, 0 when it produces none
// (arrows, function keys, modifiers alone, Delete). Backspace, Tab, Enter
// and Escape produce their control characters.
RRHH_API char16_t CharOfKey(uint16_t key, TShiftState shift);
// The key that produces `ch` on a US layout (0 when none does), and whether
// it takes Shift.
RRHH_API uint16_t KeyOfChar(char16_t ch, bool* needsShift = nullptr);

// Where a resource can store a handler: an event member of a component,
// with the exact handler type it takes.
class RRHH_API TEventRef {
  public:
    TEventRef() = default;
    template <class Sig>
    static TEventRef To(std::function<Sig>& slot) {
        TEventRef ref;
        ref.slot_ = &slot;
        ref.type_ = &typeid(std::function<Sig>);
        ref.assign_ = [](void* s, const std::any& handler) {
            *static_cast<std::function<Sig>*>(s) = std::any_cast<std::function<Sig>>(handler);
        };
        return ref;
    }

    explicit operator bool() const { return slot_ != nullptr; }
    // The handler type the event takes (a std::function type).
    const std::type_info& HandlerType() const { return type_ ? *type_ : typeid(void); }
    // Stores `handler` (a std::any holding that std::function type); false
    // when the handler has another type.
    bool Assign(const std::any& handler) const {
        if (slot_ == nullptr || handler.type() != *type_) {
            return false;
        }
        assign_(slot_, handler);
        return true;
    }

  private:
    void* slot_ = nullptr;
    const std::type_info* type_ = nullptr;
    void (*assign_)(void*, const std::any&) = nullptr;
};

}  // namespace vcl
