/*
 * Turns rows of variants into an XLSX workbook through libxlsxwriter. A writer opens the target
 * file and the workbook together; AddSheet writes a title row, AddRow turns values into typed
 * cells, and Commit closes the workbook and only then puts the file in place. The shared State
 * carries the open sheet, its columns and the next free row, so that a sheet that fills goes on
 * under a numbered name. ExportXlsx feeds the writer with the data cells kept in prepared pages,
 * WriteXlsx with sheets already in memory.
 */
#include "platform/reportengine/Spreadsheet.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/detail/Files.h"
#include "platform/reportengine/detail/Progress.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace report {

namespace {

constexpr lxw_row_t kMaxRows = LXW_ROW_MAX;  // the title row included
constexpr size_t kMaxCellText = 32767;

// Sheet names: at most 31 characters, none of []:*?/\ and not empty.
std::string SheetName(rtl::StringView name, int part) {
    // Each forbidden character becomes one underscore, so the length does not change: "a/b" gives
    // "a_b".
    rtl::String clean;
    for (char16_t c : name) {
        clean += std::u16string_view(u"[]:*?/\\").find(c) == std::u16string_view::npos ? c : u'_';
    }
    clean = rtl::Trim(clean);
    if (clean.empty()) {
        clean = u"Hoja";
    }
    // The suffix counts against the 31 characters, so it is the name that gets cut, not the
    // number: " (2)" takes 4 and leaves 27 for the name.
    const rtl::String suffix = part > 1 ? u" (" + rtl::IntToStr(part) + u")" : rtl::String();
    if (clean.size() + suffix.size() > 31) {
        // Cut between words when a word boundary is not too far back.
        const size_t room = 31 - suffix.size();
        // A space at `room` itself also counts, as the cut drops it. With 31 characters of room, a
        // last space at 20 cuts there; one at 10 lies before the half (15), so the name is cut at
        // 31.
        const size_t space = clean.rfind(u' ', room);
        clean.resize(space != rtl::String::npos && space >= room / 2 ? space : room);
    }
    return rtl::ToUtf8(clean + suffix);
}

// What XML can carry (no hidden controls, rtl::IsHiddenControl), and no
// more than a cell holds.
std::string CellText(rtl::StringView text) {
    // VisibleText may answer with a view of `scratch`, which therefore has to outlive the
    // conversion. The text is cut first: a longer string would make the library return an error,
    // and Check would end the whole export.
    rtl::String scratch;
    return rtl::ToUtf8(rtl::VisibleText(text.substr(0, kMaxCellText), scratch));
}

double DefaultWidth(const SheetColumn& c) {
    double width = 14;
    switch (c.kind) {
        case SheetColumn::Kind::Text:
            width = 24;
            break;
        case SheetColumn::Kind::Number:
        case SheetColumn::Kind::Integer:
            width = 12;
            break;
        case SheetColumn::Kind::Percent:
            width = 11;
            break;
        case SheetColumn::Kind::Date:
            width = 11;
            break;
        case SheetColumn::Kind::DateTime:
            width = 19;
            break;
    }
    // The title may ask for more than the kind does: a Number column is 12 wide, but with a title
    // of 20 characters it gets 22.
    return std::max(width, static_cast<double>(c.title.size()) + 2);
}

// Gives false for what is not a finite number, and AddRow then writes the value as text. `out` may
// already be changed at that point (an infinite double), so it counts only when the answer is
// true.
bool AsNumber(const rtl::Variant& v, double& out) {
    const auto& raw = v.Raw();
    if (const auto* d = std::get_if<double>(&raw)) {
        out = *d;
        return std::isfinite(out);
    }
    if (const auto* i = std::get_if<int32_t>(&raw)) {
        out = *i;
        return true;
    }
    if (const auto* i = std::get_if<int64_t>(&raw)) {
        out = static_cast<double>(*i);
        return true;
    }
    if (const auto* s = std::get_if<rtl::String>(&raw)) {
        const rtl::String text = rtl::Trim(*s);
        if (text.empty()) {
            return false;
        }
        try {
            // The separators are fixed here rather than taken from the program's settings, because
            // a data cell such as "1234.50" must read the same wherever the export runs.
            out = rtl::StrToDouble(text, rtl::FormatSettings{u'.', u','});
        } catch (const rtl::EConvertError&) {
            return false;
        }
        return std::isfinite(out);
    }
    return false;
}

// Days since 1899-12-30: what a spreadsheet counts dates in.
bool AsSerialDate(const rtl::Variant& v, double& out) {
    const auto& raw = v.Raw();
    if (const auto* t = std::get_if<rtl::DateTime>(&raw)) {
        out = t->value;
        return true;
    }
    if (const auto* s = std::get_if<rtl::String>(&raw)) {
        rtl::DateTime t;
        if (rtl::DateTime::FromIso(rtl::ToUtf8(rtl::Trim(*s)), t)) {
            out = t.value;
            return true;
        }
    }
    return false;
}

// The library prints numbers (cell values, column widths) with the C
// library under the thread's locale: a decimal comma there would make the
// workbook unreadable. Every call into it runs with C numbers, on this
// thread only.
class CNumbers {
  public:
    // If the locale cannot be made, `c_` stays null and the thread keeps the locale it had; the
    // destructor then has nothing to undo.
    CNumbers() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_ != static_cast<locale_t>(nullptr)) {
            previous_ = uselocale(c_);
        }
    }
    ~CNumbers() {
        if (c_ != static_cast<locale_t>(nullptr)) {
            // The thread must leave the locale before it is freed. Objects may nest, as when
            // AddRow calls AddSheet: each puts back what it found, in reverse order.
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

  private:
    locale_t c_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

// What a writer keeps between calls. The workbook owns the sheets and formats pointed to here, so
// none of them may be used once workbook_close has run. `sheet` is null until a sheet is begun,
// `row` is the next row to write (0 is the title row), and `done` says that Commit has taken over
// closing the workbook.
struct XlsxWriter::State {
    rtl::String path;
    std::unique_ptr<detail::TargetFile> file;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* title = nullptr;
    lxw_format* integer = nullptr;
    lxw_format* percent = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    rtl::String sheetName;
    std::vector<SheetColumn> columns;
    std::set<std::string> used;
    lxw_row_t row = 0;
    bool done = false;

    [[noreturn]] void Fail(const std::string& why) const {
        throw EReportError(u"No se puede escribir la hoja de cálculo '" + path + u"': " +
                           rtl::FromUtf8(why));
    }
    void Check(lxw_error error) const {
        if (error != LXW_NO_ERROR) {
            Fail(lxw_strerror(error));
        }
    }
    // The filter needs the last row, which is known only when the sheet ends: `row - 1`, as `row`
    // is already one past it. Without columns there is nothing to filter, and `size() - 1` would
    // wrap around.
    void EndSheet() {
        if (sheet != nullptr && !columns.empty()) {
            Check(worksheet_autofilter(sheet, 0, 0, row - 1,
                                       static_cast<lxw_col_t>(columns.size() - 1)));
        }
    }
    void BeginSheet() {
        // Ends the sheet that has just filled. Coming from AddSheet this does nothing, since
        // `sheet` is null by then.
        EndSheet();
        std::string name;
        // Tries part numbers until a name is free: a second "Ventas" becomes "Ventas (2)", whether
        // the first one filled up or the caller began two sheets of that name.
        for (int part = 1; name.empty() || used.contains(name); ++part) {
            name = SheetName(sheetName, part);
        }
        used.insert(name);
        sheet = workbook_add_worksheet(workbook, name.c_str());
        if (sheet == nullptr) {
            Fail("no se pudo agregar la hoja");
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            const SheetColumn& col = columns[c];
            const auto n = static_cast<lxw_col_t>(c);
            Check(worksheet_set_column(sheet, n, n, col.width > 0 ? col.width : DefaultWidth(col),
                                       nullptr));
            Check(worksheet_write_string(sheet, 0, n, CellText(col.title).c_str(), title));
        }
        if (!columns.empty()) {
            worksheet_freeze_panes(sheet, 1, 0);
        }
        row = 1;
    }
};

XlsxWriter::XlsxWriter(const rtl::String& path) : state_(std::make_unique<State>()) {
    const CNumbers numbers;
    State& s = *state_;
    s.path = path;
    if (path.empty()) {
        throw EReportError(u"No se indicó un nombre de archivo para la hoja de cálculo");
    }
    s.file = std::make_unique<detail::TargetFile>(path);
    // Rows go to a temporary file of the library's own as they come; the
    // library opens its file by name: the name of the file just made.
    lxw_workbook_options options = {};
    // In this mode the library keeps only the current row, so cells must be written in row order;
    // AddRow never goes back to an earlier row. Zip64 lifts the 4 GB limit of plain zip files.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    s.workbook = workbook_new_opt(s.file->DescriptorPath().c_str(), &options);
    if (s.workbook == nullptr) {
        s.Fail("no se pudo crear el libro");
    }
    s.title = workbook_add_format(s.workbook);
    format_set_bold(s.title);
    s.integer = workbook_add_format(s.workbook);
    format_set_num_format(s.integer, "0");
    s.percent = workbook_add_format(s.workbook);
    // This format shows a value times 100, which is why AddRow divides percentages by 100.
    format_set_num_format(s.percent, "0.00%");
    s.date = workbook_add_format(s.workbook);
    format_set_num_format(s.date, "dd/mm/yyyy");
    s.dateTime = workbook_add_format(s.workbook);
    format_set_num_format(s.dateTime, "dd/mm/yyyy hh:mm:ss");
}

XlsxWriter::~XlsxWriter() {
    const CNumbers numbers;
    State& s = *state_;
    // Closing is also what frees the workbook, so an abandoned writer still closes it. The result
    // is ignored because the file is not committed, and `state_` releases the file only after this
    // body has run.
    if (!s.done && s.workbook != nullptr) {
        workbook_close(s.workbook);
    }
}

void XlsxWriter::AddSheet(rtl::StringView name, std::vector<SheetColumn> columns) {
    const CNumbers numbers;
    State& s = *state_;
    // The old sheet's filter is set from `columns`, so it must end before they are replaced.
    // Clearing `sheet` then keeps BeginSheet from ending it again with the new columns.
    s.EndSheet();
    s.sheet = nullptr;
    s.sheetName = rtl::String(name);
    s.columns = std::move(columns);
    s.BeginSheet();
}

void XlsxWriter::AddRow(std::span<const rtl::Variant> values) {
    const CNumbers numbers;
    State& s = *state_;
    if (s.sheet == nullptr) {
        AddSheet(u"Hoja", {});
    }
    // Row indexes start at 0, so a sheet is full when `row` reaches the limit; the row then goes
    // below the title of a new sheet.
    if (s.row >= kMaxRows) {
        s.BeginSheet();
    }
    // Values beyond the columns are dropped, and columns without a value keep an empty cell.
    for (size_t c = 0; c < values.size() && c < s.columns.size(); ++c) {
        const rtl::Variant& v = values[c];
        if (v.IsEmpty()) {
            continue;
        }
        const auto col = static_cast<lxw_col_t>(c);
        double number = 0;
        lxw_format* format = nullptr;
        bool numeric = false;
        switch (s.columns[c].kind) {
            case SheetColumn::Kind::Text:
                break;
            case SheetColumn::Kind::Number:
                numeric = AsNumber(v, number);
                break;
            case SheetColumn::Kind::Integer:
                numeric = AsNumber(v, number);
                format = s.integer;
                break;
            case SheetColumn::Kind::Percent:
                numeric = AsNumber(v, number);
                // Values come in percentage points: 33.4 is stored as 0.334 and shown as 33.40%.
                number /= 100;
                format = s.percent;
                break;
            case SheetColumn::Kind::Date:
                numeric = AsSerialDate(v, number);
                format = s.date;
                break;
            case SheetColumn::Kind::DateTime:
                numeric = AsSerialDate(v, number);
                format = s.dateTime;
                break;
        }
        if (numeric) {
            s.Check(worksheet_write_number(s.sheet, s.row, col, number, format));
            continue;
        }
        // Reached by Text columns and by values that do not fit their column's kind, such as "n/a"
        // under Number. A text of nothing but blanks leaves the cell empty.
        const std::string text = CellText(rtl::TrimRight(v.AsString()));
        if (!text.empty()) {
            s.Check(worksheet_write_string(s.sheet, s.row, col, text.c_str(), nullptr));
        }
    }
    ++s.row;
}

void XlsxWriter::Commit() {
    const CNumbers numbers;
    State& s = *state_;
    // A workbook needs at least one sheet, so one is begun when the caller added none.
    if (s.sheet == nullptr) {
        AddSheet(u"Hoja", {});
    }
    s.EndSheet();
    // Set before the close, so that the destructor does not close the workbook a second time when
    // this close reports an error.
    s.done = true;
    const lxw_error error = workbook_close(s.workbook);
    s.workbook = nullptr;
    if (error != LXW_NO_ERROR) {
        s.Fail(lxw_strerror(error));
    }
    // Comes last: the target is replaced only after the library has written and closed the
    // workbook without error.
    s.file->Commit();
}

// Gives false only when ConfirmTarget does. An exception on the way leaves the writer uncommitted,
// and the target as it was.
bool ExportXlsx(const PreparedReport& report, const rtl::String& path,
                const XlsxExportOptions& options) {
    if (!detail::ConfirmTarget(path, options)) {
        return false;
    }
    std::vector<SheetColumn> columns;
    for (size_t c = 0; c < report.dataColumns.size(); ++c) {
        columns.push_back({report.dataColumns[c],
                           c < report.dataKinds.size() ? report.dataKinds[c] : CellKind::Text});
    }
    XlsxWriter writer(path);
    writer.AddSheet(options.sheetName.empty() ? report.title : options.sheetName, columns);
    detail::PageProgress progress(options.showProgress, report.title, report.PageCount(),
                                  options.progress);
    const size_t width = columns.size();
    std::vector<rtl::Variant> row(width);
    for (int i = 0; i < report.PageCount(); ++i) {
        const std::shared_ptr<const Page> page = report.GetPage(i);
        // A page keeps its data cells in one flat run, `width` to a row: with 4 columns, 12 cells
        // make rows starting at 0, 4 and 8. Without the `width > 0` test the step would be 0 and
        // the loop would not end.
        for (size_t c = 0; width > 0 && c + width <= page->CellCount(); c += width) {
            for (size_t f = 0; f < width; ++f) {
                const rtl::StringView cell = page->Cell(c + f);
                // An empty cell becomes an unassigned value, which AddRow skips, so that the
                // spreadsheet sees a blank cell and not an empty text.
                row[f] = cell.empty() ? rtl::Variant() : rtl::Variant(rtl::String(cell));
            }
            writer.AddRow(row);
        }
        progress.PageDone(i + 1);
    }
    writer.Commit();
    return true;
}

// Asks nothing about the target and shows no progress, unlike ExportXlsx. With no sheets at all,
// Commit still produces a workbook with one empty sheet.
void WriteXlsx(const rtl::String& path, const std::vector<Sheet>& sheets) {
    XlsxWriter writer(path);
    for (const Sheet& sheet : sheets) {
        writer.AddSheet(sheet.name, sheet.columns);
        for (const auto& row : sheet.rows) {
            writer.AddRow(row);
        }
    }
    writer.Commit();
}

}  // namespace report
