// The file dialogs the program opens: Qt's own, in the window's readable
// colours, each list of choices labelled by the label beside it.
#pragma once

#include <QFileDialog>
#include <QString>

#include "platform/rtl/Api.h"

namespace shell::ui {

// The file chosen, empty when the user cancels. `filters` apart by ";;";
// `chosenFilter`, when given, is the one offered first and then the one
// chosen; `defaultSuffix` goes on a name typed without an extension
// before the dialog asks whether to replace the file.
RRHH_API QString AskFileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
                             const QString& path, const QString& filters,
                             QString* chosenFilter = nullptr, const QString& defaultSuffix = {});

}  // namespace shell::ui
