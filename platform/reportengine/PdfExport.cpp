#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QtGlobal>
#include <cstdio>
#include <string>

#include "reportengine/Errors.h"
#include "reportengine/Exports.h"
#include "reportengine/detail/Files.h"
#include "reportengine/detail/Painter.h"
#include "reportengine/detail/Progress.h"
#include "reportengine/detail/QtBridge.h"

namespace report {

namespace {

// Passes everything on to the target file and keeps the last bytes, where
// the PDF writer leaves its trailer.
class TailKeepingDevice : public QIODevice {
  public:
    explicit TailKeepingDevice(QIODevice& target) : target_(target) { open(QIODevice::WriteOnly); }
    const std::string& Tail() const { return tail_; }
    qint64 Written() const { return written_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        const qint64 n = target_.write(data, size);
        if (n > 0) {
            written_ += n;
            tail_.append(data, static_cast<size_t>(n));
            if (tail_.size() > 2 * kTailSize) {
                tail_.erase(0, tail_.size() - kTailSize);
            }
        }
        return n;
    }

  private:
    static constexpr size_t kTailSize = 4096;
    QIODevice& target_;
    std::string tail_;
    qint64 written_ = 0;
};

// A PDF text string: UTF-16BE with a byte-order mark, in hex.
std::string PdfTextString(rtl::StringView text) {
    std::string out = "<FEFF";
    char hex[8];
    for (char16_t c : text) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
        out += hex;
    }
    return out + ">";
}

struct Trailer {
    long size = 0;
    std::string root;
    std::string id;
    long startXref = 0;
};

// The text after `key` in `dict` up to the next '/' or '>' (a value such
// as "12" or "2 0 R"), trimmed; empty when the key is absent.
std::string DictValue(const std::string& dict, const std::string& key) {
    const size_t at = dict.find(key);
    if (at == std::string::npos) {
        return {};
    }
    size_t begin = at + key.size();
    const size_t end = key == "/ID" ? dict.find(']', begin) + 1 : dict.find_first_of("/>", begin);
    if (end == std::string::npos || end == 0) {
        return {};
    }
    std::string value = dict.substr(begin, end - begin);
    const size_t first = value.find_first_not_of(" \r\n\t");
    const size_t last = value.find_last_not_of(" \r\n\t");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

long ToNumber(const std::string& text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

Trailer ReadTrailer(const std::string& tail) {
    const size_t at = tail.rfind("trailer");
    const size_t startXref = tail.rfind("startxref");
    if (at == std::string::npos || startXref == std::string::npos || startXref < at) {
        throw EReportError(u"El PDF escrito no tiene un tráiler que extender");
    }
    const std::string dict = tail.substr(at, startXref - at);
    Trailer t;
    t.size = ToNumber(DictValue(dict, "/Size"));
    t.root = DictValue(dict, "/Root");
    t.id = DictValue(dict, "/ID");
    std::string offset = tail.substr(startXref + 9);
    offset = offset.substr(0, offset.find("%%EOF"));
    offset.erase(0, offset.find_first_not_of(" \r\n"));
    offset.erase(offset.find_last_not_of(" \r\n") + 1);
    t.startXref = ToNumber(offset);
    if (t.size <= 0 || t.root.empty() || t.startXref <= 0) {
        throw EReportError(u"El PDF escrito tiene un tráiler que no se puede extender");
    }
    return t;
}

// The writer sets title and creator but not author and subject, so the
// document information is replaced by an incremental update: a new
// information dictionary, an xref section for it and a trailer that
// points back to the original one.
void AppendDocumentInfo(TailKeepingDevice& device, const rtl::String& title,
                        const PdfExportOptions& options) {
    const Trailer t = ReadTrailer(device.Tail());
    const long infoObject = t.size;
    const qint64 infoOffset = device.Written();
    const std::string created =
        QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss").toStdString();

    std::string update = "\n" + std::to_string(infoObject) + " 0 obj\n<<\n";
    update += "/Title " + PdfTextString(title) + "\n";
    update += "/Creator " + PdfTextString(options.creator) + "\n";
    update += "/Producer (Qt " + std::string(qVersion()) + ")\n";
    update += "/Author " + PdfTextString(options.author) + "\n";
    update += "/Subject " + PdfTextString(options.subject) + "\n";
    update += "/CreationDate (D:" + created + "Z)\n>>\nendobj\n";
    const qint64 xrefOffset = infoOffset + static_cast<qint64>(update.size());
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                  static_cast<long long>(infoOffset + 1));  // after the leading newline
    update += "xref\n" + std::to_string(infoObject) + " 1\n" + entry;
    update += "trailer\n<<\n/Size " + std::to_string(infoObject + 1) + "\n/Root " + t.root +
              "\n/Info " + std::to_string(infoObject) + " 0 R\n/Prev " +
              std::to_string(t.startXref) + "\n";
    if (!t.id.empty()) {
        update += "/ID " + t.id + "\n";
    }
    update += ">>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    const auto size = static_cast<qint64>(update.size());
    if (device.write(update.data(), size) != size) {
        throw EReportError(u"No se puede escribir la información del documento PDF");
    }
}

}  // namespace

bool ExportPdf(const PreparedReport& report, const rtl::String& path,
               const PdfExportOptions& options) {
    detail::EnsureGuiApplication();
    if (!detail::ConfirmTarget(path, options)) {
        return false;
    }
    const rtl::String title = options.title.empty() ? report.title : options.title;
    const int dpi = options.resolutionDpi > 0 ? options.resolutionDpi : 600;
    detail::TargetFile file(path);
    TailKeepingDevice device(file.Device());
    {
        QPdfWriter writer(&device);
        writer.setResolution(dpi);
        writer.setTitle(detail::ToQString(title));
        writer.setCreator(detail::ToQString(options.creator));
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
        writer.setPageLayout(detail::PageLayoutFor(report, 0));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw EReportError(u"No se puede iniciar el PDF de '" + path + u"'");
        }
        // The writer has no quality setting for the images it compresses
        // as JPEG, so they go in losslessly.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        detail::PagePainter pages(report);
        const int count = report.PageCount();
        detail::PageProgress progress(options.showProgress, title, count, options.progress);
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                writer.setPageLayout(detail::PageLayoutFor(report, i));
                writer.newPage();
            }
            pages.Paint(painter, i, dpi);
            progress.PageDone(i + 1);
        }
        painter.end();
    }
    AppendDocumentInfo(device, title, options);
    file.Commit();
    return true;
}

}  // namespace report
