#include "shell/QtNotices.h"

#include <QString>
#include <QtGlobal>

namespace shell {

namespace {

QtMessageHandler gQtHandler = nullptr;

bool SaysNothingToTheUser(const QString& message) {
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           message.startsWith(QLatin1String("This plugin does not support "));
}

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && SaysNothingToTheUser(message)) {
        return;
    }
    gQtHandler(type, context, message);
}

}  // namespace

void QuietQtNotices() {
    if (gQtHandler == nullptr) {
        gQtHandler = qInstallMessageHandler(Filter);
    }
}

}  // namespace shell
