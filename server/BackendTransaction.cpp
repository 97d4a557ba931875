#include "server/BackendTransaction.h"

#include <exception>

#include "server/detail/ValueConversion.h"

namespace server {
namespace {

// One name for every level: savepoints of the same name nest, and each
// release or rollback names the innermost.
constexpr char kSavepoint[] = "SAVEPOINT rrhh_guarda";
constexpr char kRelease[] = "RELEASE SAVEPOINT rrhh_guarda";
constexpr char kUndo[] = "ROLLBACK TO SAVEPOINT rrhh_guarda; RELEASE SAVEPOINT rrhh_guarda";

}  // namespace

BackendTransaction::BackendTransaction(Backend& backend)
    : backend_(backend), nested_(backend.InTransaction()) {
    if (nested_) {
        backend_.ExecuteScript(kSavepoint);
    } else {
        backend_.Begin();
    }
}

BackendTransaction::~BackendTransaction() {
    if (open_) {
        try {
            Rollback();
        } catch (const std::exception&) {
            // See the header: the failure that ended the scope is reported.
        }
    }
}

void BackendTransaction::Commit() {
    if (!open_) {
        detail::ThrowDatabaseError("La transacción ya terminó");
    }
    if (nested_) {
        backend_.ExecuteScript(kRelease);
    } else {
        open_ = false;  // the back end ends it, committed or not
        backend_.Commit();
    }
    open_ = false;
}

void BackendTransaction::Rollback() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (nested_) {
        backend_.ExecuteScript(kUndo);
    } else {
        backend_.Rollback();
    }
}

void BackendTransaction::KeepOpen() {
    if (nested_) {
        detail::ThrowDatabaseError("Un punto de guardado no sigue abierto después de su ámbito");
    }
    open_ = false;
}

}  // namespace server
