// The runtime's exception classes.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace rtl {

// Base of every runtime and module error; carries a UTF-16 message and
// keeps its UTF-8 form for what().
class RRHH_API Exception : public std::exception {
  public:
    explicit Exception(String message);
    // Out of line, so that the type's identity lives in the runtime library
    // and an error raised inside a module is caught by its class in the host.
    ~Exception() override;
    const String& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

  private:
    String message_;
    std::string utf8_;
};

// A text that does not convert to a number: its message names the text,
// e.g. "'abc' no es un valor entero válido".
class RRHH_API EConvertError : public Exception {
  public:
    using Exception::Exception;
    ~EConvertError() override;
};

// An argument outside the range an operation takes (list index, etc.).
class RRHH_API EListError : public Exception {
  public:
    using Exception::Exception;
    ~EListError() override;
};

// A failure reported by the dataset layer or the application server.
class RRHH_API EDatabaseError : public Exception {
  public:
    using Exception::Exception;
    ~EDatabaseError() override;
};

// A failure of the connection to the application server.
class RRHH_API EConnectionError : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
    ~EConnectionError() override;
};

// The connection was lost while a commit was under way: whether the
// transaction was stored is not known until its data is read again.
class RRHH_API ECommitOutcomeUnknown : public EConnectionError {
  public:
    using EConnectionError::EConnectionError;
    ~ECommitOutcomeUnknown() override;
};

// A file that cannot be written (or read): its message names the file.
class RRHH_API EInOutError : public Exception {
  public:
    using Exception::Exception;
    ~EInOutError() override;
};

}  // namespace rtl
