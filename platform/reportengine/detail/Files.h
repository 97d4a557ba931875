// Writing export files: the overwrite rule and replacing a file only once
// the new one is complete. Private to the engine.
#pragma once

#include <QIODevice>
#include <QSaveFile>
#include <string_view>

#include "reportengine/Exports.h"

namespace report::detail {

// False when the user declines to overwrite; raises EReportError for a
// path that cannot be a file or a prompt without anyone to ask.
bool ConfirmTarget(const rtl::String& path, const FileExportOptions& options);

// A temporary file beside `path` that replaces it on Commit().
class TargetFile {
  public:
    explicit TargetFile(const rtl::String& path);
    QIODevice& Device() { return file_; }
    void Commit();

  private:
    rtl::String path_;
    QSaveFile file_;
};

void WriteWholeFile(const rtl::String& path, std::string_view bytes);

}  // namespace report::detail
