// Qt's notices on standard error: those that tell a user of rrhh nothing
// (a missing XDG_RUNTIME_DIR, for which Qt takes a private folder of its
// own, and what the off-screen platform cannot do with a window) are
// dropped, in every mode; every other message of Qt's is written as Qt
// writes it.
#pragma once

namespace shell {

void QuietQtNotices();

}  // namespace shell
