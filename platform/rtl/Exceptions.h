// The runtime's exception classes.
#pragma once

#include <stdexcept>
#include <string>

#include "rtl/String.h"

namespace rtl {

// Base of every runtime and module error; carries a UTF-16 message and
// keeps its UTF-8 form for what().
class Exception : public std::exception {
  public:
    explicit Exception(String message);
    const String& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

  private:
    String message_;
    std::string utf8_;
};

// A text that does not convert to a number: its message names the text,
// e.g. "'abc' is not a valid integer value".
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

// An argument outside the range an operation takes (list index, etc.).
class EListError : public Exception {
  public:
    using Exception::Exception;
};

// A failure reported by the dataset layer or the application server.
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

// A failure of the connection to the application server.
class EConnectionError : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};

}  // namespace rtl
