#include "vcl/Dialogs.h"

#include "vcl/Input.h"
#include "vcl/Services.h"

namespace vcl {

bool TPrinterSetupDialog::Execute() {
    WaitingForUser();
    return Services().PrinterSetupDialog().Execute();
}

}  // namespace vcl
