// Query parameters: named, typed values that travel with a command text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

namespace db {

enum class ParamType : uint8_t { Unknown, Input, Output, InputOutput };

class RRHH_API TParam {
  public:
    TParam(rtl::StringView name, FieldType dataType, db::ParamType paramType);

    const rtl::String& Name() const { return name_; }
    void SetName(rtl::StringView name) { name_ = rtl::String(name); }
    FieldType DataType() const { return dataType_; }
    void SetDataType(FieldType type) { dataType_ = type; }
    db::ParamType ParamType() const { return paramType_; }
    void SetParamType(db::ParamType type) { paramType_ = type; }

    // Unassigned or null: the parameter has no value and travels as NULL.
    bool IsNull() const { return value_.IsEmpty(); }
    const rtl::Variant& Value() const { return value_; }
    void SetValue(const rtl::Variant& value) { value_ = value; }
    void Clear() { value_ = rtl::Variant(); }

    // Typed setters; each one also gives an untyped parameter its type.
    // Integers outside the type's range raise EConvertError, never wrap.
    void SetAsSmallInt(int64_t value);
    void SetAsInteger(int64_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsString(rtl::StringView value);
    void SetAsDateTime(rtl::DateTime value);
    void SetAsBoolean(bool value);

    // Typed getters; no value reads as 0, "" or false.
    int32_t AsInteger() const { return value_.IsNull() ? 0 : value_.AsInt32(); }
    int64_t AsLargeInt() const { return value_.IsNull() ? 0 : value_.AsInt64(); }
    double AsFloat() const { return value_.IsNull() ? 0 : value_.AsDouble(); }
    rtl::String AsString() const { return value_.AsString(); }
    rtl::DateTime AsDateTime() const {
        return value_.IsNull() ? rtl::DateTime{} : value_.AsDateTime();
    }
    bool AsBoolean() const { return value_.IsNull() ? false : value_.AsBool(); }

  private:
    void TypeIfUnknown(FieldType type) {
        if (dataType_ == FieldType::Unknown) {
            dataType_ = type;
        }
    }

    rtl::String name_;
    FieldType dataType_;
    db::ParamType paramType_;
    rtl::Variant value_;
};

// An ordered list of parameters, reached by position or by name
// (case-insensitive). References stay valid until the parameter is removed.
class RRHH_API TParams {
  public:
    TParam& CreateParam(FieldType dataType, rtl::StringView name, ParamType paramType);
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& operator[](int index) { return Items(index); }
    const TParam& operator[](int index) const { return Items(index); }
    TParam& Items(int index);  // EListError when out of range
    const TParam& Items(int index) const;
    TParam& ParamByName(rtl::StringView name);  // EDatabaseError when absent
    TParam* FindParam(rtl::StringView name);
    void Clear() { items_.clear(); }

    // The values as they travel to the server; reuses `out`'s storage.
    void Snapshot(std::vector<ParamValue>& out) const;

  private:
    std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace db
