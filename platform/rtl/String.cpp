/*
 * Keeps UTF-16 text in length-prefixed heap blocks and converts between UTF-8 and UTF-16.
 * SysAllocString returns the address of the text, not of the block, so freeing and measuring step
 * back through PrefixOf. WideString owns one such block or null, and its assignments hand blocks
 * over through Attach. The converters never reject input: what is malformed becomes U+FFFD.
 */
#include "platform/rtl/String.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace rtl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The byte-length prefix sits right before the text.
uint32_t* PrefixOf(const char16_t* s) {
    return reinterpret_cast<uint32_t*>(
        const_cast<char*>(reinterpret_cast<const char*>(s) - sizeof(uint32_t)));
}

void AppendUtf16(String& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600, whose upper and lower ten bits give the pair D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Expects a code point that is no surrogate; ToUtf8 replaces lone ones first. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

BSTR SysAllocString(StringView text) {
    const size_t bytes = text.size() * sizeof(char16_t);
    // The prefix holds a 32-bit byte count, so longer text could not be described.
    if (bytes > UINT32_MAX - sizeof(char16_t)) {
        throw std::length_error("wide string too long");
    }
    // "ab" takes 4 + 4 + 2 = 10 bytes. The prefix says 4, as the terminator is not counted.
    void* block = std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const auto length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* chars = reinterpret_cast<char16_t*>(static_cast<char*>(block) + sizeof(uint32_t));
    if (!text.empty()) {
        std::memcpy(chars, text.data(), bytes);
    }
    chars[text.size()] = u'\0';
    return chars;
}

void SysFreeString(BSTR s) {
    if (s != nullptr) {
        std::free(PrefixOf(s));
    }
}

// Valid only for null or a pointer from SysAllocString, because it reads the bytes before the
// text. Embedded nulls are counted.
uint32_t SysStringLen(const char16_t* s) {
    if (s == nullptr) {
        return 0;
    }
    uint32_t bytes;
    std::memcpy(&bytes, PrefixOf(s), sizeof bytes);
    return bytes / sizeof(char16_t);
}

StringView BstrView(const char16_t* s) {
    if (s == nullptr) {
        return {};
    }
    return StringView(s, SysStringLen(s));
}

// Stops at the first null character, while BstrView goes by the stored length.
StringView CStrView(const char16_t* s) {
    return s == nullptr ? StringView() : StringView(s);
}

WideString::WideString(StringView text) : bstr_(SysAllocString(text)) {}

// A null string stays null in the copy instead of becoming an allocated empty one.
WideString::WideString(const WideString& other)
    : bstr_(other.bstr_ == nullptr ? nullptr : SysAllocString(other.View())) {}

WideString::WideString(WideString&& other) noexcept : bstr_(other.Detach()) {}

WideString& WideString::operator=(const WideString& other) {
    if (this != &other) {
        // The copy is made before Attach frees the old block, so a failed allocation leaves this
        // string unchanged.
        Attach(other.bstr_ == nullptr ? nullptr : SysAllocString(other.View()));
    }
    return *this;
}

WideString& WideString::operator=(WideString&& other) noexcept {
    if (this != &other) {
        Attach(other.Detach());
    }
    return *this;
}

WideString& WideString::operator=(StringView text) {
    // Copy first: `text` may view our own block.
    Attach(SysAllocString(text));
    return *this;
}

WideString::~WideString() {
    SysFreeString(bstr_);
}

// Ownership passes to the caller, who must release the block with SysFreeString or attach it
// elsewhere.
BSTR WideString::Detach() {
    BSTR s = bstr_;
    bstr_ = nullptr;
    return s;
}

void WideString::Attach(BSTR s) {
    // Attaching the block already held must do nothing, or it would be freed and then kept.
    if (s != bstr_) {
        SysFreeString(bstr_);
        bstr_ = s;
    }
}

String FromUtf8(std::string_view utf8) {
    String out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte exclude overlong
        // forms, UTF-16 surrogates and code points above U+10FFFF.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        // The lead byte is consumed before any check, so even a stray byte moves the loop forward.
        ++i;
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kReplacement));
            continue;
        }
        // A broken sequence yields one U+FFFD; decoding resumes at the
        // byte that broke it.
        bool complete = true;
        // E2 82 41 breaks at 41, which is not consumed: the result is U+FFFD followed by "A".
        for (int k = 1; k < length; ++k) {
            if (i >= n) {
                complete = false;
                break;
            }
            const auto b = static_cast<unsigned char>(utf8[i]);
            const bool inRange = k == 1 ? (b >= low && b <= high) : IsContinuation(b);
            if (!inRange) {
                complete = false;
                break;
            }
            // Each byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
            ++i;
        }
        AppendUtf16(out, complete ? cp : kReplacement);
    }
    return out;
}

std::string ToUtf8(StringView utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment then
                // skips the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Text with nothing to hide is returned as it is and `scratch` stays untouched. Otherwise the
// result views `scratch`, so it lasts only while that string is alive and unchanged.
StringView VisibleText(StringView text, String& scratch) {
    size_t i = 0;
    while (i < text.size() && !IsHiddenControl(text[i])) {
        ++i;
    }
    if (i == text.size()) {
        return text;
    }
    scratch.assign(text.substr(0, i));
    for (; i < text.size(); ++i) {
        if (!IsHiddenControl(text[i])) {
            scratch.push_back(text[i]);
        }
    }
    return scratch;
}

}  // namespace rtl
