/*
 * Runs a program with fork and execve and reads its standard output through a pipe. The argument
 * and environment vectors are built before the fork, so the child only has to redirect its
 * descriptors and exec. ReadLine collects pipe data in a buffer and hands it out line by line,
 * while Wait and WaitFor reap the child and store its decoded status. Once that status is stored,
 * neither the later calls nor the destructor wait for the pid or signal it again.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// Folds a wait status into one int: exit code 3 gives 3, death by SIGKILL (9) gives -9.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
}

}  // namespace

ExecArguments::ExecArguments(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    // Applied after the inherited variables so that the caller's values win: with A=1 inherited,
    // {A, "2"} leaves A=2 and {A, ""} leaves no A.
    for (const auto& [name, value] : env) {
        if (value.empty()) {
            vars.erase(name);
        } else {
            vars[name] = value;
        }
    }
    for (const auto& [name, value] : vars) {
        envText_.push_back(name + "=" + value);
    }
    argText_.push_back(program);
    argText_.insert(argText_.end(), args.begin(), args.end());
    // Pointers are taken only once the text vector is complete: a push_back that reallocates would
    // move the strings and leave earlier pointers dangling.
    for (std::string& a : argText_) {
        argv_.push_back(a.data());
    }
    argv_.push_back(nullptr);
    for (std::string& e : envText_) {
        envp_.push_back(e.data());
    }
    envp_.push_back(nullptr);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& errorsTo) {
    const ExecArguments exec(program, args, env);
    int pipeFds[2];
    // O_CLOEXEC closes both pipe ends at exec; the copy dup2 makes on descriptor 1 lacks the flag
    // and survives.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], 1);
        if (!errorsTo.empty()) {
            const int err = open(errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0) {
                _exit(127);
            }
            dup2(err, 2);
        }
        execve(program.c_str(), exec.Argv(), exec.Envp());
        _exit(127);
    }
    // While the parent held a write end, read would never report the end of the child's output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    if (pid_ < 0) {
        close(out_);
        throw std::runtime_error("fork failed");
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (out_ >= 0) {
        close(out_);
    }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    // One deadline covers the whole call, so output that trickles in without a newline cannot
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (eof_) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return std::nullopt;
        }
        pollfd p{out_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            eof_ = true;  // the child closed its output
            return std::nullopt;
        }
        // A chunk may hold several lines or part of one; what follows the first newline stays in
        // buffer_ for the next call.
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !status_) {
        kill(pid_, signal);
    }
}

int ChildProcess::Wait() {
    if (!status_) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = DecodeStatus(status);
    }
    return *status_;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        // With WNOHANG the result is 0 while the child runs. The deadline is tested after this, so
        // a zero timeout still checks once.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = DecodeStatus(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

}  // namespace testing_support
