// The data module's heavy paths done directly with the back end's own API
// (sqlite3, libpq), for the data-layer figures to time the module against:
// the same query texts, the same literals, a grid kept as plain strings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr int kCompany = 2;

struct Contract {
    double employee;
    std::string number;
};

// Literal texts, built as the module builds its statements.
std::string NumberLiteral(double value);
std::string TextLiteral(const std::string& s);
std::string ContractCondition(const Contract& c);
std::string StoredTotalSql(const Contract& c);

struct DirectGrid {
    std::vector<std::string> units;     // column 0
    std::vector<std::string> percents;  // column 2
    std::string total;                  // the total panel
};

class DirectBackend {
  public:
    virtual ~DirectBackend() = default;
    // The employee query; returns the name shown in the contract list.
    virtual std::string Employee(const Contract& c) = 0;
    // The contract's unit rows, each handed to `row` as unit and percentage
    // text (empty for null), in unit order.
    virtual void UnitRows(const Contract& c,
                          const std::function<void(int, const std::string&)>& row) = 0;
    // Runs a text with literals prepared afresh; returns the first column
    // of the first row (0 for none or null).
    virtual double StoredTotal(const std::string& sql) = 0;
    virtual bool UnitStored(const Contract& c, int unit) = 0;
    virtual void Execute(const std::string& sql) = 0;
};

std::unique_ptr<DirectBackend> OpenSqliteDirect(const std::string& file);
std::unique_ptr<DirectBackend> OpenPgDirect(const std::string& conninfo, const std::string& user,
                                            const std::string& password);

// The grid loaded as PorcentajeEmpleado loads it, and a split saved the way
// the module saved before it read a contract's rows once: per row an
// existence query, then the statement.
void LoadGrid(DirectBackend& b, const Contract& c, DirectGrid& grid);
void SaveGrid(DirectBackend& b, const Contract& c, DirectGrid& grid);

}  // namespace bench
