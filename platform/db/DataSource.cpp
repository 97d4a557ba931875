#include "platform/db/DataSource.h"

#include "platform/db/FirstFailure.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace db {

// ---- TDataLink --------------------------------------------------------------

TDataLink::~TDataLink() {
    if (source_ != nullptr) {
        source_->RemoveLink(this);
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) {
        return;
    }
    if (source_ != nullptr) {
        source_->RemoveLink(this);
    }
    source_ = source;
    if (source_ != nullptr) {
        source_->AddLink(this);
    }
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const {
    return source_ != nullptr ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    TDataSet* ds = DataSet();
    return ds != nullptr && source_->Enabled() && ds->Active();
}

void TDataLink::DataSetChanged() {
    RecordChanged(nullptr);
}

// ---- TDataSource ------------------------------------------------------------

TDataSource::TDataSource(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TDataSource::~TDataSource() {
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
    }
    links_.Release([](TDataLink* link) { link->source_ = nullptr; });
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        dataSet_->AddDataSource(this);
    }
    ForEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    ForEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

DataSetState TDataSource::State() const {
    return dataSet_ != nullptr ? dataSet_->State() : DataSetState::Inactive;
}

void TDataSource::Edit() {
    if (autoEdit_ && dataSet_ != nullptr && dataSet_->State() == DataSetState::Browse) {
        dataSet_->Edit();
    }
}

template <class F>
void TDataSource::ForEachLink(F&& fn) {
    links_.Notify(fn);
}

vcl::TEventRef TDataSource::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnDataChange")) {
        return vcl::TEventRef::To(OnDataChange);
    }
    if (rtl::SameText(name, u"OnStateChange")) {
        return vcl::TEventRef::To(OnStateChange);
    }
    return vcl::TComponent::FindEvent(name);
}

void TDataSource::DataEvent(db::DataEvent event, TField* field) {
    if (!enabled_) {
        return;
    }
    // The handlers run even when a control failed to follow.
    FirstFailure failure;
    switch (event) {
        case DataEvent::ActiveChanged:
            failure.Run([&] { ForEachLink([](TDataLink* link) { link->ActiveChanged(); }); });
            if (OnStateChange) {
                failure.Run([&] { OnStateChange(this); });
            }
            break;
        case DataEvent::StateChanged:
            failure.Run([&] { ForEachLink([](TDataLink* link) { link->EditingChanged(); }); });
            if (OnStateChange) {
                failure.Run([&] { OnStateChange(this); });
            }
            break;
        case DataEvent::DataSetChanged:
            failure.Run([&] { ForEachLink([](TDataLink* link) { link->DataSetChanged(); }); });
            if (OnDataChange) {
                failure.Run([&] { OnDataChange(this, nullptr); });
            }
            break;
        case DataEvent::FieldChanged:
            failure.Run(
                [&] { ForEachLink([field](TDataLink* link) { link->RecordChanged(field); }); });
            if (OnDataChange) {
                failure.Run([&] { OnDataChange(this, field); });
            }
            break;
    }
    failure.Rethrow();
}

void TDataSource::DataSetDestroyed() {
    dataSet_ = nullptr;
    ForEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

void TDataSource::AddLink(TDataLink* link) {
    links_.Add(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.Remove(link);
}

}  // namespace db
