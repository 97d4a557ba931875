/*
 * Converts a variant's stored value to the type a caller asks for, and compares variants. Each
 * scalar conversion visits the storage with a set of lambdas, one for each kind it accepts, plus a
 * generic one that raises EConvertError naming the source and target types. Text is read by the
 * runtime's own parsers, so numbers in strings follow the current regional decimal separator.
 * Binary and array access return references to the stored data instead of converting.
 */
#include "platform/rtl/Variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

// Merges several lambdas into one overload set for std::visit. A lambda for the exact type wins
// over the generic `const auto&` one, and the generic one wins over any lambda that would need a
// conversion.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

const char16_t* TypeName(const Variant::Storage& v) {
    // Indexed by the storage's alternative number, so the names must stay in the order of the
    // alternatives in Variant::Storage.
    static const char16_t* const kNames[] = {u"Empty",  u"Null",   u"Boolean", u"Integer",
                                             u"Int64",  u"Double", u"String",  u"Date",
                                             u"Binary", u"Array"};
    return kNames[v.index()];
}

[[noreturn]] void ThrowCast(const Variant::Storage& v, const char16_t* target) {
    throw EConvertError(String(u"No se puede convertir una variante de tipo (") + TypeName(v) +
                        u") al tipo (" + target + u")");
}

// An integer that fits T, else the cast error.
template <class T>
T InRange(int64_t i, const Variant::Storage& v, const char16_t* target) {
    if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) {
        ThrowCast(v, target);
    }
    return static_cast<T>(i);
}

// A whole number within T's range, else the cast error.
template <class T>
T WholeNumber(long double d, const Variant::Storage& v, const char16_t* target) {
    // Both bounds are exact powers of two.
    constexpr long double kLow = std::numeric_limits<T>::min();
    constexpr long double kHigh = -kLow;
    // The negated form also refuses NaN, which fails both comparisons. For int32 the range is
    // -2147483648 up to but not including 2147483648: 2147483647 passes, and 2147483647.5 is in
    // range but stopped by trunc.
    if (!(d >= kLow && d < kHigh) || std::trunc(d) != d) {
        ThrowCast(v, target);
    }
    return static_cast<T>(d);
}

template <class T>
T AsInteger(const Variant::Storage& v, const char16_t* target) {
    // An unassigned variant reads as 0, but Null has no lambda here and ends in the cast error.
    // Fractions are refused, not rounded.
    return std::visit(
        Overloaded{
            [](Unassigned) -> T { return 0; },
            [](bool b) -> T { return b ? 1 : 0; },
            [&](int32_t i) -> T { return InRange<T>(i, v, target); },
            [&](int64_t i) -> T { return InRange<T>(i, v, target); },
            [&](double d) -> T { return WholeNumber<T>(d, v, target); },
            [&](const String& s) -> T {
                int64_t i;
                // The integer parser goes first because it is exact over all of int64 and accepts
                // hex such as "$1F". Text it takes but T cannot hold, such as "3000000000" for
                // int32, gives the cast error and does not try the float path.
                if (TryStrToInt64(s, i)) {
                    return InRange<T>(i, v, target);
                }
                // "12.0" and "1E3" are whole numbers too.
                long double f;
                if (!TryStrToFloat(s, f)) {
                    throw EConvertError(QuotedValue(s) + u" no es un valor entero válido");
                }
                return WholeNumber<T>(f, v, target);
            },
            [&](DateTime d) -> T { return WholeNumber<T>(d.value, v, target); },
            [&](const auto&) -> T { ThrowCast(v, target); },
        },
        v);
}

bool IsNumeric(const Variant::Storage& v) {
    return std::holds_alternative<int32_t>(v) || std::holds_alternative<int64_t>(v) ||
           std::holds_alternative<double>(v);
}

// long double holds every int64 and every double exactly.
long double NumericValue(const Variant::Storage& v) {
    // Call only when IsNumeric holds: for another kind the final std::get throws
    // std::bad_variant_access.
    if (const auto* i = std::get_if<int32_t>(&v))
        return *i;
    if (const auto* i = std::get_if<int64_t>(&v))
        return static_cast<long double>(*i);
    return std::get<double>(v);
}

}  // namespace

Variant Variant::Array(VariantArray items) {
    Variant v;
    // The items sit behind a shared_ptr, so copies of that pointer refer to one array.
    v.v_ = std::make_shared<VariantArray>(std::move(items));
    return v;
}

bool Variant::AsBool() const {
    // Text may be "True" or "False" in any ASCII case, or a number: "0" is false and "2" is true.
    // Empty text is not a number and raises the error, unlike an unassigned variant, which is
    // false.
    return std::visit(Overloaded{
                          [](Unassigned) { return false; },
                          [](bool b) { return b; },
                          [](int32_t i) { return i != 0; },
                          [](int64_t i) { return i != 0; },
                          [](double d) { return d != 0; },
                          [&](const String& s) {
                              if (SameText(s, u"True"))
                                  return true;
                              if (SameText(s, u"False"))
                                  return false;
                              long double f;
                              if (!TryStrToFloat(s, f))
                                  ThrowCast(v_, u"Boolean");
                              return f != 0;
                          },
                          [&](const auto&) -> bool { ThrowCast(v_, u"Boolean"); },
                      },
                      v_);
}

int32_t Variant::AsInt32() const {
    return AsInteger<int32_t>(v_, u"Integer");
}

int64_t Variant::AsInt64() const {
    return AsInteger<int64_t>(v_, u"Int64");
}

double Variant::AsDouble() const {
    // An int64 beyond 2^53 may be rounded to the nearest double. Text goes through StrToDouble,
    // whose error quotes the text instead of naming the types.
    return std::visit(Overloaded{
                          [](Unassigned) { return 0.0; },
                          [](bool b) { return b ? 1.0 : 0.0; },
                          [](int32_t i) { return static_cast<double>(i); },
                          [](int64_t i) { return static_cast<double>(i); },
                          [](double d) { return d; },
                          [](const String& s) { return StrToDouble(s); },
                          [](DateTime d) { return d.value; },
                          [&](const auto&) -> double { ThrowCast(v_, u"Double"); },
                      },
                      v_);
}

String Variant::AsString() const {
    // Unassigned and Null both give empty text, so the result cannot tell them apart.
    return std::visit(Overloaded{
                          [](Unassigned) { return String(); },
                          [](Null) { return String(); },
                          [](bool b) { return String(b ? u"True" : u"False"); },
                          [](int32_t i) { return IntToStr(i); },
                          [](int64_t i) { return IntToStr(i); },
                          [](double d) { return FloatToStr(d); },
                          [](const String& s) { return s; },
                          [](DateTime d) { return FromUtf8(d.ToIso()); },
                          [&](const auto&) -> String { ThrowCast(v_, u"String"); },
                      },
                      v_);
}

DateTime Variant::AsDateTime() const {
    // Numbers are taken directly as the date's stored value. A Boolean is refused: the generic
    // lambda matches it exactly, while the int32 one would need a promotion.
    return std::visit(
        Overloaded{
            [](Unassigned) { return DateTime{}; },
            [](int32_t i) { return DateTime{static_cast<double>(i)}; },
            [](int64_t i) { return DateTime{static_cast<double>(i)}; },
            [](double d) { return DateTime{d}; },
            [](DateTime d) { return d; },
            [](const String& s) {
                DateTime d;
                if (!DateTime::FromIso(ToUtf8(Trim(s)), d)) {
                    throw EConvertError(QuotedValue(s) + u" no es una fecha y hora válida");
                }
                return d;
            },
            [&](const auto&) -> DateTime { ThrowCast(v_, u"Date"); },
        },
        v_);
}

const Blob& Variant::AsBlob() const {
    // Static because a reference is returned, which has to outlive the call.
    static const Blob kEmpty;
    if (const auto* b = std::get_if<Blob>(&v_))
        return *b;
    if (IsEmpty())
        return kEmpty;
    ThrowCast(v_, u"Binary");
}

VariantArray& Variant::AsArray() const {
    // The result can be modified even from a const variant, since constness does not pass through
    // the shared_ptr.
    if (const auto* a = std::get_if<std::shared_ptr<VariantArray>>(&v_))
        return **a;
    ThrowCast(v_, u"Array");
}

bool operator==(const Variant& a, const Variant& b) {
    // The same kind compares directly (the common case of a search key);
    // different numeric kinds compare by value.
    if (a.v_.index() == b.v_.index()) {
        // Arrays are compared by content; comparing the storage would compare the pointers, which
        // match only for the very same array.
        return a.IsArray() ? a.AsArray() == b.AsArray() : a.v_ == b.v_;
    }
    // An int32 1 equals a double 1.0, but a Boolean True does not equal 1, nor the text "1" the
    // number 1, because IsNumeric admits neither.
    return IsNumeric(a.v_) && IsNumeric(b.v_) && NumericValue(a.v_) == NumericValue(b.v_);
}

}  // namespace rtl
