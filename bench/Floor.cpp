/*
 * Draws the unit and employee report with direct sqlite3 calls and a hand-written layout.
 * DrawFloor reads the unit names, steps through the report query, finds each employee's name and
 * hands the row to FloorReport, which keeps the vertical position, opens groups and breaks pages.
 * FloorReport works in millimetres and draws through a FloorCanvas; the one here writes a PDF with
 * Qt. Constructing the report starts page one, rows must follow grouped by unit, and Finish closes
 * the last page and then the canvas.
 */
#include "bench/Floor.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "bench/Fixtures.h"

namespace bench {

// ---- sqlite3 --------------------------------------------------------------

Sqlite::Sqlite(const std::string& file) {
    // Without the create flag a missing file is an error, not a new empty database. NOMUTEX leaves
    // out sqlite3's own locking, so a connection must not be used by two threads at once.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_busy_timeout(db_, 5000);
    char* err = nullptr;
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     &err) != SQLITE_OK) {
        // The message belongs to sqlite3, so it is copied before it is freed.
        std::string msg = err != nullptr ? err : "sqlite3_exec failed";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

Sqlite::~Sqlite() {
    // The v2 close accepts statements that are still open and puts off the real close until the
    // last one is finalized.
    sqlite3_close_v2(db_);
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    // Only the first statement of the text is compiled; the null last argument drops the position
    // of the rest.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s_, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

Statement::~Statement() {
    sqlite3_finalize(s_);
}

void Statement::Reset() {
    // Needed before binding again once the statement has been stepped, since sqlite3 refuses to
    // bind on a running one. The old bindings stay until they are replaced.
    sqlite3_reset(s_);
}

void Statement::Bind(int index, int value) {
    sqlite3_bind_int(s_, index, value);
}

void Statement::Bind(int index, double value) {
    sqlite3_bind_double(s_, index, value);
}

// True means a row is ready for the column readers, false that the rows have ended; any other
// result raises.
bool Statement::Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    return false;
}

std::string Statement::Text(int col) const {
    // The text is asked for before its length, because the call may convert the value and so
    // change its byte count. NULL becomes an empty string.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return t == nullptr ? std::string()
                        : std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, col)));
}

int Statement::Int(int col) const {
    return sqlite3_column_int(s_, col);
}

double Statement::Double(int col) const {
    return sqlite3_column_double(s_, col);
}

// The pointer belongs to the statement and holds only until the next step, reset or finalize, so
// callers copy the bytes. NULL gives a null pointer and size 0.
const void* Statement::Blob(int col, int& size) const {
    const void* data = sqlite3_column_blob(s_, col);
    size = sqlite3_column_bytes(s_, col);
    return data;
}

// Fetches each column by its stored type. The sum only shows that the values were read: integers
// add their value, floats one when positive, text and blobs their length. A row of 2, 0.5, 'abc'
// and NULL gives 2 + 1 + 3 = 6.
size_t Statement::ReadRow() const {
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

std::string TrimmedRight(std::string s) {
    // For a text of blanks only the search returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string TrimmedLeft(std::string s) {
    // The minimum turns npos, for a text of blanks only, into the full length, so everything is
    // erased.
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

// ---- the layout -----------------------------------------------------------

namespace {

// Letter, 10 mm margins, band heights and frames in millimetres.
constexpr double kMargin = 10;
constexpr double kPageHeight = 279.4;
constexpr double kHeaderHeight = 32.81;
constexpr double kRowHeight = 4.23;
constexpr double kSummaryHeight = 5.29;
constexpr double kFooterHeight = 4.0;
// 279.4 - 10 - 4 = 265.4. The body starts at 10 + 32.81 = 42.81, which leaves 222.59 mm, or 52
// bands of 4.23.
constexpr double kFooterTop = kPageHeight - kMargin - kFooterHeight;
// Absorbs the rounding error of adding band heights one after another, so that a band that fits
// exactly is not sent to a new page.
constexpr double kEps = 0.001;

// The left of a frame counts from the page margin and its top from the top of the band it is drawn
// in.
constexpr Frame kCompanyName{40, 3, 129.52, 9.23, kBold10};
constexpr Frame kCompanyNit{110, 13.03, 50, 4, kBold8};
constexpr Frame kTitle1{40, 17, 120, 4, kBold8};
constexpr Frame kTitle2{40, 21, 120, 4, kBold8};
constexpr Frame kPageNo{170, 8, 26, 4, kBold6, Align::CenterVertically};
constexpr Frame kDate{170, 12, 26, 4, kBold6, Align::CenterVertically};
constexpr Frame kTime{170, 16, 26, 4, kBold6, Align::CenterVertically};
// The row frames below repeat these lefts and widths, so a column must be changed in both places
// to stay aligned.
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

}  // namespace

// The clock is read once, so all pages carry the same date and time. The first page is drawn here,
// so the canvas must already have its logo and fonts, and it must outlive the report.
FloorReport::FloorReport(FloorCanvas& canvas, const Company& company)
    : canvas_(canvas), company_(company) {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "Fecha: %d/%m/%Y", std::localtime(&now));
    date_ = text;
    std::strftime(text, sizeof text, "Hora: %H:%M:%S", std::localtime(&now));
    time_ = text;
    StartPage();
}

void FloorReport::Row(int unit, const std::string& unitName, const std::string& employeeCode,
                      const std::string& employeeName, const std::string& contract,
                      double percent) {
    // Only the previous row's unit is compared, so rows must arrive grouped by unit; a unit that
    // comes back later would get a second heading.
    if (!groupOpen_ || unit != groupUnit_) {
        CloseGroup();
        // Reserves room for the heading and one row, so a heading never ends a page alone. At y =
        // 261 the heading would fit (265.23), but with its row it reaches 269.46 and moves on.
        Flow(kRowHeight, kRowHeight);
        canvas_.Text(kUnitLabel, y_, "Unidad de Negocio:");
        canvas_.Text(kUnit, y_, std::to_string(unit) + ' ' + unitName);
        y_ += kRowHeight;
        groupOpen_ = true;
        groupUnit_ = unit;
    }
    Flow(kRowHeight, 0);
    canvas_.Text(kEmployeeCode, y_, employeeCode);
    canvas_.Text(kEmployeeName, y_, employeeName);
    canvas_.Text(kContract, y_, contract);
    char text[64];
    // A share of 10 prints as "10.00 %"; a text longer than the buffer is cut.
    std::snprintf(text, sizeof text, "%2.2f %%", percent);
    canvas_.Text(kPercent, y_, text);
    y_ += kRowHeight;
    ++rows_;
}

// To be called once, after the last row. With no rows it still gives a page with the headings and
// a count of 0.
void FloorReport::Finish() {
    CloseGroup();
    Flow(kSummaryHeight, 0);
    canvas_.Text(kCount, y_, "Número de Registros de Detalle: " + std::to_string(rows_));
    FinishPage();
    canvas_.Finish();
}

// A band of `height` (with `keepWith` below it) goes on a new page when it
// does not fit above the page footer.
void FloorReport::Flow(double height, double keepWith) {
    // A page without a body band is never left, so a band taller than the page is drawn there
    // instead of starting new pages. After 52 bands y is 262.77; one more would reach 267, so it
    // goes on a new page. The caller moves y_ on after drawing.
    if (pageHasBody_ && y_ + height + keepWith > kFooterTop + kEps) {
        FinishPage();
        StartPage();
    }
    pageHasBody_ = true;
}

// Does nothing before the first row, when no group is open yet.
void FloorReport::CloseGroup() {
    if (groupOpen_) {
        Flow(0, 0);  // the empty group footer
        groupOpen_ = false;
    }
}

void FloorReport::StartPage() {
    canvas_.StartPage();
    ++pages_;
    pageHasBody_ = false;
    const double top = kMargin;
    // A picture that could not be decoded has size 0; it is skipped, which also avoids dividing by
    // zero below.
    if (canvas_.LogoWidth() > 0 && canvas_.LogoHeight() > 0) {
        // The smaller ratio fits the logo into a box of 40 by 25 mm with its proportions kept. A
        // 400 by 100 picture gets scale 0.1, so it is 40 by 10 mm and sits 7.5 mm below the top of
        // the box.
        const double scale = std::min(40.0 / canvas_.LogoWidth(), 25.0 / canvas_.LogoHeight());
        const double w = canvas_.LogoWidth() * scale;
        const double h = canvas_.LogoHeight() * scale;
        canvas_.Logo(kMargin + (40 - w) / 2, top + (25 - h) / 2, w, h);
    }
    // The rules enclose the column titles: 26.46 + 4.23 = 30.69.
    for (double lineTop : {26.46, 30.69}) {
        canvas_.Line(kMargin, top + lineTop, kMargin + 195.79, 0.53);
    }
    canvas_.Text(kCompanyName, top, company_.name);
    canvas_.Text(kCompanyNit, top, "NIT: " + company_.nit);
    canvas_.Text(kTitle1, top, "Nómina - Relación unidades de distribución y empleado");
    canvas_.Text(kTitle2, top, "Reporte Relación unidades de distribución y empleado");
    canvas_.Text(kPageNo, top, "Página: " + std::to_string(pages_));
    canvas_.Text(kDate, top, date_);
    canvas_.Text(kTime, top, time_);
    const char* titles[] = {"Identificación", "Nombre del Empleado", "Nro. Cont.", "Porcentaje"};
    for (int i = 0; i < 4; ++i) {
        canvas_.Text(kColumnTitles[i], top, titles[i]);
    }
    y_ = top + kHeaderHeight;
}

// The footer has a fixed place, whatever the height of the body. It must be drawn before the next
// StartPage, because the canvas draws on its current page.
void FloorReport::FinishPage() {
    canvas_.Text(kFooter[0], kFooterTop, "Quelda: QNmUndie");
    canvas_.Text(kFooter[1], kFooterTop, "Usuario: bench");
    canvas_.Text(kFooter[2], kFooterTop, "Nómina - Recursos Humanos");
    canvas_.Text(kFooter[3], kFooterTop, "Corvane");
    canvas_.EndPage();
}

// ---- the queries ----------------------------------------------------------

namespace {

const char kUnitsSql[] =
    "SELECT cod_empr,cod_unid,nom_unid\r\n"
    "FROM    NM_CUDIS\r\n"
    "WHERE COD_EMPR = :P_COD_EMPR\r\n";
// sqlite3 numbers named parameters by first appearance, so the company is 1 and the employee 2
// when binding.
const char kEmployeeSql[] =
    "SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE\r\n"
    " FROM     BI_EMPLE\r\n"
    " WHERE  COD_EMPR = :P_COD_EMPR\r\n"
    "       AND COD_EMPL = :P_COD_EMPL \r\n";
const char kEmployeesSql[] =
    "SELECT COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR";
const char kCompanySql[] =
    "SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR";

}  // namespace

Company ReadCompany(sqlite3* db, int company) {
    Statement s(db, kCompanySql);
    s.Bind(1, company);
    if (!s.Step()) {
        throw std::runtime_error("no company " + std::to_string(company));
    }
    Company c;
    c.name = TrimmedRight(s.Text(0));
    c.nit = GeneralText(s.Double(1));
    int size = 0;
    const void* bytes = s.Blob(2, size);
    // The bytes are copied because the statement that owns them is finalized on return.
    c.logo.assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
    return c;
}

// The company must already be written into `sql`, since nothing is bound to that statement. Its
// columns are read by position: 4 employee, 5 contract, 6 unit, 7 percentage. With `batchNames`
// the employees are read once into a map; otherwise one prepared query runs again for each report
// row.
FloorCounts DrawFloor(Sqlite& db, int company, const std::string& sql, FloorCanvas& canvas,
                      const Company& header, bool batchNames) {
    FloorCounts counts;
    std::map<int, std::string> units;
    {
        Statement u(db.Handle(), kUnitsSql);
        u.Bind(1, company);
        while (u.Step()) {
            counts.read += u.ReadRow();
            // Units without a positive code, NULL included, stay out of the map; a report row with
            // such a unit prints no name.
            if (u.Int(1) > 0) {
                units[u.Int(1)] = u.Text(2);
            }
        }
    }
    // A floating-point key works here because both sides read the stored code the same way, and
    // whole numbers of this size are exact in a double.
    std::unordered_map<double, std::string> names;
    if (batchNames) {
        Statement e(db.Handle(), kEmployeesSql);
        e.Bind(1, company);
        while (e.Step()) {
            counts.read += e.ReadRow();
            names[e.Double(0)] = TrimmedRight(e.Text(1)) + " " + TrimmedLeft(e.Text(2));
        }
    }
    Statement employee(db.Handle(), kEmployeeSql);
    Statement rpt(db.Handle(), sql);
    FloorReport report(canvas, header);
    while (rpt.Step()) {
        counts.read += rpt.ReadRow();
        const double code = rpt.Double(4);
        // Stands for the name when no employee matches.
        std::string name = " ";
        if (batchNames) {
            if (auto it = names.find(code); it != names.end()) {
                name = it->second;
            }
        } else {
            employee.Reset();
            employee.Bind(1, company);
            employee.Bind(2, code);
            // Steps to the end of the result, so if several rows matched, the last name would win.
            while (employee.Step()) {
                counts.read += employee.ReadRow();
                name = TrimmedRight(employee.Text(1)) + " " + TrimmedLeft(employee.Text(3));
            }
        }
        const int unit = rpt.Int(6);
        const auto found = units.find(unit);
        report.Row(unit, found == units.end() ? std::string() : found->second, GeneralText(code),
                   name, rpt.Text(5), rpt.Double(7));
    }
    report.Finish();
    counts.pages = report.Pages();
    counts.rows = report.Rows();
    return counts;
}

// ---- Qt's PDF writer ------------------------------------------------------

namespace {

// Turns the report's millimetres into pixels of a 600 dpi PDF page. The constructor leaves the
// painter active on the first page, and Finish completes the file.
class QtFloorCanvas final : public FloorCanvas {
  public:
    QtFloorCanvas(const std::string& path, const Company& company)
        : file_(QString::fromStdString(path)) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write " + path);
        }
        // Bytes that are no readable picture give a null image of width and height 0, which makes
        // the report leave the logo out.
        QImage logo = QImage::fromData(reinterpret_cast<const uchar*>(company.logo.data()),
                                       static_cast<int>(company.logo.size()));
        // Transparent parts are laid over white, so that the image drawn on each page is opaque.
        if (logo.hasAlphaChannel()) {
            QImage flat(logo.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, logo);
            p.end();
            logo = flat;
        }
        logo_ = logo;
        writer_.emplace(&file_);
        // Resolution, version and page size are set before the painter begins, because that starts
        // the first page with them. Margins of zero put the origin at the sheet's corner; the 10
        // mm margin is added to the coordinates instead.
        writer_->setResolution(kDpi);
        writer_->setTitle(QStringLiteral("Relación unidades de distribución y empleado"));
        writer_->setCreator(QStringLiteral("FastReport"));
        writer_->setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
        writer_->setPageLayout(
            QPageLayout(QPageSize(QSizeF(215.9, kPageHeight), QPageSize::Millimeter),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        if (!painter_.begin(&*writer_)) {
            throw std::runtime_error("cannot start the PDF");
        }
        // Keeps the logo from being stored as a lossy JPEG.
        painter_.setRenderHint(QPainter::LosslessImageRendering, true);
        for (int i = 0; i < kFontCount; ++i) {
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPointSizeF(kFloorFaces[i].pt);
            font.setBold(kFloorFaces[i].bold);
            font.setItalic(kFloorFaces[i].italic);
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setKerning(true);
            // Measured against the writer, so ascent and line spacing are in the same 600 dpi
            // pixels as the coordinates.
            const QFontMetricsF metrics(font, &*writer_);
            fonts_[i] = {font, metrics.ascent(), metrics.lineSpacing()};
        }
    }

    void StartPage() override {
        // Beginning the painter has already opened page one; a new page there would leave a blank
        // sheet in front.
        if (pages_++ > 0) {
            writer_->newPage();
        }
    }
    void EndPage() override {}
    void Text(const Frame& f, double bandTop, const std::string& utf8) override {
        if (utf8.empty()) {
            return;
        }
        const QString text = QString::fromStdString(utf8);
        const LoadedFont& font = fonts_[f.font];
        if (f.font != currentFont_) {
            painter_.setFont(font.font);
            currentFont_ = f.font;
        }
        // The left edge gets the 10 mm margin added, while `bandTop` already counts from the top
        // of the sheet. A left of 172.51 gives 182.51 mm, about 4311 pixels.
        double x = (10 + f.left) * kPxPerMm;
        double y = (bandTop + f.top) * kPxPerMm;
        if (f.align == Align::Right) {
            // The measured width is taken off the frame's right edge, so a text wider than its
            // frame runs out to the left.
            x += f.width * kPxPerMm - QFontMetricsF(font.font, &*writer_).horizontalAdvance(text);
        } else if (f.align == Align::CenterVertically) {
            y += (f.height * kPxPerMm - font.lineSpacing) / 2;
        }
        // Qt places text by its baseline, so the ascent is added to the top of the line.
        painter_.drawText(QPointF(x, y + font.ascent), text);
    }
    void Line(double x1, double y, double x2, double thickness) override {
        painter_.setPen(QPen(Qt::black, thickness * kPxPerMm, Qt::SolidLine, Qt::FlatCap));
        painter_.drawLine(QPointF(x1 * kPxPerMm, y * kPxPerMm),
                          QPointF(x2 * kPxPerMm, y * kPxPerMm));
        painter_.setPen(Qt::black);
    }
    void Logo(double x, double y, double w, double h) override {
        painter_.drawImage(QRectF(x * kPxPerMm, y * kPxPerMm, w * kPxPerMm, h * kPxPerMm), logo_);
    }
    void Finish() override {
        // The order matters: ending the painter writes the rest of the PDF, which needs the
        // writer, and the writer needs the open file.
        painter_.end();
        writer_.reset();
        file_.close();
    }
    int LogoWidth() const override { return logo_.width(); }
    int LogoHeight() const override { return logo_.height(); }

  private:
    static constexpr int kDpi = 600;
    static constexpr double kPxPerMm = kDpi / 25.4;
    struct LoadedFont {
        QFont font;
        double ascent = 0;
        double lineSpacing = 0;
    };
    QFile file_;
    QImage logo_;
    // Declared after the file and before the painter: members are destroyed in reverse, so even
    // without Finish the painter goes first and the file last.
    std::optional<QPdfWriter> writer_;
    QPainter painter_;
    LoadedFont fonts_[kFontCount];
    int currentFont_ = -1;
    int pages_ = 0;
};

}  // namespace

// The file is opened and page one begun here, so a path that cannot be written raises before
// anything is drawn.
std::unique_ptr<FloorCanvas> QtCanvas(const std::string& path, const Company& company) {
    return std::make_unique<QtFloorCanvas>(path, company);
}

}  // namespace bench
