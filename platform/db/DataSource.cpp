/*
 * Fans out changes from a dataset to the data links of each source, then to the source's own event
 * handlers. Links and sources hold raw pointers to each other, so attaching, detaching and
 * destroying each update both sides. Pointers are set before links are told, because a link's
 * Active() looks back through the source to the dataset. Links may come and go while a
 * notification runs: notifying_ counts the running loops, and a removal during one empties its
 * slot until the outermost ends.
 */
#include "platform/db/DataSource.h"

#include "platform/db/FirstFailure.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace db {

namespace {

// See TDataSet's notification loop: removals during a loop only clear the
// slot, the list is compacted when the outermost loop ends.
class LinkLoop {
  public:
    LinkLoop(int& depth, bool& removed, std::vector<TDataLink*>& links)
        : depth_(depth), removed_(removed), links_(links) {
        ++depth_;
    }
    ~LinkLoop() {
        // Nested loops share one depth count. If an inner loop (depth 2) sees a removal, its end
        // leaves depth 1 and the vector untouched, so the outer loop's index still points at the
        // right link. Only the drop to 0 compacts.
        if (--depth_ == 0 && removed_) {
            links_.erase(std::remove(links_.begin(), links_.end(), nullptr), links_.end());
            removed_ = false;
        }
    }
    LinkLoop(const LinkLoop&) = delete;
    LinkLoop& operator=(const LinkLoop&) = delete;

  private:
    int& depth_;
    bool& removed_;
    std::vector<TDataLink*>& links_;
};

}  // namespace

// ---- TDataLink --------------------------------------------------------------

TDataLink::~TDataLink() {
    if (source_ != nullptr) {
        // Goes to RemoveLink directly, since SetDataSource(nullptr) would also call ActiveChanged,
        // and a virtual call from here no longer reaches the derived class.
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
    // Comes last so that an override calling Active() or DataSet() sees the new source, or none.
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
    // Clears the back pointers directly. Calling SetDataSource would come back into RemoveLink and
    // change links_ while it is being walked.
    for (TDataLink* link : links_) {
        if (link != nullptr) {
            link->source_ = nullptr;
        }
    }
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
    // Active() depends on enabled_, so both directions count as an activation change. Enabling
    // again also makes links catch up with events that DataEvent dropped meanwhile.
    ForEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

DataSetState TDataSource::State() const {
    return dataSet_ != nullptr ? dataSet_->State() : DataSetState::Inactive;
}

void TDataSource::Edit() {
    // Only Browse leads to Edit; a call during Edit or Insert leaves the dataset alone.
    if (autoEdit_ && dataSet_ != nullptr && dataSet_->State() == DataSetState::Browse) {
        dataSet_->Edit();
    }
}

template <class F>
void TDataSource::ForEachLink(F&& fn) {
    LinkLoop loop(notifying_, linksRemoved_, links_);
    FirstFailure failure;
    // Walks by index and reads size() each turn, because a link may attach others: push_back can
    // move the storage, and the newcomers are reached in this same pass.
    for (size_t i = 0; i < links_.size(); ++i) {
        if (TDataLink* link = links_[i]) {
            failure.Run([&] { fn(link); });
        }
    }
    failure.Rethrow();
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
    // The dataset is going away, so it is not asked to remove this source; links are told even
    // when the source is disabled.
    dataSet_ = nullptr;
    ForEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

void TDataSource::AddLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) {
        links_.push_back(link);
    }
}

void TDataSource::RemoveLink(TDataLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) {
        return;
    }
    // Erasing here would shift later links down one place and make the running loop skip one.
    if (notifying_ > 0) {
        *it = nullptr;
        linksRemoved_ = true;
    } else {
        links_.erase(it);
    }
}

}  // namespace db
