#include "server/detail/PgLockWatch.h"

namespace server::detail {
namespace {

// A wait shorter than this is no wait worth a second connection; the lock
// timeout is several of them, so a wait that ends in it has been asked about.
constexpr std::chrono::seconds kAskAfter{1};

}  // namespace

LockWaitWatcher::LockWaitWatcher(std::vector<std::pair<std::string, std::string>> conninfo)
    : conninfo_(std::move(conninfo)) {
    // The asking must never wait long itself. Of a keyword given twice
    // libpq takes the last.
    std::string options = "-c statement_timeout=2000";
    for (const auto& [key, value] : conninfo_) {
        if (key == "options") {
            options = value + " " + options;
        }
    }
    conninfo_.emplace_back("options", options);
    conninfo_.emplace_back("connect_timeout", "2");
    conninfo_.emplace_back("application_name", "rrhh (bloqueos)");
}

LockWaitWatcher::~LockWaitWatcher() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

LockWaitWatcher::Scope LockWaitWatcher::Watch(int backendPid, bool inTransaction) {
    bool notify = false;
    {
        const std::lock_guard lock(mutex_);
        ++statement_;
        running_ = true;
        watched_ = inTransaction;
        pid_ = backendPid;
        askAt_ = std::chrono::steady_clock::now() + kAskAfter;
        holders_.clear();
        if (watched_ && !thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
        }
        // Only a thread waiting for work needs waking: one that sleeps until
        // a statement's second is up looks again when it wakes.
        notify = watched_ && idle_;
    }
    if (notify) {
        wake_.notify_one();
    }
    return Scope(*this);
}

void LockWaitWatcher::Finish() {
    const std::lock_guard lock(mutex_);
    running_ = false;
}

std::string LockWaitWatcher::Holders() const {
    const std::lock_guard lock(mutex_);
    return holders_;
}

void LockWaitWatcher::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!running_ || !watched_) {
            if (asker_ != nullptr) {
                PgConnection done = std::move(asker_);
                lock.unlock();
                done.reset();
                lock.lock();
                continue;
            }
            idle_ = true;
            wake_.wait(lock);
            idle_ = false;
            continue;
        }
        if (std::chrono::steady_clock::now() < askAt_) {
            wake_.wait_until(lock, askAt_);
            continue;
        }
        const uint64_t statement = statement_;
        const int pid = pid_;
        lock.unlock();
        std::string holders = AskBlockers(pid);
        lock.lock();
        if (statement_ == statement) {
            if (!holders.empty()) {
                holders_ = std::move(holders);
            }
            askAt_ = std::chrono::steady_clock::now() + kAskAfter;
        }
    }
}

std::string LockWaitWatcher::AskBlockers(int pid) {
    if (asker_ == nullptr || PQstatus(asker_.get()) != CONNECTION_OK) {
        std::vector<const char*> keys;
        std::vector<const char*> values;
        for (const auto& [key, value] : conninfo_) {
            keys.push_back(key.c_str());
            values.push_back(value.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        asker_.reset(PQconnectdbParams(keys.data(), values.data(), 0));
        if (asker_ == nullptr || PQstatus(asker_.get()) != CONNECTION_OK) {
            asker_.reset();
            return {};
        }
    }
    const std::string text = std::to_string(pid);
    const char* value = text.c_str();
    PgResult r(PQexecParams(asker_.get(),
                            "SELECT string_agg(DISTINCT CAST(usename AS text), ', ' ORDER BY "
                            "CAST(usename AS text)) FROM pg_stat_activity WHERE pid = ANY "
                            "(pg_blocking_pids(CAST($1 AS integer))) AND usename IS NOT NULL",
                            1, nullptr, &value, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1 ||
        PQgetisnull(r.get(), 0, 0)) {
        return {};
    }
    return PQgetvalue(r.get(), 0, 0);
}

}  // namespace server::detail
