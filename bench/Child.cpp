/*
 * Carries the results of a forked child back to its parent through a pipe, and helps such a child
 * measure its memory and start Qt. ForkForResults splits the process. The child ends in
 * FinishChild, which writes its pairs as NUL-ended strings and leaves at once, while the parent
 * reads them in CollectChild, reaps the child and turns a reported error or a bad exit into an
 * exception. Numbers cross as text, written by ToText and parsed again by Number.
 */
#include "bench/Child.h"

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace bench {

namespace detail {

namespace {

// A pipe may take fewer bytes than offered, so each round goes on from `done`. An interrupted call
// is repeated; another error ends the writing without a report, and the reader has only what
// arrived before it.
void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

int ForkForResults(int fds[2]) {
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Text still buffered here would be copied into the child and could be printed a second time
    // by a flush there.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // Each side keeps one end. The parent has to close its write end, or its read would wait for
    // an end of file that cannot come while a writer is left.
    if (pid == 0) {
        ::close(fds[0]);
    } else {
        ::close(fds[1]);
    }
    return pid;
}

// Does not return. The pair {"rss", "12"} travels as the seven bytes rss, NUL, 12, NUL, so neither
// a name nor a value may hold a NUL itself.
void FinishChild(int fd, const Results& out, int code) {
    std::string bytes;
    for (const auto& [name, value] : out) {
        bytes += name;
        bytes += '\0';
        bytes += value;
        bytes += '\0';
    }
    WriteAll(fd, bytes);
    ::close(fd);
    // No destructors or exit handlers of the parent's objects.
    ::_exit(code);
}

Results CollectChild(const char* what, int fd, pid_t pid) {
    std::string bytes;
    char buffer[65536];
    // The pipe is drained before waitpid: a child with more to write than the pipe holds blocks
    // until someone reads, and waiting for its exit first would hang both.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Results out;
    // A pair counts only when both its NULs arrived, so a cut-off tail is dropped. With "rss",
    // NUL, "12", NUL, nameEnd is 3, valueEnd 6, and the next pair starts at 7.
    for (size_t at = 0; at < bytes.size();) {
        const size_t nameEnd = bytes.find('\0', at);
        const size_t valueEnd =
            nameEnd == std::string::npos ? nameEnd : bytes.find('\0', nameEnd + 1);
        if (valueEnd == std::string::npos) {
            break;
        }
        out[bytes.substr(at, nameEnd - at)] = bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        at = valueEnd + 1;
    }
    // Looked up before the exit status, because a child that caught an exception also exits with 1
    // and its own message says more.
    if (auto e = out.find("error"); e != out.end()) {
        throw std::runtime_error(std::string(what) + ": " + e->second);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(std::string(what) + ": the child process failed");
    }
    return out;
}

}  // namespace detail

double Number(const Results& r, const std::string& name) {
    const auto it = r.find(name);
    if (it == r.end()) {
        throw std::runtime_error("the run reported no " + name);
    }
    return NumberFromText(it->second, name);
}

// The child's figures travel as C text whatever the locale: the module's
// regional settings (a decimal comma) must not reach them.
double NumberFromText(const std::string& text, const std::string& what) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must fill the whole text: "12 kB" stops at the blank and is refused, as is an
    // empty text.
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error(what + ": '" + text + "' is not a number");
    }
    return v;
}

std::string ToText(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

double StatusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(in, line)) {
        // The colon must follow the key at once, so a key that is only the start of a longer field
        // name does not match. "VmHWM:   20480 kB" is cut down to "20480" and gives 20 MB.
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength &&
            line[keyLength] == ':') {
            std::string kb = line.substr(keyLength + 1);
            kb.erase(0, kb.find_first_not_of(" \t"));
            kb.erase(kb.find_first_not_of("0123456789"));
            return NumberFromText(kb, key) / 1024.0;
        }
    }
    throw std::runtime_error(std::string("no ") + key + " in /proc/self/status");
}

void ResetPeakRss() {
    ::malloc_trim(0);
    // Freed heap pages were handed back first, so the new peak starts from a lower resident size.
    // The temporary stream writes and closes at the end of this statement.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void StartQt(const std::string& workDir) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt wants a private runtime folder, which a batch session may lack.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const std::string dir = workDir + "/qt-runtime";
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create " + dir);
        }
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
    }
    // QGuiApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "rrhh-bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives as long as the child
    // Measuring a text makes Qt load the regular and the bold face now rather than in the middle
    // of a measured run.
    for (bool bold : {false, true}) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(8);
        font.setBold(bold);
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Número"));
    }
}

}  // namespace bench
