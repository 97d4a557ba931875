// Files the program writes: the one rule every output follows. The bytes go
// to a new file of the user's own in the target's folder, made there under
// a name nobody else can have chosen (O_CREAT | O_EXCL: no link is
// followed), readable by the user only (0600, or less when the umask says
// so); Commit() puts it on the disk and renames it over the target. A target
// that is a symbolic link is refused, never written through, so a link
// planted in a shared folder leads nowhere; an output that fails or is
// abandoned leaves the target as it was.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Api.h"

namespace rtl {

class RRHH_API OutputFile {
  public:
    // Raises EInOutError naming the file when it cannot be begun: no name,
    // a folder, a link or anything but a regular file, a folder the user
    // may not write.
    explicit OutputFile(std::string path);
    // Without Commit() the new file is removed and the target is untouched.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Path() const { return path_; }
    // Raises EInOutError (a full disk, an I/O error).
    void Write(std::string_view bytes);
    // The new file by a name of its own, for a library that opens files by
    // name only: it reopens this very file, whatever the folder holds.
    std::string DescriptorPath() const;
    // Syncs the file, renames it over the target and syncs the folder.
    void Commit();

  private:
    [[noreturn]] void Fail(int error) const;
    void Discard() noexcept;

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// `bytes` as the whole of the file at `path`, by the rule above.
RRHH_API void WriteWholeFile(const std::string& path, std::string_view bytes);

// Makes the missing folders of `path` (the folder itself included) as the
// user's own (0700): a folder the program makes holds private data.
// Raises EInOutError.
RRHH_API void CreatePrivateFolders(const std::string& path);

}  // namespace rtl
