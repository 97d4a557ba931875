// The runtime's text types: the value-semantics UTF-16 string and the
// COM-compatible wide string (length-prefixed UTF-16 owned by the runtime).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Api.h"

namespace rtl {

// The runtime's string: UTF-16 code units with value semantics.
using String = std::u16string;
using StringView = std::u16string_view;

// A COM-compatible wide string: a pointer to the first UTF-16 code unit of a
// block the runtime allocated, preceded by its byte length (uint32) and
// followed by a NUL. A null pointer reads as empty text.
using BSTR = char16_t*;

RRHH_API BSTR SysAllocString(StringView text);
RRHH_API void SysFreeString(BSTR s);
// Length in code units; 0 for null.
RRHH_API uint32_t SysStringLen(const char16_t* s);
// The text of a wide string; empty for null.
RRHH_API StringView BstrView(const char16_t* s);
// The text of a NUL-terminated UTF-16 pointer; empty for null.
RRHH_API StringView CStrView(const char16_t* s);

// Owning wrapper around a BSTR: assignment frees the previous block.
class RRHH_API WideString {
  public:
    WideString() = default;
    explicit WideString(StringView text);
    WideString(const WideString& other);
    WideString(WideString&& other) noexcept;
    WideString& operator=(const WideString& other);
    WideString& operator=(WideString&& other) noexcept;
    WideString& operator=(StringView text);
    ~WideString();

    BSTR Get() const { return bstr_; }
    // Releases ownership to the caller.
    BSTR Detach();
    // Frees the current block and adopts `s`.
    void Attach(BSTR s);
    StringView View() const { return BstrView(bstr_); }
    String Str() const { return String(View()); }
    bool IsEmpty() const { return SysStringLen(bstr_) == 0; }

  private:
    BSTR bstr_ = nullptr;
};

// UTF-8 <-> UTF-16. Invalid sequences become U+FFFD.
RRHH_API String FromUtf8(std::string_view utf8);
RRHH_API std::string ToUtf8(StringView utf16);

// Characters that no output shows or lets act: NUL and the other C0
// controls but tab and line breaks, DEL, and the bidirectional embeddings,
// overrides and isolates that would reorder the text around them. Every
// writer of outside text drops them the same way.
constexpr bool IsHiddenControl(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
// `text` without its hidden controls: `text` itself when it has none,
// otherwise a view of `scratch`, which then holds the cleaned text.
RRHH_API StringView VisibleText(StringView text, String& scratch);

// Shorthand for literals and std::string in tests and messages.
inline String S(std::string_view utf8) {
    return FromUtf8(utf8);
}

}  // namespace rtl
