// The one schema of the module's tables, written for SQLite and PostgreSQL.
// Declared types are chosen so that both back ends report the field types
// the client datasets declare.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/db/FieldType.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "server/Backend.h"

namespace server {

enum class SqlType : uint8_t {
    SmallInt,
    Integer,
    BigInt,
    Double,
    Char,
    VarChar,
    Text,
    Timestamp,
    Blob,
    // A 32-bit integer key the database numbers itself (SQLite's rowid;
    // PostgreSQL's identity, never given by a client).
    Identity,
};

struct RRHH_API ColumnDef {
    std::string_view name;
    SqlType type;
    int size = 0;  // characters, for Char and VarChar
    bool notNull = false;
};

struct RRHH_API TableDef {
    std::string_view name;
    std::span<const ColumnDef> columns;
    std::span<const std::string_view> primaryKey;
    // Added after the first databases were made: a database without it is
    // still ours, and gets it on first use (EnsureTable).
    bool createdOnFirstUse = false;

    // Case-insensitive, as unquoted identifiers are.
    const ColumnDef* FindColumn(rtl::StringView name) const;
};

RRHH_API db::FieldType FieldTypeOf(SqlType type);

RRHH_API std::span<const TableDef> SchemaTables();
RRHH_API const TableDef* FindTable(std::string_view name);
RRHH_API const TableDef& NmUndieTable();
RRHH_API const TableDef& NmContrTable();
RRHH_API const TableDef& NmCudisTable();
RRHH_API const TableDef& BiEmpleTable();
RRHH_API const TableDef& GnEmpreTable();
RRHH_API const TableDef& RrNotasTable();
RRHH_API const TableDef& RrHistUndieTable();

// CREATE TABLE and CREATE INDEX statements, separated by ";\n".
RRHH_API std::string SchemaDdl(Dialect dialect);
// The same for one table and its indexes.
RRHH_API std::string TableDdl(const TableDef& table, Dialect dialect);

// Creates every table and index in one transaction (a part of the caller's,
// when one is open). Refuses with rtl::EDatabaseError, touching nothing,
// when any of the tables exists or the database holds other tables.
RRHH_API void CreateSchema(Backend& backend);

// Raises rtl::EDatabaseError naming the database when it lacks any of the
// schema's tables (those created on first use aside): another program's
// database, or none made for us.
RRHH_API void RequireSchema(Backend& backend);

// The database's own evidence on PostgreSQL (scripts/pg-audit.sql):
// triggers of the owner that write the history of every change of a split
// and the audit columns of an insertion, whoever makes it, the check of the
// history's kinds, and the keys from the splits to their contracts and
// units. Nothing on SQLite, where whoever has the file may change anything:
// there the module writes the history. Run as the owner, after the data
// that should leave no history; can be run again.
RRHH_API void InstallAuditRules(Backend& backend);

// Whether the database writes the history of the splits itself (the
// trigger of InstallAuditRules, on the splits' table of the connection's
// schema): then a history row of the module's would be a second one.
RRHH_API bool HistoryWrittenByDatabase(Backend& backend);

// Creates `table` when the database lacks it, inside the caller's
// transaction when one runs (a savepoint), else in one of its own; true
// when it made it. Raises
// rtl::EDatabaseError with a message that names the table and the database
// when it may not be created: a database opened read-only, or a user who
// may not create tables.
RRHH_API bool EnsureTable(Backend& backend, const TableDef& table);

}  // namespace server
