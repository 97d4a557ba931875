// Sets the regional number format for one test and restores the process
// locale's afterwards.
#pragma once

#include "rtl/SysUtils.h"

class RegionalScope {
  public:
    RegionalScope(char16_t decimal, char16_t thousands) {
        rtl::OverrideRegionalSettings({decimal, thousands});
    }
    ~RegionalScope() { rtl::ResetRegionalSettings(); }
    RegionalScope(const RegionalScope&) = delete;
    RegionalScope& operator=(const RegionalScope&) = delete;
};
