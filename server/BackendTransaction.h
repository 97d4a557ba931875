// A transaction of a back end held for one scope, the one way the server
// writes in a transaction.
#pragma once

#include "platform/rtl/Api.h"
#include "server/Backend.h"

namespace server {

// Begins a transaction, or a savepoint when one already runs on the
// connection (what the scope writes is then undone alone). Commit keeps
// what the scope wrote; leaving the scope any other way rolls it back.
//
// A rollback that fails: leaving the scope never raises, since the failure
// that ended the scope is the one to report (and a connection that cannot
// roll back has lost the transaction with it); an explicit Rollback()
// raises. Either way the guard is done.
class RRHH_API BackendTransaction {
  public:
    explicit BackendTransaction(Backend& backend);
    ~BackendTransaction();
    BackendTransaction(const BackendTransaction&) = delete;
    BackendTransaction& operator=(const BackendTransaction&) = delete;

    // Raises when the commit fails; a transaction of its own is then over
    // (the back end rolls it back), a savepoint is rolled back on the way
    // out.
    void Commit();
    void Rollback();
    // Leaves the transaction running past the scope, for a client that
    // commits or rolls it back later; only for a transaction of its own.
    void KeepOpen();

    bool Nested() const { return nested_; }

  private:
    Backend& backend_;
    const bool nested_;
    bool open_ = true;
};

}  // namespace server
