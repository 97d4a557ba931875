// A dataset of the module as a report sees it: under the name the layout
// uses, read record by record through the dataset itself, so that its
// scroll and calculate-fields handlers run as the report prints.
#pragma once

#include "platform/reportengine/DataSetAdapter.h"
#include "platform/vcl/Component.h"

namespace db {
class TDataSet;
}

class TfrxDBDataset : public vcl::TComponent, public report::DataSetAdapter {
  public:
    explicit TfrxDBDataset(vcl::TComponent* owner) : vcl::TComponent(owner) {}

    void SetDataSet(db::TDataSet* dataSet) { dataSet_ = dataSet; }
    db::TDataSet* DataSet() const { return dataSet_; }
    // The name the layout knows the data set by.
    void SetUserName(rtl::StringView name) { userName_ = rtl::String(name); }

    rtl::String Name() const override { return userName_; }
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool IsEmpty() const override;
    rtl::Variant Value(const rtl::String& field) const override;

  private:
    db::TDataSet* dataSet_ = nullptr;
    rtl::String userName_;
};
