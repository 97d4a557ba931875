/*
 * Runs the program under test on a throwaway database and reads back what it left behind. SetUp
 * makes a folder with a small demo database in it, Rrhh and RrhhAsReader start the program with an
 * environment that points into that folder, and TearDown removes it. The free functions look at
 * the results afterwards, through a separate SQLite connection, a server backend, or searches in
 * report text and CSV.
 */
#include "tests/shell/ProgramFixture.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/reportengine/Spreadsheet.h"
#include "platform/rtl/SysUtils.h"
#include "server/DatabaseCreation.h"

namespace shell_test {

namespace fs = std::filesystem;

std::string SqliteScalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    // Read-only, so a look at the result neither creates a missing file nor changes an existing
    // one. A failed open, a bad statement, no row and a NULL value come back alike, as an empty
    // string.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
            // The text belongs to the statement, so it is copied before sqlite3_finalize releases
            // it.
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

void SqliteExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // A fatal assertion leaves this helper but not its caller: the test is marked as failed and
    // goes on with its next line.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool HasGroup(const std::string& text, const std::string& unit) {
    const std::string label = "Unidad de Negocio:";
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        // In "Unidad de Negocio:   10 Ventas" the search steps over the three blanks and compares
        // from "10". The unit is matched as a prefix, so "10 Ven" is found as well.
        const size_t start = text.find_first_not_of(' ', at + label.size());
        if (start != std::string::npos && text.compare(start, unit.size(), unit) == 0) {
            return true;
        }
    }
    return false;
}

bool LineWith(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& line : Lines(text)) {
        size_t at = 0;
        bool all = true;
        for (const std::string& part : parts) {
            // Each part is sought after the end of the one before, so two parts cannot share a
            // blank: "12 " and " 3" are not both found in "12 3".
            at = line.find(part, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all) {
            return true;
        }
    }
    return false;
}

std::string PgText(server::Backend& backend, const std::string& sql) {
    const db::DataPacket packet = backend.Query(rtl::FromUtf8(sql), {});
    return packet.rows.empty() ? std::string() : rtl::ToUtf8(packet.rows[0][0].AsString());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
    std::string bytes = ReadFile(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(bytes)) {
        rows.push_back(CsvFields(line));
    }
    return rows;
}

void Program::SetUp() {
    static int counter = 0;
    // The process id keeps test processes running side by side apart, and the counter does so for
    // the tests within one process.
    folder = fs::temp_directory_path() /
             ("rrhh_program_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    fs::create_directories(folder / "run");
    // Qt wants a private runtime folder; without one it warns on stderr.
    chmod((folder / "run").c_str(), 0700);
    database = (folder / "nomina.db").string();
    server::CreateFreshSqliteDatabase(database, server::DemoSize::Small);
}

void Program::TearDown() {
    std::error_code ec;
    // The error_code forms do not throw, so a cleanup that fails does not turn into a test
    // failure.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
}

Outcome Program::Rrhh(const std::vector<std::string>& args,
                      std::map<std::string, std::string> env) {
    // emplace leaves an entry that is already there, so a value the caller passes wins over these
    // defaults.
    env.emplace("XDG_RUNTIME_DIR", (folder / "run").string());
    env.emplace("QT_QPA_PLATFORM", "");
    env.emplace("DISPLAY", "");
    env.emplace("WAYLAND_DISPLAY", "");
    return RunProgram(RRHH_PROGRAM, args, env);
}

Outcome Program::RrhhAsReader(const std::vector<std::string>& args,
                              std::map<std::string, std::string> env) {
    const fs::path out = folder / "salida";
    fs::create_directories(out / "run");
    // The umask can narrow the mode a folder is created with, so the modes are set afterwards.
    // Another user must be able to write here.
    chmod(out.c_str(), 0777);
    chmod((out / "run").c_str(), 0700);
    env.emplace("HOME", out.string());
    env.emplace("XDG_RUNTIME_DIR", (out / "run").string());
    env.emplace("QT_QPA_PLATFORM", "");
    env.emplace("DISPLAY", "");
    env.emplace("WAYLAND_DISPLAY", "");
    if (geteuid() != 0) {
        return RunProgram(RRHH_PROGRAM, args, env);
    }
    // Root may write anything: the program runs as nobody instead.
    if (chown((out / "run").c_str(), 65534, 65534) != 0) {
        ADD_FAILURE() << "cannot hand the runtime folder to nobody";
    }
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    RRHH_PROGRAM};
    // The options of setpriv come first, then the program, then the program's own arguments.
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", all, env);
}

void WriteSplitsWorkbook(
    const std::string& path,
    const std::vector<std::tuple<int, int, std::string, std::string, double>>& rows) {
    using Kind = report::CellKind;
    report::XlsxWriter w(rtl::FromUtf8(path));
    w.AddSheet(u"Editado", {{u"Empresa", Kind::Integer},
                            {u"Unidad", Kind::Integer},
                            {u"Nombre de la Unidad", Kind::Text},
                            {u"Identificación", Kind::Number},
                            {u"Nombre del Empleado", Kind::Text},
                            {u"Nro. Cont.", Kind::Text},
                            {u"Porcentaje", Kind::Percent}});
    for (const auto& [company, unit, employee, contract, percentage] : rows) {
        // One value per column, in the order of the headers above. The two name columns stay
        // blank, and the employee's code is parsed with a fixed decimal point, whatever the
        // locale.
        const rtl::Variant values[] = {
            company,   unit,
            u"",       rtl::StrToDouble(rtl::FromUtf8(employee), rtl::FormatSettings{u'.', u','}),
            u"",       rtl::FromUtf8(contract),
            percentage};
        w.AddRow(values);
    }
    w.Commit();
}

}  // namespace shell_test
