// What the report figures share: each run in a forked child of its own
// (its peak memory its own, nothing left behind for the next run), the
// child's results as name/value pairs, the process's memory, and the Qt
// application a desktop session would have started long before.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace bench {

using Results = std::map<std::string, std::string>;

// Runs `run(out)` in a forked child and returns what it put in `out`; the
// child's exception comes back as a std::runtime_error naming `what`.
template <class Run>
Results RunInChild(const char* what, Run&& run);

double Number(const Results& r, const std::string& name);
// Numbers as C text and back, whatever the locale.
std::string ToText(double v);
double NumberFromText(const std::string& text, const std::string& what);

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMb(const char* key);
// Makes VmHWM start again from the current resident size.
void ResetPeakRss();

// The Qt application and the report's fonts loaded, off screen.
void StartQt(const std::string& workDir);

namespace detail {
int ForkForResults(int fds[2]);
void FinishChild(int fd, const Results& out, int code);
Results CollectChild(const char* what, int fd, pid_t pid);
}  // namespace detail

template <class Run>
Results RunInChild(const char* what, Run&& run) {
    int fds[2];
    const pid_t pid = detail::ForkForResults(fds);
    if (pid == 0) {
        Results out;
        int code = 0;
        try {
            run(out);
        } catch (const std::exception& e) {
            out["error"] = e.what();
            code = 1;
        }
        detail::FinishChild(fds[1], out, code);
    }
    return detail::CollectChild(what, fds[0], pid);
}

}  // namespace bench
