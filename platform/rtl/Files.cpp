/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target. The
 * constructor checks the target and creates the temporary, Write fills it and Commit finishes it.
 * An fd_ of 0 or more means the temporary is still ours to close and remove; Commit ends that, so
 * Write and DescriptorPath belong before it.
 */
#include "platform/rtl/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

[[noreturn]] void Refuse(const std::string& path, std::string_view why) {
    throw EInOutError(u"No se puede escribir '" + FromUtf8(path) + u"': " + FromUtf8(why));
}

// "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
        throw EInOutError(u"No se indicó el archivo que se debe escribir");
    }
    struct stat st {};
    // lstat reports on a link itself, where stat would follow it. ENOENT only means the target is
    // new.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            Refuse(path_, "es un enlace simbólico, y no se escribe a través de un enlace");
        }
        if (S_ISDIR(st.st_mode)) {
            Refuse(path_, "es una carpeta");
        }
        if (!S_ISREG(st.st_mode)) {
            Refuse(path_, "no es un archivo común");
        }
    } else if (errno != ENOENT) {
        Fail(errno);
    }
    // mkostemp creates with O_EXCL (a link in the way fails, it is not
    // followed) and 0600 less the umask.
    temporary_ = path_ + ".XXXXXX";
    // mkostemp replaces the X's in place, so temporary_ then holds the real name that rename and
    // unlink need.
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        Fail(errno);
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::Fail(int error) const {
    Refuse(path_, ToUtf8(SysErrorMessage(error)));
}

void OutputFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte result counts as an I/O error, otherwise the loop could spin forever.
        if (n <= 0) {
            Fail(n < 0 ? errno : EIO);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

std::string OutputFile::DescriptorPath() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

void OutputFile::Commit() {
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    // The descriptor is closed even after a failed sync, and the first error is the one reported.
    if (::close(fd_) != 0 && error == 0) {
        error = errno;
    }
    // Cleared before anything can throw, so the destructor does not close the number again; a
    // failure below therefore unlinks the temporary itself.
    fd_ = -1;
    // rename() replaces the name: whatever is there by now, a link
    // included, is not written through.
    if (error == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary_.c_str());
        Fail(error);
    }
    // Syncing the folder makes the rename itself durable. The target is already replaced, so
    // failing to open the folder raises nothing.
    const int folder = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    file.Write(bytes);
    file.Commit();
}

void CreatePrivateFolders(const std::string& path) {
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b". Folders that exist are
    // passed over.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw EInOutError(u"No se puede crear la carpeta '" + FromUtf8(part) + u"': " +
                              SysErrorMessage(errno));
        }
        if (at == std::string::npos) {
            return;
        }
    }
}

}  // namespace rtl
