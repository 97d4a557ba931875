// Who holds what a statement waits for. The lock timeout ends a wait with an
// error and leaves nobody to ask afterwards, so while a statement of a
// transaction runs past a second, a second connection to the same server
// asks on its behalf (pg_blocking_pids) and keeps the names of the login
// roles that hold it up; the lock message then names them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/detail/PgHandles.h"

namespace server::detail {

class LockWaitWatcher {
  public:
    // The keywords and values that reach the watched connection's server
    // as its user (PQconninfo of that connection).
    explicit LockWaitWatcher(std::vector<std::pair<std::string, std::string>> conninfo);
    ~LockWaitWatcher();
    LockWaitWatcher(const LockWaitWatcher&) = delete;
    LockWaitWatcher& operator=(const LockWaitWatcher&) = delete;

    // Watches one statement for as long as it lives; outside a transaction
    // the statement holds no lock another waits for and is only marked.
    class [[nodiscard]] Scope {
      public:
        ~Scope() { watcher_.Finish(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        friend class LockWaitWatcher;
        explicit Scope(LockWaitWatcher& watcher) : watcher_(watcher) {}
        LockWaitWatcher& watcher_;
    };
    Scope Watch(int backendPid, bool inTransaction);

    // The login roles that held up the last statement watched, "ana, luis";
    // empty when it waited for nobody (or nobody could be asked).
    std::string Holders() const;

  private:
    void Finish();
    void Run();
    // The roles that hold up the session `pid` now; empty on any failure.
    std::string AskBlockers(int pid);

    std::vector<std::pair<std::string, std::string>> conninfo_;
    PgConnection asker_;  // the thread's own, while a statement waits

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    bool idle_ = false;  // the thread waits for a statement to watch
    bool running_ = false;
    bool watched_ = false;  // the statement running is one to watch
    uint64_t statement_ = 0;
    int pid_ = 0;
    std::chrono::steady_clock::time_point askAt_;
    std::string holders_;
};

}  // namespace server::detail
