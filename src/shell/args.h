#pragma once
// Decoding of a command's arguments, with the protocol's exact error texts.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "shell/command.h"

namespace quarrow {

class Args {
 public:
  Args(const CommandBody& body, std::string_view command) : body_(body), command_(command) {}

  template <class T>
  Result<T> required(std::string_view key) const {
    auto raw = lookup(key);
    if (!raw) return fail(raw.error());
    if (*raw == nullptr) return fail(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
    return convert<T>(key, **raw);
  }

  // Absent key and null value both mean "none".
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    auto raw = lookup(key);
    if (!raw) return fail(raw.error());
    if (*raw == nullptr || (*raw)->is_null()) return std::optional<T>{};
    auto value = convert<T>(key, **raw);
    if (!value) return fail(value.error());
    return std::optional<T>(std::move(*value));
  }

  // A path of the learner's file system: absolute (blanks around it aside)
  // and without NUL bytes, else an argument error, so that nothing is made
  // relative to the working folder or cut short at the NUL. An empty optional
  // path means "none" to its command and passes.
  Result<std::string> required_path(std::string_view key) const;
  Result<std::optional<std::string>> optional_path(std::string_view key) const;
  // The same check for a path inside a record argument.
  Result<void> check_path(std::string_view key, const std::string& path) const;

  // The protocol's argument error for `key` with the given reason.
  std::string invalid(std::string_view key, const std::string& reason) const;

 private:
  // The value under `key`, or nullptr when absent; an error for a bytes body.
  Result<const Json*> lookup(std::string_view key) const;

  template <class T>
  Result<T> convert(std::string_view key, const Json& value) const {
    // The JSON reader would cut a fraction and wrap a value beyond the type.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (auto mismatch = integer_mismatch(value, std::is_signed_v<T>, sizeof(T) * 8))
        return fail(invalid(key, *mismatch));
    }
    try {
      return value.get<T>();
    } catch (const Json::exception& e) {
      return fail(invalid(key, strip_exception_tag(e.what())));
    }
  }
  static std::string strip_exception_tag(const std::string& what);
  // Why a number is no integer of `bits` bits with or without sign; nothing when
  // it is one, or when it is no number (the reader's own type error follows).
  static std::optional<std::string> integer_mismatch(const Json& value, bool is_signed, unsigned bits);

  const CommandBody& body_;
  std::string command_;
};

}  // namespace quarrow
