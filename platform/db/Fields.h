// Field components: one column of a dataset, read and written through the
// dataset's current record.
#pragma once

#include <cstdint>

#include "platform/db/FieldType.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Component.h"

namespace db {

class TDataSet;

enum class FieldKind : uint8_t { Data, Calculated, Lookup };

class RRHH_API TField : public vcl::TComponent {
  public:
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Adds the field to `dataSet`'s fields (after the ones it has); nullptr
    // detaches it. Not allowed while either dataset is open.
    void SetDataSet(TDataSet* dataSet);
    // Position among the dataset's fields, -1 without a dataset.
    int Index() const;

    const rtl::String& FieldName() const { return fieldName_; }
    void SetFieldName(rtl::StringView name);
    FieldType DataType() const { return dataType_; }
    // Characters for text fields (0: no limit), 0 otherwise.
    int Size() const { return size_; }
    void SetSize(int size);
    db::FieldKind FieldKind() const { return kind_; }
    void SetFieldKind(db::FieldKind kind);
    bool IsDataField() const { return kind_ == db::FieldKind::Data; }
    const rtl::String& DisplayLabel() const {
        return displayLabel_.empty() ? fieldName_ : displayLabel_;
    }
    void SetDisplayLabel(rtl::StringView label) { displayLabel_ = rtl::String(label); }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    // Lookup fields: the value of LookupResultField in the LookupDataSet
    // record whose LookupKeyFields equal this record's KeyFields ("a;b").
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* dataSet);
    const rtl::String& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(rtl::StringView names) { lookupKeyFields_ = rtl::String(names); }
    const rtl::String& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(rtl::StringView name) { lookupResultField_ = rtl::String(name); }
    const rtl::String& KeyFields() const { return keyFields_; }
    void SetKeyFields(rtl::StringView names) { keyFields_ = rtl::String(names); }

    // The value in the dataset's current record. A closed or empty dataset
    // reads as null; null reads as "", 0, false or an empty blob.
    bool IsNull() const { return CurrentValue().IsEmpty(); }
    rtl::Variant Value() const { return CurrentValue(); }
    rtl::String AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    rtl::DateTime AsDateTime() const;
    rtl::Blob AsBlob() const;
    // The text a control shows: "" for null, text as stored, integers in
    // decimal, floats in the general format, dates "dd/mm/yyyy" (with
    // " hh:nn:ss" when there is a time of day), "True"/"False", "(BLOB)".
    rtl::String DisplayText() const;

    // Data fields are written in Edit or Insert state, calculated and lookup
    // fields while their values are being computed. Text longer than Size is
    // cut; a value outside the type's range raises EDatabaseError.
    void SetValue(const rtl::Variant& value);
    void SetAsString(rtl::StringView value) { SetValue(rtl::Variant(rtl::String(value))); }
    void SetAsInteger(int32_t value) { SetValue(rtl::Variant(value)); }
    void SetAsLargeInt(int64_t value) { SetValue(rtl::Variant(value)); }
    void SetAsFloat(double value) { SetValue(rtl::Variant(value)); }
    void SetAsBoolean(bool value) { SetValue(rtl::Variant(value)); }
    void SetAsDateTime(rtl::DateTime value) { SetValue(rtl::Variant(value)); }
    void SetAsBlob(rtl::Blob value) { SetValue(rtl::Variant(std::move(value))); }
    void Clear() { SetValue(rtl::Variant(rtl::Null{})); }

    // Brings `value` to the form this field stores (int32 for 16/32-bit
    // integers, double, text cut to Size, ...); empty values become Null.
    void Normalize(rtl::Variant& value) const;

  protected:
    TField(vcl::TComponent* owner, FieldType type, int size = 0);
    FieldType dataType_;

  private:
    friend class TDataSet;
    const rtl::Variant& CurrentValue() const;
    [[noreturn]] void ThrowOutOfRange(const rtl::Variant& value, int64_t low, int64_t high) const;

    TDataSet* dataSet_ = nullptr;
    rtl::String fieldName_;
    rtl::String displayLabel_;
    int size_ = 0;
    db::FieldKind kind_ = db::FieldKind::Data;
    bool required_ = false;
    bool visible_ = true;
    TDataSet* lookupDataSet_ = nullptr;
    rtl::String lookupKeyFields_;
    rtl::String lookupResultField_;
    rtl::String keyFields_;
    // While the dataset is open: the packet column of a data field, or the
    // slot of a calculated/lookup field in the calculated buffer.
    int column_ = -1;
    int calcSlot_ = -1;
    TDataSet* spareOf_ = nullptr;  // a closed dataset keeping it for its next open
};

class RRHH_API TSmallintField : public TField {
  public:
    explicit TSmallintField(vcl::TComponent* owner) : TField(owner, FieldType::SmallInt) {}
};

class RRHH_API TIntegerField : public TField {
  public:
    explicit TIntegerField(vcl::TComponent* owner) : TField(owner, FieldType::Integer) {}
};

class RRHH_API TLargeintField : public TField {
  public:
    explicit TLargeintField(vcl::TComponent* owner) : TField(owner, FieldType::LargeInt) {}
};

class RRHH_API TFloatField : public TField {
  public:
    explicit TFloatField(vcl::TComponent* owner) : TField(owner, FieldType::Float) {}
};

// Text of at most Size characters. A fixed-width field keeps the text as
// the server sent it (cut to Size); nothing pads it on the client.
class RRHH_API TStringField : public TField {
  public:
    explicit TStringField(vcl::TComponent* owner) : TField(owner, FieldType::String, 20) {}
    bool FixedChar() const { return dataType_ == FieldType::FixedChar; }
    void SetFixedChar(bool fixed) { dataType_ = fixed ? FieldType::FixedChar : FieldType::String; }
};

class RRHH_API TDateTimeField : public TField {
  public:
    explicit TDateTimeField(vcl::TComponent* owner) : TField(owner, FieldType::DateTime) {}
};

class RRHH_API TBlobField : public TField {
  public:
    explicit TBlobField(vcl::TComponent* owner) : TField(owner, FieldType::Blob) {}
};

class RRHH_API TBooleanField : public TField {
  public:
    explicit TBooleanField(vcl::TComponent* owner) : TField(owner, FieldType::Boolean) {}
};

// A column of a type the packet does not state: values are kept as sent.
class RRHH_API TVariantField : public TField {
  public:
    explicit TVariantField(vcl::TComponent* owner) : TField(owner, FieldType::Unknown) {}
};

// A new field of the class for `type`, owned by `owner` (nullptr: by the
// dataset), named `componentName`, added to `dataSet`'s fields.
RRHH_API TField* CreateField(TDataSet* dataSet, vcl::TComponent* owner, FieldType type,
                             rtl::StringView fieldName, int size, FieldKind kind,
                             rtl::StringView componentName);

}  // namespace db
