// The observers of a dataset or a data source: added and removed at any
// time, also from inside a notification (a control that frees another, a
// handler that rebinds a source). A removal during a notification only
// clears the observer's slot, so the loop neither skips nor repeats one; the
// list is compacted when the outermost notification ends. An observer added
// during a notification is told in it too. Every observer is told even when
// one fails, and the first failure is raised after all of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/db/FirstFailure.h"

namespace db {

template <class T>
class ObserverList {
  public:
    void Add(T* observer) {
        if (std::find(items_.begin(), items_.end(), observer) == items_.end()) {
            items_.push_back(observer);
        }
    }

    void Remove(T* observer) {
        auto it = std::find(items_.begin(), items_.end(), observer);
        if (it == items_.end()) {
            return;
        }
        if (depth_ > 0) {
            *it = nullptr;
            removed_ = true;
        } else {
            items_.erase(it);
        }
    }

    bool Empty() const { return items_.empty(); }

    // Tells every observer: fn(observer).
    template <class F>
    void Notify(F&& fn) {
        Depth depth(*this);
        FirstFailure failure;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (T* observer = items_[i]) {
                failure.Run([&] { fn(observer); });
            }
        }
        failure.Rethrow();
    }

    // The owner is going away: fn(observer) for each, then none is left.
    template <class F>
    void Release(F&& fn) {
        for (T* observer : items_) {
            if (observer != nullptr) {
                fn(observer);
            }
        }
        items_.clear();
    }

  private:
    class Depth {
      public:
        explicit Depth(ObserverList& list) : list_(list) { ++list_.depth_; }
        ~Depth() {
            if (--list_.depth_ == 0 && list_.removed_) {
                auto& items = list_.items_;
                items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
                list_.removed_ = false;
            }
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;

      private:
        ObserverList& list_;
    };

    std::vector<T*> items_;
    int depth_ = 0;
    bool removed_ = false;
};

}  // namespace db
