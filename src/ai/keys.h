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

// Both unlock the keyring first and fail with k_locked_keyring_text when it stays locked.
Result<void> set_key(std::string_view provider, std::string_view key);
Result<void> delete_key(std::string_view provider);
// The text of every key command that the keyring refused because it stayed locked.
inline constexpr std::string_view k_locked_keyring_text =
    "키링이 잠겨 있어 Gemini API 키를 쓸 수 없습니다. 로그인 키링을 연 뒤 다시 시도하세요.";
// The text of a key that holds a control character (it would break the request's header).
inline constexpr std::string_view k_unusable_key_text = "API 키에 쓸 수 없는 문자가 있습니다.";

struct KeyPresence {
  bool stored = false;
  bool locked = false;  // stored in a keyring that reading would have to unlock
};

// Whether a Gemini key is stored, learnt without unlocking the keyring (a
// locked key counts as stored), so it never shows the desktop's prompt.
Result<KeyPresence> gemini_key_presence();
// The stored Gemini key, or nothing; unlocks the keyring when it is locked
// (the desktop's prompt), and fails with k_locked_keyring_text when it stays so.
// A key holding a control character fails with k_unusable_key_text.
Result<std::optional<std::string>> read_api_key();
// The stored Gemini key, or the text that asks for one.
Result<std::string> require_api_key();

}  // namespace quarrow::ai
