// The complete splits a test clerk saves, by row of the unit grid: from one
// to the next they remove, change and insert rows. Rows past the third stay
// at 0.
#pragma once

#include <array>
#include <vector>

namespace clerk_test {

using Split = std::array<double, 3>;  // rows 1 to 3 of the grid

inline const std::vector<Split> kSplits = {
    Split{100, 0, 0},
    Split{0, 50, 50},
    Split{33.4, 33.3, 33.3},
    Split{60, 0, 40},
};

}  // namespace clerk_test
