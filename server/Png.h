// A minimal PNG writer for the demo logos: 8-bit RGB, no compression
// (stored deflate blocks), so it needs no zlib.
#pragma once

#include <cstdint>
#include <span>

#include "platform/rtl/Api.h"
#include "platform/rtl/Variant.h"

namespace server {

// `rgb` holds width * height * 3 bytes, row by row from the top.
RRHH_API rtl::Blob EncodePngRgb(int width, int height, std::span<const uint8_t> rgb);

RRHH_API uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc = 0);
RRHH_API uint32_t Adler32(std::span<const uint8_t> data);

}  // namespace server
