// Pictures of the component model as Qt images and icons, and the icons
// the presentation draws for glyph names.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Graphics.h"

class QStyle;

namespace shell::ui {

// An ARGB bitmap as a Qt image (a null image for an empty bitmap).
RRHH_API QImage ToQImage(const vcl::TBitmap& bitmap);

// The icon for a glyph name ("first", "imprimir", "check", ...): a standard
// icon of the style where one fits, else a small drawn one; a null icon for
// a name the presentation does not know.
RRHH_API QIcon GlyphIcon(rtl::StringView name, const QStyle* style);

// A tooltip for a button that shows only its glyph and has no hint of its
// own; empty when the name says nothing.
RRHH_API QString GlyphToolTip(rtl::StringView name);

}  // namespace shell::ui
