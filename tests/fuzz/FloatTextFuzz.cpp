// Text to number and back, under both decimal separators: any text is read
// or refused with EConvertError; what FloatToStr writes, StrToFloat reads
// back to the same text; what FloatToStrRoundTrip writes StrToDouble reads
// back to the same double.
#include <cmath>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const rtl::FormatSettings kPoint{u'.', u','};
const rtl::FormatSettings kComma{u',', u'.'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const rtl::FormatSettings& fs = (data[0] & 2) != 0 ? kComma : kPoint;

    // Any text: a number or a clear refusal.
    try {
        (void)rtl::StrToFloat(fuzz::Text(data, size), fs);
    } catch (const rtl::EConvertError&) {
    }

    // The bytes as a double: its texts read back.
    double d = 0;
    if (size >= 1 + sizeof d) {
        std::memcpy(&d, data + 1, sizeof d);
    }
    if (!std::isfinite(d)) {
        return 0;
    }
    const rtl::String general = rtl::FloatToStr(d, fs);
    long double back = 0;
    try {
        back = rtl::StrToFloat(general, fs);
    } catch (const rtl::EConvertError&) {
        fuzz::Broken("StrToFloat refuses what FloatToStr wrote");
    }
    if (rtl::FloatToStr(back, fs) != general) {
        fuzz::Broken("FloatToStr -> StrToFloat -> FloatToStr changed the text");
    }
    const rtl::String exact = rtl::FloatToStrRoundTrip(d);
    if (rtl::StrToDouble(exact, kPoint) != d) {
        fuzz::Broken("FloatToStrRoundTrip does not read back to the same double");
    }
    return 0;
}
