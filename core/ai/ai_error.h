#pragma once
// What every AI failure becomes: a short machine code the pages switch on, and a message
// for people. As text it reads "code: message".
#include <string>
#include <variant>

namespace pimblet::ai {

struct AiError {
  std::string code;  // provider_error, missing_key, unauthorized, rate_limited, token_limit,
                     // timeout, offline, daily_limit
  std::string message;
  std::string text() const { return code + ": " + message; }
};

inline AiError provider_error(std::string message) {
  return {"provider_error", std::move(message)};
}

// A value or an AiError.
template <class T>
using AiOutcome = std::variant<T, AiError>;

}  // namespace pimblet::ai
