// Qt's own texts (standard buttons, file, print and page set-up dialogs)
// in the program's language, Spanish, whatever the user's locale says.
#pragma once

#include "platform/rtl/Api.h"

class QCoreApplication;

namespace shell::ui {

// Installs Qt's Spanish translations into `app`; false when the
// translation files are not on this machine (Qt then speaks English).
RRHH_API bool InstallSpanishTranslations(QCoreApplication& app);

}  // namespace shell::ui
