// The one schema of the module's tables, written for SQLite and PostgreSQL.
// Declared types are chosen so that both back ends report the field types
// the client datasets declare.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/FieldType.h"
#include "rtl/Api.h"
#include "rtl/String.h"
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
    Blob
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

// CREATE TABLE and CREATE INDEX statements, separated by ";\n".
RRHH_API std::string SchemaDdl(Dialect dialect);

// Creates every table and index in one transaction (a part of the caller's,
// when one is open). Refuses with rtl::EDatabaseError, touching nothing,
// when any of the tables exists or the database holds other tables.
RRHH_API void CreateSchema(Backend& backend);

// Raises rtl::EDatabaseError naming the database when it lacks any of the
// schema's tables: another program's database, or none made for us.
RRHH_API void RequireSchema(Backend& backend);

}  // namespace server
