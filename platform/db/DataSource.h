// Data sources connect a dataset to the controls that show it: the dataset
// tells its sources what changed and each source tells its data links.
// Either side may be destroyed first; the other forgets it.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Events.h"

namespace db {

class TDataSource;

// The way a data-aware control follows a data source.
class RRHH_API TDataLink {
  public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The source is enabled and its dataset open.
    bool Active() const;

  protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    // One field changed (field), or the whole current record (nullptr).
    virtual void RecordChanged(TField* /*field*/) {}
    // The whole record changed; by default RecordChanged(nullptr).
    virtual void DataSetChanged();
    virtual void EditingChanged() {}

  private:
    TDataSource* source_ = nullptr;
};

class RRHH_API TDataSource : public vcl::TComponent {
  public:
    explicit TDataSource(vcl::TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // Typing into a bound control puts the dataset in Edit when on.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    DataSetState State() const;
    // What a control calls before changing a value: Edit when AutoEdit.
    void Edit();

    // field is the one that changed, nullptr when the whole record did.
    std::function<void(vcl::TComponent* sender, TField* field)> OnDataChange;
    std::function<void(vcl::TComponent* sender)> OnStateChange;

    // Lets a form's resource bind these events by name.
    vcl::TEventRef FindEvent(rtl::StringView name) override;

  private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(db::DataEvent event, TField* field);
    void DataSetDestroyed();
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    template <class F>
    void ForEachLink(F&& fn);

    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
    int notifying_ = 0;
    bool linksRemoved_ = false;
};

}  // namespace db
