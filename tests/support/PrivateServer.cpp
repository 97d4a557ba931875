/*
 * Runs a PostgreSQL server for one test by starting scripts/pg-start, scripts/pg-stop and pg_ctl
 * as child processes and waiting for each to end. The constructor turns the export lines that
 * pg-start prints into a map, and the connection values, the password and the pg_ctl log path are
 * all looked up there, so they mean something only after a successful start. Kill works without
 * those tools: it finds the server's processes through /proc and signals them directly.
 */
#include "tests/support/PrivateServer.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "tests/support/ChildProcess.h"

namespace testdb {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `program` to its end: its standard output, and its standard error in
// `errors` when given.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             std::string* out = nullptr, std::string* errors = nullptr) {
    // The process id keeps test programs running side by side apart; calls within one process
    // share the name and so must not overlap.
    const std::string errorFile =
        (fs::temp_directory_path() / ("rrhh_private_server_" + std::to_string(getpid()) + ".err"))
            .string();
    int status = -1;
    {
        testing_support::ChildProcess child(program, args, {}, errorFile);
        // The output is read even when the caller does not want it: a child that fills its pipe
        // would block and never end.
        while (auto line = child.ReadLine(600s)) {
            if (out != nullptr) {
                *out += *line + "\n";
            }
        }
        status = child.Wait();
    }
    if (errors != nullptr) {
        std::ifstream in(errorFile);
        *errors = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::remove(errorFile);
    return status;
}

// An empty RRHH_PG_BINDIR counts as unset. The fallback is where Debian's packages put PostgreSQL
// 15.
std::string BinDir() {
    const char* dir = std::getenv("RRHH_PG_BINDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/usr/lib/postgresql/15/bin";
}

// Takes the parent from /proc/<pid>/stat: "812 (postgres) S 640 ..." leaves " S 640 ..." after the
// parenthesis, so the state is S and the result 640. A process that ended in the meantime has
// nothing to read and gives -1.
pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name, in parentheses, may hold spaces: the fields after
    // its closing parenthesis are the state and the parent.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

}  // namespace

PrivateServer::PrivateServer(std::string folder, const std::vector<std::string>& options)
    : folder_(std::move(folder)) {
    std::vector<std::string> args = {RRHH_SCRIPTS_DIR "/pg-start"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder_);
    std::string out;
    // On failure running_ stays false and the exports stay empty; failure_ keeps the script's
    // standard error for the skip or failure message.
    if (RunToEnd("/bin/bash", args, &out, &failure_) != 0) {
        return;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find("='");
        if (line.starts_with("export ") && eq != std::string::npos && line.ends_with("'")) {
            // For export RRHH_PG_USER='app' the mark =' is at 19: the name is the 12 characters
            // from 7, the value the 25 - 19 - 3 = 3 characters from 21, without its quotes.
            exports_[line.substr(7, eq - 7)] = line.substr(eq + 2, line.size() - eq - 3);
        }
    }
    running_ = true;
}

PrivateServer::~PrivateServer() {
    // The server must be down before its folder goes. The error code keeps a failed removal from
    // throwing out of the destructor.
    Stop();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::string PrivateServer::Export(const std::string& name) const {
    const auto it = exports_.find(name);
    return it == exports_.end() ? std::string() : it->second;
}

std::string PrivateServer::Password() const {
    std::ifstream in(Export("RRHH_PG_PASSWORD_FILE"));
    std::string password;
    std::getline(in, password);
    return password;
}

db::ConnectionParams PrivateServer::Owner() const {
    return Owner(Export("RRHH_PG_URI"));
}

db::ConnectionParams PrivateServer::Owner(const std::string& uri) const {
    db::ConnectionParams owner;
    owner.protocol = u"postgresql";
    owner.server = rtl::FromUtf8(uri);
    owner.user = rtl::FromUtf8(Export("RRHH_PG_USER"));
    owner.password = rtl::FromUtf8(Password());
    return owner;
}

int PrivateServer::Ctl(const std::string& dataFolder, const std::vector<std::string>& args) const {
    // A server it starts writes to a log of its own, not to the test's pipe.
    std::vector<std::string> command = {BinDir() + "/pg_ctl", "-D", dataFolder, "-l",
                                        Export("RRHH_PG_DIR") + "/log/pg_ctl.log"};
    command.insert(command.end(), args.begin(), args.end());
    // The cluster belongs to postgres when the tests run as root.
    if (geteuid() == 0) {
        // Put in front, so that the pg_ctl path already in the list becomes the program runuser
        // starts; "--" keeps options such as -D from being read as runuser's own. pg_ctl itself
        // refuses to run as root.
        command.insert(command.begin(), {"-u", "postgres", "--"});
        return RunToEnd("/usr/sbin/runuser", command);
    }
    const std::string program = command.front();
    command.erase(command.begin());
    return RunToEnd(program, command);
}

void PrivateServer::Kill(const std::string& dataFolder) const {
    std::ifstream in(dataFolder + "/postmaster.pid");
    pid_t postmaster = -1;
    // The first line of postmaster.pid is the process id. Zero or a negative number must not reach
    // kill(), which would signal whole process groups.
    if (!(in >> postmaster) || postmaster <= 0) {
        return;
    }
    // Held still, the postmaster starts no process while its own are found.
    kill(postmaster, SIGSTOP);
    std::vector<pid_t> children;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes; the test also keeps std::stoi from
        // throwing on the others.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
            ParentOf(std::stoi(name)) == postmaster) {
            children.push_back(std::stoi(name));
        }
    }
    // The stopped postmaster cannot reap its children, so the ids gathered above still belong to
    // them here. It goes last, and SIGKILL ends it although it is stopped.
    for (pid_t child : children) {
        kill(child, SIGKILL);
    }
    kill(postmaster, SIGKILL);
}

void PrivateServer::Stop() {
    if (running_) {
        // Cleared first, so that the destructor does not run pg-stop again after a test has called
        // Stop itself.
        running_ = false;
        RunToEnd("/bin/bash", {RRHH_SCRIPTS_DIR "/pg-stop", folder_});
    }
}

}  // namespace testdb
