/*
 * Keeps query parameters and copies them out as the values that go with a command. A typed setter
 * gives the parameter a type if it has none and stores the value; the two narrow integer setters
 * check the range first, so a rejected number leaves the parameter untouched. The list holds its
 * parameters as separate heap objects, hands out references or pointers to them, and copies them
 * into plain records in Snapshot.
 */
#include "platform/db/Params.h"

#include <limits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

namespace {

// Both bounds are allowed: for a small integer 32767 passes and 32768 throws.
void CheckRange(int64_t value, int64_t low, int64_t high, const rtl::String& name) {
    if (value < low || value > high) {
        throw rtl::EConvertError(u"El valor " + rtl::IntToStr(value) + u" del parámetro '" + name +
                                 u"' está fuera de rango (" + rtl::IntToStr(low) + u" a " +
                                 rtl::IntToStr(high) + u")");
    }
}

}  // namespace

TParam::TParam(rtl::StringView name, FieldType dataType, db::ParamType paramType)
    : name_(name), dataType_(dataType), paramType_(paramType) {}

void TParam::SetAsSmallInt(int64_t value) {
    CheckRange(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(),
               name_);
    TypeIfUnknown(FieldType::SmallInt);
    // The variant holds 32 bits here too, so the cast cannot lose digits after the range check.
    value_ = rtl::Variant(static_cast<int32_t>(value));
}

void TParam::SetAsInteger(int64_t value) {
    CheckRange(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               name_);
    TypeIfUnknown(FieldType::Integer);
    value_ = rtl::Variant(static_cast<int32_t>(value));
}

void TParam::SetAsLargeInt(int64_t value) {
    TypeIfUnknown(FieldType::LargeInt);
    value_ = rtl::Variant(value);
}

void TParam::SetAsFloat(double value) {
    TypeIfUnknown(FieldType::Float);
    value_ = rtl::Variant(value);
}

void TParam::SetAsString(rtl::StringView value) {
    TypeIfUnknown(FieldType::String);
    value_ = rtl::Variant(rtl::String(value));
}

void TParam::SetAsDateTime(rtl::DateTime value) {
    TypeIfUnknown(FieldType::DateTime);
    value_ = rtl::Variant(value);
}

void TParam::SetAsBoolean(bool value) {
    TypeIfUnknown(FieldType::Boolean);
    value_ = rtl::Variant(value);
}

TParam& TParams::CreateParam(FieldType dataType, rtl::StringView name, ParamType paramType) {
    // Growing the vector moves only the owning pointers, so references given out earlier stay
    // good. Duplicate names are not refused.
    items_.push_back(std::make_unique<TParam>(name, dataType, paramType));
    return *items_.back();
}

TParam& TParams::Items(int index) {
    // The bounds check lives in the const overload alone; casting const away is sound because this
    // object is not const.
    return const_cast<TParam&>(static_cast<const TParams&>(*this).Items(index));
}

const TParam& TParams::Items(int index) const {
    if (index < 0 || index >= Count()) {
        throw rtl::EListError(u"Índice de lista fuera de los límites (" + rtl::IntToStr(index) +
                              u")");
    }
    return *items_[static_cast<size_t>(index)];
}

TParam* TParams::FindParam(rtl::StringView name) {
    // The first match wins, so a later parameter with the same name can be reached only by index.
    for (auto& p : items_) {
        if (rtl::SameText(p->Name(), name)) {
            return p.get();
        }
    }
    return nullptr;
}

TParam& TParams::ParamByName(rtl::StringView name) {
    TParam* p = FindParam(name);
    if (p == nullptr) {
        throw rtl::EDatabaseError(u"No se encontró el parámetro '" + rtl::String(name) + u"'");
    }
    return *p;
}

void TParams::Snapshot(std::vector<ParamValue>& out) const {
    // Shrinking drops leftovers of a longer earlier snapshot: five old entries and three
    // parameters leave three.
    out.resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        const TParam& p = *items_[i];
        out[i].name = p.Name();
        out[i].type = p.DataType();
        out[i].value = p.Value();
    }
}

}  // namespace db
