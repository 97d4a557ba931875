/*
 * Stands between a libpq client and its PostgreSQL server on a loopback port and holds back the
 * server's answers by a fixed delay, so that a near server answers like a distant one, and counts
 * the round trips. The constructor works out the server's address, opens the listener and starts a
 * thread; Through rewrites connection parameters to lead to that listener. Run, on the thread,
 * owns the links and copies bytes both ways until the destructor wakes it through the stop pipe
 * and joins it. Requests pass on at once, so a round trip pays the delay once.
 */
#include "bench/DelayProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The URI's query parameters, "name=value" each, in their order.
std::vector<std::string> QueryPairs(const std::string& uri) {
    std::vector<std::string> pairs;
    const size_t q = uri.find('?');
    if (q == std::string::npos) {
        return pairs;
    }
    size_t at = q + 1;
    // "?a=1&b=2" gives "a=1" and "b=2". The text is taken as it stands, with no percent decoding.
    while (at < uri.size()) {
        size_t end = uri.find('&', at);
        if (end == std::string::npos) {
            end = uri.size();
        }
        pairs.push_back(uri.substr(at, end - at));
        at = end + 1;
    }
    return pairs;
}

// The value of `name=` among the URI's query parameters; empty when absent.
std::string QueryValue(const std::string& uri, const std::string& name) {
    for (const std::string& pair : QueryPairs(uri)) {
        // The '=' belongs to the comparison, so looking for "host" does not hit "hostaddr=...".
        // The first match wins.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
    }
    return {};
}

// The due time is fixed on arrival and the delay is the same for all, so a link's queue is already
// in due order and its front is the next to send.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

// Owns both sockets and closes them when destroyed. It is held by unique_ptr because a copy would
// close the same descriptors twice.
struct Link {
    int client = -1;
    int server = -1;
    std::deque<Chunk> toClient;  // the server's answers, held back
    bool open = true;
    // Starts true so that the client's first bytes count as a round trip.
    bool answered = true;  // the server spoke since the client last did
    ~Link() {
        if (client >= 0) {
            ::close(client);
        }
        if (server >= 0) {
            ::close(server);
        }
    }
};

// A libpq URI's parts: postgresql://[user[:password]@][host][:port][/database][?query].
struct UriParts {
    std::string userinfo;  // with its '@', or empty
    std::string host;
    std::string port;
    std::string database;
    std::vector<std::string> query;
};

UriParts SplitUri(const std::string& uri) {
    UriParts parts;
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos) {
        throw std::runtime_error("the PostgreSQL address is not a URI: " + uri);
    }
    const size_t q = uri.find('?');
    const std::string head = uri.substr(scheme + 3, q == std::string::npos ? q : q - scheme - 3);
    const size_t slash = head.find('/');
    std::string authority = head.substr(0, slash);
    if (slash != std::string::npos) {
        parts.database = head.substr(slash + 1);
    }
    // The last '@' separates the host, so one inside the password stays in userinfo.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        parts.userinfo = authority.substr(0, at + 1);
        authority.erase(0, at + 1);
    }
    // The colons inside an IPv6 address are not a port separator: in "[::1]" the last colon stands
    // before the bracket and is left alone, in "[::1]:5433" it stands after it and splits off
    // 5433.
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        parts.port = authority.substr(colon + 1);
        authority.erase(colon);
    }
    parts.host = authority;
    parts.query = QueryPairs(uri);
    if (const std::string host = QueryValue(uri, "host"); !host.empty()) {
        parts.host = host;
    }
    if (const std::string port = QueryValue(uri, "port"); !port.empty()) {
        parts.port = port;
    }
    if (parts.host.empty()) {
        parts.host = "/var/run/postgresql";
    }
    if (parts.port.empty()) {
        parts.port = "5432";
    }
    return parts;
}

}  // namespace

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE could
        // end the whole process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

DelayProxy::DelayProxy(const db::ConnectionParams& params, std::chrono::microseconds delay)
    : delay_(delay) {
    const UriParts parts = SplitUri(rtl::ToUtf8(params.server));
    // As in libpq, a host that begins with '/' is a folder of Unix sockets: "/var/run/postgresql"
    // and port 5432 give "/var/run/postgresql/.s.PGSQL.5432". A filled socketPath_ is what later
    // makes ConnectToServer choose the Unix socket.
    if (parts.host[0] == '/') {
        socketPath_ = parts.host + "/.s.PGSQL." + parts.port;
    } else {
        host_ = parts.host;
        service_ = parts.port;
    }
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reads back below.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::pipe(stop_) != 0) {
        throw std::runtime_error(std::string("the delaying proxy cannot listen: ") +
                                 std::strerror(errno));
    }
    port_ = ntohs(addr.sin_port);
    // Started last, when the listener and the stop pipe exist, since Run uses both at once. A
    // client that connects before the thread runs waits in the listen queue.
    thread_ = std::thread([this] { Run(); });
}

DelayProxy::~DelayProxy() {
    // The byte makes the stop pipe readable and so ends Run, even from an endless wait. The join
    // must come before the closes, as the thread still polls these descriptors. Answers still held
    // back are dropped.
    const char byte = 0;
    (void)!::write(stop_[1], &byte, 1);
    thread_.join();
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

db::ConnectionParams DelayProxy::Through(const db::ConnectionParams& params) const {
    const UriParts parts = SplitUri(rtl::ToUtf8(params.server));
    // Over TCP the server's name stays for TLS to check; the address is
    // the proxy's.
    const std::string host = parts.host[0] == '/' ? "127.0.0.1" : parts.host;
    std::string query;
    for (const std::string& pair : parts.query) {
        if (pair.rfind("host=", 0) != 0 && pair.rfind("port=", 0) != 0 &&
            pair.rfind("hostaddr=", 0) != 0) {
            query += (query.empty() ? "?" : "&") + pair;
        }
    }
    query += (query.empty() ? "?" : "&") + std::string("hostaddr=127.0.0.1");
    db::ConnectionParams through = params;
    through.server = rtl::FromUtf8("postgresql://" + parts.userinfo + host + ":" +
                                   std::to_string(port_) + "/" + parts.database + query);
    return through;
}

// Gives a connected socket that the caller must close, or -1. Run calls it on the proxy's thread,
// so the other links stand still while it connects.
int DelayProxy::ConnectToServer() const {
    if (!socketPath_.empty()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), service_.c_str(), &hints, &found) != 0) {
        return -1;
    }
    int fd = -1;
    // Tries the addresses in turn and stops at the first that connects; a failed one resets fd to
    // -1 so that the loop goes on.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        // Without TCP_NODELAY the kernel may hold small packets back, adding a wait of its own to
        // the figure.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

void DelayProxy::Run() {
    std::vector<std::unique_ptr<Link>> links;
    char buffer[65536];
    for (;;) {
        // The order is relied on below: 0 is the stop pipe, 1 the listener, and link i has its
        // client at 2 + 2i and its server at 3 + 2i.
        std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        std::optional<std::chrono::nanoseconds> wait;
        const Clock::time_point now = Clock::now();
        for (const auto& link : links) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->server, POLLIN, 0});
            if (!link->toClient.empty()) {
                const auto left =
                    std::max(std::chrono::nanoseconds(0),
                             std::chrono::nanoseconds(link->toClient.front().due - now));
                // The sleep lasts until the earliest answer of any link is due, and not below zero
                // for one already late. With nothing held back there is no timeout and only a
                // descriptor wakes the loop.
                wait = wait ? std::min(*wait, left) : left;
            }
        }
        timespec ts{};
        if (wait) {
            // 1,500,000,000 ns becomes 1 s and 500,000,000 ns. ppoll takes nanoseconds, where
            // poll's whole milliseconds would be too coarse for a delay given in microseconds.
            ts.tv_sec = static_cast<time_t>(wait->count() / 1000000000);
            ts.tv_nsec = static_cast<long>(wait->count() % 1000000000);
        }
        // After an interruption the revents are still the zeros set above, so the round goes on
        // with nothing ready and just sends what is due.
        if (::ppoll(fds.data(), fds.size(), wait ? &ts : nullptr, nullptr) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        const size_t polled = links.size();  // a link accepted now is polled next time
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                auto link = std::make_unique<Link>();
                link->client = client;
                link->server = ConnectToServer();
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // When the server cannot be reached, the link is destroyed here and its destructor
                // closes the client's socket.
                if (link->server >= 0) {
                    links.push_back(std::move(link));
                }
            }
        }
        for (size_t i = 0; i < polled; ++i) {
            Link& link = *links[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            // A hang-up or an error is also handled by reading: recv then returns 0 or -1, or
            // first the bytes still waiting.
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(link.server, buffer, static_cast<size_t>(n))) {
                    link.open = false;
                } else if (link.answered) {
                    // Only the first bytes after an answer count, so a request arriving in three
                    // pieces is one round trip, as are several requests sent without waiting for
                    // an answer.
                    link.answered = false;
                    ++roundTrips_;
                }
            }
            if (s.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    link.open = false;
                } else {
                    link.answered = true;
                    // Not sent here: the bytes are copied out of the shared buffer and wait for
                    // the sending step below.
                    link.toClient.push_back(
                        {Clock::now() + delay_, std::string(buffer, static_cast<size_t>(n))});
                }
            }
        }
        const Clock::time_point after = Clock::now();
        for (auto& link : links) {
            // Sends in arrival order, so the byte stream stays intact. A chunk is dropped even
            // when its sending fails, which lets the queue of a dead link run empty.
            while (!link->toClient.empty() && link->toClient.front().due <= after) {
                const std::string& bytes = link->toClient.front().bytes;
                if (!SendAll(link->client, bytes.data(), bytes.size())) {
                    link->open = false;
                }
                link->toClient.pop_front();
            }
        }
        // A closed link stays until its queue is empty, so the server's last answers still reach
        // the client after their delay. Removal waits until here because the loop above matches
        // links to descriptors by index.
        std::erase_if(
            links, [](const std::unique_ptr<Link>& l) { return !l->open && l->toClient.empty(); });
    }
}

}  // namespace bench
