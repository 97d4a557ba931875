// A small set of enumerators, for option and modifier sets such as
// [goEditing, goTabs] or [ssShift].
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/rtl/Api.h"

namespace vcl {

// Enumerators must be small non-negative values (below 32).
template <class E>
class RRHH_API TSet {
  public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) {
            bits_ |= Bit(e);
        }
    }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr TSet operator|(TSet other) const { return FromBits(bits_ | other.bits_); }
    constexpr TSet operator-(TSet other) const { return FromBits(bits_ & ~other.bits_); }
    constexpr bool operator==(const TSet&) const = default;
    constexpr uint32_t Bits() const { return bits_; }

  private:
    static constexpr uint32_t Bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
    static constexpr TSet FromBits(uint32_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }

    uint32_t bits_ = 0;
};

}  // namespace vcl
