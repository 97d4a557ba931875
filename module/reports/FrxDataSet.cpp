/*
 * Passes a report's walk over the records on to a dataset of the module, and makes a missing or
 * closed dataset look like an empty one already at its end, so that a report over it finds no
 * records instead of failing.
 */
#include "module/reports/FrxDataSet.h"

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

void TfrxDBDataset::First() {
    if (dataSet_ != nullptr && dataSet_->Active()) {
        dataSet_->First();
    }
}

void TfrxDBDataset::Next() {
    if (dataSet_ != nullptr && dataSet_->Active()) {
        dataSet_->Next();
    }
}

bool TfrxDBDataset::Eof() const {
    return dataSet_ == nullptr || !dataSet_->Active() || dataSet_->Eof();
}

bool TfrxDBDataset::IsEmpty() const {
    return dataSet_ == nullptr || !dataSet_->Active() || dataSet_->IsEmpty();
}

rtl::Variant TfrxDBDataset::Value(const rtl::String& field) const {
    if (dataSet_ == nullptr) {
        return {};
    }
    // A closed dataset without declared fields has none to read: no value.
    if (!dataSet_->Active() && dataSet_->FindField(field) == nullptr) {
        return {};
    }
    // A field name unknown to an open dataset gets this far and raises in FieldByName, so a wrong
    // name in a layout shows up at once.
    return dataSet_->FieldByName(field)->Value();
}
