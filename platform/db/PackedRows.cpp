/*
 * Stores rows of variants as compact bytes in large memory chunks and decodes them on request.
 * Store writes each value as a tag byte and its content into scratch_, then copies the finished
 * row into a chunk, and rows_ keeps a pointer to its start. Unpack reads the values back in the
 * same order. A row records neither its length nor its column count, so all rows share width_.
 * Replacing a row stores new bytes and leaves the old ones in their chunk until the chunks are
 * freed.
 */
#include "platform/db/PackedRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace db {

namespace {

// Store and Unpack must agree on what follows each tag. Unassigned and null have separate tags so
// that each comes back as what it was.
enum Tag : uint8_t {
    kUnassigned,
    kNull,
    kFalse,
    kTrue,
    kInt8,
    kInt16,
    kInt32,
    kInt64,
    kWholeDouble,  // a double that is a 32-bit integer
    kDouble,
    kLatin1,
    kUtf16,
    kDateTime,
    kBlob,
    kOther,
};

// A row larger than this gets a chunk of exactly its own size.
constexpr size_t kChunk = 64 * 1024;

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02 in hex, and lengths below 128 take one byte.
void Varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Moves p past the number. For AC 02 it adds 44 and 2 << 7, giving 300. It stops only at a byte
// without the top bit, so p must stand on something Varint wrote.
uint64_t ReadVarint(const uint8_t*& p) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return v;
        }
    }
}

// Copies with memcpy because values follow one another without alignment. The byte order is the
// machine's own, so the bytes are meant for memory only.
template <class T>
void Put(std::vector<uint8_t>& out, T v) {
    const size_t at = out.size();
    out.resize(at + sizeof v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

// T must be the type given to Put, or p ends up in the wrong place for all later columns.
template <class T>
T Get(const uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

}  // namespace

PackedRows::PackedRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        push_back(row);
    }
}

// Shrinking drops only the row pointers, not their bytes. Growing adds rows of width_
// default-constructed values.
void PackedRows::resize(size_t n) {
    if (n <= rows_.size()) {
        rows_.resize(n);
        return;
    }
    const Row empty(width_);
    while (rows_.size() < n) {
        rows_.push_back(Store(empty));
    }
}

PackedRows::PackedRows(const PackedRows& other) {
    *this = other;
}

// The pointers in rows_ lead into the other object's chunks, so each row is decoded and stored
// again here. Bytes that no row uses any more are not carried over.
PackedRows& PackedRows::operator=(const PackedRows& other) {
    // Without this test, clear() would destroy the rows about to be copied.
    if (this == &other) {
        return *this;
    }
    clear();
    Row row;
    for (size_t i = 0; i < other.size(); ++i) {
        other.Unpack(i, row);
        push_back(row);
    }
    // Needed when other has no rows, since then nothing else has set the width.
    width_ = other.width_;
    return *this;
}

PackedRows::~PackedRows() = default;

// Chunks, row pointers and others_ refer to one another and have to go together. With width_ at 0
// and no rows, the next Append chooses a new width.
void PackedRows::clear() {
    chunks_.clear();
    chunkUsed_ = chunkSize_ = 0;
    rows_.clear();
    others_.clear();
    width_ = 0;
}

// Handed-out addresses stay valid: when chunks_ grows, only the owning pointers move. The two
// counters describe the last chunk alone. With 65,000 of 65,536 bytes used, a request for 1,000
// opens a new chunk and the remainder stays unused.
uint8_t* PackedRows::Reserve(size_t bytes) {
    if (chunks_.empty() || chunkUsed_ + bytes > chunkSize_) {
        chunkSize_ = std::max(kChunk, bytes);
        chunks_.push_back(std::make_unique<uint8_t[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    uint8_t* at = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += bytes;
    return at;
}

// Encodes into scratch_ first because the size is known only at the end; the buffer is reused
// between rows to save allocations.
const uint8_t* PackedRows::Store(const rtl::Variant* values, size_t count) {
    std::vector<uint8_t>& out = scratch_;
    out.clear();
    for (size_t k = 0; k < count; ++k) {
        const rtl::Variant& value = values[k];
        const auto& raw = value.Raw();
        // The case numbers are the positions of the types in the variant, so reordering those
        // types would mean changing them here.
        switch (raw.index()) {
            case 0:
                out.push_back(kUnassigned);
                break;
            case 1:
                out.push_back(kNull);
                break;
            case 2:
                out.push_back(std::get<bool>(raw) ? kTrue : kFalse);
                break;
            case 3: {
                const int32_t v = std::get<int32_t>(raw);
                // Takes the smallest form that fits: 100 uses two bytes with its tag, 300 three
                // and 70,000 five.
                if (v >= INT8_MIN && v <= INT8_MAX) {
                    out.push_back(kInt8);
                    Put(out, static_cast<int8_t>(v));
                } else if (v >= INT16_MIN && v <= INT16_MAX) {
                    out.push_back(kInt16);
                    Put(out, static_cast<int16_t>(v));
                } else {
                    out.push_back(kInt32);
                    Put(out, v);
                }
                break;
            }
            // Not shortened, and under its own tag, so that it comes back as int64_t and not as
            // int32_t.
            case 4:
                out.push_back(kInt64);
                Put(out, std::get<int64_t>(raw));
                break;
            case 5: {
                const double d = std::get<double>(raw);
                // The range is tested first so that the cast below is defined; NaN fails it and is
                // stored in full. Negative zero is excluded because an integer would lose its
                // sign. So 1500.0 takes five bytes and 0.5 takes nine.
                const bool whole = d >= INT32_MIN && d <= INT32_MAX && std::trunc(d) == d &&
                                   !(d == 0 && std::signbit(d));
                if (whole) {
                    out.push_back(kWholeDouble);
                    Put(out, static_cast<int32_t>(d));
                } else {
                    out.push_back(kDouble);
                    Put(out, d);
                }
                break;
            }
            case 6: {
                const rtl::String& s = std::get<rtl::String>(raw);
                // One character from 0x100 up makes the whole text two bytes per character: "ñ"
                // (0xF1) still fits in one, "€" (0x20AC) does not. The length counts characters in
                // both forms.
                const bool narrow =
                    std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
                out.push_back(narrow ? kLatin1 : kUtf16);
                Varint(out, s.size());
                if (narrow) {
                    for (char16_t c : s) {
                        out.push_back(static_cast<uint8_t>(c));
                    }
                } else {
                    const size_t at = out.size();
                    out.resize(at + 2 * s.size());
                    std::memcpy(out.data() + at, s.data(), 2 * s.size());
                }
                break;
            }
            case 7:
                out.push_back(kDateTime);
                Put(out, std::get<rtl::DateTime>(raw).value);
                break;
            case 8: {
                const rtl::Blob& b = std::get<rtl::Blob>(raw);
                out.push_back(kBlob);
                Varint(out, b.size());
                out.insert(out.end(), b.begin(), b.end());
                break;
            }
            // Other types are kept whole in others_ and the row holds only their index. Storing
            // such a row again adds a new entry.
            default:
                out.push_back(kOther);
                Varint(out, others_.size());
                others_.push_back(value);
                break;
        }
    }
    uint8_t* at = Reserve(out.size());
    std::memcpy(at, out.data(), out.size());
    return at;
}

void PackedRows::Append(const rtl::Variant* values, size_t count) {
    if (rows_.empty()) {
        width_ = count;
    } else if (count != width_) {
        throw std::logic_error("a row of another width");
    }
    rows_.push_back(Store(values, count));
}

// Each case must consume exactly what Store wrote for its tag, since nothing else marks where the
// next column begins. The caller's row is reused, so a loop needs no new vector for each row.
void PackedRows::Unpack(const uint8_t* p, Row& out) const {
    out.resize(width_);
    for (size_t c = 0; c < width_; ++c) {
        rtl::Variant& v = out[c];
        switch (*p++) {
            case kUnassigned:
                v = rtl::Variant();
                break;
            case kNull:
                v = rtl::Variant(rtl::Null{});
                break;
            case kFalse:
                v = rtl::Variant(false);
                break;
            case kTrue:
                v = rtl::Variant(true);
                break;
            case kInt8:
                v = rtl::Variant(static_cast<int32_t>(Get<int8_t>(p)));
                break;
            case kInt16:
                v = rtl::Variant(static_cast<int32_t>(Get<int16_t>(p)));
                break;
            case kInt32:
                v = rtl::Variant(Get<int32_t>(p));
                break;
            case kInt64:
                v = rtl::Variant(Get<int64_t>(p));
                break;
            case kWholeDouble:
                v = rtl::Variant(static_cast<double>(Get<int32_t>(p)));
                break;
            case kDouble:
                v = rtl::Variant(Get<double>(p));
                break;
            case kLatin1: {
                const auto n = static_cast<size_t>(ReadVarint(p));
                rtl::String s(n, u'\0');
                for (size_t i = 0; i < n; ++i) {
                    // The 256 Latin-1 codes equal the first 256 of UTF-16, so widening the byte
                    // restores the character.
                    s[i] = p[i];
                }
                p += n;
                v = rtl::Variant(std::move(s));
                break;
            }
            case kUtf16: {
                const auto n = static_cast<size_t>(ReadVarint(p));
                rtl::String s(n, u'\0');
                std::memcpy(s.data(), p, 2 * n);
                p += 2 * n;
                v = rtl::Variant(std::move(s));
                break;
            }
            case kDateTime:
                v = rtl::Variant(rtl::DateTime{Get<double>(p)});
                break;
            case kBlob: {
                const auto n = static_cast<size_t>(ReadVarint(p));
                v = rtl::Variant(rtl::Blob(p, p + n));
                p += n;
                break;
            }
            default:
                v = others_[static_cast<size_t>(ReadVarint(p))];
                break;
        }
    }
}

// Decodes a fresh copy on each call: changing it does not change the stored row, which is what Set
// is for. The index is not checked, unlike in at().
PackedRows::Row PackedRows::operator[](size_t i) const {
    Row row;
    Unpack(rows_[i], row);
    return row;
}

PackedRows::Row PackedRows::at(size_t i) const {
    if (i >= rows_.size()) {
        throw std::out_of_range("PackedRows::at");
    }
    return (*this)[i];
}

void PackedRows::Set(size_t row, size_t column, rtl::Variant value) {
    // The whole row is decoded and stored again because the new value may need a different number
    // of bytes. Both indexes are checked before anything is written.
    Row values = at(row);
    values.at(column) = std::move(value);
    rows_[row] = Store(values);
}

bool operator==(const PackedRows& a, const PackedRows& b) {
    if (a.size() != b.size()) {
        return false;
    }
    PackedRows::Row x;
    PackedRows::Row y;
    for (size_t i = 0; i < a.size(); ++i) {
        // Compares decoded values, not bytes: equal values kept in others_ may have different
        // indexes in the two lists.
        a.Unpack(i, x);
        b.Unpack(i, y);
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Builds a second store and takes it over at the end, so if fn raises, the present rows stay as
// they were. This also gets rid of bytes left behind by Set.
void PackedRows::Rewrite(const std::function<void(Row&)>& fn) {
    PackedRows rewritten;
    rewritten.reserve(rows_.size());
    Row row;
    for (size_t i = 0; i < rows_.size(); ++i) {
        Unpack(i, row);
        fn(row);
        rewritten.push_back(row);
    }
    *this = std::move(rewritten);
}

}  // namespace db
