// The bytes of a PDF file as the writer produces them: numbers and text
// strings in PDF's own notation, compressed streams, objects with their
// offsets and the cross-reference table. Private to the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/reportengine/Design.h"
#include "platform/reportengine/detail/Files.h"

namespace report::detail {

// A number with a point, at most three decimals, no exponent.
void Num(std::string& out, double v);
// "r g b op" for a colour operator (rg, RG).
void SetColor(std::string& out, Color c, const char* op);
// A text string: UTF-16BE with a byte-order mark, in hex.
std::string TextString(rtl::StringView text);
std::string Deflate(const char* data, size_t size, int level);

class PdfFile {
  public:
    explicit PdfFile(TargetFile& file) : file_(file) {}
    // A number for an object written later.
    int Reserve();
    void Begin(int object);
    void End();
    void Stream(int object, const std::string& dictionary, const std::string& bytes);
    void Object(int object, const std::string& body);
    std::string& Buffer() { return buffer_; }
    void Flush();
    // The cross-reference table and the trailer.
    void Finish(int root, int info, const std::string& id);

  private:
    void Write(const char* data, size_t size);

    TargetFile& file_;
    std::string buffer_;
    uint64_t written_ = 0;
    std::vector<uint64_t> offsets_;
};

}  // namespace report::detail
