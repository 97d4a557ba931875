#include "platform/db/ServerTransaction.h"

#include <exception>

namespace db {

TServerTransaction::TServerTransaction(AppServer& server, rtl::StringView lockKey)
    : server_(server) {
    server_.StartTransaction(lockKey);
}

TServerTransaction::~TServerTransaction() {
    if (open_) {
        try {
            server_.Rollback();
        } catch (const std::exception&) {
            // See the header: the first failure is the one reported.
        }
    }
}

void TServerTransaction::Lock(rtl::StringView lockKey) {
    server_.LockInTransaction(lockKey);
}

void TServerTransaction::Commit() {
    open_ = false;
    server_.Commit();
}

}  // namespace db
