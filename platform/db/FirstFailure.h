// Runs every step of a notification even when one of them fails, then
// reports the first failure: observers that were not told would show a
// record the dataset no longer stands on.
#pragma once

#include <exception>

#include "platform/rtl/Api.h"

namespace db {

class RRHH_API FirstFailure {
  public:
    template <class F>
    void Run(F&& step) {
        try {
            step();
        } catch (...) {
            if (!first_) {
                first_ = std::current_exception();
            }
        }
    }
    void Rethrow() const {
        if (first_) {
            std::rethrow_exception(first_);
        }
    }

  private:
    std::exception_ptr first_;
};

}  // namespace db
