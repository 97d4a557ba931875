// A transaction of the application server held for one scope: what the
// requests inside it write is stored at Commit, or rolled back on the way
// out of the scope.
#pragma once

#include "platform/db/AppServer.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace db {

class RRHH_API TServerTransaction {
  public:
    // Starts the transaction; see AppServer::StartTransaction for the key.
    TServerTransaction(AppServer& server, rtl::StringView lockKey);
    // Rolls back when not committed. A rollback that fails is not reported:
    // the failure that ended the scope is the one to show, and a server that
    // cannot roll back has lost the transaction with its connection.
    ~TServerTransaction();
    TServerTransaction(const TServerTransaction&) = delete;
    TServerTransaction& operator=(const TServerTransaction&) = delete;

    // Holds one more key until the transaction ends.
    void Lock(rtl::StringView lockKey);
    void Commit();

  private:
    AppServer& server_;
    bool open_ = true;
};

}  // namespace db
