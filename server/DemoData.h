// Deterministic demo data: the same size always gives the same rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/Api.h"
#include "platform/rtl/Variant.h"
#include "server/Backend.h"

namespace server {

enum class DemoSize : uint8_t {
    Empty,  // schema only
    Small,  // 3 companies, 40 units, 300 employees, 350 contracts
    Large,  // 10 companies of 200 units and 10,000 contracts: 1,000,000 unit rows
};

// "empty", "small", "large" (any letter case).
RRHH_API bool ParseDemoSize(std::string_view text, DemoSize& size);
RRHH_API const char* DemoSizeName(DemoSize size);

struct RRHH_API DemoCounts {
    int companies = 0;
    int units = 0;
    int employees = 0;
    int contracts = 0;
    int64_t unitRows = 0;  // NM_UNDIE
};

// Fills empty tables in one transaction (a part of the caller's, when one
// is open); on failure nothing of it stays written.
RRHH_API DemoCounts FillDemoData(Backend& backend, DemoSize size);

// The company's report logo: a small PNG drawn in the company's colour.
RRHH_API rtl::Blob CompanyLogo(int company);

}  // namespace server
