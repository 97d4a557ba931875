// Colours and small bitmaps (glyphs, icons, pictures).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/rtl/Api.h"

namespace vcl {

// A colour: either a plain colour 0x00BBGGRR (red in the low byte), or a
// system colour 0xFF0000nn whose low byte names an element of the desktop's
// colour scheme; the presentation decides what a system colour looks like.
using TColor = int32_t;

constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index));
}
constexpr TColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}
constexpr bool IsSystemColor(TColor c) {
    return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u;
}

constexpr TColor clBlack = Rgb(0, 0, 0);
constexpr TColor clWhite = Rgb(255, 255, 255);
constexpr TColor clRed = Rgb(255, 0, 0);
constexpr TColor clGreen = Rgb(0, 128, 0);
constexpr TColor clBlue = Rgb(0, 0, 255);
constexpr TColor clNavy = Rgb(0, 0, 128);
constexpr TColor clGray = Rgb(128, 128, 128);
constexpr TColor clSilver = Rgb(192, 192, 192);

constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);

// The plain colour 0x00BBGGRR for any colour; system colours map to a
// fixed light scheme (what a headless run and the tests see).
RRHH_API uint32_t ColorToRGB(TColor color);

// A bitmap of 0xAARRGGBB pixels, row by row from the top left. Glyphs are
// small (16 x 16); alpha 0 is transparent.
class RRHH_API TBitmap {
  public:
    TBitmap() = default;
    TBitmap(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Resizes and clears to transparent.
    void SetSize(int width, int height);
    // Out-of-range coordinates are an error.
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    bool operator==(const TBitmap&) const = default;

    // A bitmap drawn as text rows of equal length: `ink` marks a pixel of
    // colour `argb`, any other character is transparent.
    static TBitmap FromPattern(std::initializer_list<std::string_view> rows, char ink,
                               uint32_t argb);

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace vcl
