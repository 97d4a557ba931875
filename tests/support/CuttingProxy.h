// A TCP proxy on loopback in front of a PostgreSQL Unix socket that loses
// the connection at the client's next COMMIT, the way a network or a server
// machine goes: before the answer reaches the client (the server has
// committed, the client cannot know) or right after it. From then on it
// refuses every connection until it is restored.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/db/AppServer.h"

namespace testdb {

class CuttingProxy {
  public:
    enum class Cut { None, BeforeTheAnswer, AfterTheAnswer };

    // Listens on 127.0.0.1 (a port of the system's choosing) and connects
    // each client to the Unix socket of `params` (a URI with host=/folder).
    explicit CuttingProxy(const db::ConnectionParams& params);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // The same login, reached through the proxy (without TLS, which would
    // hide the messages).
    const db::ConnectionParams& Through() const { return through_; }

    // The next COMMIT a client sends loses its connection so.
    void CutAtNextCommit(Cut cut) { armed_ = cut; }
    // Every connection is lost now, and new ones are refused.
    void CutNow();
    // A cut happened and the proxy refuses connections since.
    bool Down() const { return down_; }
    // Connections are taken again.
    void Restore() { down_ = false; }

  private:
    void Run();

    std::string socketPath_;
    db::ConnectionParams through_;
    std::atomic<Cut> armed_{Cut::None};
    std::atomic<bool> down_{false};
    int listen_ = -1;
    int wake_[2] = {-1, -1};  // a byte: 0 stops the proxy, 1 cuts every link
    std::thread thread_;
};

}  // namespace testdb
