// A TCP proxy on loopback in front of a PostgreSQL server (its Unix socket
// or its TCP address) that holds every answer of the server for a fixed
// time before passing it on: each round trip then costs what it would on a
// local network. It counts the round trips: each time a client speaks again
// after the server has answered it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/db/AppServer.h"

namespace bench {

class DelayProxy {
  public:
    // Listens on 127.0.0.1 (a port of the system's choosing) and connects
    // each client to the server that `params` reach.
    DelayProxy(const db::ConnectionParams& params, std::chrono::microseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const { return port_; }
    // The same connection as `params` (user, database, options and TLS
    // settings kept), reached through the proxy.
    db::ConnectionParams Through(const db::ConnectionParams& params) const;
    // Round trips of every client so far.
    uint64_t RoundTrips() const { return roundTrips_.load(); }

  private:
    void Run();
    int ConnectToServer() const;

    std::string socketPath_;  // empty: host_ and service_ over TCP
    std::string host_;
    std::string service_;
    std::atomic<uint64_t> roundTrips_{0};
    std::chrono::microseconds delay_;
    int listen_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Sends all of `data` on a socket; false when the other side is gone.
bool SendAll(int fd, const char* data, size_t size);

}  // namespace bench
