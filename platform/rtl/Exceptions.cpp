/*
 * Builds the runtime's errors, holding each message as both UTF-16 and UTF-8, and anchors their
 * destructors.
 */
#include "platform/rtl/Exceptions.h"

#include <utility>

namespace rtl {

// message_ is declared before utf8_, so the conversion reads the stored text, not the moved-from
// parameter.
Exception::Exception(String message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

Exception::~Exception() = default;
EConvertError::~EConvertError() = default;
EListError::~EListError() = default;
EDatabaseError::~EDatabaseError() = default;
EConnectionError::~EConnectionError() = default;
ECommitOutcomeUnknown::~ECommitOutcomeUnknown() = default;
EInOutError::~EInOutError() = default;

}  // namespace rtl
