// A TCP proxy on loopback in front of a PostgreSQL Unix socket that holds
// every answer of the server for a fixed time before passing it on: each
// round trip then costs what it would on a local network.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "db/AppServer.h"

namespace bench {

class DelayProxy {
  public:
    // Listens on 127.0.0.1 (a port of the system's choosing) and connects
    // each client to `socketPath`.
    DelayProxy(std::string socketPath, std::chrono::microseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const { return port_; }
    // The same connection as `params`, reached through the proxy.
    db::ConnectionParams Through(const db::ConnectionParams& params) const;

  private:
    void Run();

    std::string socketPath_;
    std::chrono::microseconds delay_;
    int listen_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The Unix socket a libpq URI with host=/folder (and port) names.
std::string PostgresSocket(const std::string& uri);

}  // namespace bench
