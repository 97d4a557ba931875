// The module loaded in-process on a test database, the way the load entry
// creates it, plus builders for the rows a test needs.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"

class TDtmNmUndie;
class TFrmNmUndie;
namespace vcl {
class TControl;
}

namespace testing_support {

// Sets the login values for `db`, selects `company` and creates the data
// module, the main form and the report form; frees them at the end.
class ModuleSession {
  public:
    ModuleSession(const TestDatabase& db, int company, const std::string& user = "ana");
    ModuleSession(const db::ConnectionParams& params, int company, const std::string& user);
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    TDtmNmUndie& Dm();
    TFrmNmUndie& Form();
    // Requests the application server has answered so far.
    uint64_t Requests();
    // Moves the contract list to a contract; fails the test when absent.
    void GoToContract(double employee, const std::string& contract);
    // The percentage column of the unit grid, rows 1 to n.
    std::vector<std::string> Percentages();
    void TypePercentages(const std::vector<std::string>& texts);
    // The same with the keys, as a clerk types them (the save and cancel
    // buttons come on): the cells that change, each selected and typed.
    void KeyInPercentages(const std::vector<std::string>& texts);
    std::string Total();
    // Saves the contract's split: the message that stopped the save, or ""
    // when it went through.
    std::string Save();
    // Clicks a button of the form as the user does: the message the window
    // showed, or "" when it showed none.
    std::string Press(vcl::TControl* button);
};

// Fixture rows.
void AddCompany(TestDatabase& db, int company, const std::string& name);
void AddUnit(TestDatabase& db, int company, int unit, const std::string& name);
void AddEmployee(TestDatabase& db, int company, double employee, const std::string& names,
                 const std::string& surnames, const std::string& internalCode = "I1");
void AddContract(TestDatabase& db, int company, double employee, const std::string& contract);
// The tests' usual company: company 1 "Industrias Andinas" with units 5
// "Ventas", 7 "Bodega" and 50 "Producción", and employee 1001 ANA MARIA PEREZ
// GOMEZ holding `contracts`.
void AddAnaAtIndustriasAndinas(TestDatabase& db, const std::vector<std::string>& contracts);
// As a database whose splits were stored before their keys to the
// contracts and units (PostgreSQL's; SQLite has none): a split may then name
// a contract or a unit that is not there.
void DropSplitKeys(TestDatabase& db);
// A stored split row; a null percentage when `percentage` is empty.
void AddSplit(TestDatabase& db, int company, double employee, const std::string& contract, int unit,
              const rtl::Variant& percentage, const std::string& user = "previo",
              const std::string& kind = "M");

struct StoredSplit {
    int unit;
    rtl::Variant percentage;
    std::string user;
    std::string kind;
    rtl::Variant time;
};
std::vector<StoredSplit> StoredSplits(TestDatabase& db, int company, double employee,
                                      const std::string& contract);

}  // namespace testing_support
