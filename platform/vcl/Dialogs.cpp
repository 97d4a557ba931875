/*
 * Calls WaitingForUser, then runs the host's printer set-up dialog and returns its result.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"

namespace vcl {

bool TPrinterSetupDialog::Execute() {
    WaitingForUser();
    return Services().PrinterSetupDialog().Execute();
}

}  // namespace vcl
