#include "DelayProxy.h"

#include <arpa/inet.h>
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

#include "rtl/SysUtils.h"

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
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
    }
    return {};
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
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

struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

struct Link {
    int client = -1;
    int server = -1;
    std::deque<Chunk> toClient;  // the server's answers, held back
    bool open = true;
    ~Link() {
        if (client >= 0) {
            ::close(client);
        }
        if (server >= 0) {
            ::close(server);
        }
    }
};

}  // namespace

std::string PostgresSocket(const std::string& uri) {
    const std::string host = QueryValue(uri, "host");
    if (host.empty() || host[0] != '/') {
        throw std::runtime_error("the PostgreSQL URI names no socket folder: " + uri);
    }
    const std::string port = QueryValue(uri, "port");
    return host + "/.s.PGSQL." + (port.empty() ? "5432" : port);
}

DelayProxy::DelayProxy(std::string socketPath, std::chrono::microseconds delay)
    : socketPath_(std::move(socketPath)), delay_(delay) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    thread_ = std::thread([this] { Run(); });
}

DelayProxy::~DelayProxy() {
    const char byte = 0;
    (void)!::write(stop_[1], &byte, 1);
    thread_.join();
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

db::ConnectionParams DelayProxy::Through(const db::ConnectionParams& params) const {
    const std::string uri = rtl::ToUtf8(params.server);
    const size_t scheme = uri.find("://");
    const size_t pathAt = uri.find('/', scheme + 3);
    const size_t q = uri.find('?');
    const std::string database =
        pathAt == std::string::npos
            ? std::string()
            : uri.substr(pathAt + 1, q == std::string::npos ? q : q - pathAt - 1);
    std::string query;
    for (const std::string& pair : QueryPairs(uri)) {
        if (pair.rfind("host=", 0) != 0 && pair.rfind("port=", 0) != 0) {
            query += (query.empty() ? "?" : "&") + pair;
        }
    }
    db::ConnectionParams through = params;
    through.server =
        rtl::FromUtf8("postgresql://127.0.0.1:" + std::to_string(port_) + "/" + database + query);
    return through;
}

void DelayProxy::Run() {
    std::vector<std::unique_ptr<Link>> links;
    char buffer[65536];
    for (;;) {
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
                wait = wait ? std::min(*wait, left) : left;
            }
        }
        timespec ts{};
        if (wait) {
            ts.tv_sec = static_cast<time_t>(wait->count() / 1000000000);
            ts.tv_nsec = static_cast<long>(wait->count() % 1000000000);
        }
        if (::ppoll(fds.data(), fds.size(), wait ? &ts : nullptr, nullptr) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                auto link = std::make_unique<Link>();
                link->client = client;
                link->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                if (link->server >= 0 &&
                    ::connect(link->server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                    links.push_back(std::move(link));
                }
            }
        }
        for (size_t i = 0; i < links.size(); ++i) {
            Link& link = *links[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
                if (n <= 0 || !WriteAll(link.server, buffer, static_cast<size_t>(n))) {
                    link.open = false;
                }
            }
            if (s.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    link.open = false;
                } else {
                    link.toClient.push_back(
                        {Clock::now() + delay_, std::string(buffer, static_cast<size_t>(n))});
                }
            }
        }
        const Clock::time_point after = Clock::now();
        for (auto& link : links) {
            while (!link->toClient.empty() && link->toClient.front().due <= after) {
                const std::string& bytes = link->toClient.front().bytes;
                if (!WriteAll(link->client, bytes.data(), bytes.size())) {
                    link->open = false;
                }
                link->toClient.pop_front();
            }
        }
        std::erase_if(
            links, [](const std::unique_ptr<Link>& l) { return !l->open && l->toClient.empty(); });
    }
}

}  // namespace bench
