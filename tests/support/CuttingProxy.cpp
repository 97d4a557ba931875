/*
 * Relays PostgreSQL traffic between TCP clients on loopback and the server's Unix socket, message
 * by message, and can drop a connection around the answer to a COMMIT. The constructor opens the
 * listening socket and the wake pipe, rewrites the connection text and then starts the thread that
 * polls in Run. That thread alone owns the links; other threads reach it through the atomics
 * armed_ and down_ and through bytes written to the pipe. An armed cut moves to the link whose
 * client sends the next COMMIT and takes effect when the server reports that it is ready again.
 */
#include "tests/support/CuttingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bench/DelayProxy.h"
#include "platform/rtl/SysUtils.h"

namespace testdb {

namespace {

using bench::SendAll;

// Lengths travel in network byte order. memcpy is used because p need not be aligned for a 32-bit
// read.
uint32_t BigEndian32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// One direction of a connection, cut into the protocol's messages: a type
// byte and a length, except the client's first message (no type byte).
struct Stream {
    std::string bytes;
    bool typed = true;

    // The next whole message, if it has all come.
    std::optional<std::string> Next() {
        const size_t header = typed ? 5 : 4;
        if (bytes.size() < header) {
            return std::nullopt;
        }
        // The length counts its own four bytes but not the type byte: a 'Z' message with length 5
        // takes 6 bytes in all.
        const size_t size = (typed ? 1 : 0) + BigEndian32(bytes.data() + (typed ? 1 : 0));
        if (bytes.size() < size) {
            return std::nullopt;
        }
        std::string message = bytes.substr(0, size);
        bytes.erase(0, size);
        typed = true;
        return message;
    }
};

// Looks only at simple query messages: 'Q', four length bytes, then the text from offset 5. The
// text is compared in upper case and by its start, so "commit;" matches too.
bool IsCommit(const std::string& message) {
    if (message.size() < 6 || message[0] != 'Q') {
        return false;
    }
    std::string text = message.substr(5);
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text.rfind("COMMIT", 0) == 0;
}

// Owns both descriptors: destroying a link closes them, which is how the client and the server see
// the connection lost.
struct Link {
    int client = -1;
    int server = -1;
    Stream fromClient{{}, false};
    Stream fromServer;
    CuttingProxy::Cut cut = CuttingProxy::Cut::None;  // the COMMIT on its way
    bool open = true;
    ~Link() {
        for (int fd : {client, server}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// The socket file of a connection text's host folder and port.
std::string SocketOf(const db::ConnectionParams& params, db::ConnectionParams& through, int port) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(rtl::ToUtf8(params.server).c_str(), &error);
    if (options == nullptr) {
        // Copied before PQfreemem releases the message; libpq leaves it null when it ran out of
        // memory.
        std::string what = error != nullptr ? error : "?";
        PQfreemem(error);
        throw std::runtime_error("the proxy cannot read the connection text: " + what);
    }
    std::string host;
    std::string serverPort = "5432";
    // With both encryption modes off, libpq sends no negotiation request ahead of the startup
    // message, so the one untyped message Stream expects is the startup message itself.
    std::string conninfo =
        "host=127.0.0.1 port=" + std::to_string(port) + " sslmode=disable gssencmode=disable";
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) {
            continue;
        }
        const std::string key = o->keyword;
        const std::string value = o->val;
        if (key == "host") {
            host = value;
        } else if (key == "port") {
            serverPort = value;
        } else if (key != "sslmode" && key != "gssencmode" && key != "hostaddr") {
            std::string quoted;
            for (char c : value) {
                // Inside the quotes a quote or backslash needs a backslash before it: a'b is
                // written 'a\'b'.
                if (c == '\'' || c == '\\') {
                    quoted += '\\';
                }
                quoted += c;
            }
            conninfo += " " + key + "='" + quoted + "'";
        }
    }
    PQconninfoFree(options);
    if (host.empty() || host[0] != '/') {
        throw std::runtime_error("the proxy needs a server on a Unix socket");
    }
    through = params;
    through.server = rtl::FromUtf8(conninfo);
    // PostgreSQL names its socket file by port: host=/tmp with port 5432 gives /tmp/.s.PGSQL.5432.
    return host + "/.s.PGSQL." + serverPort;
}

}  // namespace

CuttingProxy::CuttingProxy(const db::ConnectionParams& params) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back into addr for the
    // connection text.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("the proxy cannot listen: ") + std::strerror(errno));
    }
    socketPath_ = SocketOf(params, through_, ntohs(addr.sin_port));
    // Started last, because Run uses the descriptors and socketPath_ as soon as it begins.
    thread_ = std::thread([this] { Run(); });
}

void CuttingProxy::CutNow() {
    // Set before the wake byte is written, so new connections are already refused when the thread
    // drops the links.
    down_ = true;
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
}

CuttingProxy::~CuttingProxy() {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    // The loop polls these descriptors, so they are closed only after the thread has ended.
    thread_.join();
    for (int fd : {listen_, wake_[0], wake_[1]}) {
        ::close(fd);
    }
}

void CuttingProxy::Run() {
    std::vector<std::unique_ptr<Link>> links;
    char buffer[65536];
    for (;;) {
        // Rebuilt each round: entry 0 is the wake pipe, 1 the listener, and link i has its client
        // at 2 + 2i and its server at 3 + 2i. Link 1 is thus at 4 and 5.
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const auto& link : links) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            char byte = 0;
            if (::read(wake_[0], &byte, 1) != 1 || byte == 0) {
                return;
            }
            links.clear();
            // The remaining entries of fds belong to links that are now closed, so the round
            // starts again.
            continue;
        }
        const size_t polled = links.size();  // a link accepted now is polled next time
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            auto link = std::make_unique<Link>();
            link->client = client;
            if (client >= 0 && !down_) {
                // Each message goes as it comes: no wait for the one after.
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                link->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
                if (link->server >= 0 &&
                    ::connect(link->server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                    links.push_back(std::move(link));
                }
            }
            // Otherwise the link goes here, closing the client: refused.
        }
        for (size_t i = 0; i < polled; ++i) {
            // Links are erased only after this loop, so index i keeps matching the entries of fds.
            Link& link = *links[i];
            // A hang-up or an error goes to recv as well, whose result of 0 or less then closes
            // the link.
            if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    link.open = false;
                    continue;
                }
                link.fromClient.bytes.append(buffer, static_cast<size_t>(n));
                while (auto message = link.fromClient.Next()) {
                    if (IsCommit(*message) && armed_ != Cut::None) {
                        // The exchange disarms the proxy as it marks this link, so one call of
                        // CutAtNextCommit cuts one COMMIT.
                        link.cut = armed_.exchange(Cut::None);
                    }
                    if (!SendAll(link.server, message->data(), message->size())) {
                        link.open = false;
                    }
                }
            }
            if (fds[3 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    link.open = false;
                    continue;
                }
                link.fromServer.bytes.append(buffer, static_cast<size_t>(n));
                while (auto message = link.fromServer.Next()) {
                    const bool ready = (*message)[0] == 'Z';  // the COMMIT's end
                    // For BeforeTheAnswer everything the server sends on this link is held back
                    // from the COMMIT on. For AfterTheAnswer the 'Z' message itself is still
                    // forwarded before the link closes.
                    if (link.cut != Cut::BeforeTheAnswer &&
                        !SendAll(link.client, message->data(), message->size())) {
                        link.open = false;
                    }
                    if (link.cut != Cut::None && ready) {
                        // The server has answered the COMMIT: it is stored.
                        down_ = true;
                        // The sockets close only in erase_if below, after down_ is set, so a
                        // client that sees the loss and reconnects at once is refused.
                        link.open = false;
                        break;
                    }
                }
            }
        }
        std::erase_if(links, [](const std::unique_ptr<Link>& l) { return !l->open; });
    }
}

}  // namespace testdb
