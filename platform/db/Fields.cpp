/*
 * Converts field values between the variants a dataset stores and the types callers ask for, and
 * builds field objects by type. Reads go through CurrentValue, which asks the dataset, and each
 * accessor converts the result. Writes go through SetValue, which checks the dataset state, brings
 * a copy to the field's own type in Normalize and hands it to the dataset. A field is also
 * registered with its dataset and its lookup dataset, so changing or destroying it must undo those
 * registrations.
 */
#include "platform/db/Fields.h"

#include <cmath>
#include <limits>

#include "platform/db/DataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

const char* FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Unknown:
            return "Unknown";
        case FieldType::SmallInt:
            return "SmallInt";
        case FieldType::Integer:
            return "Integer";
        case FieldType::LargeInt:
            return "LargeInt";
        case FieldType::Float:
            return "Float";
        case FieldType::String:
            return "String";
        case FieldType::FixedChar:
            return "FixedChar";
        case FieldType::DateTime:
            return "DateTime";
        case FieldType::Blob:
            return "Blob";
        case FieldType::Boolean:
            return "Boolean";
    }
    // Reached only by a value outside the enum, such as a bad cast.
    return "Unknown";
}

TField::TField(vcl::TComponent* owner, FieldType type, int size)
    : vcl::TComponent(owner), dataType_(type), size_(size) {}

TField::~TField() {
    // Passing null takes this field off the lookup dataset's list of users, which would otherwise
    // keep a pointer to a destroyed field.
    SetLookupDataSet(nullptr);
    if (spareOf_ != nullptr) {
        spareOf_->ForgetSpareField(this);
    }
    if (dataSet_ != nullptr) {
        dataSet_->RemoveField(this);
    }
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    // Both the old and the new dataset must be closed. The check precedes every change, so a
    // refusal leaves the field where it was.
    if ((dataSet_ != nullptr && dataSet_->Active()) || (dataSet != nullptr && dataSet->Active())) {
        throw rtl::EDatabaseError(
            u"No se puede realizar esta operación con el conjunto de datos abierto");
    }
    if (spareOf_ != nullptr) {
        spareOf_->ForgetSpareField(this);
        spareOf_ = nullptr;
    }
    if (dataSet_ != nullptr) {
        dataSet_->RemoveField(this);
    }
    // dataSet_ is not assigned in this method; the link is left to RemoveField and AddField.
    if (dataSet != nullptr) {
        dataSet->AddField(this);
    }
}

// Position in the dataset's field list, found by a linear search; -1 for a field without a
// dataset.
int TField::Index() const {
    if (dataSet_ == nullptr) {
        return -1;
    }
    const auto& fields = dataSet_->Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TField::SetFieldName(rtl::StringView name) {
    if (dataSet_ != nullptr && dataSet_->Active()) {
        throw rtl::EDatabaseError(
            u"No se puede realizar esta operación con el conjunto de datos abierto");
    }
    fieldName_ = rtl::String(name);
}

// Zero is allowed and means no length limit when Normalize handles text.
void TField::SetSize(int size) {
    if (size < 0) {
        throw rtl::EDatabaseError(u"Tamaño no válido para el campo '" + fieldName_ + u"'");
    }
    size_ = size;
}

void TField::SetFieldKind(db::FieldKind kind) {
    if (dataSet_ != nullptr && dataSet_->Active()) {
        throw rtl::EDatabaseError(
            u"No se puede realizar esta operación con el conjunto de datos abierto");
    }
    kind_ = kind;
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (dataSet == lookupDataSet_) {
        return;
    }
    // Leaves the old dataset's list before joining the new one, so the field is registered only
    // where lookupDataSet_ points.
    if (lookupDataSet_ != nullptr) {
        lookupDataSet_->RemoveLookupUser(this);
    }
    lookupDataSet_ = dataSet;
    if (lookupDataSet_ != nullptr) {
        lookupDataSet_->AddLookupUser(this);
    }
}

const rtl::Variant& TField::CurrentValue() const {
    // The result is a reference, so the Null given for an unattached field must outlive the call;
    // hence the static.
    static const rtl::Variant kNull{rtl::Null{}};
    return dataSet_ != nullptr ? dataSet_->ReadValue(*this) : kNull;
}

rtl::String TField::AsString() const {
    const rtl::Variant& v = CurrentValue();
    if (const auto* s = std::get_if<rtl::String>(&v.Raw())) {
        return *s;
    }
    // Blob bytes are read as UTF-8 text, the reverse of what AsBlob and Normalize do with strings.
    if (const auto* b = std::get_if<rtl::Blob>(&v.Raw())) {
        return rtl::FromUtf8(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    }
    return v.AsString();
}

int32_t TField::AsInteger() const {
    const rtl::Variant& v = CurrentValue();
    if (v.IsEmpty()) {
        return 0;
    }
    if (const auto* d = std::get_if<double>(&v.Raw())) {
        // Floating-point values round to the nearest integer.
        const double r = std::round(*d);
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too. 2147483647.4 rounds into range, 2147483647.5 does not. The cast below would be
        // undefined for a value outside the range.
        if (!(r >= std::numeric_limits<int32_t>::min() &&
              r <= std::numeric_limits<int32_t>::max())) {
            ThrowOutOfRange(v, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max());
        }
        return static_cast<int32_t>(r);
    }
    return v.AsInt32();
}

int64_t TField::AsLargeInt() const {
    const rtl::Variant& v = CurrentValue();
    if (v.IsEmpty()) {
        return 0;
    }
    if (const auto* d = std::get_if<double>(&v.Raw())) {
        const double r = std::round(*d);
        // 2^63 is exact in a double; anything at or above it does not fit.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
            ThrowOutOfRange(v, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max());
        }
        return static_cast<int64_t>(r);
    }
    return v.AsInt64();
}

// An empty value reads as 0.0 here; the Boolean and date accessors likewise return false and a
// default DateTime, so callers can't tell empty from a real zero.
double TField::AsFloat() const {
    const rtl::Variant& v = CurrentValue();
    return v.IsEmpty() ? 0.0 : v.AsDouble();
}

bool TField::AsBoolean() const {
    const rtl::Variant& v = CurrentValue();
    return v.IsEmpty() ? false : v.AsBool();
}

rtl::DateTime TField::AsDateTime() const {
    const rtl::Variant& v = CurrentValue();
    return v.IsEmpty() ? rtl::DateTime{} : v.AsDateTime();
}

rtl::Blob TField::AsBlob() const {
    const rtl::Variant& v = CurrentValue();
    if (const auto* s = std::get_if<rtl::String>(&v.Raw())) {
        const std::string utf8 = rtl::ToUtf8(*s);
        return rtl::Blob(utf8.begin(), utf8.end());
    }
    return v.AsBlob();
}

namespace {

// Last two decimal digits of a non-negative number: 7 gives "07" and 123 gives "23". The second %
// 10 keeps the tens place a single digit.
rtl::String TwoDigits(int n) {
    return rtl::String{static_cast<char16_t>(u'0' + n / 10 % 10),
                       static_cast<char16_t>(u'0' + n % 10)};
}

rtl::String DateTimeText(const rtl::DateTime& when) {
    int year, month, day, hour, minute, second, msec;
    when.ToParts(year, month, day, hour, minute, second, msec);
    rtl::String year4 = rtl::IntToStr(year);
    // Pads to four digits, so year 987 shows as 0987.
    while (year4.size() < 4) {
        year4.insert(year4.begin(), u'0');
    }
    rtl::String text = TwoDigits(day) + u"/" + TwoDigits(month) + u"/" + year4;
    // A time of exactly midnight shows the date alone. Milliseconds count in this test but are not
    // printed, so 5 ms past midnight shows 00:00:00.
    if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
        text += u" " + TwoDigits(hour) + u":" + TwoDigits(minute) + u":" + TwoDigits(second);
    }
    return text;
}

// A value of a column whose type the packet did not state.
rtl::String VariantText(const rtl::Variant& v) {
    const auto& raw = v.Raw();
    if (const auto* b = std::get_if<bool>(&raw)) {
        return *b ? u"True" : u"False";
    }
    if (const auto* d = std::get_if<double>(&raw)) {
        return rtl::FloatToStr(*d);
    }
    if (const auto* t = std::get_if<rtl::DateTime>(&raw)) {
        return DateTimeText(*t);
    }
    if (std::holds_alternative<rtl::Blob>(raw)) {
        return u"(BLOB)";
    }
    return v.AsString();
}

}  // namespace

rtl::String TField::DisplayText() const {
    const rtl::Variant& v = CurrentValue();
    // Checked first because the accessors below would turn an empty value into 0, False or a
    // default date instead of blank text.
    if (v.IsEmpty()) {
        return rtl::String();
    }
    switch (dataType_) {
        case FieldType::String:
        case FieldType::FixedChar:
            return AsString();
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
            // All three integer widths go through the 64-bit accessor, which also rounds a value
            // held as a double.
            return rtl::IntToStr(AsLargeInt());
        case FieldType::Float:
            return rtl::FloatToStr(AsFloat());
        case FieldType::DateTime:
            return DateTimeText(AsDateTime());
        case FieldType::Boolean:
            return AsBoolean() ? u"True" : u"False";
        case FieldType::Blob:
            return u"(BLOB)";
        case FieldType::Unknown:
            break;
    }
    return VariantText(v);
}

void TField::SetValue(const rtl::Variant& value) {
    if (dataSet_ == nullptr) {
        throw rtl::EDatabaseError(u"El campo '" + fieldName_ + u"' no tiene conjunto de datos");
    }
    const DataSetState state = dataSet_->State();
    // Data fields can be written only while a record is being edited or inserted; other kinds only
    // while the dataset is in CalcFields.
    if (IsDataField()) {
        if (state != DataSetState::Edit && state != DataSetState::Insert) {
            throw rtl::EDatabaseError(
                u"El conjunto de datos no está en modo de edición o inserción");
        }
    } else if (state != DataSetState::CalcFields) {
        throw rtl::EDatabaseError(u"El campo '" + fieldName_ + u"' no se puede modificar");
    }
    // Works on a copy: the caller's variant stays as it was, and if Normalize throws, nothing
    // reaches the dataset.
    rtl::Variant v = value;
    Normalize(v);
    dataSet_->WriteValue(*this, std::move(v));
}

// Does not return. Callers rely on that, as the conversions after their range checks assume the
// value fits.
void TField::ThrowOutOfRange(const rtl::Variant& value, int64_t low, int64_t high) const {
    throw rtl::EDatabaseError(rtl::QuotedValue(value.AsString()) +
                              u" no es un valor válido para el campo '" + fieldName_ +
                              u"'. El rango permitido es de " + rtl::IntToStr(low) + u" a " +
                              rtl::IntToStr(high));
}

// Brings a value to the type this field stores, in place. An unassigned value becomes Null, and
// Null passes for every type. Integers out of range throw, while text that is too long is cut.
void TField::Normalize(rtl::Variant& value) const {
    if (value.IsEmpty()) {
        if (value.IsUnassigned()) {
            value = rtl::Variant(rtl::Null{});
        }
        return;
    }
    auto& raw = value.Raw();
    switch (dataType_) {
        case FieldType::SmallInt:
        case FieldType::Integer: {
            // SmallInt and Integer share this branch and differ only in their limits; both end up
            // stored as int32_t.
            const int64_t low = dataType_ == FieldType::SmallInt ? -32768 : INT32_MIN;
            const int64_t high = dataType_ == FieldType::SmallInt ? 32767 : INT32_MAX;
            // An int32_t already has the stored type, so only its range matters. For SmallInt,
            // 32767 passes unchanged and 32768 throws.
            if (const auto* i = std::get_if<int32_t>(&raw)) {
                if (*i < low || *i > high)
                    ThrowOutOfRange(value, low, high);
                return;
            }
            int64_t i;
            if (const auto* d = std::get_if<double>(&raw)) {
                const double r = std::round(*d);
                // Tested after rounding and before the cast: for SmallInt 32767.4 becomes 32767
                // and is kept, 32767.5 becomes 32768 and throws. NaN fails the test as well.
                if (!(r >= static_cast<double>(low) && r <= static_cast<double>(high))) {
                    ThrowOutOfRange(value, low, high);
                }
                i = static_cast<int64_t>(r);
            } else {
                i = value.AsInt64();
            }
            // Needed for the values that came through AsInt64, for example an int64_t of 40000
            // written to a SmallInt field. Only after it is the narrowing to int32_t lossless.
            if (i < low || i > high)
                ThrowOutOfRange(value, low, high);
            value = rtl::Variant(static_cast<int32_t>(i));
            return;
        }
        case FieldType::LargeInt:
            if (!std::holds_alternative<int64_t>(raw)) {
                value = rtl::Variant(value.AsInt64());
            }
            return;
        case FieldType::Float:
            if (!std::holds_alternative<double>(raw)) {
                value = rtl::Variant(value.AsDouble());
            }
            return;
        case FieldType::String:
        case FieldType::FixedChar:
            if (!std::holds_alternative<rtl::String>(raw)) {
                value = rtl::Variant(value.AsString());
            }
            if (size_ > 0) {
                // raw refers into value, so it already shows the string assigned just above when a
                // conversion took place.
                auto& s = std::get<rtl::String>(raw);
                // Longer text is shortened without an error: with size 3, "abcd" is stored as
                // "abc". The length counts char16_t units, and shorter text is not padded.
                if (s.size() > static_cast<size_t>(size_)) {
                    s.resize(static_cast<size_t>(size_));
                }
            }
            return;
        case FieldType::DateTime:
            if (!std::holds_alternative<rtl::DateTime>(raw)) {
                value = rtl::Variant(value.AsDateTime());
            }
            return;
        case FieldType::Boolean:
            if (!std::holds_alternative<bool>(raw)) {
                value = rtl::Variant(value.AsBool());
            }
            return;
        case FieldType::Blob:
            // Text is stored as its UTF-8 bytes, so AsString gives the same text back.
            if (const auto* s = std::get_if<rtl::String>(&raw)) {
                const std::string utf8 = rtl::ToUtf8(*s);
                value = rtl::Variant(rtl::Blob(utf8.begin(), utf8.end()));
            } else if (!std::holds_alternative<rtl::Blob>(raw)) {
                value = rtl::Variant(rtl::Blob(value.AsBlob()));
            }
            return;
        // Without a stated type there is nothing to convert to; the value is kept as it came.
        case FieldType::Unknown:
            return;
    }
}

TField* CreateField(TDataSet* dataSet, vcl::TComponent* owner, FieldType type,
                    rtl::StringView fieldName, int size, FieldKind kind,
                    rtl::StringView componentName) {
    // The dataset owns the field when no owner is given. Ownership is separate from attachment,
    // which happens further down and only if there is a dataset.
    vcl::TComponent* fieldOwner = owner != nullptr ? owner : dataSet;
    TField* field = nullptr;
    switch (type) {
        case FieldType::SmallInt:
            field = new TSmallintField(fieldOwner);
            break;
        case FieldType::Integer:
            field = new TIntegerField(fieldOwner);
            break;
        case FieldType::LargeInt:
            field = new TLargeintField(fieldOwner);
            break;
        case FieldType::Float:
            field = new TFloatField(fieldOwner);
            break;
        case FieldType::String:
        // Both text types use one class and are told apart by the fixed-char flag.
        case FieldType::FixedChar: {
            auto* s = new TStringField(fieldOwner);
            s->SetFixedChar(type == FieldType::FixedChar);
            field = s;
            break;
        }
        case FieldType::DateTime:
            field = new TDateTimeField(fieldOwner);
            break;
        case FieldType::Blob:
            field = new TBlobField(fieldOwner);
            break;
        case FieldType::Boolean:
            field = new TBooleanField(fieldOwner);
            break;
        case FieldType::Unknown:
            field = new TVariantField(fieldOwner);
            break;
    }
    try {
        field->SetName(componentName);
        field->SetFieldName(fieldName);
        // Only text types keep a size; for the others the argument is ignored and 0 is set.
        field->SetSize(type == FieldType::String || type == FieldType::FixedChar ? size : 0);
        field->SetFieldKind(kind);
        if (dataSet != nullptr) {
            // Attached last, so the dataset receives a field whose name, size and kind are already
            // set. An open dataset makes this call throw.
            field->SetDataSet(dataSet);
        }
    } catch (...) {
        // If a setter throws, the half-built field is destroyed here, as the caller never gets a
        // pointer to it; its destructor undoes what registration there was.
        delete field;
        throw;
    }
    return field;
}

}  // namespace db
