// Small rules the dataset's source files share. Private to the data layer.
#pragma once

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/String.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

namespace db::detail {

inline const rtl::Variant kNull{rtl::Null{}};

inline bool IsBlank(rtl::StringView text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= u' '; });
}

// "a;b" -> {"a", "b"}, blanks around each name dropped.
inline std::vector<rtl::String> SplitNames(rtl::StringView names) {
    std::vector<rtl::String> out;
    size_t start = 0;
    for (;;) {
        const size_t end = names.find(u';', start);
        const rtl::String name = rtl::Trim(names.substr(start, end - start));
        if (!name.empty()) {
            out.push_back(name);
        }
        if (end == rtl::StringView::npos) {
            return out;
        }
        start = end + 1;
    }
}

inline bool IsText(FieldType t) {
    return t == FieldType::String || t == FieldType::FixedChar;
}

}  // namespace db::detail

namespace db {

// A hash of the key fields over the visible records, for lookups on many.
struct TDataSet::LookupIndex {
    std::vector<int> columns;
    uint64_t version = 0;
    std::unordered_multimap<size_t, int> entries;  // hash of the keys -> visible index
};

}  // namespace db
