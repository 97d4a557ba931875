/*
 * Decides whether an export may write its target, and writes it through rtl::OutputFile, whose
 * EInOutError leaves here as an EReportError with the same message.
 */
#include "platform/reportengine/detail/Files.h"

#include <sys/stat.h>

#include "platform/reportengine/Errors.h"
#include "platform/rtl/Exceptions.h"

namespace report::detail {

namespace {

// Returns what the step returns, so it serves the constructor's new file and the void calls alike.
// Other exceptions pass unchanged.
template <class Step>
auto AsReportError(Step step) {
    try {
        return step();
    } catch (const rtl::EInOutError& e) {
        throw EReportError(e.Message());
    }
}

}  // namespace

bool ConfirmTarget(const rtl::String& path, const FileExportOptions& options) {
    if (path.empty()) {
        throw EReportError(u"No se indicó un nombre de archivo para la exportación");
    }
    // A link is not followed: the file itself decides (and refuses it).
    struct stat st {};
    // True means go ahead: nothing is there, it is not a regular file, or no prompt was asked for.
    // Only an existing regular file leads to the question.
    if (::lstat(rtl::ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !options.overwritePrompt) {
        return true;
    }
    if (options.overwrite == nullptr) {
        throw EReportError(u"La exportación pregunta antes de sobrescribir '" + path +
                           u"' pero no hay a quién preguntar");
    }
    return options.overwrite->ConfirmOverwrite(path);
}

TargetFile::TargetFile(const rtl::String& path)
    : file_(AsReportError([&] { return std::make_unique<rtl::OutputFile>(rtl::ToUtf8(path)); })) {}

void TargetFile::Write(std::string_view bytes) {
    AsReportError([&] { file_->Write(bytes); });
}

void TargetFile::Commit() {
    AsReportError([&] { file_->Commit(); });
}

}  // namespace report::detail
