// The fuzzer's bytes as the runtime's text: the first byte chooses how the
// rest reads, as UTF-8 (what a user types) or as raw UTF-16 units (lone
// surrogates, NULs and control characters included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/rtl/String.h"

namespace fuzz {

inline rtl::String Text(const uint8_t* data, size_t size) {
    if (size == 0) {
        return {};
    }
    const bool units = (data[0] & 1) != 0;
    ++data;
    --size;
    if (!units) {
        return rtl::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    rtl::String out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        out.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return out;
}

// A property broken: libFuzzer keeps the input that did it.
[[noreturn]] inline void Broken(const char* what) {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace fuzz
