/*
 * Answers three separate questions about one Qt key event: which virtual key it is, which
 * modifiers are held and which character it types. The functions keep no state and don't call one
 * another, so the answers may differ in kind: an arrow has a key code but no character, and Ctrl+A
 * has the code of A but the character 1.
 */
#include "shell/ui/Keys.h"

#include <QKeyEvent>

namespace shell::ui {

uint16_t VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    // Qt gives the same key value for both sets of digits, and the keypad modifier tells them
    // apart: 5 on the main row returns 0x35, its ASCII code, and 5 on the keypad VK_NUMPAD0 + 5.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<uint16_t>(keypad ? vcl::VK_NUMPAD0 + (key - Qt::Key_0) : key);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<uint16_t>(key);  // the same ASCII codes
    }
    // Relies on both sets of codes being consecutive: F5 becomes VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return static_cast<uint16_t>(vcl::VK_F1 + (key - Qt::Key_F1));
    }
    switch (key) {
        case Qt::Key_Backspace:
            return vcl::VK_BACK;
        // Qt reports Shift+Tab as a key of its own, Backtab; here it is Tab again, and
        // ShiftStateOf supplies the Shift.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return vcl::VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vcl::VK_RETURN;
        case Qt::Key_Shift:
            return vcl::VK_SHIFT;
        case Qt::Key_Control:
            return vcl::VK_CONTROL;
        case Qt::Key_Alt:
            return vcl::VK_MENU;
        case Qt::Key_Escape:
            return vcl::VK_ESCAPE;
        case Qt::Key_Space:
            return vcl::VK_SPACE;
        case Qt::Key_PageUp:
            return vcl::VK_PRIOR;
        case Qt::Key_PageDown:
            return vcl::VK_NEXT;
        case Qt::Key_End:
            return vcl::VK_END;
        case Qt::Key_Home:
            return vcl::VK_HOME;
        case Qt::Key_Left:
            return vcl::VK_LEFT;
        case Qt::Key_Up:
            return vcl::VK_UP;
        case Qt::Key_Right:
            return vcl::VK_RIGHT;
        case Qt::Key_Down:
            return vcl::VK_DOWN;
        case Qt::Key_Insert:
            return vcl::VK_INSERT;
        case Qt::Key_Delete:
            return vcl::VK_DELETE;
        // The keypad's decimal key may arrive as a comma or a period, depending on the layout;
        // both become VK_DECIMAL.
        case Qt::Key_Comma:
            return keypad ? vcl::VK_DECIMAL : vcl::VK_OEM_COMMA;
        case Qt::Key_Period:
            return keypad ? vcl::VK_DECIMAL : vcl::VK_OEM_PERIOD;
        case Qt::Key_Minus:
            return vcl::VK_OEM_MINUS;
        default:
            break;
    }
    // Other printable keys: the key that types the character on a US layout.
    const QString text = event.text();
    // No text, or more than one UTF-16 unit, gives 0.
    if (text.size() == 1) {
        return vcl::KeyOfChar(text.at(0).unicode());
    }
    return 0;
}

vcl::TShiftState ShiftStateOf(const QKeyEvent& event) {
    vcl::TShiftState shift;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab) {
        shift.Include(vcl::ssShift);
    }
    if (mods.testFlag(Qt::ControlModifier)) {
        shift.Include(vcl::ssCtrl);
    }
    if (mods.testFlag(Qt::AltModifier)) {
        shift.Include(vcl::ssAlt);
    }
    return shift;
}

char16_t CharOf(const QKeyEvent& event) {
    // These keys are settled before the modifiers and the text are looked at, so Ctrl+Backspace
    // still gives Backspace, and Delete gives nothing whatever text Qt attaches to it.
    switch (event.key()) {
        case Qt::Key_Backspace:
            return u'\b';
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return u'\t';
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return u'\r';
        case Qt::Key_Escape:
            return u'\x1b';
        case Qt::Key_Delete:
            return 0;
        default:
            break;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Ctrl together with Alt is let through to the text below, because AltGr arrives that way on
    // Windows and types characters such as @. With Ctrl alone, C gives 3 and a digit gives 0.
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier)) {
        // Ctrl+A to Ctrl+Z type the control characters 1 to 26.
        if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
            return static_cast<char16_t>(event.key() - Qt::Key_A + 1);
        }
        return 0;
    }
    const QString text = event.text();
    if (text.size() != 1) {
        return 0;
    }
    const char16_t ch = text.at(0).unicode();
    // Control characters and DEL are dropped; a space is the lowest character that passes.
    return ch >= u' ' && ch != 0x7F ? ch : 0;
}

}  // namespace shell::ui
