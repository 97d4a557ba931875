// How the report engine reads data: a cursor over records with named
// fields. The engine knows nothing of the dataset layer; callers adapt
// their datasets to this interface.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

namespace report {

class RRHH_API DataSetAdapter {
  public:
    virtual ~DataSetAdapter() = default;

    // The name the layout uses for this data set ("[Name.field]").
    virtual rtl::String Name() const = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;

    // The value of a field of the current record. An unknown field is the
    // adapter's error to raise.
    virtual rtl::Variant Value(const rtl::String& field) const = 0;
    // The text a field shows when the layout gives no format of its own.
    virtual rtl::String DisplayText(const rtl::String& field) const {
        return Value(field).AsString();
    }
};

}  // namespace report
