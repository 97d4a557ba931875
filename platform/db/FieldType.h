// Field and parameter data types shared by datasets and the application server.
#pragma once

#include <cstdint>

#include "platform/rtl/Api.h"

namespace db {

enum class FieldType : uint8_t {
    Unknown,
    SmallInt,   // 16-bit integer
    Integer,    // 32-bit integer
    LargeInt,   // 64-bit integer (server-side counts, sums of integers)
    Float,      // double
    String,     // variable-width text with a size
    FixedChar,  // fixed-width text with a size (stored blank-padded or not: read as stored)
    DateTime,
    Blob,
    Boolean,
};

RRHH_API const char* FieldTypeName(FieldType type);

}  // namespace db
