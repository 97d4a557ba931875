// Writing export files: the overwrite rule, and the program's rule for
// every output (rtl::OutputFile) with the engine's error. Private to the
// engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/reportengine/Exports.h"
#include "platform/rtl/Files.h"

namespace report::detail {

// False when the user declines to overwrite; raises EReportError for a
// prompt without anyone to ask.
bool ConfirmTarget(const rtl::String& path, const FileExportOptions& options);

// The new file of `path`, which replaces it on Commit(); raises
// EReportError naming the file.
class TargetFile {
  public:
    explicit TargetFile(const rtl::String& path);
    void Write(std::string_view bytes);
    // For a library that opens its file by name (rtl::OutputFile).
    std::string DescriptorPath() const { return file_->DescriptorPath(); }
    void Commit();

  private:
    std::unique_ptr<rtl::OutputFile> file_;
};

}  // namespace report::detail
