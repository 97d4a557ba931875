// PostgreSQL's types as the back end reads and binds them: the columns of a
// result described once, their text decoded into the runtime's values.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "platform/db/AppServer.h"
#include "server/detail/ValueConversion.h"

namespace server::detail {

// Type OIDs of the built-in types we read and bind (pg_type.dat).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

enum class Decode : uint8_t { Int, Float, Bool, Text, DateTime, Bytea };

struct PgColumn {
    rtl::String name;
    db::FieldType type = db::FieldType::String;
    int size = 0;
    Decode decode = Decode::Text;
};

// The field type, size and decoding of column `c` of a result.
PgColumn DescribeColumn(const PGresult* r, int c);
// A value of the text format; raises rtl::EDatabaseError naming the column
// when the text does not read as its type.
rtl::Variant DecodeValue(const PgColumn& c, const char* text, int len);
// The type a parameter travels with; 0 (untyped) for text.
Oid ParameterOid(db::FieldType type);
// One field of a row of COPY ... FROM STDIN in the text format.
void AppendCopyField(std::string& out, const BoundValue& v);

}  // namespace server::detail
