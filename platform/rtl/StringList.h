// An ordered list of strings: unsorted, duplicates allowed.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace rtl {

class RRHH_API StringList {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    const String& operator[](int index) const;  // EListError when out of range
    String& operator[](int index);
    int Add(StringView s);
    void Insert(int index, StringView s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    int IndexOf(StringView s) const;  // exact match, -1 when absent
    // Lines joined by CR LF, with one CR LF after the last line.
    String Text() const;
    // Splits at CR LF, LF or CR; a final line break adds no empty line.
    void SetText(StringView text);
    const std::vector<String>& Items() const { return items_; }

  private:
    std::vector<String> items_;
};

}  // namespace rtl
