#pragma once
// The Gemini key in the desktop keyring: service "com.quarrow.app.ai", user
// name the provider id. The key never leaves the keyring except for requests.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarrow::ai {

inline constexpr std::string_view k_key_service = "com.quarrow.app.ai";

// Success for the four provider ids, else "알 수 없는 제공사: {provider}".
Result<void> check_provider(std::string_view provider);

Result<void> set_key(std::string_view provider, std::string_view key);
Result<void> delete_key(std::string_view provider);
// Whether a Gemini key is stored.
Result<bool> has_gemini_key();
// The stored Gemini key, or nothing.
Result<std::optional<std::string>> read_api_key();
// The stored Gemini key, or the text that asks for one.
Result<std::string> require_api_key();

}  // namespace quarrow::ai
