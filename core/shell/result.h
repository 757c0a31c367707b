#pragma once
// A value or one error message: what every command and fallible shell step returns.
#include <optional>
#include <string>
#include <utility>

namespace pimblet {

template <class T>
class Result {
 public:
  static Result ok(T value) { return Result(std::move(value), {}); }
  static Result fail(std::string message) { return Result(std::nullopt, std::move(message)); }

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Result(std::optional<T> v, std::string e) : value_(std::move(v)), error_(std::move(e)) {}
  std::optional<T> value_;
  std::string error_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Status::ok(Unit{}); }

}  // namespace pimblet
