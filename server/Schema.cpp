/*
 * Keeps the table definitions as constant data and derives from them the DDL text for both
 * dialects, the field types for datasets and the checks made on an open database. kTables ties
 * names, columns and keys together; AppendTable and AppendIndexes read it, so creating the whole
 * schema and creating one table give the same statements. CreateSchema fills an empty database,
 * RequireSchema rejects one that lacks required tables, and EnsureTable adds a missing one later.
 * The definitions never change at run time, so pointers, references and spans handed out stay
 * valid.
 */
#include "server/Schema.h"

#include "platform/rtl/Exceptions.h"
#include "server/BackendTransaction.h"
#include "server/detail/PgAuditSql.h"
#include "server/detail/ValueConversion.h"

namespace server {
namespace {

using T = SqlType;

// COD_EMPR, COD_EMPL and NRO_CONT have the same types and length as in NM_CONTR, and COD_UNDI the
// type of cod_unid in NM_CUDIS. Change them together: the PostgreSQL rules add keys from these
// rows to those tables.
constexpr ColumnDef kNmUndie[] = {
    {"ACT_USUA", T::Char, 8},          {"ACT_HORA", T::Timestamp},
    {"ACT_ESTA", T::Char, 1},          {"COD_EMPR", T::SmallInt, 0, true},
    {"COD_EMPL", T::Double, 0, true},  {"NRO_CONT", T::VarChar, 12, true},
    {"COD_UNDI", T::Integer, 0, true}, {"POR_UNDI", T::Double},
};
// A unit can appear only once in a contract's split; a second row for it breaks the primary key.
constexpr std::string_view kNmUndieKey[] = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_UNDI"};

// Named and typed as the contract list of the module reads them.
constexpr ColumnDef kNmContr[] = {
    {"cod_empl", T::Double, 0, true}, {"cod_empr", T::SmallInt, 0, true},
    {"tip_cont", T::VarChar, 1},      {"nro_cont", T::VarChar, 12, true},
    {"por_remu", T::Double},          {"tip_remu", T::VarChar, 1},
    {"rot_turn", T::VarChar, 1},      {"man_turn", T::VarChar, 1},
    {"cod_gtur", T::SmallInt},        {"tip_sala", T::VarChar, 1},
    {"cod_turn", T::SmallInt},        {"fec_cont", T::Timestamp},
    {"fec_ingr", T::Timestamp},       {"fec_venc", T::Timestamp},
    {"tip_rete", T::VarChar, 1},      {"ind_sind", T::VarChar, 1},
    {"cod_carg", T::VarChar, 6},      {"cod_esca", T::VarChar, 5},
    {"cod_cenp", T::SmallInt},        {"cod_ccos", T::SmallInt},
    {"for_pago", T::VarChar, 1},      {"mar_tarj", T::VarChar, 1},
    {"ind_acti", T::VarChar, 1},      {"fec_nomb", T::Timestamp},
    {"res_nomb", T::VarChar, 10},     {"fec_pose", T::Timestamp},
    {"res_pose", T::VarChar, 10},     {"cod_mdej", T::VarChar, 5},
    {"res_deja", T::VarChar, 10},     {"fec_deja", T::Timestamp},
    {"cod_tnom", T::SmallInt},        {"cod_gpro", T::SmallInt},
    {"tip_pens", T::VarChar, 1},      {"reg_cesa", T::VarChar, 1},
    {"fec_cesa", T::Timestamp},       {"fec_vaca", T::Timestamp},
    {"fec_anti", T::Timestamp},       {"sue_basi", T::Double},
    {"fec_suel", T::Timestamp},       {"sue_ante", T::Double},
    {"cod_arbo", T::SmallInt},        {"ide_arbo", T::VarChar, 2},
    {"cod_niv1", T::Integer},         {"cod_niv2", T::Integer},
    {"cod_niv3", T::Integer},         {"cod_niv4", T::Integer},
    {"cod_niv5", T::Integer},         {"cod_niv6", T::Integer},
    {"cod_niv7", T::Integer},         {"act_usua", T::VarChar, 8},
    {"act_hora", T::Timestamp},       {"act_esta", T::VarChar, 1},
};
// Leads with company and employee: the contract lookups use that prefix.
constexpr std::string_view kNmContrKey[] = {"cod_empr", "cod_empl", "nro_cont"};

// The 0 in entries such as these only fills the size position so that notNull can follow; TypeText
// reads the size for Char and VarChar alone.
constexpr ColumnDef kNmCudis[] = {
    {"cod_empr", T::SmallInt, 0, true},
    {"cod_unid", T::Integer, 0, true},
    {"nom_unid", T::Char, 40},
};
constexpr std::string_view kNmCudisKey[] = {"cod_empr", "cod_unid"};

constexpr ColumnDef kBiEmple[] = {
    {"COD_EMPR", T::SmallInt, 0, true}, {"COD_EMPL", T::Double, 0, true},
    {"NOM_EMPL", T::VarChar, 25},       {"APE_EMPL", T::VarChar, 25},
    {"COD_INTE", T::Char, 6},
};
constexpr std::string_view kBiEmpleKey[] = {"COD_EMPR", "COD_EMPL"};

// BMP_REPO here and HIS_SECU in the history are the only columns whose declared type differs
// between the dialects.
constexpr ColumnDef kGnEmpre[] = {
    {"COD_EMPR", T::SmallInt, 0, true}, {"INI_EMPR", T::Char, 10, true},
    {"NOM_EMPR", T::Char, 80, true},    {"BMP_REPO", T::Blob},
    {"NIT_EMPR", T::Double, 0, true},   {"PAI_EMPR", T::SmallInt},
};
constexpr std::string_view kGnEmpreKey[] = {"COD_EMPR"};

// Notes the host attaches to a record of a form.
constexpr ColumnDef kRrNotas[] = {
    {"NOT_FORM", T::VarChar, 60, true},
    {"NOT_CLAV", T::VarChar, 120, true},
    {"NOT_USUA", T::VarChar, 20, true},
    {"NOT_HORA", T::Timestamp, 0, true},
    {"NOT_TEXT", T::Text},
};
// The time is part of the key, so one user can leave several notes on the same record as long as
// their times differ.
constexpr std::string_view kRrNotasKey[] = {"NOT_FORM", "NOT_CLAV", "NOT_USUA", "NOT_HORA"};

// Every change a save made to a split: a row per unit removed (E), changed
// (M) or inserted (A), numbered by the database in the order written. The
// old percentage is null for an insertion, the new one for a removal.
constexpr ColumnDef kRrHistUndie[] = {
    {"HIS_SECU", T::Identity, 0, true},
    {"COD_EMPR", T::SmallInt, 0, true},
    {"COD_EMPL", T::Double, 0, true},
    {"NRO_CONT", T::VarChar, 12, true},
    {"COD_UNDI", T::Integer, 0, true},
    {"POR_ANTE", T::Double},
    {"POR_NUEV", T::Double},
    {"HIS_TIPO", T::Char, 1, true},
    {"HIS_USUA", T::VarChar, 64, true},
    {"HIS_HORA", T::Timestamp, 0, true},
};
// The number alone is the key, so repeated changes of one unit, even with equal times, remain
// separate rows.
constexpr std::string_view kRrHistUndieKey[] = {"HIS_SECU"};

// The order matters: the accessors below pick their table by position, so a new table goes at the
// end or their indexes must be changed too. The final true on the history makes RequireSchema pass
// over it.
const TableDef kTables[] = {
    {"NM_UNDIE", kNmUndie, kNmUndieKey},
    {"NM_CONTR", kNmContr, kNmContrKey},
    {"NM_CUDIS", kNmCudis, kNmCudisKey},
    {"BI_EMPLE", kBiEmple, kBiEmpleKey},
    {"GN_EMPRE", kGnEmpre, kGnEmpreKey},
    {"RR_NOTAS", kRrNotas, kRrNotasKey},
    {"RR_HIST_UNDIE", kRrHistUndie, kRrHistUndieKey, true},
};

struct IndexDef {
    std::string_view name;
    // Compared exactly, letter case included, with TableDef::name; an index whose table is spelled
    // differently would be left out of the DDL without an error.
    std::string_view table;
    // Copied as it stands between the parentheses of CREATE INDEX, so it must be a valid column
    // list.
    std::string_view columns;
};

// The report selects a company's unit rows ordered by unit.
constexpr IndexDef kIndexes[] = {
    {"IX_NM_UNDIE_UNDI", "NM_UNDIE", "COD_EMPR, COD_UNDI"},
    // A contract's history, and a company's.
    {"IX_RR_HIST_UNDIE_CONT", "RR_HIST_UNDIE", "COD_EMPR, COD_EMPL, NRO_CONT"},
};

// The switch has no default, which lets a compiler warn when a new SqlType is not handled; the
// return after it serves only values outside the enumeration.
std::string TypeText(const ColumnDef& c, Dialect dialect) {
    switch (c.type) {
        case T::SmallInt:
            return "SMALLINT";
        case T::Integer:
            return "INTEGER";
        case T::BigInt:
            return "BIGINT";
        case T::Double:
            return "DOUBLE PRECISION";
        case T::Char:
            return "CHAR(" + std::to_string(c.size) + ")";
        case T::VarChar:
            return "VARCHAR(" + std::to_string(c.size) + ")";
        case T::Text:
            return "TEXT";
        case T::Timestamp:
            return "TIMESTAMP";
        case T::Blob:
            return dialect == Dialect::PostgreSQL ? "BYTEA" : "BLOB";
        case T::Identity:
            // SQLite numbers an INTEGER primary key of one column itself.
            return dialect == Dialect::PostgreSQL ? "INTEGER GENERATED ALWAYS AS IDENTITY"
                                                  : "INTEGER";
    }
    return "TEXT";
}

}  // namespace

// Returns a pointer into the constant column array, or null when no name matches, so callers must
// test it.
const ColumnDef* TableDef::FindColumn(rtl::StringView wanted) const {
    for (const auto& c : columns) {
        if (detail::SameNameNoCase(detail::Utf16(c.name), wanted)) {
            return &c;
        }
    }
    return nullptr;
}

// Several types share a field type: Identity is read as a plain Integer, and Text as a String like
// VarChar, while Char stays apart as FixedChar.
db::FieldType FieldTypeOf(SqlType type) {
    switch (type) {
        case T::SmallInt:
            return db::FieldType::SmallInt;
        case T::Integer:
        case T::Identity:
            return db::FieldType::Integer;
        case T::BigInt:
            return db::FieldType::LargeInt;
        case T::Double:
            return db::FieldType::Float;
        case T::Char:
            return db::FieldType::FixedChar;
        case T::VarChar:
        case T::Text:
            return db::FieldType::String;
        case T::Timestamp:
            return db::FieldType::DateTime;
        case T::Blob:
            return db::FieldType::Blob;
    }
    return db::FieldType::Unknown;
}

std::span<const TableDef> SchemaTables() {
    return kTables;
}

const TableDef* FindTable(std::string_view name) {
    for (const auto& t : kTables) {
        if (detail::SameNameNoCase(detail::Utf16(t.name), detail::Utf16(name))) {
            return &t;
        }
    }
    return nullptr;
}

// This and the accessors after it rely on the order of kTables: 0 is NM_UNDIE and 6 is
// RR_HIST_UNDIE.
const TableDef& NmUndieTable() {
    return kTables[0];
}
const TableDef& NmContrTable() {
    return kTables[1];
}
const TableDef& NmCudisTable() {
    return kTables[2];
}
const TableDef& BiEmpleTable() {
    return kTables[3];
}
const TableDef& GnEmpreTable() {
    return kTables[4];
}
const TableDef& RrNotasTable() {
    return kTables[5];
}
const TableDef& RrHistUndieTable() {
    return kTables[6];
}

namespace {

// Ends every column line with a comma because the key constraint always follows. For NM_CUDIS the
// last clause is "CONSTRAINT PK_NM_CUDIS PRIMARY KEY (cod_empr, cod_unid)". The definition must
// therefore name at least one key column.
void AppendTable(std::string& sql, const TableDef& t, Dialect dialect) {
    sql += "CREATE TABLE ";
    sql += t.name;
    sql += " (\n";
    for (const auto& c : t.columns) {
        sql += "    ";
        sql += c.name;
        sql += ' ';
        sql += TypeText(c, dialect);
        if (c.notNull) {
            sql += " NOT NULL";
        }
        sql += ",\n";
    }
    sql += "    CONSTRAINT PK_";
    sql += t.name;
    sql += " PRIMARY KEY (";
    for (size_t k = 0; k < t.primaryKey.size(); ++k) {
        // The separator goes before each name but the first, so a key of one column gets no comma.
        sql += k > 0 ? ", " : "";
        sql += t.primaryKey[k];
    }
    sql += ")\n);\n";
}

void AppendIndexes(std::string& sql, const TableDef& t) {
    for (const auto& ix : kIndexes) {
        if (ix.table != t.name) {
            continue;
        }
        sql += "CREATE INDEX ";
        sql += ix.name;
        sql += " ON ";
        sql += ix.table;
        sql += " (";
        sql += ix.columns;
        sql += ");\n";
    }
}

}  // namespace

std::string SchemaDdl(Dialect dialect) {
    std::string sql;
    for (const auto& t : kTables) {
        AppendTable(sql, t, dialect);
    }
    // A second pass, so that all the tables stand before the first index is made.
    for (const auto& t : kTables) {
        AppendIndexes(sql, t);
    }
    return sql;
}

std::string TableDdl(const TableDef& table, Dialect dialect) {
    std::string sql;
    AppendTable(sql, table, dialect);
    AppendIndexes(sql, table);
    return sql;
}

namespace {

// Changes only a first byte from a to z, for a description that opens a sentence; empty text, and
// text starting with an accented letter in UTF-8, comes back as it was.
std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += out.empty() ? "" : ", ";
        out += n;
    }
    return out;
}

}  // namespace

// Gathers all the missing names before raising, so that one message lists them together. Tables
// are checked by name only; their columns are not compared.
void RequireSchema(Backend& backend) {
    std::vector<std::string> missing;
    for (const auto& t : kTables) {
        if (!t.createdOnFirstUse && !backend.TableExists(t.name)) {
            missing.emplace_back(t.name);
        }
    }
    if (!missing.empty()) {
        detail::ThrowDatabaseError(Capitalized(backend.Describe()) +
                                   " no es una base de datos de nómina: le faltan las tablas " +
                                   Joined(missing));
    }
}

void CreateSchema(Backend& backend) {
    std::vector<std::string> ours;
    std::vector<std::string> others;
    // Sorts the existing tables into the schema's and foreign ones. A database holding only the
    // history table also counts as having the schema and is refused. Both checks come before the
    // transaction, so a refusal has written nothing.
    for (const std::string& name : backend.TableNames()) {
        if (const TableDef* table = FindTable(name)) {
            ours.emplace_back(table->name);
        } else {
            others.push_back(name);
        }
    }
    if (!ours.empty()) {
        detail::ThrowDatabaseError("El esquema ya existe en la base de datos (tablas: " +
                                   Joined(ours) + "); no se creó nada");
    }
    // Another program's database is not ours to add to.
    if (!others.empty()) {
        detail::ThrowDatabaseError(Capitalized(backend.Describe()) + " ya tiene otras tablas (" +
                                   Joined(others) +
                                   "): no es una base de datos de nómina y no se creó nada");
    }
    // DDL is transactional in SQLite and PostgreSQL, so the tables and indexes become visible
    // together at the commit.
    BackendTransaction transaction(backend);
    backend.ExecuteScript(SchemaDdl(backend.GetDialect()));
    transaction.Commit();
}

// CreateSchema does not call this: a new PostgreSQL database has no such rules until it is run as
// a separate step.
void InstallAuditRules(Backend& backend) {
    if (backend.GetDialect() == Dialect::PostgreSQL) {
        backend.ExecuteScript(detail::PgAuditSql());
    }
}

// Looks for the trigger in the PostgreSQL catalog. Only the states O and A count, so a disabled
// trigger (D) or one that fires only in replica mode (R) gives false. When nm_contr cannot be
// found, to_regclass yields null, no row matches and the answer is false as well.
bool HistoryWrittenByDatabase(Backend& backend) {
    if (backend.GetDialect() != Dialect::PostgreSQL) {
        return false;
    }
    // The trigger's name is pg-audit.sql's. A clerk's search path finds a
    // view named nm_undie first: the table is the one beside nm_contr.
    const db::DataPacket found = backend.Query(
        u"SELECT EXISTS (SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
        u"WHERE t.tgname = 'nm_undie_historial' AND t.tgenabled IN ('O', 'A') "
        u"AND c.relname = 'nm_undie' AND c.relnamespace = (SELECT relnamespace FROM pg_class "
        u"WHERE oid = to_regclass('nm_contr'))) AS propio",
        {});
    return !found.rows.empty() && found.rows[0][0] == rtl::Variant(true);
}

// Returns false both when the table was already there and when another session made it first; in
// either case the table exists on return.
bool EnsureTable(Backend& backend, const TableDef& table) {
    if (backend.TableExists(table.name)) {
        return false;
    }
    const std::string missing =
        Capitalized(backend.Describe()) + " no tiene la tabla " + std::string(table.name);
    // Tested before trying, so that the message gives the real reason instead of blaming the
    // user's permissions.
    if (backend.ReadOnly()) {
        detail::ThrowDatabaseError(missing +
                                   " y no se puede crear: la base de datos solo se puede leer");
    }
    // The transaction object lives inside the try block, so its destructor has run before a
    // handler starts and the handler's TableExists query comes after the failed attempt has ended.
    try {
        BackendTransaction transaction(backend);
        backend.ExecuteScript(TableDdl(table, backend.GetDialect()));
        transaction.Commit();
        return true;
    } catch (const rtl::EConnectionError&) {
        // Caught ahead of the general error: a lost connection is passed on unchanged, not queried
        // again or reported as a missing permission.
        throw;
    } catch (const rtl::EDatabaseError& e) {
        // Another session may have made it in the meantime.
        if (!backend.TableExists(table.name)) {
            detail::ThrowDatabaseError(missing + " y este usuario no la puede crear (" +
                                       detail::Utf8(e.Message()) +
                                       "): pida al propietario de la base de datos que ejecute "
                                       "scripts/pg-clerk-role.sql, que la crea");
        }
    }
    // Reached only when the creation failed but the table is now present, so this call did not
    // make it.
    return false;
}

}  // namespace server
