/*
 * Takes a copy of the window's palette, replaces the highlight, placeholder and disabled text
 * colours and sets it back, so the roles it does not touch keep the window's own colours.
 */
#include "shell/ui/ReadableColours.h"

#include <QPalette>
#include <QWidget>

#include "shell/ui/QtText.h"

namespace shell::ui {

namespace {
// 5:1 or better on the light greys of buttons and windows.
const QColor kDimText(0x59, 0x59, 0x59);
}  // namespace

void UseReadableColours(QWidget& window) {
    QPalette palette = window.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, ToQColor(vcl::clHighlight));
        palette.setColor(group, QPalette::HighlightedText, ToQColor(vcl::clHighlightText));
        palette.setColor(group, QPalette::PlaceholderText, kDimText);
    }
    // These roles change in the disabled group alone; enabled texts keep their colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, kDimText);
    }
    window.setPalette(palette);
}

}  // namespace shell::ui
