#include "platform/reportengine/detail/QtBridge.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdlib>

namespace report::detail {

namespace {

QGuiApplication* gOwnApplication = nullptr;

// Runs before Qt's own static destructors (registered after they were
// constructed), so the application goes while Qt is still whole; leaving
// it would leak the font configuration it holds.
void DestroyOwnApplication() {
    delete gOwnApplication;
    gOwnApplication = nullptr;
}

}  // namespace

void EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // The engine only draws into off-screen devices; a batch run has no
    // display to connect to.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "rrhh-report";
    static char* argv[] = {name, nullptr};
    gOwnApplication = new QGuiApplication(argc, argv);
    std::atexit(DestroyOwnApplication);
}

QImage DecodeImage(const rtl::Blob& bytes) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kMaxImageMegabytes);
    return reader.read();
}

QFont MakeQFont(const PreparedFont& prepared) {
    QFont font(ToQString(MapFontFamily(prepared.family)));
    font.setPointSizeF(prepared.sizePt);
    font.setBold((prepared.style & kBold) != 0);
    font.setItalic((prepared.style & kItalic) != 0);
    font.setUnderline((prepared.style & kUnderline) != 0);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

}  // namespace report::detail
