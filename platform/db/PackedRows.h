// Rows of values packed into bytes: each value a tag byte and the fewest
// bytes that give it back exactly (small integers in one or two bytes,
// texts of Latin-1 characters in one byte each). A long result costs a few
// dozen bytes a row instead of a variant per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/Variant.h"

namespace db {

class RRHH_API PackedRows {
  public:
    using Row = std::vector<rtl::Variant>;

    PackedRows() = default;
    // Packs the rows (one way to write a set by hand).
    PackedRows(const std::vector<Row>& rows);  // NOLINT: a set is its rows
    PackedRows(PackedRows&&) noexcept = default;
    PackedRows& operator=(PackedRows&&) noexcept = default;
    PackedRows(const PackedRows& other);
    PackedRows& operator=(const PackedRows& other);
    ~PackedRows();

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void reserve(size_t n) { rows_.reserve(n); }
    void clear();
    // Keeps the first n rows, or adds rows of unassigned values up to n.
    void resize(size_t n);

    // Appends a row; every row of a set has the same number of values.
    void push_back(const Row& row) { Append(row.data(), row.size()); }
    void emplace_back(const Row& row) { push_back(row); }
    void Append(const rtl::Variant* values, size_t count);

    // The row's values, unpacked.
    Row operator[](size_t i) const;
    Row at(size_t i) const;
    void Unpack(size_t i, Row& out) const { Unpack(rows_[i], out); }
    // Replaces one value of a row.
    void Set(size_t row, size_t column, rtl::Variant value);
    // Rebuilds every row through fn.
    void Rewrite(const std::function<void(Row&)>& fn);

    // The packed bytes of a row, valid as long as the set lives; and the
    // values behind such bytes.
    const uint8_t* Packed(size_t i) const { return rows_[i]; }
    void Unpack(const uint8_t* packed, Row& out) const;
    // Packs a row into the set's storage without listing it among the rows.
    const uint8_t* Store(const Row& row) { return Store(row.data(), row.size()); }
    const uint8_t* Store(const rtl::Variant* values, size_t count);
    void SetWidth(size_t width) { width_ = width; }
    // Forgets the list of rows, keeping their bytes (a dataset that keeps
    // its own list).
    void ReleaseIndex() { std::vector<const uint8_t*>().swap(rows_); }
    size_t Width() const { return width_; }
    // The same rows with the same values.
    friend RRHH_API bool operator==(const PackedRows& a, const PackedRows& b);

    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Row;
        const_iterator(const PackedRows* rows, size_t i) : rows_(rows), i_(i) {}
        Row operator*() const { return (*rows_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

      private:
        const PackedRows* rows_;
        size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, rows_.size()}; }

  private:
    uint8_t* Reserve(size_t bytes);

    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    size_t chunkUsed_ = 0;
    size_t chunkSize_ = 0;
    std::vector<const uint8_t*> rows_;
    // Values that do not pack (arrays), by index.
    std::vector<rtl::Variant> others_;
    size_t width_ = 0;
    std::vector<uint8_t> scratch_;
};

}  // namespace db
