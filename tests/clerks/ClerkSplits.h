// The complete splits a test clerk saves, by row of the unit grid: from one
// to the next they remove, change and insert rows. Rows past the third stay
// at 0.
#pragma once

#include <array>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/support/ModuleSession.h"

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

// What a clerk program said (tests/clerks/Clerk.cpp), line by line.
struct ClerkSaid {
    std::map<std::string, std::vector<size_t>> told;  // per contract, the splits told as stored
    std::map<std::string, size_t> pending;            // per contract, a save under way
    std::vector<std::string> shown;                   // the messages the window showed
    std::vector<std::string> lost;  // failures that took what she typed off the grid
    int saves = 0;

    void Take(const std::string& line) {
        std::istringstream in(line);
        std::string kind;
        std::string contract;
        size_t split = 0;
        in >> kind >> contract >> split;
        if (kind == "saving") {
            pending[contract] = split;
        } else if (kind == "saved") {
            told[contract].push_back(split);
            pending.erase(contract);
            ++saves;
        } else if (kind == "found") {
            pending.erase(contract);
        } else if (kind == "shown") {
            shown.push_back(line);
        } else if (kind == "lost") {
            lost.push_back(line);
        }
    }
    // The stored rows of a contract are those of the last save she was told
    // of (`start` before any), or of a save under way when she stopped.
    bool Explains(const std::string& contract, const StoredRows& stored, std::span<const int> units,
                  const StoredRows& start) const {
        const auto mine = told.find(contract);
        const StoredRows last =
            mine == told.end() ? start : RowsOf(kSplits[mine->second.back()], units);
        const auto underWay = pending.find(contract);
        return stored == last ||
               (underWay != pending.end() && stored == RowsOf(kSplits[underWay->second], units));
    }
};

// Where the history stands now: its last row's number (0 when it has none,
// or no table yet). Rows after it are what the clerks' saves add, whoever
// writes them (the module, or the database's own triggers, which write the
// test's fixture rows too).
inline int64_t HistoryMark(testing_support::TestDatabase& db) {
    if (!db.Direct().TableExists("RR_HIST_UNDIE")) {
        return 0;
    }
    const db::DataPacket last = db.Query("SELECT MAX(HIS_SECU) FROM RR_HIST_UNDIE");
    return last.rows.empty() || last.rows[0][0].IsNull() ? 0 : last.rows[0][0].AsInt64();
}

// The history after `mark` of a contract of employee 1001 at company 1
// replayed, oldest row first, onto the rows it had then: each row must find
// what it says was there (an insertion no row, a change or a removal its old
// percentage), and what the rows add up to is what is stored.
struct Replay {
    std::vector<StoredRows> states;  // after each row
    std::string broken;              // the first row that did not fit; empty when all did
    StoredRows Final(const StoredRows& start) const {
        return states.empty() ? start : states.back();
    }
};

inline Replay ReplayHistory(testing_support::TestDatabase& db, const std::string& contract,
                            StoredRows rows, int64_t mark) {
    Replay replay;
    if (!db.Direct().TableExists("RR_HIST_UNDIE")) {
        return replay;  // no save has used it
    }
    using testing_support::P;
    const db::DataPacket history = db.Query(
        "SELECT COD_UNDI, POR_ANTE, POR_NUEV, HIS_TIPO FROM RR_HIST_UNDIE "
        "WHERE COD_EMPR = 1 AND COD_EMPL = 1001 AND NRO_CONT = :N AND HIS_SECU > :M "
        "ORDER BY HIS_SECU",
        {P("N", rtl::FromUtf8(contract)), P("M", rtl::Variant(mark))});
    for (const auto& row : history.rows) {
        const int unit = row[0].AsInt32();
        const std::string kind = rtl::ToUtf8(rtl::Trim(row[3].AsString()));
        const auto at = rows.find(unit);
        const bool fits =
            kind == "A" ? at == rows.end() : at != rows.end() && at->second == row[1].AsDouble();
        if (!fits && replay.broken.empty()) {
            replay.broken = kind + " " + std::to_string(unit) + " after " +
                            std::to_string(replay.states.size()) + " rows";
        }
        if (kind == "E") {
            rows.erase(unit);
        } else {
            rows[unit] = row[2].AsDouble();
        }
        replay.states.push_back(rows);
    }
    return replay;
}

}  // namespace clerk_test
