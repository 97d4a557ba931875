// The complete splits a test clerk saves, by row of the unit grid: from one
// to the next they remove, change and insert rows. Rows past the third stay
// at 0.
#pragma once

#include <array>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ModuleSession.h"

namespace clerk_test {

using Split = std::array<double, 3>;  // rows 1 to 3 of the grid

inline const std::vector<Split> kSplits = {
    Split{100, 0, 0},
    Split{0, 50, 50},
    Split{33.4, 33.3, 33.3},
    Split{60, 0, 40},
};

using StoredRows = std::map<int, double>;  // unit -> percentage

// The rows `split` stores when the grid shows `units` in its order.
inline StoredRows RowsOf(const Split& split, std::span<const int> units) {
    StoredRows rows;
    for (size_t i = 0; i < split.size(); ++i) {
        if (split[i] != 0) {
            rows[units[i]] = split[i];
        }
    }
    return rows;
}

// What each of the complete splits stores.
inline std::set<StoredRows> CompleteSplits(std::span<const int> units) {
    std::set<StoredRows> complete;
    for (const Split& split : kSplits) {
        complete.insert(RowsOf(split, units));
    }
    return complete;
}

// The rows stored for a contract of employee 1001 at company 1.
inline StoredRows StoredRowsOf(testing_support::TestDatabase& db, const std::string& contract) {
    StoredRows rows;
    for (const testing_support::StoredSplit& s :
         testing_support::StoredSplits(db, 1, 1001, contract)) {
        rows[s.unit] = s.percentage.AsDouble();
    }
    return rows;
}

}  // namespace clerk_test
