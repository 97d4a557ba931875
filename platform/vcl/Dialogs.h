// Dialog components: run the host's standard dialogs.
#pragma once

#include "vcl/Component.h"

namespace vcl {

// The printer set-up dialog: runs Services().PrinterSetupDialog(), which
// changes the application's printer.
class TPrinterSetupDialog : public TComponent {
  public:
    explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
    bool Execute();
};

}  // namespace vcl
