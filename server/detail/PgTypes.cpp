#include "server/detail/PgTypes.h"

#include <charconv>

#include "server/detail/ValueConversion.h"

namespace server::detail {

using db::FieldType;

PgColumn DescribeColumn(const PGresult* r, int c) {
    PgColumn col;
    col.name = Utf16(PQfname(r, c));
    const Oid type = PQftype(r, c);
    const int mod = PQfmod(r, c);
    switch (type) {
        case kInt2:
            col.type = FieldType::SmallInt;
            col.decode = Decode::Int;
            break;
        case kInt4:
            col.type = FieldType::Integer;
            col.decode = Decode::Int;
            break;
        case kInt8:
        case kOid:
            col.type = FieldType::LargeInt;
            col.decode = Decode::Int;
            break;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            col.type = FieldType::Float;
            col.decode = Decode::Float;
            break;
        case kBool:
            col.type = FieldType::Boolean;
            col.decode = Decode::Bool;
            break;
        case kDate:
        case kTimestamp:
        case kTimestamptz:
            col.type = FieldType::DateTime;
            col.decode = Decode::DateTime;
            break;
        case kBytea:
            col.type = FieldType::Blob;
            col.decode = Decode::Bytea;
            break;
        case kBpchar:
            col.type = FieldType::FixedChar;
            col.size = mod >= 4 ? mod - 4 : 0;
            break;
        case kChar:
            col.type = FieldType::FixedChar;
            col.size = 1;
            break;
        case kVarchar:
            col.size = mod >= 4 ? mod - 4 : 0;
            break;
        case kName:
            col.size = 63;
            break;
        default:  // text and everything else travels as text
            break;
    }
    return col;
}

namespace {

rtl::Blob DecodeBytea(const char* text, int len) {
    rtl::Blob out;
    if (len >= 2 && text[0] == '\\' && text[1] == 'x') {
        out.reserve(static_cast<size_t>(len - 2) / 2);
        for (int i = 2; i + 1 < len; i += 2) {
            out.push_back(static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        }
        return out;
    }
    // The escape format, in case a server still sends it.
    size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
    if (raw != nullptr) {
        out.assign(raw, raw + n);
        PQfreemem(raw);
    }
    return out;
}

[[noreturn]] void BadValue(const PgColumn& c, const char* text) {
    std::string msg = "Valor no válido en la columna ";
    AppendUtf8(msg, c.name);
    msg += ": ";
    msg += QuotedUtf8(text);
    ThrowDatabaseError(msg);
}

void AppendCopyText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

rtl::Variant DecodeValue(const PgColumn& c, const char* text, int len) {
    switch (c.decode) {
        case Decode::Int: {
            int64_t v = 0;
            auto res = std::from_chars(text, text + len, v);
            if (res.ec != std::errc() || res.ptr != text + len) {
                BadValue(c, text);
            }
            return IntegerValue(c.type, v, c.name);
        }
        case Decode::Float: {
            double d = 0;
            if (!ParseDouble(std::string_view(text, static_cast<size_t>(len)), d)) {
                BadValue(c, text);
            }
            return rtl::Variant(d);
        }
        case Decode::Bool:
            return rtl::Variant(text[0] == 't');
        case Decode::DateTime: {
            rtl::DateTime dt;
            if (!ParseDateTime(std::string_view(text, static_cast<size_t>(len)), dt)) {
                BadValue(c, text);
            }
            return rtl::Variant(dt);
        }
        case Decode::Bytea:
            return rtl::Variant(DecodeBytea(text, len));
        case Decode::Text:
            break;
    }
    return rtl::Variant(Utf16(std::string_view(text, static_cast<size_t>(len))));
}

// Numbers, dates, blobs and flags travel with their type, so that a
// comparison such as "smallint_column > 0.5" means what it says; text
// goes untyped and takes the type of what it is compared with.
Oid ParameterOid(FieldType type) {
    switch (type) {
        case FieldType::SmallInt:
            return kInt2;
        case FieldType::Integer:
            return kInt4;
        case FieldType::LargeInt:
            return kInt8;
        case FieldType::Float:
            return kFloat8;
        case FieldType::DateTime:
            return kTimestamp;
        case FieldType::Blob:
            return kBytea;
        case FieldType::Boolean:
            return kBool;
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::Unknown:
            break;
    }
    return 0;
}

void AppendCopyField(std::string& out, const BoundValue& v) {
    using Kind = BoundValue::Kind;
    switch (v.kind) {
        case Kind::Null:
            out += "\\N";
            break;
        case Kind::Int:
            out += std::to_string(v.i);
            break;
        case Kind::Double:
            AppendDouble(out, v.d);
            break;
        case Kind::Bool:
            out += v.i != 0 ? 't' : 'f';
            break;
        case Kind::Text:
        case Kind::DateTime:
            AppendCopyText(out, v.text);
            break;
        case Kind::Blob: {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\\\x";
            const uint8_t* data = v.blob != nullptr
                                      ? v.blob->data()
                                      : reinterpret_cast<const uint8_t*>(v.text.data());
            size_t size = v.blob != nullptr ? v.blob->size() : v.text.size();
            for (size_t i = 0; i < size; ++i) {
                out += kHex[data[i] >> 4];
                out += kHex[data[i] & 15];
            }
            break;
        }
    }
}

}  // namespace server::detail
