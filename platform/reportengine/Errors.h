// The report engine's error class.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/rtl/Exceptions.h"

namespace report {

// A design that cannot be prepared (unknown data set, bad reference) or an
// output that cannot be written (file, printer).
class RRHH_API EReportError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
    ~EReportError() override;
};

}  // namespace report
