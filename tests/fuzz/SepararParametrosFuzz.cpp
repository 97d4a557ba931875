// The host's extra-parameter string: any text splits without a crash or an
// endless loop, the items come out trimmed, and only an AND item is left in
// the string.
#include "framework/Ugnnorma.h"
#include "module/exports/DLLUFORM.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rtl::String text = fuzz::Text(data, size);
    // The load entry calls it only for a text that is not blank.
    if (rtl::Trim(text).empty()) {
        return 0;
    }
    SepararParametros(text);
    if (!text.empty() && !rtl::UpperCase(text).starts_with(u"AND")) {
        fuzz::Broken("the string keeps something other than an AND item");
    }
    for (int i = 0; i < gSlParams->Count(); ++i) {
        const rtl::String& item = (*gSlParams)[i];
        if (rtl::Trim(item) != item) {
            fuzz::Broken("an item is not trimmed");
        }
        if (rtl::UpperCase(item).starts_with(u"AND")) {
            fuzz::Broken("an AND item stayed in the list");
        }
    }
    return 0;
}
