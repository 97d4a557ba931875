// The one schema of the module's tables, written for SQLite and PostgreSQL.
// Declared types are chosen so that both back ends report the field types
// the client datasets declare.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/FieldType.h"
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

struct ColumnDef {
    std::string_view name;
    SqlType type;
    int size = 0;  // characters, for Char and VarChar
    bool notNull = false;
};

struct TableDef {
    std::string_view name;
    std::span<const ColumnDef> columns;
    std::span<const std::string_view> primaryKey;

    // Case-insensitive, as unquoted identifiers are.
    const ColumnDef* FindColumn(rtl::StringView name) const;
};

db::FieldType FieldTypeOf(SqlType type);

std::span<const TableDef> SchemaTables();
const TableDef* FindTable(std::string_view name);
const TableDef& NmUndieTable();
const TableDef& NmContrTable();
const TableDef& NmCudisTable();
const TableDef& BiEmpleTable();
const TableDef& GnEmpreTable();
const TableDef& RrNotasTable();

// CREATE TABLE and CREATE INDEX statements, separated by ";\n".
std::string SchemaDdl(Dialect dialect);

// Creates every table and index in one transaction (the caller's, when one
// is open). Refuses with
// rtl::EDatabaseError, touching nothing, when any of the tables exists.
void CreateSchema(Backend& backend);

}  // namespace server
