#include "shell/ui/AccessibleNames.h"

#include <QRegularExpression>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/PresenterSupport.h"

namespace shell::ui {

namespace {

using presenter::ShortHint;
using presenter::WithoutMnemonic;

QString HintName(const vcl::TControl& control) {
    static const QRegularExpression key(
        QStringLiteral(R"(\s*\((?:Ctrl|Alt|Shift|Mayús)\+[^)]*\)\s*$|\s*\(F\d+\)\s*$)"));
    return ShortHint(control.Hint()).remove(key);
}

QString KindName(const vcl::TControl& control) {
    const auto* speed = dynamic_cast<const vcl::TSpeedButton*>(&control);
    if (speed != nullptr || dynamic_cast<const vcl::TButton*>(&control) != nullptr) {
        QString name = WithoutMnemonic(control.Caption()).trimmed();
        if (name.isEmpty()) {
            name = HintName(control);
        }
        if (name.trimmed().isEmpty() && speed != nullptr) {
            name = GlyphToolTip(speed->GlyphName());
        }
        return name;
    }
    if (dynamic_cast<const vcl::TGroupBox*>(&control) != nullptr ||
        dynamic_cast<const vcl::TPanel*>(&control) != nullptr) {
        return WithoutMnemonic(control.Caption());
    }
    if (dynamic_cast<const vcl::TWinControl*>(&control) != nullptr) {
        return HintName(control);
    }
    return {};
}

}  // namespace

QString AccessibleNameOf(const vcl::TControl& control) {
    QString name;
    if (!control.AccessibleName().empty()) {
        name = WithoutMnemonic(control.AccessibleName());
        if (dynamic_cast<const vcl::TPanel*>(&control) != nullptr &&
            !WithoutMnemonic(control.Caption()).trimmed().isEmpty()) {
            name += u' ' + WithoutMnemonic(control.Caption()).trimmed();
        }
    } else if (const auto* windowed = dynamic_cast<const vcl::TWinControl*>(&control);
               windowed != nullptr && !windowed->Labels().empty()) {
        name = WithoutMnemonic(windowed->Labels().back()->Caption());
    } else {
        name = KindName(control);
    }
    return name.trimmed();
}

}  // namespace shell::ui
