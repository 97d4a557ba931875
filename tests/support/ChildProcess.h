// A program of the tests run as a separate process that the test can read
// from line by line, signal and kill: crashes and many clerks at once are
// tested the way they happen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The argument and environment vectors execve takes: `program` and `args`,
// and the test's environment changed by `env` (an empty value removes the
// variable). Holds the strings the vectors point into.
class ExecArguments {
  public:
    ExecArguments(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env);
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    char* const* Argv() const { return argv_.data(); }
    char* const* Envp() const { return envp_.data(); }

  private:
    std::vector<std::string> argText_;
    std::vector<std::string> envText_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

class ChildProcess {
  public:
    // Starts `program` with `args`; `env` adds to or changes the test's
    // environment (an empty value removes the variable). The child's
    // standard output comes back through ReadLine; its errors go to the
    // test's own standard error, or to the file `errorsTo` names.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {},
                 const std::string& errorsTo = {});
    // Kills the child if it still runs and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The next line the child wrote, without its end; nothing at the end of
    // its output or when `timeout` passes first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // The child closed its output and every line of it has been read.
    bool AtEnd() const { return eof_ && buffer_.find('\n') == std::string::npos; }
    void Signal(int signal);
    // Waits for the child to end: its exit code, or minus the signal that
    // ended it.
    int Wait();
    // As Wait, but gives up after `timeout` (nothing then).
    std::optional<int> WaitFor(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool eof_ = false;
    std::optional<int> status_;
};

}  // namespace testing_support
