/*
 * Checks the target of an export and writes its bytes, turning file failures into EReportError.
 * ConfirmTarget only inspects the path and may ask; TargetFile opens the file, and what is written
 * counts as done only once Commit succeeds.
 */
#include "report/detail/Files.h"

#include <QFileInfo>

#include "report/Errors.h"
#include "report/detail/QtSupport.h"

namespace report::detail {

// False comes only from the overwrite callback; an unusable path throws instead.
bool ConfirmTarget(const rtl::String& path, const FileExportOptions& options) {
    if (path.empty()) {
        throw EReportError(u"No file name was given for the export");
    }
    const QFileInfo info(ToQString(path));
    if (info.isDir()) {
        throw EReportError(u"Cannot export to '" + path + u"': it is a folder");
    }
    // With the prompt off, an existing file is accepted without asking.
    if (!info.exists() || !options.overwritePrompt) {
        return true;
    }
    if (options.overwrite == nullptr) {
        throw EReportError(u"The export asks before overwriting '" + path +
                           u"' but has nobody to ask");
    }
    return options.overwrite->ConfirmOverwrite(path);
}

TargetFile::TargetFile(const rtl::String& path) : path_(path), file_(ToQString(path)) {
    if (!file_.open(QIODevice::WriteOnly)) {
        throw EReportError(u"Cannot write '" + path_ + u"': " + FromQString(file_.errorString()));
    }
}

void TargetFile::Commit() {
    if (!file_.commit()) {
        throw EReportError(u"Cannot write '" + path_ + u"': " + FromQString(file_.errorString()));
    }
}

void WriteWholeFile(const rtl::String& path, std::string_view bytes) {
    TargetFile file(path);
    const auto size = static_cast<qint64>(bytes.size());
    // A short write counts as a failure, and throwing here leaves the scope before Commit is
    // reached.
    if (file.Device().write(bytes.data(), size) != size) {
        throw EReportError(u"Cannot write '" + path + u"': " +
                           FromQString(file.Device().errorString()));
    }
    file.Commit();
}

}  // namespace report::detail
