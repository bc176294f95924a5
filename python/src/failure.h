// What the extension throws for a failure of the library or of the input: the package turns it
// into the exception class of its kind (velk.VelkError and its subclasses).
#pragma once

#include <stdexcept>
#include <string>

namespace velk::python {

enum class FailureKind { GENERAL, NOT_VELK, DAMAGED, MD5_MISMATCH };

class Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, std::string message, std::string state = "")
      : std::runtime_error(std::move(message)), kind_(kind), state_(std::move(state)) {}
  FailureKind kind() const { return kind_; }
  // The name of the library state the failure ended in ("" when it is not the library's).
  const std::string& state() const { return state_; }

 private:
  FailureKind kind_;
  std::string state_;
};

}  // namespace velk::python
