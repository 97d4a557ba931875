// Dataset filter expressions: any text parses or is refused with
// EDatabaseError, and a parsed one evaluates on rows of every kind of value
// without a crash.
#include <vector>

#include "platform/db/Filter.h"
#include "platform/rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<db::FilterExpression> filter;
    try {
        filter = db::FilterExpression::Parse(fuzz::Text(data, size));
    } catch (const rtl::EDatabaseError&) {
        return 0;
    }
    // Every field name is some column of the row.
    filter->Bind([](rtl::StringView name) { return static_cast<int>(name.size() % 5); });
    const std::vector<std::vector<rtl::Variant>> rows = {
        {rtl::Variant(rtl::Null{}), rtl::Variant(int32_t{7}), rtl::Variant(2.5),
         rtl::Variant(rtl::String(u"texto")), rtl::Variant(true)},
        {rtl::Variant(rtl::String(u"")), rtl::Variant(int64_t{-1}), rtl::Variant(-0.0),
         rtl::Variant(rtl::Null{}), rtl::Variant(rtl::DateTime::FromParts(2024, 2, 29))},
    };
    for (const auto& row : rows) {
        try {
            (void)filter->Matches(row);
        } catch (const rtl::Exception&) {
            // A comparison that cannot be made is an error of the runtime.
        }
    }
    return 0;
}
