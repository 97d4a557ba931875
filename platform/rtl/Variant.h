// The runtime's variant: the value type that travels between datasets,
// parameters and the application server.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace rtl {

// Date and time as days since 1899-12-30, fraction = time of day.
struct RRHH_API DateTime {
    double value = 0;
    friend RRHH_API bool operator==(const DateTime&, const DateTime&) = default;
    static DateTime Now();  // local time
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int msec = 0);
    void ToParts(int& year, int& month, int& day, int& hour, int& minute, int& second,
                 int& msec) const;
    // "YYYY-MM-DD HH:MM:SS.mmm" (and back; date-only text accepted).
    std::string ToIso() const;
    static bool FromIso(std::string_view text, DateTime& out);
};

using Blob = std::vector<uint8_t>;

class Variant;
using VariantArray = std::vector<Variant>;

struct RRHH_API Unassigned {
    friend bool operator==(Unassigned, Unassigned) { return true; }
};
struct RRHH_API Null {
    friend bool operator==(Null, Null) { return true; }
};

class RRHH_API Variant {
  public:
    using Storage = std::variant<Unassigned, Null, bool, int32_t, int64_t, double, String, DateTime,
                                 Blob, std::shared_ptr<VariantArray>>;

    Variant() = default;
    Variant(Null) : v_(Null{}) {}
    Variant(bool b) : v_(b) {}
    Variant(int16_t i) : v_(int32_t{i}) {}
    Variant(int32_t i) : v_(i) {}
    Variant(int64_t i) : v_(i) {}
    Variant(double d) : v_(d) {}
    Variant(String s) : v_(std::move(s)) {}
    Variant(const char16_t* s) : v_(String(s)) {}
    Variant(DateTime d) : v_(d) {}
    Variant(Blob b) : v_(std::move(b)) {}
    static Variant Array(VariantArray items);

    bool IsUnassigned() const { return std::holds_alternative<Unassigned>(v_); }
    bool IsNull() const { return std::holds_alternative<Null>(v_); }
    // Unassigned or Null: no value.
    bool IsEmpty() const { return IsUnassigned() || IsNull(); }
    bool IsArray() const { return std::holds_alternative<std::shared_ptr<VariantArray>>(v_); }

    // Conversions; a value that does not convert raises EConvertError.
    bool AsBool() const;
    int32_t AsInt32() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    String AsString() const;  // numbers in the general format; empty for no value
    DateTime AsDateTime() const;
    const Blob& AsBlob() const;
    VariantArray& AsArray() const;

    const Storage& Raw() const { return v_; }
    Storage& Raw() { return v_; }

    friend RRHH_API bool operator==(const Variant& a, const Variant& b);

  private:
    Storage v_;
};

}  // namespace rtl
