// Linked into every test program (rrhh_discover_tests): the program keeps
// its files in a folder of its own, made private (0700) under $TMPDIR or
// /tmp as it starts, handed to it and to the programs it starts as TMPDIR,
// and removed with all it holds when it ends. Two users, or two runs of one
// user, never share a folder of fixed name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PrivateTemporaryFolder {
  public:
    PrivateTemporaryFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string name = base != nullptr && *base != '\0' ? base : "/tmp";
        name += "/rrhh-tests.XXXXXX";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            std::perror("rrhh tests: no private temporary folder");
            std::exit(1);
        }
        path_ = buffer.data();
        owner_ = getpid();
        // Root's tests hand folders inside to other users (a server run as
        // postgres, a program run as nobody): they may pass through it,
        // never list it.
        if (geteuid() == 0) {
            chmod(path_.c_str(), 0711);
        }
        setenv("TMPDIR", path_.c_str(), 1);
    }

    // Only the process that made it: a forked child that ends with exit()
    // runs this too.
    ~PrivateTemporaryFolder() {
        if (getpid() != owner_) {
            return;
        }
        std::error_code ec;
        // A test may have left a folder it may not write into.
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(path_, ec);
    }

    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

  private:
    std::string path_;
    pid_t owner_ = 0;
};

const PrivateTemporaryFolder gFolder;

}  // namespace
