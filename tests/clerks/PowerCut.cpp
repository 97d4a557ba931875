// Preloaded into a clerk (LD_PRELOAD), it keeps what a power cut would
// leave of the database's files: each time a file of the watched folder is
// synced to the disk, its whole content as of then is copied into the
// copies' folder. What was written and not yet synced is what a power cut
// may take; the copies hold none of it, the worst a disk may do. Writes of
// the program go on unchanged.
//
//   RRHH_POWERCUT_DIR     the folder whose files are watched
//   RRHH_POWERCUT_COPIES  where the copies go (a file each, by name)
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using SyncFunction = int (*)(int);

std::mutex gCopying;

// The file behind a descriptor, if it lies in the watched folder (its
// shared-memory index is rebuilt after a cut, and is no file to keep).
std::string WatchedPath(int fd) {
    const char* watched = std::getenv("RRHH_POWERCUT_DIR");
    if (watched == nullptr) {
        return {};
    }
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    const std::string file(path, static_cast<size_t>(n));
    const std::string folder = std::string(watched) + "/";
    struct stat st {};
    if (file.compare(0, folder.size(), folder) != 0 || fstat(fd, &st) != 0 ||
        !S_ISREG(st.st_mode) || file.ends_with("-shm")) {
        return {};
    }
    return file;
}

// The file's content as of now, put in place whole (a cut during the copy
// leaves the copy before).
void Keep(int fd, const std::string& file) {
    const char* copies = std::getenv("RRHH_POWERCUT_COPIES");
    if (copies == nullptr) {
        return;
    }
    const std::string name = file.substr(file.rfind('/') + 1);
    const std::string target = std::string(copies) + "/" + name;
    const std::string partial = target + ".parcial";
    const int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        return;
    }
    char buffer[1 << 16];
    off_t at = 0;
    bool whole = true;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n == 0) {
            break;
        }
        if (n < 0 || write(out, buffer, static_cast<size_t>(n)) != n) {
            whole = false;
            break;
        }
        at += n;
    }
    close(out);
    if (whole) {
        rename(partial.c_str(), target.c_str());
    }
}

SyncFunction Real(const char* name) {
    return reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, name));
}

int SyncAndKeep(SyncFunction sync, int fd) {
    const int result = sync(fd);
    const int saved = errno;
    if (result == 0) {
        const std::string file = WatchedPath(fd);
        if (!file.empty()) {
            const std::lock_guard<std::mutex> lock(gCopying);
            Keep(fd, file);
        }
    }
    errno = saved;
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    static const SyncFunction real = Real("fsync");
    return SyncAndKeep(real, fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
    static const SyncFunction real = Real("fdatasync");
    return SyncAndKeep(real, fd);
}
