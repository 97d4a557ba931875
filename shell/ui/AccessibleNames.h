// What a screen reader calls each control of the component model.
#pragma once

#include <QString>

#include "platform/rtl/Api.h"

namespace vcl {
class TControl;
}

namespace shell::ui {

// The control's own accessible name (a panel's followed by its caption),
// else the caption of the label beside it, else what its kind shows: a
// button's caption, hint or glyph, a group's caption, a field's hint.
// Hints lose the key they end with in parentheses ("Consulta por ejemplo
// (Ctrl+F)"): the tooltip, read as the description, still names it.
// Blanks around the name are dropped; empty when nothing names it.
RRHH_API QString AccessibleNameOf(const vcl::TControl& control);

}  // namespace shell::ui
