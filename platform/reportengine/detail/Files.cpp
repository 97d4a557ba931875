#include "reportengine/detail/Files.h"

#include <QFileInfo>

#include "reportengine/Errors.h"
#include "reportengine/detail/QtBridge.h"

namespace report::detail {

bool ConfirmTarget(const rtl::String& path, const FileExportOptions& options) {
    if (path.empty()) {
        throw EReportError(u"No se indicó un nombre de archivo para la exportación");
    }
    const QFileInfo info(ToQString(path));
    if (info.isDir()) {
        throw EReportError(u"No se puede exportar a '" + path + u"': es una carpeta");
    }
    if (!info.exists() || !options.overwritePrompt) {
        return true;
    }
    if (options.overwrite == nullptr) {
        throw EReportError(u"La exportación pregunta antes de sobrescribir '" + path +
                           u"' pero no hay a quién preguntar");
    }
    return options.overwrite->ConfirmOverwrite(path);
}

TargetFile::TargetFile(const rtl::String& path) : path_(path), file_(ToQString(path)) {
    if (!file_.open(QIODevice::WriteOnly)) {
        throw EReportError(u"No se puede escribir '" + path_ + u"': " +
                           FromQString(file_.errorString()));
    }
}

void TargetFile::Commit() {
    if (!file_.commit()) {
        throw EReportError(u"No se puede escribir '" + path_ + u"': " +
                           FromQString(file_.errorString()));
    }
}

void WriteWholeFile(const rtl::String& path, std::string_view bytes) {
    TargetFile file(path);
    const auto size = static_cast<qint64>(bytes.size());
    if (file.Device().write(bytes.data(), size) != size) {
        throw EReportError(u"No se puede escribir '" + path + u"': " +
                           FromQString(file.Device().errorString()));
    }
    file.Commit();
}

}  // namespace report::detail
