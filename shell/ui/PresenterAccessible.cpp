// What the presenter tells screen readers: every control's name, from the
// model (AccessibleNames.h).
#include <QLabel>
#include <QWidget>

#include "platform/vcl/StdCtrls.h"
#include "shell/ui/AccessibleNames.h"
#include "shell/ui/FormPresenter.h"

namespace shell::ui {

void FormPresenter::ApplyAccessibleName(vcl::TControl* control, const Entry& entry) {
    const QString name = AccessibleNameOf(*control);
    // Qt announces every setting, even of the same name.
    for (QWidget* widget : {entry.widget.data(), entry.caption.data()}) {
        if (widget != nullptr && widget->accessibleName() != name) {
            widget->setAccessibleName(name);
        }
    }
    // The label stands for its field in the readers' relations too (a list
    // of choices is named by its value and labelled by its label).
    auto relate = [this](vcl::TLabel* label, vcl::TControl* field) {
        auto* shown = qobject_cast<QLabel*>(WidgetFor(label));
        if (shown != nullptr && WidgetFor(field) != nullptr) {
            shown->setBuddy(WidgetFor(field));
        }
    };
    if (auto* label = dynamic_cast<vcl::TLabel*>(control); label && label->FocusControl()) {
        relate(label, label->FocusControl());
    } else if (auto* field = dynamic_cast<vcl::TWinControl*>(control)) {
        for (vcl::TLabel* beside : field->Labels()) {
            relate(beside, field);
        }
    }
}

void FormPresenter::AccessibleNameChanged(vcl::TControl* control) {
    if (const Entry* entry = Find(control)) {
        ApplyAccessibleName(control, *entry);
    }
    if (auto* label = dynamic_cast<vcl::TLabel*>(control)) {
        vcl::TControl* named = label->FocusControl();
        if (const Entry* entry = named != nullptr ? Find(named) : nullptr) {
            ApplyAccessibleName(named, *entry);
        }
    }
}

}  // namespace shell::ui
