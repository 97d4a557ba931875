// The colours a window draws its texts in: every text at 4.5:1 or better
// against what it is drawn on, whatever the style's own palette offers.
#pragma once

#include "platform/rtl/Api.h"

class QWidget;

namespace shell::ui {

// Highlighted texts (the current cell of a list or grid, a selected item)
// white on the model's highlight colour, in an active window and in one
// that is not; disabled and placeholder texts a dark grey.
RRHH_API void UseReadableColours(QWidget& window);

}  // namespace shell::ui
