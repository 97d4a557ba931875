// The binary form of prepared pages and of a prepared report's tables, as
// the page store spills them and as the engine's report file holds them.
// Little-endian; lengths as variable-length integers. Private to the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/PreparedReport.h"

namespace report::detail {

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    void Byte(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void Varint(uint64_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void Float(float v);
    void Double(double v);
    void Bytes(const void* data, size_t size) { out_.append(static_cast<const char*>(data), size); }
    // UTF-16 text: one byte per character when all fit in Latin-1.
    void Text(rtl::StringView text);

  private:
    std::string& out_;
};

// Reads what Writer wrote; anything out of bounds raises EReportError.
class Reader {
  public:
    Reader(const char* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t Byte();
    uint64_t Varint();
    // A count of items of at least `itemSize` bytes each that the rest can hold.
    size_t Count(size_t itemSize);
    uint32_t U32();
    uint64_t U64();
    float Float();
    double Double();
    const char* Bytes(size_t size);
    void Text(std::u16string& out);
    rtl::String Text();
    bool AtEnd() const { return p_ == end_; }

  private:
    const char* p_;
    const char* end_;
};

// What no report of this engine makes: a file that asks for more is
// refused before anything is drawn or exported of it.
inline constexpr double kMaxPageMm = 2000;  // a page's side
inline constexpr float kMaxFontPt = 1000;

// A record that is not what the engine writes; Why() says what is wrong
// ("está dañado", "tiene una página de ...").
class EBadRecord : public EReportError {
  public:
    explicit EBadRecord(rtl::String why);
    const rtl::String& Why() const { return why_; }

  private:
    rtl::String why_;
};

void EncodePage(const Page& page, std::string& out);
// Raises EBadRecord for a record that is not a page of `report`: one out
// of bounds, of a size beyond kMaxPageMm, or with anything placed beyond a
// page's length from its edges.
Page DecodePage(const PreparedReport& report, std::string_view record);

[[noreturn]] void BadRecord(rtl::StringView why = u"está dañado");
// Raise EBadRecord unless the value is one the engine writes.
void CheckPageSize(double widthMm, double heightMm);
void CheckFontSize(float sizePt);
// A length or position of at most `reachMm` either way (finite).
void CheckReach(double v, double reachMm);

}  // namespace report::detail
