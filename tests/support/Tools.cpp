#include "Tools.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace testing_support {

bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::string RunTool(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                out.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    return out;
}

std::string PdfText(const std::string& path, int first, int last) {
    std::vector<std::string> argv = {"pdftotext", "-layout"};
    if (first > 0) {
        argv.insert(argv.end(), {"-f", std::to_string(first)});
    }
    if (last > 0) {
        argv.insert(argv.end(), {"-l", std::to_string(last)});
    }
    argv.insert(argv.end(), {path, "-"});
    return RunTool(argv);
}

std::string PdfInfo(const std::string& path) {
    return RunTool({"pdfinfo", path});
}

}  // namespace testing_support
