// What the benchmark's figures share: a quick database of the demo's shape,
// the module loaded in-process, and the module's number text.
#pragma once

#include <string>

#include "platform/db/AppServer.h"
#include "server/Backend.h"

namespace bench {

constexpr int kUnitsPerCompany = 200;

// The demo's shape with fewer contracts: `companies` companies of 200 units
// and `contractsPerCompany` contracts (one or two per employee, ten stored
// unit rows each); every tenth contract is of fixed term on shift 1. Made
// the way the program makes a database (the schema, the rows, then the
// database's own rules), all in one transaction.
void FillQuickShape(server::Backend& b, int companies, int contractsPerCompany);

// Loads the module on `params` the way its load entry does, with `company`
// selected; LiberarFormas frees it.
void LoadModule(const db::ConnectionParams& params, int company);

// A number as the module writes it in the grid: the general format (15
// significant digits) with the regional decimal separator.
std::string GeneralText(double value);

}  // namespace bench
