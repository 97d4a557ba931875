// Text and colour conversions between the component model and Qt.
#pragma once

#include <QColor>
#include <QString>

#include "platform/rtl/String.h"
#include "platform/vcl/Graphics.h"

namespace shell::ui {

inline QString ToQString(rtl::StringView text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline rtl::String FromQString(const QString& text) {
    return text.toStdU16String();
}

// The model's colour as the light scheme shows it.
inline QColor ToQColor(vcl::TColor color) {
    const uint32_t rgb = vcl::ColorToRGB(color);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

}  // namespace shell::ui
