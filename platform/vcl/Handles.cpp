/*
 * Maps numeric window handles to forms through one table shared by the whole process, entries
 * lasting from Allocate to Release.
 */
#include "platform/vcl/Handles.h"

#include <unordered_map>

namespace vcl::handles {
namespace {
struct Table {
    std::unordered_map<HWND, TCustomForm*> forms;
    HWND next = 0x00010000;  // looks like a real handle, never 0
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

HWND Allocate(TCustomForm* form) {
    Table& t = table();
    HWND h = t.next;
    // Release does not give numbers back: after 0x00010000 comes 0x00010004, even if the first was
    // released.
    t.next += 4;
    t.forms.emplace(h, form);
    return h;
}

void Release(HWND handle) {
    table().forms.erase(handle);
}

TCustomForm* Resolve(HWND handle) {
    auto& forms = table().forms;
    auto it = forms.find(handle);
    return it == forms.end() ? nullptr : it->second;
}

}  // namespace vcl::handles
