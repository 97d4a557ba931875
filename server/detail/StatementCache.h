// A bounded cache of prepared statements keyed by their text, least
// recently used first out: report texts change with every filter, so the
// cache must not grow with them.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/rtl/String.h"

namespace server::detail {

template <class Statement>
class StatementCache {
  public:
    // `evict` runs for each statement dropped by the bound (not by Clear).
    StatementCache(size_t capacity, std::function<void(Statement&)> evict)
        : capacity_(capacity == 0 ? 1 : capacity), evict_(std::move(evict)) {}

    Statement* Find(rtl::StringView key) {
        auto it = index_.find(key);
        if (it == index_.end()) {
            return nullptr;
        }
        if (it->second != entries_.begin()) {
            entries_.splice(entries_.begin(), entries_, it->second);
        }
        return it->second->statement.get();
    }

    Statement* Insert(rtl::StringView key, std::unique_ptr<Statement> statement) {
        while (entries_.size() >= capacity_) {
            Entry& last = entries_.back();
            if (evict_) {
                evict_(*last.statement);
            }
            index_.erase(rtl::StringView(last.key));
            entries_.pop_back();
        }
        entries_.push_front(Entry{rtl::String(key), std::move(statement)});
        index_.emplace(rtl::StringView(entries_.front().key), entries_.begin());
        return entries_.front().statement.get();
    }

    // Drops a statement that turned out unusable.
    void Erase(rtl::StringView key) {
        auto it = index_.find(key);
        if (it == index_.end()) {
            return;
        }
        auto entry = it->second;
        index_.erase(it);
        entries_.erase(entry);
    }

    void Clear() {
        index_.clear();
        entries_.clear();
    }

    template <class F>
    void ForEach(F&& f) {
        for (auto& e : entries_) {
            f(*e.statement);
        }
    }

    size_t Size() const { return entries_.size(); }
    size_t Capacity() const { return capacity_; }

  private:
    struct Entry {
        rtl::String key;
        std::unique_ptr<Statement> statement;
    };
    size_t capacity_;
    std::function<void(Statement&)> evict_;
    std::list<Entry> entries_;
    std::unordered_map<rtl::StringView, typename std::list<Entry>::iterator> index_;
};

}  // namespace server::detail
