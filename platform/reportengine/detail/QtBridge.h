// Qt glue of the engine: the application object Qt's font and paint
// services need, text conversions and design fonts as QFonts. Private to
// the engine.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "platform/reportengine/PreparedReport.h"

namespace report::detail {

// Creates a QGuiApplication when the process has none (batch runs and
// tests); without a display it uses the offscreen platform.
void EnsureGuiApplication();

inline QString ToQString(rtl::StringView s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
inline rtl::String FromQString(const QString& s) {
    return rtl::String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

QFont MakeQFont(const PreparedFont& font);

// An image of the data or of a report file, decoded when it takes at most
// kMaxImageMegabytes; a null image otherwise, or when it is no image.
inline constexpr int kMaxImageMegabytes = 64;
QImage DecodeImage(const rtl::Blob& bytes);
inline QColor ToQColor(Color c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

inline constexpr double kMmPerInch = 25.4;

}  // namespace report::detail
