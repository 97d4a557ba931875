// Qt key events in the component model's terms: virtual key codes, the
// modifier set and the character a key produces.
#pragma once

#include <cstdint>

#include "platform/rtl/Api.h"
#include "platform/vcl/Events.h"

class QKeyEvent;

namespace shell::ui {

// The virtual key of a Qt key event; 0 when the model has none for it.
RRHH_API uint16_t VirtualKeyOf(const QKeyEvent& event);
RRHH_API vcl::TShiftState ShiftStateOf(const QKeyEvent& event);
// The character the key produces for KeyPress: printable text and the
// control characters of Backspace, Tab, Enter, Escape and Ctrl+A to Ctrl+Z;
// 0 for none.
RRHH_API char16_t CharOf(const QKeyEvent& event);

}  // namespace shell::ui
