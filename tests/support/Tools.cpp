/*
 * Lets tests look into PDF and xlsx files with command-line tools. RunTool starts a program and
 * captures its output, and the PDF and workbook readers build on it. The workbook parts, unpacked
 * by unzip, are searched as plain text rather than parsed, so the helpers count on tags without a
 * prefix and attributes in double quotes. RunTool reports failure as an empty string, which
 * callers cannot tell from a tool that printed nothing.
 */
#include "tests/support/Tools.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

// POSIX leaves this declaration to the program. Passing it on gives the tools the test's own
// environment.
extern char** environ;

namespace testing_support {

// Exactly "true" counts; CI=1 does not.
bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The first match in PATH order wins. Empty entries, which a shell reads as the current folder,
// are passed over.
std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) {
            return folder + "/" + name;
        }
    }
    return {};
}

bool HaveTool(const std::string& name) {
    return !FindTool(name).empty();
}

// Gives the standard output of a program that exits with 0, else an empty string, even if it had
// printed something. `argv` needs at least the program's name.
std::string RunTool(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end; standard error stays the test's.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    // By reference: the pointers lead into the strings of `args`, which must stay alive and
    // unchanged until the program is spawned.
    for (std::string& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading, or read() would never see the end
    // of the output.
    close(pipeFds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        // Reads to the end before waiting for the child, which would block on a full pipe and
        // never exit. A read interrupted by a signal is tried again.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                out.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // waitpid runs only if the spawn succeeded, as there is no child otherwise.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    return out;
}

// A page number of 0 or less leaves its option out: 2 and 0 give "-f 2" alone, from page 2 to the
// end.
std::string PdfText(const std::string& path, int first, int last) {
    std::vector<std::string> argv = {"pdftotext", "-layout"};
    if (first > 0) {
        argv.insert(argv.end(), {"-f", std::to_string(first)});
    }
    if (last > 0) {
        argv.insert(argv.end(), {"-l", std::to_string(last)});
    }
    // "-" sends the text to standard output, where RunTool picks it up.
    argv.insert(argv.end(), {path, "-"});
    return RunTool(argv);
}

std::string PdfInfo(const std::string& path) {
    return RunTool({"pdfinfo", path});
}

namespace {

// The text of an attribute of the element that starts at `tag`.
std::string Attribute(const std::string& xml, size_t tag, const std::string& name) {
    const size_t end = xml.find('>', tag);
    // The leading space makes the name match whole: "t" is not found at the end of a longer
    // attribute name. A match beyond `end` belongs to a later element and counts as absent.
    const std::string key = " " + name + "=\"";
    const size_t at = xml.find(key, tag);
    if (at == std::string::npos || at > end) {
        return {};
    }
    const size_t start = at + key.size();
    return xml.substr(start, xml.find('"', start) - start);
}

// A single pass, so "&amp;lt;" becomes "&lt;" and not "<". Entities outside the five named ones,
// such as "&#10;", stay as written.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        const std::string entity = text.substr(i + 1, semi - i - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else {
            out += "&" + entity + ";";
        }
        i = semi;
    }
    return out;
}

// The texts of the <t> elements between `from` and `to`.
std::string Texts(const std::string& xml, size_t from, size_t to) {
    std::string out;
    for (size_t t = xml.find("<t", from); t != std::string::npos && t < to;
         t = xml.find("<t", t + 1)) {
        // Other tags begin with "<t" too; only <t> itself, with or without attributes, holds text.
        // Several of them, as in a text of mixed fonts, are joined into one.
        if (xml[t + 2] != '>' && xml[t + 2] != ' ') {
            continue;
        }
        const size_t start = xml.find('>', t) + 1;
        out += Unescaped(xml.substr(start, xml.find("</t>", start) - start));
    }
    return out;
}

// Built-in formats are known by number alone, without a code in styles.xml. A number not listed
// here comes back as, say, "#4", so that a failed check shows it.
std::string BuiltInFormat(int id) {
    switch (id) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 14:
            return "mm-dd-yy";
        case 22:
            return "m/d/yy h:mm";
        default:
            return "#" + std::to_string(id);
    }
}

}  // namespace

std::vector<std::string> XlsxSheetNames(const std::string& path) {
    const std::string xml = RunTool({"unzip", "-p", path, "xl/workbook.xml"});
    std::vector<std::string> names;
    // The space after the name keeps the enclosing <sheets> element out.
    for (size_t at = xml.find("<sheet "); at != std::string::npos;
         at = xml.find("<sheet ", at + 1)) {
        names.push_back(Unescaped(Attribute(xml, at, "name")));
    }
    return names;
}

// `index` counts from 1 and picks the part sheet<index>.xml, without consulting the workbook. Rows
// and cells come as the XML lists them, so one left out there leaves no gap here: a cell's place
// is in its ref, not in its position in the vector.
std::vector<std::vector<XlsxCell>> XlsxSheet(const std::string& path, int index) {
    const std::string sheet =
        RunTool({"unzip", "-p", path, "xl/worksheets/sheet" + std::to_string(index) + ".xml"});
    // A workbook written row by row keeps its texts in the cells.
    const std::string parts = RunTool({"unzip", "-Z1", path});
    const std::string shared = parts.find("xl/sharedStrings.xml") != std::string::npos
                                   ? RunTool({"unzip", "-p", path, "xl/sharedStrings.xml"})
                                   : std::string();
    const std::string styles = RunTool({"unzip", "-p", path, "xl/styles.xml"});
    std::vector<std::string> strings;
    for (size_t si = shared.find("<si>"); si != std::string::npos;
         si = shared.find("<si>", si + 1)) {
        // The position in `strings` matters: cells refer to shared texts by it, counted from 0.
        strings.push_back(Texts(shared, si, shared.find("</si>", si)));
    }
    std::map<int, std::string> custom;
    for (size_t f = styles.find("<numFmt "); f != std::string::npos;
         f = styles.find("<numFmt ", f + 1)) {
        custom[std::stoi(Attribute(styles, f, "numFmtId"))] =
            Unescaped(Attribute(styles, f, "formatCode"));
    }
    std::vector<std::string> formats;
    // Other lists in styles.xml hold <xf> elements as well, but a cell's style number counts only
    // those within <cellXfs>.
    const size_t xfs = styles.find("<cellXfs");
    const size_t xfsEnd = styles.find("</cellXfs>");
    for (size_t x = styles.find("<xf ", xfs); x != std::string::npos && x < xfsEnd;
         x = styles.find("<xf ", x + 1)) {
        // The "0" in front turns a missing attribute into format 0, General, instead of an
        // exception; "14" becomes "014", still 14 in base ten.
        const int id = std::stoi("0" + Attribute(styles, x, "numFmtId"));
        formats.push_back(custom.contains(id) ? custom[id] : BuiltInFormat(id));
    }
    std::vector<std::vector<XlsxCell>> rows;
    for (size_t r = sheet.find("<row "); r != std::string::npos; r = sheet.find("<row ", r + 1)) {
        const size_t rowEnd = sheet.find("</row>", r);
        std::vector<XlsxCell>& row = rows.emplace_back();
        // The bound at `rowEnd` leaves the cells of later rows to their own turn.
        for (size_t c = sheet.find("<c ", r); c != std::string::npos && c < rowEnd;
             c = sheet.find("<c ", c + 1)) {
            XlsxCell cell;
            cell.ref = Attribute(sheet, c, "r");
            cell.type = Attribute(sheet, c, "t");
            const std::string style = Attribute(sheet, c, "s");
            // A cell without a style uses style 0; s="2" takes the third entry of `formats`.
            const size_t s = style.empty() ? 0 : std::stoul(style);
            cell.format = s < formats.size() ? formats[s] : "General";
            const size_t open = sheet.find('>', c);
            // A cell such as <c r="A1" s="1"/> has no closing tag. Searching for one would run
            // into the next cell and take its value.
            const bool empty = sheet[open - 1] == '/';
            const size_t end = empty ? open : sheet.find("</c>", c);
            if (cell.type == "inlineStr") {
                cell.value = Texts(sheet, open, end);
            } else if (!empty) {
                const size_t v = sheet.find("<v>", open);
                if (v != std::string::npos && v < end) {
                    cell.value = Unescaped(sheet.substr(v + 3, sheet.find("</v>", v) - v - 3));
                }
                // For type "s" the value is an index: <v>3</v> stands for the fourth shared text,
                // and one out of range gives an empty value. Other types keep the stored text, so
                // a number appears unformatted, with its format beside it.
                if (cell.type == "s" && !cell.value.empty()) {
                    const size_t i = std::stoul(cell.value);
                    cell.value = i < strings.size() ? strings[i] : std::string();
                }
            }
            row.push_back(std::move(cell));
        }
    }
    return rows;
}

}  // namespace testing_support
