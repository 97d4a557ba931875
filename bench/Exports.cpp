// The data exports as a batch run makes them (the form's command clicked,
// the file on disk), each next to the plainest program that writes the
// same file, in the same run:
//
// pg_report_csv_ratio: --report-csv on PostgreSQL over COPY of the same
// rows: the report query with the unit and employee names joined on the
// server, each text field as the program escapes it (line feeds as blanks,
// a formula start behind a quote), COPY's CSV to the file with the BOM and
// CR LF line ends. Both files must hold the same lines.
// check_csv_ratio: --check-report-csv over its GROUP BY through sqlite3
// (the query text the command ran), each field written by the program's
// CSV field rule. Both files must be the same bytes.
// report_xlsx_ratio: --report-xlsx over the report query joined with the
// names through sqlite3, written straight into libxlsxwriter with the
// program's workbook settings (rows streamed to disk, the same formats,
// widths, frozen title row and filter). Both must hold the same rows.
//
// The data: the quick shape, 20,000 unit rows in the company (a million in
// the full bench), with about one contract in ten off 100 for the check.
// Every run happens in a child of its own; medians of five (full: three).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/Bench.h"
#include "bench/Child.h"
#include "bench/Fixtures.h"
#include "bench/Floor.h"
#include "bench/Postgres.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Csv.h"
#include "platform/rtl/SysUtils.h"
#include "server/Backend.h"
#include "shell/Batch.h"

namespace bench {
namespace {

constexpr int kExportCompany = 2;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

db::ConnectionParams SqliteParams(const std::string& file) {
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    return params;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Raises, showing where they part, unless the two texts are the same.
void ExpectSame(const std::string& what, const std::string& a, const std::string& b) {
    if (a == b) {
        return;
    }
    const auto at = static_cast<size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    const size_t from = at < 80 ? 0 : at - 80;
    throw std::runtime_error(what + " differ at byte " + std::to_string(at) + ":\n" +
                             a.substr(from, 160) + "\n--- floor ---\n" + b.substr(from, 160));
}

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The report query's text as the command ran it, for one company.
std::string ReportQuery(std::string sql) {
    const std::string param = ":P_COD_EMPR";
    for (size_t at = sql.find(param); at != std::string::npos; at = sql.find(param)) {
        sql.replace(at, param.size(), std::to_string(kExportCompany));
    }
    return sql;
}

// One batch output of the module loaded on `params`: seconds from the click
// to the file, and the query texts the commands ran.
Results RunBatch(const Context& ctx, const db::ConnectionParams& params, const char* command,
                 const shell::BatchOutputs& outputs) {
    return RunInChild("batch export", [&](Results& out) {
        StartQt(ctx.workDir);
        LoadModule(params, kExportCompany);
        out["seconds"] = ToText(
            Seconds([&] { shell::RunCommandBatch(*FrmNmUndie, rtl::FromUtf8(command), outputs); }));
        out["report_sql"] = rtl::ToUtf8(DtmNmUndie->QrUndieRpt->CommandText());
        out["check_sql"] = rtl::ToUtf8(DtmNmUndie->QryRevision->CommandText());
    });
}

// The plain form (',' and the point), as the floors write it; the
// regional form costs the same, a separator and a decimal mark apart.
shell::BatchOutputs CsvOutput(const std::string& path) {
    shell::BatchOutputs outputs;
    outputs.csv = path;
    outputs.csvStyle = rtl::CsvStyle::Plain;
    return outputs;
}

shell::BatchOutputs XlsxOutput(const std::string& path) {
    shell::BatchOutputs outputs;
    outputs.xlsx = path;
    return outputs;
}

struct Pair {
    double module = 0;
    double floor = 0;
};

// Module and floor in turns, so that a change of the machine's load hits
// both alike.
template <class Module, class Floor>
Pair MedianPair(int repetitions, Module&& module, Floor&& floor) {
    std::vector<double> m, f;
    for (int r = 0; r < repetitions; ++r) {
        m.push_back(module());
        f.push_back(floor());
    }
    return {Median(m), Median(f)};
}

// ---------------------------------------------------------------------------
// The check through sqlite3.

void CheckFloor(Sqlite& db, const std::string& sql, const std::string& csv) {
    Statement s(db.Handle(), sql);
    const std::vector<rtl::CsvValue> kinds = {
        rtl::CsvValue::Number, rtl::CsvValue::Number, rtl::CsvValue::Text, rtl::CsvValue::Text,
        rtl::CsvValue::Number, rtl::CsvValue::Number, rtl::CsvValue::Text};
    std::string out = "\xEF\xBB\xBF";
    out += "cod_empr,cod_empl,nombre,nro_cont,total,unidades,motivo\r\n";
    rtl::String line;
    while (s.Step()) {
        line.clear();
        // The query's columns but the company's name (nom_empr, 1).
        for (int c : {0, 2, 3, 4, 5, 6, 7}) {
            if (c > 0) {
                line.push_back(u',');
            }
            const rtl::String field = c == 2 || c == 5 ? rtl::FloatToStrRoundTrip(s.Double(c))
                                                       : rtl::TrimRight(rtl::FromUtf8(s.Text(c)));
            rtl::AppendCsvField(line, field, kinds[static_cast<size_t>(c == 0 ? 0 : c - 1)]);
        }
        line += u"\r\n";
        out += rtl::ToUtf8(line);
    }
    std::FILE* f = std::fopen(csv.c_str(), "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() ||
        std::fclose(f) != 0) {
        throw std::runtime_error("the check's floor could not write " + csv);
    }
}

// ---------------------------------------------------------------------------
// The report's rows through sqlite3 into libxlsxwriter.

// The units and the company's employees read once, as the report reads
// its names, and joined to the report query's rows as they come.
int XlsxFloor(Sqlite& db, const std::string& reportSql, const std::string& path) {
    std::unordered_map<int, std::string> units;
    Statement unitRows(db.Handle(), "SELECT cod_unid, nom_unid FROM NM_CUDIS WHERE cod_empr = " +
                                        std::to_string(kExportCompany));
    while (unitRows.Step()) {
        units[unitRows.Int(0)] = TrimmedRight(unitRows.Text(1));
    }
    std::unordered_map<double, std::string> names;
    Statement employees(db.Handle(),
                        "SELECT COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = " +
                            std::to_string(kExportCompany));
    while (employees.Step()) {
        names[employees.Double(0)] =
            TrimmedRight(TrimmedRight(employees.Text(1)) + " " + TrimmedLeft(employees.Text(2)));
    }
    Statement s(db.Handle(), ReportQuery(reportSql));
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* integer = workbook_add_format(book);
    format_set_num_format(integer, "0");
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0.00%");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Relación unidades de");
    const char* titles[] = {
        "Empresa",    "Unidad",    "Nombre de la Unidad", "Identificación", "Nombre del Empleado",
        "Nro. Cont.", "Porcentaje"};
    const double widths[] = {12, 12, 24, 16, 24, 24, 12};
    for (lxw_col_t c = 0; c < 7; ++c) {
        worksheet_set_column(sheet, c, c, widths[c], nullptr);
        worksheet_write_string(sheet, 0, c, titles[c], bold);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t row = 1;
    // The report query's columns: act_usua, act_hora, act_esta, cod_empr,
    // cod_empl, nro_cont, cod_undi, por_undi.
    while (s.Step()) {
        const int unit = s.Int(6);
        const double employee = s.Double(4);
        worksheet_write_number(sheet, row, 0, s.Double(3), integer);
        worksheet_write_number(sheet, row, 1, unit, integer);
        worksheet_write_number(sheet, row, 3, employee, nullptr);
        const auto unitName = units.find(unit);
        const auto name = names.find(employee);
        const std::string texts[] = {unitName != units.end() ? unitName->second : std::string(),
                                     name != names.end() ? name->second : std::string(),
                                     TrimmedRight(s.Text(5))};
        for (lxw_col_t c : {2, 4, 5}) {
            const std::string& text = texts[c == 2 ? 0 : c - 3];
            if (!text.empty()) {
                worksheet_write_string(sheet, row, c, text.c_str(), nullptr);
            }
        }
        worksheet_write_number(sheet, row, 6, s.Double(7) / 100, percent);
        ++row;
    }
    worksheet_autofilter(sheet, 0, 0, row - 1, 6);
    if (workbook_close(book) != LXW_NO_ERROR) {
        throw std::runtime_error("libxlsxwriter could not write " + path);
    }
    return static_cast<int>(row - 1);
}

// ---------------------------------------------------------------------------
// The report's rows by COPY.

// A text column as the program's CSV field rule leaves it (a line feed a
// blank, a formula start behind a quote); empty as nothing.
std::string EscapedText(const std::string& expr) {
    const std::string t = "replace(" + expr + ", E'\\n', ' ')";
    return "NULLIF(CASE WHEN " + t + " ~ '^[=+@\\t\\r-]' THEN '''' || " + t + " ELSE " + t +
           " END, '')";
}

void CopyFloor(const db::ConnectionParams& params, const std::string& reportSql,
               const std::string& csv) {
    const std::string conninfo = rtl::ToUtf8(params.server);
    const std::string user = rtl::ToUtf8(params.user);
    const std::string password = rtl::ToUtf8(params.password);
    const char* keys[] = {"dbname", "user", "password", nullptr};
    const char* vals[] = {conninfo.c_str(), user.c_str(), password.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, vals, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error(msg);
    }
    const std::string name =
        "rtrim(rtrim(COALESCE(e.NOM_EMPL, '')) || ' ' || ltrim(COALESCE(e.APE_EMPL, '')))";
    const std::string select =
        "SELECT r.cod_empr AS \"Empresa\", r.cod_undi AS \"Unidad\", " +
        EscapedText("rtrim(u.nom_unid)") + " AS \"Nombre de la Unidad\", " +
        "r.cod_empl AS \"Identificación\", " + EscapedText(name) + " AS \"Nombre del Empleado\", " +
        EscapedText("rtrim(r.nro_cont)") + " AS \"Nro. Cont.\", r.por_undi AS \"Porcentaje\" " +
        "FROM (" + ReportQuery(reportSql) +
        ") r LEFT JOIN NM_CUDIS u ON u.cod_empr = r.cod_empr AND u.cod_unid = r.cod_undi "
        "LEFT JOIN BI_EMPLE e ON e.COD_EMPR = r.cod_empr AND e.COD_EMPL = r.cod_empl";
    PGresult* start =
        PQexec(conn, ("COPY (" + select + ") TO STDOUT (FORMAT csv, HEADER)").c_str());
    if (PQresultStatus(start) != PGRES_COPY_OUT) {
        const std::string msg = PQerrorMessage(conn);
        PQclear(start);
        PQfinish(conn);
        throw std::runtime_error(msg);
    }
    PQclear(start);
    std::FILE* f = std::fopen(csv.c_str(), "wb");
    std::string out = "\xEF\xBB\xBF";
    char* buffer = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(conn, &buffer, 0)) > 0) {
        // Each buffer is a line ending in a line feed.
        out.append(buffer, static_cast<size_t>(n - 1));
        out += "\r\n";
        PQfreemem(buffer);
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    PGresult* end = PQgetResult(conn);
    const bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
    PQclear(end);
    PQfinish(conn);
    if (n != -1 || !ok) {
        throw std::runtime_error("COPY of the report's rows failed");
    }
}

// ---------------------------------------------------------------------------
// Data.

// About one contract in ten off 100 (a unit's share raised or turned
// negative), for the check to list.
const char* const kBreakSplits =
    "UPDATE NM_UNDIE SET POR_UNDI = CASE WHEN rowid % 700 = 0 THEN -POR_UNDI ELSE POR_UNDI + 1 "
    "END WHERE COD_EMPR = 2 AND rowid % 100 = 0";

void ExportFigures(Context& ctx) {
    const int contracts = ctx.quick ? 2000 : 100000;
    const int repetitions = ctx.quick ? 5 : 3;
    const std::string database = ctx.workDir + "/exports.db";
    RunInChild("export database", [&](Results&) {
        std::remove(database.c_str());
        auto b = server::OpenBackend(SqliteParams(database), server::OpenMode::Create);
        FillQuickShape(*b, 2, contracts);
        b->ExecuteUncached(kBreakSplits);
    });

    // The check.
    const std::string checkCsv = ctx.workDir + "/check.csv";
    const std::string checkFloorCsv = ctx.workDir + "/check_floor.csv";
    std::string checkSql;
    const Pair check = MedianPair(
        repetitions,
        [&] {
            const Results r =
                RunBatch(ctx, SqliteParams(database), "spbRevisar", CsvOutput(checkCsv));
            checkSql = r.at("check_sql");
            return Number(r, "seconds");
        },
        [&] {
            const Results r = RunInChild("check floor", [&](Results& out) {
                Sqlite db(database);
                out["seconds"] = ToText(Seconds([&] { CheckFloor(db, checkSql, checkFloorCsv); }));
            });
            return Number(r, "seconds");
        });
    const std::string checkText = ReadFile(checkCsv);
    ExpectSame("the check's CSV and its floor's", checkText, ReadFile(checkFloorCsv));
    ctx.Print("check_csv_lines",
              static_cast<double>(std::count(checkText.begin(), checkText.end(), '\n')));
    ctx.Print("check_csv_s", check.module);
    ctx.Print("check_csv_floor_s", check.floor);
    ctx.Print("check_csv_ratio", check.module / check.floor);

    // The workbook.
    const std::string xlsx = ctx.workDir + "/report.xlsx";
    const std::string xlsxFloor = ctx.workDir + "/report_floor.xlsx";
    std::string reportSql;
    int floorRows = 0;
    const Pair book = MedianPair(
        repetitions,
        [&] {
            const Results r = RunBatch(ctx, SqliteParams(database), "spbReporte", XlsxOutput(xlsx));
            reportSql = r.at("report_sql");
            return Number(r, "seconds");
        },
        [&] {
            const Results r = RunInChild("workbook floor", [&](Results& out) {
                Sqlite db(database);
                int rows = 0;
                out["seconds"] =
                    ToText(Seconds([&] { rows = XlsxFloor(db, reportSql, xlsxFloor); }));
                out["rows"] = std::to_string(rows);
            });
            floorRows = static_cast<int>(Number(r, "rows"));
            return Number(r, "seconds");
        });
    {
        Sqlite db(database);
        Statement count(db.Handle(), "SELECT COUNT(*) FROM (" + ReportQuery(reportSql) + ")");
        count.Step();
        if (count.Int(0) != floorRows) {
            throw std::runtime_error("the workbook's floor wrote " + std::to_string(floorRows) +
                                     " rows of " + std::to_string(count.Int(0)));
        }
    }
    ctx.Print("report_xlsx_rows", floorRows);
    ctx.Print("report_xlsx_s", book.module);
    ctx.Print("report_xlsx_floor_s", book.floor);
    ctx.Print("report_xlsx_ratio", book.module / book.floor);
    std::remove(database.c_str());

    // CSV on PostgreSQL.
    const auto admin = PostgresFromEnvironment();
    if (!admin) {
        return;
    }
    PgSchema schema(*admin, "rrhh_bench_exports_");
    RunInChild("export PostgreSQL data", [&](Results&) {
        auto b = server::OpenBackend(schema.Params());
        FillQuickShape(*b, 2, contracts);
        b->ExecuteUncached("ANALYZE");
    });
    const std::string csv = ctx.workDir + "/report.csv";
    const std::string copyCsv = ctx.workDir + "/report_copy.csv";
    const Pair pg = MedianPair(
        repetitions,
        [&] {
            const Results r = RunBatch(ctx, schema.Params(), "spbReporte", CsvOutput(csv));
            reportSql = r.at("report_sql");
            return Number(r, "seconds");
        },
        [&] {
            const Results r = RunInChild("COPY floor", [&](Results& out) {
                out["seconds"] =
                    ToText(Seconds([&] { CopyFloor(schema.Params(), reportSql, copyCsv); }));
            });
            return Number(r, "seconds");
        });
    const std::string text = ReadFile(csv);
    if (SortedLines(text) != SortedLines(ReadFile(copyCsv))) {
        throw std::runtime_error("the report's CSV and COPY's differ");
    }
    ctx.Print("pg_report_csv_lines",
              static_cast<double>(std::count(text.begin(), text.end(), '\n')));
    ctx.Print("pg_report_csv_s", pg.module);
    ctx.Print("pg_report_csv_copy_s", pg.floor);
    ctx.Print("pg_report_csv_ratio", pg.module / pg.floor);
}

const RegisterFigure kExports("exports", ExportFigures);

}  // namespace
}  // namespace bench
