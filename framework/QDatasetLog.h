// The log of a dataset's changes kept by the framework; nothing to set.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"

namespace db {
class TDataSet;
}  // namespace db

class RRHH_API TQDatasetLog : public vcl::TComponent {
  public:
    using vcl::TComponent::TComponent;
    void SetDataSet(db::TDataSet* dataset) { dataset_ = dataset; }
    db::TDataSet* DataSet() const { return dataset_; }

  private:
    db::TDataSet* dataset_ = nullptr;
};
