#include "reportengine/PreparedReport.h"

#include <algorithm>

#include "reportengine/Errors.h"
#include "rtl/SysUtils.h"

namespace report {

double PageSettings::PageWidthMm() const {
    return orientation == Orientation::Portrait ? paperWidthMm : paperHeightMm;
}

double PageSettings::PageHeightMm() const {
    return orientation == Orientation::Portrait ? paperHeightMm : paperWidthMm;
}

uint32_t PreparedReport::InternText(rtl::StringView text) {
    if (auto it = textIndex_.find(text); it != textIndex_.end()) {
        return it->second;
    }
    const auto id = static_cast<uint32_t>(texts_.size());
    texts_.emplace_back(text);
    textIndex_.emplace(rtl::StringView(texts_.back()), id);
    return id;
}

uint16_t PreparedReport::InternFont(const FontSpec& font) {
    auto it = std::find(fonts_.begin(), fonts_.end(), font);
    if (it != fonts_.end()) {
        return static_cast<uint16_t>(it - fonts_.begin());
    }
    if (fonts_.size() >= UINT16_MAX) {
        throw EReportError(u"Demasiadas fuentes en un reporte");
    }
    fonts_.push_back(font);
    return static_cast<uint16_t>(fonts_.size() - 1);
}

uint16_t PreparedReport::InternStyle(const TextStyle& style) {
    auto it = std::find(styles_.begin(), styles_.end(), style);
    if (it != styles_.end()) {
        return static_cast<uint16_t>(it - styles_.begin());
    }
    if (styles_.size() >= UINT16_MAX) {
        throw EReportError(u"Demasiados estilos de texto en un reporte");
    }
    styles_.push_back(style);
    return static_cast<uint16_t>(styles_.size() - 1);
}

namespace {

uint64_t ContentHash(const rtl::Blob& bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h ^ bytes.size();
}

}  // namespace

uint32_t PreparedReport::InternImage(const rtl::Blob& bytes, int pixelWidth, int pixelHeight) {
    const uint64_t hash = ContentHash(bytes);
    auto [first, last] = imageIndex_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (images_[it->second].bytes == bytes) {
            return it->second;
        }
    }
    const auto id = static_cast<uint32_t>(images_.size());
    images_.push_back({bytes, pixelWidth, pixelHeight});
    imageIndex_.emplace(hash, id);
    return id;
}

std::vector<rtl::String> PreparedReport::PageTexts(int pageIndex) const {
    if (pageIndex < 0 || pageIndex >= PageCount()) {
        throw EReportError(u"La página " + rtl::IntToStr(pageIndex + 1) + u" no existe");
    }
    std::vector<rtl::String> out;
    const Page& page = pages[static_cast<size_t>(pageIndex)];
    out.reserve(page.texts.size());
    for (const TextItem& item : page.texts) {
        out.push_back(texts_[item.text]);
    }
    return out;
}

}  // namespace report
