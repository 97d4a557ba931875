/*
 * Translates between key codes and characters by fixed rules for a US layout. The two functions
 * are not exact inverses: a numpad digit gives the same character as the main digit key, and the
 * way back picks the main key.
 */
#include "platform/vcl/Events.h"

namespace vcl {

char16_t CharOfKey(uint16_t key, TShiftState shift) {
    const bool shifted = shift.Contains(ssShift);
    if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) {
        // Control and Alt chords produce no text here.
        return key == VK_BACK || key == VK_RETURN || key == VK_ESCAPE ? key : 0;
    }
    if (key >= 'A' && key <= 'Z') {
        // 'C' is 67, so without Shift it gives 67 - 65 + 97 = 99, 'c'.
        return shifted ? key : static_cast<char16_t>(key - 'A' + 'a');
    }
    if (key >= '0' && key <= '9') {
        return shifted ? 0 : key;
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) {
        // VK_NUMPAD0 + 7 is 103, which gives 48 + 103 - 96 = 55, '7'.
        return static_cast<char16_t>('0' + key - VK_NUMPAD0);
    }
    switch (key) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_SPACE:
            return key;
        case VK_DECIMAL:
        case VK_OEM_PERIOD:
            return shifted ? u'>' : u'.';
        case VK_OEM_COMMA:
            return shifted ? u'<' : u',';
        case VK_OEM_MINUS:
            return shifted ? u'_' : u'-';
        default:
            return 0;
    }
}

uint16_t KeyOfChar(char16_t ch, bool* needsShift) {
    bool shift = false;
    uint16_t key = 0;
    if (ch >= 'a' && ch <= 'z') {
        key = static_cast<uint16_t>(ch - 'a' + 'A');
    } else if (ch >= 'A' && ch <= 'Z') {
        key = ch;
        shift = true;
    } else if ((ch >= '0' && ch <= '9') || ch == VK_BACK || ch == VK_TAB || ch == VK_RETURN ||
               ch == VK_ESCAPE || ch == VK_SPACE) {
        // These characters have the same number as their key.
        key = ch;
    } else if (ch == u'.' || ch == u'>') {
        key = VK_OEM_PERIOD;
        shift = ch == u'>';
    } else if (ch == u',' || ch == u'<') {
        key = VK_OEM_COMMA;
        shift = ch == u'<';
    } else if (ch == u'-' || ch == u'_') {
        key = VK_OEM_MINUS;
        shift = ch == u'_';
    }
    // Written even when no key was found; it is then false, so the returned 0 is what tells
    // failure.
    if (needsShift != nullptr) {
        *needsShift = shift;
    }
    return key;
}

}  // namespace vcl
