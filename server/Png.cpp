/*
 * Encodes pixels as a PNG held in memory. The scan lines are first laid out in one buffer, then
 * cut into stored deflate blocks inside a zlib stream, and the stream goes into a single IDAT
 * chunk. Two checksums are involved: Adler-32 covers the scan lines, CRC-32 covers each chunk.
 */
#include "server/Png.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace server {
namespace {

// Built on first use; C++ initializes a function's static once, even with several threads calling.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// High byte first, the order that PNG fields and zlib's checksum use.
void PutU32(rtl::Blob& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutChunk(rtl::Blob& out, std::string_view type, std::span<const uint8_t> data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length, because the CRC covers the type and the data but not the length.
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(std::span<const uint8_t>(out.data() + start, out.size() - start)));
}

}  // namespace

// A checksum can be made in pieces by passing the previous result as `crc`: the first inversion
// undoes the last one of the call before.
uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc) {
    const auto& table = CrcTable();
    crc = ~crc;
    for (uint8_t b : data) {
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Reducing at each byte keeps both sums below 65536, so they fit in the two halves of the result.
// Empty input gives 1.
uint32_t Adler32(std::span<const uint8_t> data) {
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

rtl::Blob EncodePngRgb(int width, int height, std::span<const uint8_t> rgb) {
    // The sizes are widened before multiplying, so the product is not computed in int.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        throw std::invalid_argument("EncodePngRgb: size does not match the pixels");
    }
    // Each scan line starts with its filter type (0: none).
    rtl::Blob raw;
    // For 2 by 2 pixels the stride is 6 and raw takes 14 bytes, one extra per line for the filter
    // type.
    const size_t stride = static_cast<size_t>(width) * 3;
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        auto line = rgb.subspan(static_cast<size_t>(y) * stride, stride);
        raw.insert(raw.end(), line.begin(), line.end());
    }

    rtl::Blob z = {0x78, 0x01};  // deflate, 32K window, no preset dictionary
    // A stored block gives its length in 16 bits, so longer data is split: 70,000 bytes become
    // blocks of 65,535 and 4,465, and the second is marked as last.
    constexpr size_t kMaxStored = 65535;
    size_t pos = 0;
    do {
        const size_t len = std::min(kMaxStored, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);  // BFINAL, BTYPE = 00 (stored)
        // The length and then its complement, low byte first, unlike the numbers written by
        // PutU32.
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    PutU32(z, Adler32(raw));

    rtl::Blob png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    rtl::Blob header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(),
                  {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter set, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    // A chunk without data still carries a CRC, here of its type alone.
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace server
