/*
 * Keeps strings in a vector in the order given and converts them to and from one block of text.
 * Methods that take an index check it before touching the vector and report a bad one through a
 * shared helper as EListError, so a failed call leaves the list as it was. What Text writes,
 * SetText reads back as the same items, unless an item itself holds a CR or LF and so comes back
 * split.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

[[noreturn]] void ThrowIndexError(int index) {
    throw EListError(u"Índice de lista fuera de los límites (" + IntToStr(index) + u")");
}

}  // namespace

const String& StringList::operator[](int index) const {
    if (index < 0 || index >= Count()) {
        ThrowIndexError(index);
    }
    return items_[static_cast<size_t>(index)];
}

String& StringList::operator[](int index) {
    if (index < 0 || index >= Count()) {
        ThrowIndexError(index);
    }
    return items_[static_cast<size_t>(index)];
}

int StringList::Add(StringView s) {
    items_.emplace_back(s);
    return Count() - 1;
}

void StringList::Insert(int index, StringView s) {
    // `index` may equal Count(), which appends.
    if (index < 0 || index > Count()) {
        ThrowIndexError(index);
    }
    items_.emplace(items_.begin() + index, s);
}

void StringList::Delete(int index) {
    if (index < 0 || index >= Count()) {
        ThrowIndexError(index);
    }
    items_.erase(items_.begin() + index);
}

int StringList::IndexOf(StringView s) const {
    // Linear scan from the front, so among duplicates the lowest index is returned.
    const auto it = std::find(items_.begin(), items_.end(), s);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

String StringList::Text() const {
    String text;
    for (const String& line : items_) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

void StringList::SetText(StringView text) {
    items_.clear();
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            items_.emplace_back(text.substr(start, i - start));
            // CR LF counts as one break: "a\r\n\nb" gives "a", "" and "b". Stepping by 1 here
            // would add an empty line.
            i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        items_.emplace_back(text.substr(start));
    }
}

}  // namespace rtl
