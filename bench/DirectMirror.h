// The data module's heavy paths done the fastest plain way with the back
// end's own API (sqlite3, libpq), for the data-layer figures to time the
// module against: the module's query texts prepared once with parameters,
// a save in one transaction of prepared statements that writes the same
// rows and history rows as the module, a grid kept as plain strings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

constexpr int kCompany = 2;

struct Contract {
    double employee;
    std::string number;
};

// Literal texts for the benchmark's own set-up statements.
std::string NumberLiteral(double value);
std::string TextLiteral(const std::string& s);
std::string ContractCondition(const Contract& c);

// A stored unit row: its unit and percentage (none for null).
struct StoredRow {
    int unit = 0;
    std::optional<double> percent;
    bool operator==(const StoredRow&) const = default;
};

// What a save does to one unit: M changed, E removed, A inserted.
struct UnitChange {
    int unit = 0;
    char kind = 'M';
    std::optional<double> before;
    std::optional<double> after;
};

struct DirectGrid {
    std::vector<std::string> units;     // column 0
    std::vector<std::string> percents;  // column 2, in the regional format
    std::string total;                  // the total panel
    std::vector<StoredRow> loaded;      // the stored rows of the last load
};

class DirectBackend {
  public:
    virtual ~DirectBackend() = default;
    // The employee query; returns the name shown in the contract list.
    virtual std::string Employee(const Contract& c) = 0;
    // The contract's unit rows in unit order and their stored total.
    virtual void Load(const Contract& c, std::vector<StoredRow>& rows, double& total) = 0;
    // One transaction holding the contract's lock: reads the stored rows,
    // refuses the save unless they are `expected`, writes `changes` (and,
    // with `history`, a history row for each), commits.
    virtual void Save(const Contract& c, const std::vector<StoredRow>& expected,
                      const std::vector<UnitChange>& changes, bool history) = 0;
    // The benchmark's own set-up statements and counts.
    virtual void Execute(const std::string& sql) = 0;
    virtual int64_t Count(const std::string& sql) = 0;
    // A trigger of the schema writes the history of NM_UNDIE itself; asked
    // once, as the program asks once per connection.
    bool HistoryByTrigger() {
        if (!historyByTrigger_) {
            historyByTrigger_ = AskHistoryByTrigger();
        }
        return *historyByTrigger_;
    }

  private:
    virtual bool AskHistoryByTrigger() = 0;
    std::optional<bool> historyByTrigger_;
};

// The SQLite file with the connection settings the program's own
// connection reports (journal mode, synchronous).
std::unique_ptr<DirectBackend> OpenSqliteDirect(const std::string& file);
std::unique_ptr<DirectBackend> OpenPgDirect(const std::string& conninfo, const std::string& user,
                                            const std::string& password);

// The grid loaded as PorcentajeEmpleado loads it, and a split saved as
// GuardarEmpleado saves it: each percentage parsed once, the check, the
// changes in one transaction, the reload.
void LoadGrid(DirectBackend& b, const Contract& c, DirectGrid& grid);
void SaveGrid(DirectBackend& b, const Contract& c, DirectGrid& grid);

}  // namespace bench
