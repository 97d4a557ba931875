// The host services on the desktop: error messages in a message box, the
// application's printer on a QPrinter with its set-up dialog, a progress
// dialog for long runs, the Qt report preview and the notes editor.
#pragma once

#include <functional>

#include "platform/rtl/Api.h"

class QPrinter;
class QWidget;

namespace shell::ui {

// Installs the Qt services; dialogs open over `parent` (may be null).
// Installing again replaces the parent.
RRHH_API void InstallQtServices(QWidget* parent);
// Back to the headless services.
RRHH_API void UninstallQtServices();

// Asked at every page of a run shown with progress (printing, an export):
// once it answers true the run stops there with an error and its target
// stays as it was. Kept across installs; empty: never.
RRHH_API void SetStopRequest(std::function<bool()> stopRequested);

// The printer behind the installed printer service; nullptr when none.
RRHH_API QPrinter* InstalledPrinter();

}  // namespace shell::ui
