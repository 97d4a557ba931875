// The unit-employee report, from the report command to a PDF file on disk,
// timed next to its floor: the same queries done directly through sqlite3
// and the same texts drawn straight into a PDF with QPdfWriter/QPainter.
//
// report_100k_s: vcl::Click on spbReporte with the module loaded on one
// company of 100,000 unit rows (10,000 contracts, 200 units). The preview
// the report opens in is the benchmark's own: it runs the report's PDF
// export on the shown pages, as the preview's export command does, and
// returns once the file is written.
//
// report_10k_s: the same company with a query by example on the contract
// list (tip_cont = F, cod_turn = 1) that leaves about a tenth of the
// contracts, so a tenth of the rows (9,960 of the Large demo's company 2).
//
// report_100k_floor_s: per report row the employee query (prepared once,
// parameters bound), the report query itself with the text the command
// built, the units for the group headers, and the same texts in the same
// fonts and places on the same pages, drawn as the rows arrive. The run
// checks that both PDFs have the same pages and rows and that pdftotext
// reads the same layout from a few of their pages.
//
// report_100k_peak_rss_mb: VmHWM of the module's process, reset just before
// the click, so the peak of the run itself (module, list and Qt included);
// _rss_increase_mb is that peak less the resident size before the click.
//
// Every run (module or floor) happens in a forked child of its own: its
// peak resident memory is its own, and the runs leave nothing behind for
// each other. Before the timed part both children start the Qt application
// and load the fonts, which a desktop session has done long before anyone
// asks for a report. Each pair runs three times; the medians are printed.
// --quick uses a bulk-loaded database of the same shape and names the
// figures by its sizes: report_20k_* and report_2k_*.
#include <malloc.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bench.h"
#include "Fixtures.h"
#include "data/DNmUndie.h"
#include "forms/UNmUndie.h"
#include "host/QComponentes.h"
#include "host/Ugnnorma.h"
#include "library/DLLUFORM.h"
#include "reportengine/Exports.h"
#include "reportengine/Preview.h"
#include "rtl/SysUtils.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/DemoData.h"
#include "server/Schema.h"
#include "vcl/Input.h"

extern char** environ;

namespace bench {
namespace {

constexpr int kCompany = 2;

// ---------------------------------------------------------------------------
// Child processes: a run writes its results as name/value pairs into a
// pipe; the parent raises the child's error as its own.

using Results = std::map<std::string, std::string>;

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

template <class Run>
Results RunInChild(const char* what, Run&& run) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::close(fds[0]);
        Results out;
        int code = 0;
        try {
            run(out);
        } catch (const std::exception& e) {
            out["error"] = e.what();
            code = 1;
        }
        std::string bytes;
        for (const auto& [name, value] : out) {
            bytes += name;
            bytes += '\0';
            bytes += value;
            bytes += '\0';
        }
        WriteAll(fds[1], bytes);
        ::close(fds[1]);
        // No destructors or exit handlers of the parent's objects.
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Results out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t nameEnd = bytes.find('\0', at);
        const size_t valueEnd =
            nameEnd == std::string::npos ? nameEnd : bytes.find('\0', nameEnd + 1);
        if (valueEnd == std::string::npos) {
            break;
        }
        out[bytes.substr(at, nameEnd - at)] = bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        at = valueEnd + 1;
    }
    if (auto e = out.find("error"); e != out.end()) {
        throw std::runtime_error(std::string(what) + ": " + e->second);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(std::string(what) + ": the child process failed");
    }
    return out;
}

double Number(const Results& r, const std::string& name) {
    const auto it = r.find(name);
    if (it == r.end()) {
        throw std::runtime_error("the run reported no " + name);
    }
    return std::stod(it->second);
}

std::string ToText(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// ---------------------------------------------------------------------------
// Memory of the running process.

double StatusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength &&
            line[keyLength] == ':') {
            return std::stod(line.substr(keyLength + 1)) / 1024.0;  // kB
        }
    }
    throw std::runtime_error(std::string("no ") + key + " in /proc/self/status");
}

// Makes VmHWM start again from the current resident size.
void ResetPeakRss() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---------------------------------------------------------------------------
// The Qt application and the fonts, as a desktop session has them.

void StartQt(const std::string& workDir) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt wants a private runtime folder, which a batch session may lack.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const std::string dir = workDir + "/qt-runtime";
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create " + dir);
        }
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
    }
    static int argc = 1;
    static char name[] = "rrhh-bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives as long as the child
    for (bool bold : {false, true}) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(8);
        font.setBold(bold);
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Número"));
    }
}

// ---------------------------------------------------------------------------
// The report command through the loaded module.

// The preview that exports what it is shown with the report's PDF export
// and returns once the file is written.
class PdfExportingPreview final : public report::PreviewWindow {
  public:
    explicit PdfExportingPreview(std::string path) : path_(std::move(path)) {}

    void Show(const report::PreviewRequest& request) override {
        shownAt_ = std::chrono::steady_clock::now();
        const report::ExportFilter* pdf = nullptr;
        for (const auto& filter : request.exports) {
            if (filter.format == report::ExportFilter::Format::Pdf) {
                pdf = &filter;
                break;
            }
        }
        if (pdf == nullptr || request.report == nullptr) {
            throw std::runtime_error("the preview was offered no PDF export");
        }
        if (!report::RunExport(*pdf, *request.report, rtl::FromUtf8(path_))) {
            throw std::runtime_error("the PDF export was declined");
        }
        shown_ = request.report;
        exportedAt_ = std::chrono::steady_clock::now();
    }

    const report::PreparedReport* Shown() const { return shown_.get(); }
    std::chrono::steady_clock::time_point ShownAt() const { return shownAt_; }
    std::chrono::steady_clock::time_point ExportedAt() const { return exportedAt_; }

  private:
    std::string path_;
    std::shared_ptr<const report::PreparedReport> shown_;
    std::chrono::steady_clock::time_point shownAt_;
    std::chrono::steady_clock::time_point exportedAt_;
};

int DetailRows(const report::PreparedReport& prepared) {
    int rows = 0;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        for (const report::BandSpan& band : prepared.GetPage(p)->bands) {
            rows += band.kind == report::BandKind::MasterData;
        }
    }
    return rows;
}

struct ReportRequest {
    std::string workDir;
    std::string database;
    bool tenth = false;  // the query by example that keeps a tenth of the contracts
    std::string pdf;
};

// Loads the module on the database as the host's load entry does, clicks
// the report button and reports the time to the finished PDF, the pages,
// the rows, the peak memory and the report query's final text.
void RunReportCommand(const ReportRequest& request, Results& out) {
    StartQt(request.workDir);
    ResetPeakRss();
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(request.database);
    LoadModule(params, kCompany);
    if (request.tenth) {
        FrmNmUndie->QSDBQbe->SetValor(u"tip_cont", u"F");
        FrmNmUndie->QSDBQbe->SetValor(u"cod_turn", u"1");
    }
    PdfExportingPreview preview(request.pdf);
    report::SetPreviewWindow(&preview);

    const double before = StatusMb("VmRSS");
    ResetPeakRss();
    bool clicked = false;
    const auto start = std::chrono::steady_clock::now();
    const double seconds = Seconds([&] { clicked = vcl::Click(FrmNmUndie->spbReporte); });
    const double peak = StatusMb("VmHWM");
    if (!clicked || preview.Shown() == nullptr) {
        throw std::runtime_error("the report button showed no report");
    }
    if (QFile(QString::fromStdString(request.pdf)).size() == 0) {
        throw std::runtime_error("the report left no PDF");
    }
    using Span = std::chrono::duration<double>;
    out["seconds"] = ToText(seconds);
    out["prepare_seconds"] = ToText(Span(preview.ShownAt() - start).count());
    out["export_seconds"] = ToText(Span(preview.ExportedAt() - preview.ShownAt()).count());
    out["pages"] = std::to_string(preview.Shown()->PageCount());
    out["rows"] = std::to_string(DetailRows(*preview.Shown()));
    out["peak_rss_mb"] = ToText(peak);
    out["rss_before_mb"] = ToText(before);
    out["sql"] = rtl::ToUtf8(DtmNmUndie->QrUndieRpt->CommandText());
}

// ---------------------------------------------------------------------------
// The floor: the report's queries through sqlite3 and its texts drawn with
// QPainter into a QPdfWriter, the page layout computed in place.

const char kUnitsSql[] =
    "SELECT cod_empr,cod_unid,nom_unid\r\n"
    "FROM    NM_CUDIS\r\n"
    "WHERE COD_EMPR = :P_COD_EMPR\r\n";
const char kEmployeeSql[] =
    "SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE\r\n"
    " FROM     BI_EMPLE\r\n"
    " WHERE  COD_EMPR = :P_COD_EMPR\r\n"
    "       AND COD_EMPL = :P_COD_EMPL \r\n";
const char kCompanySql[] =
    "SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR";

class Sqlite {
  public:
    explicit Sqlite(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    }
    ~Sqlite() { sqlite3_close_v2(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    sqlite3* Handle() const { return db_; }

  private:
    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err != nullptr ? err : "sqlite3_exec failed";
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s_, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Reset() { sqlite3_reset(s_); }
    void Bind(int index, int value) { sqlite3_bind_int(s_, index, value); }
    void Bind(int index, double value) { sqlite3_bind_double(s_, index, value); }
    bool Step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return false;
    }
    std::string Text(int col) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return t == nullptr ? std::string()
                            : std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, col)));
    }
    int Int(int col) const { return sqlite3_column_int(s_, col); }
    double Double(int col) const { return sqlite3_column_double(s_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    const void* Blob(int col, int& size) const {
        const void* data = sqlite3_column_blob(s_, col);
        size = sqlite3_column_bytes(s_, col);
        return data;
    }
    // Every column, as a result set must hold them: texts copied out.
    size_t ReadRow() const {
        size_t read = 0;
        for (int col = 0; col < sqlite3_column_count(s_); ++col) {
            switch (sqlite3_column_type(s_, col)) {
                case SQLITE_INTEGER:
                    read += static_cast<size_t>(sqlite3_column_int64(s_, col));
                    break;
                case SQLITE_FLOAT:
                    read += sqlite3_column_double(s_, col) > 0;
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    read += Text(col).size();
            }
        }
        return read;
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

std::string TrimmedRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string TrimmedLeft(std::string s) {
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

// The page as laid out: Letter, 10 mm margins, band heights and text frames
// in millimetres from the band's top-left corner.
constexpr double kMargin = 10;
constexpr double kPageWidth = 215.9;
constexpr double kPageHeight = 279.4;
constexpr double kHeaderHeight = 32.81;
constexpr double kRowHeight = 4.23;
constexpr double kSummaryHeight = 5.29;
constexpr double kFooterHeight = 4.0;
constexpr double kFooterTop = kPageHeight - kMargin - kFooterHeight;
constexpr double kEps = 0.001;

enum FontId { kBold10, kBold8, kBold6, kRegular10, kRegular8, kItalic8, kFontCount };
enum class Align { Left, Right, CenterVertically };

struct Frame {
    double left, top, width, height;
    FontId font;
    Align align = Align::Left;
};

constexpr Frame kCompanyName{40, 3, 129.52, 9.23, kBold10};
constexpr Frame kCompanyNit{110, 13.03, 50, 4, kBold8};
constexpr Frame kTitle1{40, 17, 120, 4, kBold8};
constexpr Frame kTitle2{40, 21, 120, 4, kBold8};
constexpr Frame kPageNo{170, 8, 26, 4, kBold6, Align::CenterVertically};
constexpr Frame kDate{170, 12, 26, 4, kBold6, Align::CenterVertically};
constexpr Frame kTime{170, 16, 26, 4, kBold6, Align::CenterVertically};
constexpr Frame kColumnTitles[] = {{0, 26.46, 35.98, 4.23, kRegular10},
                                   {35.98, 26.46, 112.18, 4.23, kRegular10},
                                   {148.17, 26.46, 24.34, 4.23, kRegular10},
                                   {172.51, 26.46, 23.28, 4.23, kRegular10}};
constexpr Frame kUnitLabel{0, 0, 34.92, 4.23, kBold8};
constexpr Frame kUnit{34.92, 0, 160.87, 4.23, kBold8};
constexpr Frame kEmployeeCode{0, 0, 35.98, 4.23, kRegular8};
constexpr Frame kEmployeeName{35.98, 0, 112.18, 4.23, kRegular8};
constexpr Frame kContract{148.17, 0, 24.34, 4.23, kRegular8};
constexpr Frame kPercent{172.51, 0, 23.28, 4.23, kRegular8};
constexpr Frame kCount{0, 0, 195.79, 4.23, kBold10, Align::Right};
constexpr Frame kFooter[] = {{0, 0, 40, 4, kRegular8, Align::Right},
                             {60, 0, 50, 4, kRegular8},
                             {110, 0, 50, 4, kRegular8},
                             {160, 0, 36, 4, kItalic8}};

struct Company {
    std::string name;
    std::string nit;
    QImage logo;  // flattened on white
};

// Draws the report's pages as rows arrive.
class FloorPdf {
  public:
    FloorPdf(const std::string& path, const Company& company)
        : file_(QString::fromStdString(path)), company_(company) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write " + path);
        }
        writer_.emplace(&file_);
        writer_->setResolution(kDpi);
        writer_->setTitle(QStringLiteral("Relación unidades de distribución y empleado"));
        writer_->setCreator(QStringLiteral("FastReport"));
        writer_->setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
        writer_->setPageLayout(
            QPageLayout(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Millimeter),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        if (!painter_.begin(&*writer_)) {
            throw std::runtime_error("cannot start the PDF");
        }
        painter_.setRenderHint(QPainter::LosslessImageRendering, true);
        const struct {
            double pt;
            bool bold, italic;
        } specs[kFontCount] = {{10, true, false},  {8, true, false},  {6, true, false},
                               {10, false, false}, {8, false, false}, {8, false, true}};
        for (int i = 0; i < kFontCount; ++i) {
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPointSizeF(specs[i].pt);
            font.setBold(specs[i].bold);
            font.setItalic(specs[i].italic);
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setKerning(true);
            const QFontMetricsF metrics(font, &*writer_);
            fonts_[i] = {font, metrics.ascent(), metrics.lineSpacing()};
        }
        const std::time_t now = std::time(nullptr);
        char text[32];
        std::strftime(text, sizeof text, "Fecha: %d/%m/%Y", std::localtime(&now));
        date_ = QString::fromUtf8(text);
        std::strftime(text, sizeof text, "Hora: %H:%M:%S", std::localtime(&now));
        time_ = QString::fromUtf8(text);
        StartPage();
    }

    void Row(int unit, const std::string& unitName, const std::string& employeeCode,
             const std::string& employeeName, const std::string& contract, double percent) {
        if (!groupOpen_ || unit != groupUnit_) {
            CloseGroup();
            Flow(kRowHeight, kRowHeight);
            Draw(kUnitLabel, y_, QStringLiteral("Unidad de Negocio:"));
            Draw(kUnit, y_, QString::number(unit) + u' ' + QString::fromStdString(unitName));
            y_ += kRowHeight;
            groupOpen_ = true;
            groupUnit_ = unit;
        }
        Flow(kRowHeight, 0);
        Draw(kEmployeeCode, y_, QString::fromStdString(employeeCode));
        Draw(kEmployeeName, y_, QString::fromStdString(employeeName));
        Draw(kContract, y_, QString::fromStdString(contract));
        char text[64];
        std::snprintf(text, sizeof text, "%2.2f %%", percent);
        Draw(kPercent, y_, QString::fromLatin1(text));
        y_ += kRowHeight;
        ++rows_;
    }

    void Finish() {
        CloseGroup();
        Flow(kSummaryHeight, 0);
        Draw(kCount, y_,
             QStringLiteral("Número de Registros de Detalle: ") + QString::number(rows_));
        FinishPage();
        painter_.end();
        writer_.reset();
        file_.close();
    }

    int Pages() const { return pages_; }
    int Rows() const { return rows_; }

  private:
    static constexpr int kDpi = 600;
    static constexpr double kPxPerMm = kDpi / 25.4;

    struct LoadedFont {
        QFont font;
        double ascent = 0;
        double lineSpacing = 0;
    };

    // A band of `height` (with `keepWith` below it) goes on a new page when
    // it does not fit above the page footer.
    void Flow(double height, double keepWith) {
        if (pageHasBody_ && y_ + height + keepWith > kFooterTop + kEps) {
            FinishPage();
            StartPage();
        }
        pageHasBody_ = true;
    }

    void CloseGroup() {
        if (groupOpen_) {
            Flow(0, 0);  // the empty group footer
            groupOpen_ = false;
        }
    }

    void StartPage() {
        if (pages_ > 0) {
            writer_->newPage();
        }
        ++pages_;
        pageHasBody_ = false;
        const double top = kMargin;
        if (!company_.logo.isNull()) {
            const double scale =
                std::min(40.0 / company_.logo.width(), 25.0 / company_.logo.height());
            const double w = company_.logo.width() * scale;
            const double h = company_.logo.height() * scale;
            painter_.drawImage(QRectF((kMargin + (40 - w) / 2) * kPxPerMm,
                                      (top + (25 - h) / 2) * kPxPerMm, w * kPxPerMm, h * kPxPerMm),
                               company_.logo);
        }
        painter_.setPen(QPen(Qt::black, 0.53 * kPxPerMm, Qt::SolidLine, Qt::FlatCap));
        for (double lineTop : {26.46, 30.69}) {
            const double y = (top + lineTop) * kPxPerMm;
            painter_.drawLine(QPointF(kMargin * kPxPerMm, y),
                              QPointF((kMargin + 195.79) * kPxPerMm, y));
        }
        painter_.setPen(Qt::black);
        Draw(kCompanyName, top, QString::fromStdString(company_.name));
        Draw(kCompanyNit, top, QStringLiteral("NIT: ") + QString::fromStdString(company_.nit));
        Draw(kTitle1, top, QStringLiteral("Nómina - Relación unidades de distribución y empleado"));
        Draw(kTitle2, top, QStringLiteral("Reporte Relación unidades de distribución y empleado"));
        Draw(kPageNo, top, QStringLiteral("Página: ") + QString::number(pages_));
        Draw(kDate, top, date_);
        Draw(kTime, top, time_);
        const QString titles[] = {QStringLiteral("Identificación"),
                                  QStringLiteral("Nombre del Empleado"),
                                  QStringLiteral("Nro. Cont."), QStringLiteral("Porcentaje")};
        for (int i = 0; i < 4; ++i) {
            Draw(kColumnTitles[i], top, titles[i]);
        }
        y_ = top + kHeaderHeight;
    }

    void FinishPage() {
        const double top = kFooterTop;
        Draw(kFooter[0], top, QStringLiteral("Quelda: QNmUndie"));
        Draw(kFooter[1], top, QStringLiteral("Usuario: bench"));
        Draw(kFooter[2], top, QStringLiteral("Nómina - Recursos Humanos"));
        Draw(kFooter[3], top, QStringLiteral("Corvane"));
    }

    void Draw(const Frame& f, double bandTop, const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        const LoadedFont& font = fonts_[f.font];
        if (f.font != currentFont_) {
            painter_.setFont(font.font);
            currentFont_ = f.font;
        }
        double x = (kMargin + f.left) * kPxPerMm;
        double y = (bandTop + f.top) * kPxPerMm;
        if (f.align == Align::Right) {
            x += f.width * kPxPerMm - QFontMetricsF(font.font, &*writer_).horizontalAdvance(text);
        } else if (f.align == Align::CenterVertically) {
            y += (f.height * kPxPerMm - font.lineSpacing) / 2;
        }
        painter_.drawText(QPointF(x, y + font.ascent), text);
    }

    QFile file_;
    const Company& company_;
    std::optional<QPdfWriter> writer_;
    QPainter painter_;
    LoadedFont fonts_[kFontCount];
    int currentFont_ = -1;
    QString date_;
    QString time_;
    int pages_ = 0;
    int rows_ = 0;
    double y_ = 0;
    bool pageHasBody_ = false;
    bool groupOpen_ = false;
    int groupUnit_ = 0;
};

// The company header the form holds open before the command runs.
Company ReadCompany(sqlite3* db) {
    Statement s(db, kCompanySql);
    s.Bind(1, kCompany);
    if (!s.Step()) {
        throw std::runtime_error("no company " + std::to_string(kCompany));
    }
    Company c;
    c.name = TrimmedRight(s.Text(0));
    c.nit = GeneralText(s.Double(1));
    int size = 0;
    const void* bytes = s.Blob(2, size);
    QImage logo = QImage::fromData(static_cast<const uchar*>(bytes), size);
    if (logo.hasAlphaChannel()) {
        QImage flat(logo.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, logo);
        p.end();
        logo = flat;
    }
    c.logo = logo;
    return c;
}

struct FloorRequest {
    std::string workDir;
    std::string database;
    std::string sql;  // the report query's text as the command left it
    std::string pdf;
};

void RunFloor(const FloorRequest& request, Results& out) {
    StartQt(request.workDir);
    Sqlite db(request.database);
    const Company company = ReadCompany(db.Handle());
    ResetPeakRss();
    int pages = 0;
    int rows = 0;
    size_t read = 0;
    const double seconds = Seconds([&] {
        std::map<int, std::string> units;
        {
            Statement u(db.Handle(), kUnitsSql);
            u.Bind(1, kCompany);
            while (u.Step()) {
                read += u.ReadRow();
                if (u.Int(1) > 0) {
                    units[u.Int(1)] = u.Text(2);
                }
            }
        }
        Statement employee(db.Handle(), kEmployeeSql);
        Statement rpt(db.Handle(), request.sql);
        FloorPdf pdf(request.pdf, company);
        while (rpt.Step()) {
            read += rpt.ReadRow();
            const double code = rpt.Double(4);
            employee.Reset();
            employee.Bind(1, kCompany);
            employee.Bind(2, code);
            std::string name;
            while (employee.Step()) {
                read += employee.ReadRow();
                name = TrimmedRight(employee.Text(1)) + " " + TrimmedLeft(employee.Text(3));
            }
            const int unit = rpt.Int(6);
            const auto found = units.find(unit);
            pdf.Row(unit, found == units.end() ? std::string() : found->second, GeneralText(code),
                    name, rpt.Text(5), rpt.Double(7));
        }
        pdf.Finish();
        pages = pdf.Pages();
        rows = pdf.Rows();
    });
    out["seconds"] = ToText(seconds);
    out["pages"] = std::to_string(pages);
    out["rows"] = std::to_string(rows);
    out["peak_rss_mb"] = ToText(StatusMb("VmHWM"));
    out["read"] = std::to_string(read);
}

// ---------------------------------------------------------------------------
// The two PDFs must show the same texts in the same places: pdftotext's
// layout of a few pages, the preparation date and time aside.

std::optional<std::string> PageLayoutText(const std::string& pdf, int page,
                                          const std::string& txt) {
    const std::string n = std::to_string(page);
    std::vector<std::string> args = {"pdftotext", "-layout", "-f", n, "-l", n, pdf, txt};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;  // no pdftotext here: nothing to compare with
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("pdftotext failed on page " + n + " of " + pdf);
    }
    std::ifstream in(txt);
    std::stringstream text;
    text << in.rdbuf();
    static const std::regex stamp("[0-9]{2}/[0-9]{2}/[0-9]{4}|[0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(text.str(), stamp, "#");
}

void ExpectSamePages(const std::string& module, const std::string& floor, int pages,
                     const std::string& workDir) {
    for (int page : {1, 2, pages / 2, pages}) {
        if (page < 1) {
            continue;
        }
        const auto a = PageLayoutText(module, page, workDir + "/module_page.txt");
        if (!a) {
            return;
        }
        const auto b = PageLayoutText(floor, page, workDir + "/floor_page.txt");
        if (a != b) {
            throw std::runtime_error("page " + std::to_string(page) +
                                     " differs between the report and its floor:\n" + *a +
                                     "\n--- floor ---\n" + *b);
        }
    }
}

// ---------------------------------------------------------------------------
// Databases.

// A SQLite file of the demo's shape for --quick.
void FillQuickDatabase(const std::string& file, int contractsPerCompany) {
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    auto backend = server::OpenBackend(params, server::OpenMode::Create);
    FillQuickShape(*backend, 2, contractsPerCompany);
}

// ---------------------------------------------------------------------------
// The figures.

struct Measured {
    Results module;
    Results floor;
};

Measured MeasureOnce(const Context& ctx, const std::string& database, bool tenth,
                     const std::string& tag) {
    const std::string modulePdf = ctx.workDir + "/report_" + tag + ".pdf";
    const std::string floorPdf = ctx.workDir + "/report_" + tag + "_floor.pdf";
    Measured m;
    m.module = RunInChild("report command", [&](Results& out) {
        RunReportCommand({ctx.workDir, database, tenth, modulePdf}, out);
    });
    m.floor = RunInChild("report floor", [&](Results& out) {
        RunFloor({ctx.workDir, database, m.module.at("sql"), floorPdf}, out);
    });
    for (const char* what : {"pages", "rows"}) {
        if (m.module.at(what) != m.floor.at(what)) {
            throw std::runtime_error(std::string("the report and its floor differ in ") + what +
                                     ": " + m.module.at(what) + " and " + m.floor.at(what));
        }
    }
    ExpectSamePages(modulePdf, floorPdf, std::stoi(m.module.at("pages")), ctx.workDir);
    std::remove(modulePdf.c_str());
    std::remove(floorPdf.c_str());
    return m;
}

// The median run of each kind over the repetitions.
struct Figures {
    double seconds;
    double prepareSeconds;  // click to preview: queries and page layout
    double exportSeconds;   // the preview's PDF export
    double floorSeconds;
    double peakRssMb;
    double rssIncreaseMb;
    double rows;
    double pages;
};

Figures Measure(const Context& ctx, const std::string& database, bool tenth, const std::string& tag,
                int repetitions) {
    std::vector<double> seconds, prepares, exports, floors, peaks, increases;
    Measured m;
    for (int r = 0; r < repetitions; ++r) {
        m = MeasureOnce(ctx, database, tenth, tag);
        seconds.push_back(Number(m.module, "seconds"));
        prepares.push_back(Number(m.module, "prepare_seconds"));
        exports.push_back(Number(m.module, "export_seconds"));
        floors.push_back(Number(m.floor, "seconds"));
        peaks.push_back(Number(m.module, "peak_rss_mb"));
        increases.push_back(peaks.back() - Number(m.module, "rss_before_mb"));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(seconds),
            median(prepares),
            median(exports),
            median(floors),
            *std::max_element(peaks.begin(), peaks.end()),
            *std::max_element(increases.begin(), increases.end()),
            Number(m.module, "rows"),
            Number(m.module, "pages")};
}

void ReportFigures(Context& ctx) {
    // Full: company 2 of the Large demo, 100,000 rows over 10,000
    // contracts; its tenth by example holds 9,960 rows. Quick: a database of
    // the same shape with 2,000 contracts a company, 20,000 and 2,000 rows.
    const std::string database = ctx.workDir + "/report.db";
    RunInChild("report database", [&](Results&) {
        if (ctx.quick) {
            std::remove(database.c_str());
            FillQuickDatabase(database, 2000);
        } else {
            server::CreateFreshSqliteDatabase(database, server::DemoSize::Large);
        }
    });
    const std::string big = ctx.quick ? "20k" : "100k";
    const std::string small = ctx.quick ? "2k" : "10k";
    const int repetitions = 3;

    const Figures whole = Measure(ctx, database, false, big, repetitions);
    ctx.Print("report_" + big + "_rows", whole.rows);
    ctx.Print("report_" + big + "_pages", whole.pages);
    ctx.Print("report_" + big + "_s", whole.seconds);
    ctx.Print("report_" + big + "_prepare_s", whole.prepareSeconds);
    ctx.Print("report_" + big + "_export_s", whole.exportSeconds);
    ctx.Print("report_" + big + "_floor_s", whole.floorSeconds);
    ctx.Print("report_" + big + "_ratio", whole.seconds / whole.floorSeconds);
    ctx.Print("report_" + big + "_peak_rss_mb", whole.peakRssMb);
    ctx.Print("report_" + big + "_rss_increase_mb", whole.rssIncreaseMb);

    const Figures tenth = Measure(ctx, database, true, small, repetitions);
    ctx.Print("report_" + small + "_rows", tenth.rows);
    ctx.Print("report_" + small + "_s", tenth.seconds);
    ctx.Print("report_" + small + "_floor_s", tenth.floorSeconds);
    ctx.Print("report_" + small + "_ratio", tenth.seconds / tenth.floorSeconds);
    ctx.Print("report_size_ratio", whole.seconds / tenth.seconds);
    std::remove(database.c_str());
}

const RegisterFigure kReport("report", ReportFigures);

}  // namespace
}  // namespace bench
