// Failures the framework layer raises. All are std::runtime_error with a message meant for the
// user, so the handler for unhandled errors can show what() as it stands.
#pragma once

#include <stdexcept>

namespace lwfw {

// An object that code is about to use is missing (a null node, a document without root).
class NilObjectError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file or folder could not be examined, read or written.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A document could not be parsed or was refused.
class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace lwfw
