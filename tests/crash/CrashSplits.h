// The complete splits the crash test's clerk saves, over units 5, 7 and 50
// of company 1: from one to the next they remove, change and insert rows.
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace crash_test {

// (unit, percentage) for every unit of the grid, in its order.
using Split = std::array<std::pair<int, double>, 3>;

inline const std::vector<Split> kSplits = {
    Split{{{5, 100}, {7, 0}, {50, 0}}},
    Split{{{5, 0}, {7, 50}, {50, 50}}},
    Split{{{5, 33.4}, {7, 33.3}, {50, 33.3}}},
    Split{{{5, 60}, {7, 0}, {50, 40}}},
};

}  // namespace crash_test
