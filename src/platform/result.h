#pragma once
// Errors are values: a fallible step returns Result<T>, whose error is a message text.
#include <expected>
#include <string>

namespace quarrow {

template <class T>
using Result = std::expected<T, std::string>;

// Marks the success of a Result<void>.
inline Result<void> ok() { return {}; }

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace quarrow
