/*
 * Resolves colours to plain RGB values and stores small bitmaps as one flat array of pixels.
 * SetSize is where the dimensions and the array are set together, and the pixel methods check
 * coordinates before they compute an index. FromPattern builds on both, drawing text rows into a
 * cleared bitmap.
 */
#include "platform/vcl/Graphics.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {

uint32_t ColorToRGB(TColor color) {
    if (!IsSystemColor(color)) {
        // The top byte is dropped, leaving 0x00BBGGRR.
        return static_cast<uint32_t>(color) & 0x00FFFFFFu;
    }
    switch (color) {
        case clWindow:
        case clHighlightText:
            return static_cast<uint32_t>(Rgb(255, 255, 255));
        case clWindowText:
        case clBtnText:
            return static_cast<uint32_t>(Rgb(0, 0, 0));
        case clActiveBorder:
            return static_cast<uint32_t>(Rgb(180, 180, 180));
        case clInactiveBorder:
            return static_cast<uint32_t>(Rgb(244, 247, 252));
        case clHighlight:
            // Dark enough for the highlight text (white) at 6:1.
            return static_cast<uint32_t>(Rgb(0, 99, 177));
        case clGrayText:
            return static_cast<uint32_t>(Rgb(109, 109, 109));
        case clBtnFace:
        // A system colour not listed above gets the button face colour.
        default:
            return static_cast<uint32_t>(Rgb(240, 240, 240));
    }
}

TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}

void TBitmap::SetSize(int width, int height) {
    if (width < 0 || height < 0) {
        throw rtl::EListError(u"Tamaño de mapa de bits no válido");
    }
    width_ = width;
    height_ = height;
    // Old pixels are not kept, even when the size is unchanged. The factors are widened before the
    // product, so it is not computed in int.
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
}

namespace {
void CheckPixel(int x, int y, int width, int height) {
    // Checking only the final index would not do: in a bitmap 16 wide, (16, 0) would land on index
    // 16, which is pixel (0, 1).
    if (x < 0 || y < 0 || x >= width || y >= height) {
        throw rtl::EListError(u"Píxel fuera de rango (" + rtl::IntToStr(x) + u", " +
                              rtl::IntToStr(y) + u")");
    }
}
}  // namespace

uint32_t TBitmap::Pixel(int x, int y) const {
    CheckPixel(x, y, width_, height_);
    // Rows follow one another: with width 16, pixel (3, 2) is at 2 * 16 + 3 = 35.
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, uint32_t argb) {
    CheckPixel(x, y, width_, height_);
    pixels_[static_cast<size_t>(y) * width_ + x] = argb;
}

TBitmap TBitmap::FromPattern(std::initializer_list<std::string_view> rows, char ink,
                             uint32_t argb) {
    const int height = static_cast<int>(rows.size());
    // The first row sets the width; an empty list has no first row to read and gives an empty
    // bitmap.
    const int width = height == 0 ? 0 : static_cast<int>(rows.begin()->size());
    TBitmap bitmap(width, height);
    int y = 0;
    for (std::string_view row : rows) {
        // Checked before the row is indexed, since a shorter row would be read past its end.
        if (static_cast<int>(row.size()) != width) {
            throw rtl::EListError(
                u"Las filas del patrón del mapa de bits tienen longitudes distintas");
        }
        for (int x = 0; x < width; ++x) {
            // Only ink is written, as the new bitmap is already transparent: rows "#." and ".#"
            // with ink '#' set (0, 0) and (1, 1).
            if (row[x] == ink) {
                bitmap.SetPixel(x, y, argb);
            }
        }
        ++y;
    }
    return bitmap;
}

}  // namespace vcl
