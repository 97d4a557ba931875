/*
 * Turns the first sheet of an .xlsx file into rows of cells. ReadWorkbook tests the file on disk,
 * opens it as a zip and has ReadPart unpack each part it needs into memory, then Walk runs an
 * XmlWalker subclass over it. The workbook's list gives a relation id, and the relations turn that
 * id into the sheet's part. Shared strings and styles must be walked before the sheet, because
 * SheetCells looks up their vectors while it parses. A walker reports trouble as a string, which
 * Walk turns into an EReportError through Fail.
 */
#include "platform/reportengine/WorkbookReader.h"

#include <expat.h>
#include <sys/stat.h>
#include <unzip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/reportengine/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace report {

namespace {

// Excel's own bounds: no workbook a spreadsheet writes goes past them.
constexpr uint32_t kMaxRows = 1'048'576;
// Column XFD: 24 * 676 + 6 * 26 + 4 = 16384.
constexpr uint32_t kMaxColumns = 16'384;

// Takes `why` as UTF-8. It does not return, so callers go on without a return of their own after
// the checks that call it.
[[noreturn]] void Fail(const rtl::String& path, const std::string& why) {
    throw EReportError(u"No se puede leer el libro " + rtl::QuotedValue(path) + u": " +
                       rtl::FromUtf8(why));
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// One part of the zip file, unpacked; nullopt when the file has none.
std::optional<std::string> ReadPart(void* zip, const rtl::String& path, const char* name,
                                    const WorkbookLimits& limits) {
    // The 1 asks minizip for a case-sensitive match, so a part whose name differs in case counts
    // as absent.
    if (unzLocateFile(zip, name, 1) != UNZ_OK) {
        return std::nullopt;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        Fail(path, std::string("la parte ") + name + " está dañada");
    }
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        // Gives the bytes unpacked, 0 at the end of the part and a negative number on an error,
        // hence the two tests that follow.
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            unzCloseCurrentFile(zip);
            Fail(path, std::string("la parte ") + name + " está dañada");
        }
        if (n == 0) {
            break;
        }
        // The header's size is the file's word: what counts is what unpacks.
        if (out.size() + static_cast<size_t>(n) > limits.partBytes) {
            unzCloseCurrentFile(zip);
            Fail(path, std::string("la parte ") + name + " pasa de " +
                           std::to_string(limits.partBytes >> 20) + " MB al descomprimirla");
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    // minizip compares the checksum when the part is closed, and only if it was read to its end.
    // The loop above has done that, so a mismatch shows up here.
    if (unzCloseCurrentFile(zip) != UNZ_OK) {
        Fail(path, std::string("la parte ") + name + " está dañada (su suma de control no cuadra)");
    }
    return out;
}

// The local name of an element: "x:c" and "c" are the same cell.
std::string_view LocalName(const XML_Char* name) {
    // The result points into `name` and lives no longer than it does.
    std::string_view n(name);
    const size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Expat passes names and values in turn, ended by a null: name 0, value 1, name 2. The prefix is
// ignored but case is not: "id" finds "r:id", but neither "Id" nor "sheetId". The value belongs to
// expat and lasts only for the callback, so callers copy what they keep.
const XML_Char* Attribute(const XML_Char** attributes, std::string_view wanted) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (LocalName(attributes[i]) == wanted) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// Walks one XML part with expat; a document type declaration (the door to
// entity expansion) is refused.
class XmlWalker {
  public:
    virtual ~XmlWalker() = default;
    virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view text) = 0;

    // Parses `xml`; returns the error, or "" when it parsed.
    std::string Parse(const std::string& xml) {
        // Owned here so that the parser is freed on each return; `parser_` only lends it to Stop
        // while the parse runs.
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate("UTF-8"), XML_ParserFree);
        if (!parser) {
            return "no hay memoria para leerlo";
        }
        parser_ = parser.get();
        // The handlers are plain functions without captures; the user data is how they get back to
        // this object.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(
            parser_,
            [](void* self, const XML_Char* name, const XML_Char** attributes) {
                auto* w = static_cast<XmlWalker*>(self);
                // Expat may still deliver some events after it is told to stop, such as the end of
                // an empty element. The test keeps them from a subclass that has already given up.
                if (w->error_.empty()) {
                    w->Start(LocalName(name), attributes);
                }
            },
            [](void* self, const XML_Char* name) {
                auto* w = static_cast<XmlWalker*>(self);
                if (w->error_.empty()) {
                    w->End(LocalName(name));
                }
            });
        // Expat may split one text into several calls, so a subclass has to append the pieces and
        // wait for the end tag.
        XML_SetCharacterDataHandler(parser_, [](void* self, const XML_Char* s, int len) {
            auto* w = static_cast<XmlWalker*>(self);
            if (w->error_.empty()) {
                w->Text(std::string_view(s, static_cast<size_t>(len)));
            }
        });
        XML_SetStartDoctypeDeclHandler(
            parser_, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
                static_cast<XmlWalker*>(self)->Stop("lleva una declaración de tipo de documento");
            });
        // The whole part goes in as one final buffer, so an element left open at its end is an
        // error too.
        const bool parsed =
            XML_Parse(parser_, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
        // A stopped parse also fails in expat. The reason given to Stop is kept in that case, and
        // expat's own message serves only when there is none.
        if (error_.empty() && !parsed) {
            error_ = std::string("no es XML válido (") +
                     XML_ErrorString(XML_GetErrorCode(parser_)) + ", línea " +
                     std::to_string(XML_GetCurrentLineNumber(parser_)) + ")";
        }
        parser_ = nullptr;
        return error_;
    }

  protected:
    // Keeps the first reason and ends the parse for good (XML_FALSE: it can't be resumed). It may
    // be called only from a handler, since `parser_` is null outside Parse. Recording the reason
    // instead of throwing means a refusal does not unwind through expat's C code.
    void Stop(const std::string& why) {
        if (error_.empty()) {
            error_ = why;
        }
        XML_StopParser(parser_, XML_FALSE);
    }

  private:
    XML_Parser parser_ = nullptr;
    std::string error_;
};

// The first sheet's part, from the workbook's list and its relations.
class FirstSheetId : public XmlWalker {
  public:
    std::string id;
    void Start(std::string_view name, const XML_Char** attributes) override {
        // The first <sheet> with an id wins, in the order of the workbook's list; one without an
        // id is passed over.
        if (name == "sheet" && id.empty()) {
            if (const XML_Char* r = Attribute(attributes, "id")) {
                id = r;
            }
        }
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
};

class RelationTarget : public XmlWalker {
  public:
    explicit RelationTarget(std::string wanted) : wanted_(std::move(wanted)) {}
    std::string target;
    void Start(std::string_view name, const XML_Char** attributes) override {
        const XML_Char* id = Attribute(attributes, "Id");
        const XML_Char* t = Attribute(attributes, "Target");
        // Ids are compared exactly, and a later relation with the same id replaces an earlier one.
        if (name == "Relationship" && id != nullptr && t != nullptr && wanted_ == id) {
            target = t;
        }
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

  private:
    std::string wanted_;
};

// "0.00%" gives true. In 0"%" the sign falls between quotes, and in 0\% the backslash skips it, so
// both give false.
bool IsPercentFormat(std::string_view code) {
    // A '%' that is not a literal (quoted or escaped) scales by 100.
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"') {
            quoted = !quoted;
        } else if (code[i] == '\\') {
            ++i;
        } else if (code[i] == '%' && !quoted) {
            return true;
        }
    }
    return false;
}

// Which cell styles show a percentage.
class PercentStyles : public XmlWalker {
  public:
    std::vector<bool> percent;  // by style index
    explicit PercentStyles(uint64_t limit) : limit_(limit) {}
    void Start(std::string_view name, const XML_Char** attributes) override {
        // The custom formats stand before <cellXfs> in the styles part, so `formats_` is filled by
        // the time the <xf> elements look into it.
        if (name == "numFmt") {
            const XML_Char* id = Attribute(attributes, "numFmtId");
            const XML_Char* code = Attribute(attributes, "formatCode");
            if (id != nullptr && code != nullptr) {
                formats_[std::atol(id)] = IsPercentFormat(code);
            }
        } else if (name == "cellXfs") {
            // <xf> also appears in <cellStyleXfs>. Counting those would shift the indices that the
            // cells' "s" attribute refers to.
            inCellXfs_ = true;
        } else if (name == "xf" && inCellXfs_) {
            if (percent.size() >= limit_) {
                Stop("tiene demasiados estilos");
                return;
            }
            const XML_Char* id = Attribute(attributes, "numFmtId");
            const long n = id != nullptr ? std::atol(id) : 0;
            // A format defined in the file goes before the built-in meaning of its number. With
            // 164 defined as "0.0%", an <xf> with numFmtId 164 adds true; an <xf> without a
            // numFmtId counts as 0 and adds false unless 0 is redefined.
            const auto custom = formats_.find(n);
            // 9 and 10 are the built-in 0 % and 0.00 %.
            percent.push_back(custom != formats_.end() ? custom->second : (n == 9 || n == 10));
        }
    }
    void End(std::string_view name) override {
        if (name == "cellXfs") {
            inCellXfs_ = false;
        }
    }
    void Text(std::string_view) override {}

  private:
    uint64_t limit_;
    std::map<long, bool> formats_;
    bool inCellXfs_ = false;
};

// The shared strings: the texts of <t> in each <si>, runs joined, phonetic
// readings left out.
class SharedStrings : public XmlWalker {
  public:
    explicit SharedStrings(const WorkbookLimits& limits) : limits_(limits) {}
    std::vector<rtl::String> strings;
    void Start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            // Uses the limit on cells, and is tested before the new string is collected, so the
            // list stops at that size.
            if (strings.size() >= limits_.cells) {
                Stop("tiene demasiados textos");
                return;
            }
            current_.clear();
            inItem_ = true;
        } else if (name == "rPh") {
            // A depth, not a flag: text counts again only once each open <rPh> has closed.
            ++phonetic_;
        } else if (name == "t") {
            inText_ = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "si" && inItem_) {
            // An <si> without text still adds an empty string. Skipping it would move each later
            // string down by one, and cells would show the wrong text.
            strings.push_back(rtl::FromUtf8(current_));
            inItem_ = false;
        } else if (name == "rPh") {
            --phonetic_;
        } else if (name == "t") {
            inText_ = false;
        }
    }
    void Text(std::string_view text) override {
        if (inItem_ && inText_ && phonetic_ == 0) {
            current_.append(text);
        }
    }

  private:
    // A reference: the limits must outlive the walker.
    const WorkbookLimits& limits_;
    std::string current_;
    bool inItem_ = false;
    bool inText_ = false;
    int phonetic_ = 0;
};

// "B12" → column 1; false for a reference that is none or beyond the bounds.
bool ParseReference(std::string_view ref, uint32_t& column, uint32_t& row) {
    size_t i = 0;
    // Letters are digits from 1 to 26 in base 26: "AB" is 1 * 26 + 2 = 28, stored as column 27.
    // Stopping at three letters and eight digits keeps the numbers small; whatever is left over
    // fails the test below.
    uint64_t c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) {
        c = c * 26 + static_cast<uint64_t>(ref[i] - 'A' + 1);
        ++i;
    }
    uint64_t r = 0;
    const size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - digits < 8) {
        r = r * 10 + static_cast<uint64_t>(ref[i] - '0');
        ++i;
    }
    // Refuses a reference without letters or digits, with anything after them ("B12x", "$B$12",
    // "b12"), or out of bounds. The outputs are written only past this point, the column from 0
    // and the row from 1.
    if (c == 0 || c > kMaxColumns || i == digits || i != ref.size() || r == 0 || r > kMaxRows) {
        return false;
    }
    column = static_cast<uint32_t>(c - 1);
    row = static_cast<uint32_t>(r);
    return true;
}

// Follows row, cell and value as nested states: <row> sets the row, <c> the column, type and
// style, <v> or <t> collects text, and the end of <c> hands it to AddCell. Rows and columns must
// rise, so the result needs no sorting.
class SheetCells : public XmlWalker {
  public:
    SheetCells(const WorkbookLimits& limits, const std::vector<rtl::String>& shared,
               const std::vector<bool>& percentStyles)
        : limits_(limits), shared_(shared), percentStyles_(percentStyles) {}
    std::vector<WorkbookRow> rows;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "row") {
            const XML_Char* r = Attribute(attributes, "r");
            // A row without a number follows the one before. `row_` starts at 0, so a first row
            // numbered 0 is refused, as is a repeated number.
            const uint32_t number = r != nullptr ? static_cast<uint32_t>(std::atol(r)) : row_ + 1;
            if (number <= row_ || number > kMaxRows) {
                Stop("sus filas no van en orden");
                return;
            }
            row_ = number;
            column_ = 0;
            inRow_ = true;
        } else if (name == "c" && inRow_) {
            uint32_t column = column_;
            uint32_t row = row_;
            if (const XML_Char* ref = Attribute(attributes, "r")) {
                // `column_` is the next free column. After B12 it is 2, so D12 passes and leaves a
                // gap, while A12 or a second B12 is refused; so is a cell that names another row.
                if (!ParseReference(ref, column, row) || row != row_ || column < column_) {
                    Stop(std::string("la celda ") + ref + " no está en su lugar");
                    return;
                }
            } else if (column >= kMaxColumns) {
                Stop("una fila pasa de " + std::to_string(kMaxColumns) + " columnas");
                return;
            }
            // Counts cells without a value too, even though AddCell drops them, so the limit
            // bounds the work as well as the result.
            if (++cells_ > limits_.cells) {
                Stop("tiene demasiadas celdas");
                return;
            }
            const XML_Char* t = Attribute(attributes, "t");
            // A cell without a type is a number, and one without a style uses style 0. A style
            // past the end of the list just means no percentage.
            type_ = t != nullptr ? t : "n";
            const XML_Char* s = Attribute(attributes, "s");
            const size_t style = s != nullptr ? static_cast<size_t>(std::atol(s)) : 0;
            percent_ = style < percentStyles_.size() && percentStyles_[style];
            cellColumn_ = column;
            column_ = column + 1;
            value_.clear();
            inCell_ = true;
        } else if (inCell_ && (name == "v" || name == "t")) {
            // <v> holds the value and <t> the text of an inline string, whose runs are joined in
            // `value_`. A formula's <f> is not collected.
            inValue_ = true;
        }
    }

    void End(std::string_view name) override {
        if (name == "v" || name == "t") {
            inValue_ = false;
        } else if (name == "c" && inCell_) {
            inCell_ = false;
            AddCell();
        } else if (name == "row") {
            inRow_ = false;
        }
    }

    void Text(std::string_view text) override {
        if (inValue_) {
            // The count is in bytes: a character takes at most four in UTF-8, so 32767 * 4 =
            // 131068 leaves room for the longest text allowed, whatever its letters.
            if (value_.size() + text.size() > 32767 * 4) {
                Stop("una celda pasa de 32767 caracteres");
                return;
            }
            value_.append(text);
        }
    }

  private:
    void AddCell() {
        WorkbookCell cell;
        cell.column = cellColumn_;
        if (type_ == "s") {
            char* end = nullptr;
            // The value is an index into the shared strings: "7" needs at least eight of them. An
            // empty value, or one with anything after the digits, is refused.
            const unsigned long index = std::strtoul(value_.c_str(), &end, 10);
            if (value_.empty() || *end != '\0' || index >= shared_.size()) {
                Stop("una celda nombra un texto que el libro no tiene");
                return;
            }
            cell.text = shared_[index];
        } else if (type_ == "n") {
            if (value_.empty()) {
                // Returns before a row is added, so a row of styled blanks leaves no trace. An
                // empty cell of another type, such as str, is kept as an empty text.
                return;  // a cell with a style and no value
            }
            cell.kind = WorkbookCell::Kind::Number;
            // Kept as the file writes it, neither converted nor scaled: a cell shown as 33.4 %
            // stays "0.334" with `percent` set.
            cell.text = rtl::FromUtf8(value_);
            cell.percent = percent_;
        } else {
            // inlineStr, str (a formula's text), b, e, d: their text.
            cell.text = rtl::FromUtf8(value_);
        }
        // The row is added with its first kept cell, so no row in the result is empty.
        if (rows.empty() || rows.back().number != row_) {
            rows.push_back({row_, {}});
        }
        rows.back().cells.push_back(std::move(cell));
    }

    // These refer to the caller's limits and to the vectors of the other two walkers, which must
    // be filled before Parse and outlive this object.
    const WorkbookLimits& limits_;
    const std::vector<rtl::String>& shared_;
    const std::vector<bool>& percentStyles_;
    uint32_t row_ = 0;
    uint32_t column_ = 0;
    uint32_t cellColumn_ = 0;
    uint64_t cells_ = 0;
    std::string type_;
    std::string value_;
    bool percent_ = false;
    bool inRow_ = false;
    bool inCell_ = false;
    bool inValue_ = false;
};

void Walk(XmlWalker& walker, const std::string& xml, const rtl::String& path,
          const std::string& part) {
    const std::string error = walker.Parse(xml);
    if (!error.empty()) {
        Fail(path, "la parte " + part + " " + error);
    }
}

// "worksheets/sheet1.xml" beside xl/workbook.xml, or "/xl/..." from the root.
std::string SheetPartName(const std::string& target) {
    // Names inside the zip have no leading slash: "/xl/worksheets/sheet1.xml" and
    // "worksheets/sheet1.xml" both give "xl/worksheets/sheet1.xml".
    if (!target.empty() && target.front() == '/') {
        return target.substr(1);
    }
    return "xl/" + target;
}

}  // namespace

bool LooksLikeWorkbook(std::string_view firstBytes) {
    // substr stops at the end of a shorter input, so fewer than four bytes, or none, give false.
    return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

std::vector<WorkbookRow> ReadWorkbook(const rtl::String& path, const WorkbookLimits& limits) {
    const std::string file = rtl::ToUtf8(path);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        Fail(path, std::strerror(errno));
    }
    // Comes before the open, so a directory or a pipe is refused without being read.
    if (!S_ISREG(st.st_mode)) {
        Fail(path, "no es un archivo");
    }
    if (static_cast<uint64_t>(st.st_size) > limits.fileBytes) {
        Fail(path, "pasa de " + std::to_string(limits.fileBytes >> 20) + " MB");
    }
    // The owner closes the zip when a Fail below throws, as well as on the normal return.
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(file.c_str()));
    if (!zip) {
        Fail(path, "no es un libro de Excel (.xlsx)");
    }
    const std::optional<std::string> workbook =
        ReadPart(zip.get(), path, "xl/workbook.xml", limits);
    const std::optional<std::string> relations =
        ReadPart(zip.get(), path, "xl/_rels/workbook.xml.rels", limits);
    if (!workbook || !relations) {
        Fail(path, "no es un libro de Excel (.xlsx): no tiene la lista de hojas");
    }
    FirstSheetId first;
    Walk(first, *workbook, path, "xl/workbook.xml");
    RelationTarget target(first.id);
    Walk(target, *relations, path, "xl/_rels/workbook.xml.rels");
    // Tested after both walks: with no sheet the id is empty, and whatever the relations gave for
    // it is not used.
    if (first.id.empty() || target.target.empty()) {
        Fail(path, "no tiene ninguna hoja");
    }
    const std::string sheetName = SheetPartName(target.target);
    const std::optional<std::string> sheet = ReadPart(zip.get(), path, sheetName.c_str(), limits);
    if (!sheet) {
        Fail(path, "le falta la hoja " + sheetName);
    }

    SharedStrings shared(limits);
    // This part and the styles may be absent. Without strings, a cell that refers to one is
    // refused; without styles, no number is a percentage.
    if (const auto xml = ReadPart(zip.get(), path, "xl/sharedStrings.xml", limits)) {
        Walk(shared, *xml, path, "xl/sharedStrings.xml");
    }
    PercentStyles styles(limits.cells);
    if (const auto xml = ReadPart(zip.get(), path, "xl/styles.xml", limits)) {
        Walk(styles, *xml, path, "xl/styles.xml");
    }
    SheetCells cells(limits, shared.strings, styles.percent);
    Walk(cells, *sheet, path, sheetName);
    // `rows` is a member, not a local variable, so without the move the whole result would be
    // copied.
    return std::move(cells.rows);
}

}  // namespace report
