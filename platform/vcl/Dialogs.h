// Dialog components: run the host's standard dialogs.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"

namespace vcl {

// The printer set-up dialog: runs Services().PrinterSetupDialog(), which
// changes the application's printer.
class RRHH_API TPrinterSetupDialog : public TComponent {
  public:
    explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
    bool Execute();
};

}  // namespace vcl
