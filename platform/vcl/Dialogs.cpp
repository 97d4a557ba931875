#include "vcl/Dialogs.h"

#include "vcl/Services.h"

namespace vcl {

bool TPrinterSetupDialog::Execute() {
    return Services().PrinterSetupDialog().Execute();
}

}  // namespace vcl
