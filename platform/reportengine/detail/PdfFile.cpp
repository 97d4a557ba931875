/*
 * Writes the low-level syntax of a PDF file and keeps track of where each object starts. An object
 * gets its number from Reserve, is written through Begin and End or through Object or Stream, and
 * Finish closes the file with the table of offsets. Text gathers in a buffer that Flush hands to
 * the target file; the offsets count both the bytes already written and those still waiting, so
 * all output has to pass through this class.
 */
#include "platform/reportengine/detail/PdfFile.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/detail/QtBridge.h"

namespace report::detail {

// Numbers as PDF writes them: a point, at most three decimals, no exponent.
void Num(std::string& out, double v) {
    // Working in whole thousandths keeps the output free of exponents and of the locale's decimal
    // sign. The sign is taken from the scaled value, because the whole part alone loses it: -0.05
    // gives -50, whole 0, and is written as -0.05. A value that rounds to zero is written as 0,
    // without a sign.
    const auto scaled = static_cast<long long>(std::llround(v * 1000));
    long long whole = scaled / 1000;
    long long frac = scaled % 1000;
    if (scaled < 0) {
        out.push_back('-');
        whole = -whole;
        frac = -frac;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
    if (frac != 0) {
        out.push_back('.');
        const char f[3] = {static_cast<char>('0' + frac / 100),
                           static_cast<char>('0' + frac / 10 % 10),
                           static_cast<char>('0' + frac % 10)};
        int last = 2;
        // Drops trailing zeros, so 250 thousandths become .25. The loop stops in time because frac
        // is not zero.
        while (f[last] == '0') {
            --last;
        }
        out.append(f, static_cast<size_t>(last + 1));
    }
}

// Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest 8; higher bits are ignored.
// 0xFF8000 with rg gives "1 0.502 0 rg".
void SetColor(std::string& out, Color c, const char* op) {
    Num(out, ((c >> 16) & 0xFF) / 255.0);
    out.push_back(' ');
    Num(out, ((c >> 8) & 0xFF) / 255.0);
    out.push_back(' ');
    Num(out, (c & 0xFF) / 255.0);
    out.push_back(' ');
    out += op;
    out.push_back('\n');
}

// A PDF text string: UTF-16BE with a byte-order mark, in hex.
std::string TextString(rtl::StringView text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    for (char16_t c : text) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            out.push_back(hex[(c >> shift) & 0xF]);
        }
    }
    return out + ">";
}

std::string Deflate(const char* data, size_t size, int level) {
    // compressBound gives the largest size the result can have; compress2 then replaces it with
    // the real one, to which the string is cut.
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::string out(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                  reinterpret_cast<const Bytef*>(data), static_cast<uLong>(size), level) != Z_OK) {
        throw EReportError(u"No se pueden comprimir las páginas del PDF");
    }
    out.resize(bound);
    return out;
}

// Numbers start at 1, so object n has its offset at index n - 1. Having the number early lets
// other objects refer to this one, but it must be begun before Finish, or its table entry stays at
// 0.
int PdfFile::Reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
}

void PdfFile::Begin(int object) {
    // With 1000 bytes written and 50 in the buffer, the object starts at 1050.
    offsets_[static_cast<size_t>(object - 1)] = written_ + buffer_.size();
    buffer_ += std::to_string(object) + " 0 obj\n";
}

void PdfFile::End() {
    buffer_ += "endobj\n";
}

void PdfFile::Stream(int object, const std::string& dictionary, const std::string& bytes) {
    Begin(object);
    buffer_ += "<<" + dictionary + "/Length " + std::to_string(bytes.size()) + ">>\nstream\n";
    // The header must reach the file before the data, which goes straight there without being
    // copied into the buffer. /Length counts the data alone, not the line break before endstream.
    Flush();
    Write(bytes.data(), bytes.size());
    buffer_ += "\nendstream\n";
    End();
}

void PdfFile::Object(int object, const std::string& body) {
    Begin(object);
    buffer_ += body;
    buffer_ += "\n";
    End();
}

void PdfFile::Flush() {
    Write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void PdfFile::Finish(int root, int info, const std::string& id) {
    // Taken before the table is appended, since startxref must point at the word xref.
    const uint64_t xref = written_ + buffer_.size();
    buffer_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[24];
    for (uint64_t offset : offsets_) {
        // Each entry has to be exactly 20 bytes long, the space before the line break included,
        // because readers find entries by multiplying.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        buffer_ += entry;
    }
    // /Size is one more than the highest object number, as entry 0 counts too. The id goes between
    // angle brackets as it is, so it must already be hex digits.
    buffer_ += "trailer\n<</Size " + std::to_string(offsets_.size() + 1) + "/Root " +
               std::to_string(root) + " 0 R/Info " + std::to_string(info) + " 0 R/ID [<" + id +
               "><" + id + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Flush();
}

void PdfFile::Write(const char* data, size_t size) {
    if (size == 0) {
        return;
    }
    file_.Write(std::string_view(data, size));
    written_ += size;
}

}  // namespace report::detail
