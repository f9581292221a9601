/*
 * Writes, reads and deletes provider keys in the desktop keyring, with the provider id as the user
 * name. Each operation opens the store for itself, so no key is kept here between calls. The store
 * reports a locked keyring as a successful result with its own value, which the functions that
 * need the secret turn into an error text. Requests get the key through require_api_key, which
 * builds on read_api_key.
 */
#include "ai/keys.h"

#include "ai/providers.h"
#include "platform/fs.h"
#include "platform/secret_store.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

Result<SecretStore> open_store() {
  auto store = SecretStore::open();
  if (!store) return fail("자격 증명 저장소를 열 수 없습니다: " + store.error());
  return store;
}

// C0 controls, DEL and C1 controls (U+0080 to U+009F, two bytes in UTF-8).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // Past the end `next` is 0, so a lone trailing 0xC2 isn't counted. U+0085 (C2 85) is caught,
    // while U+00A0 (C2 A0) and "é" (C3 A9) pass.
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) return true;
  }
  return false;
}

}  // namespace

Result<void> check_provider(std::string_view provider) {
  if (provider == k_gemini || tool_of(provider)) return ok();
  return fail("알 수 없는 제공사: " + std::string(provider));
}

Result<void> set_key(std::string_view provider, std::string_view key) {
  // Must come before check_provider, which accepts the tool ids as well. After both tests the
  // provider can only be Gemini.
  if (tool_of(provider)) return fail("이 제공사는 API 키 대신 로그인된 CLI를 씁니다.");
  if (auto known = check_provider(provider); !known) return known;
  // Trimmed before the control character test, so whitespace around a pasted key doesn't make it
  // unusable.
  std::string_view trimmed = trim_unicode(key);
  if (trimmed.empty()) return fail("키가 비어 있습니다.");
  if (has_control_character(trimmed)) return fail(std::string(k_unusable_key_text));
  auto store = open_store();
  if (!store) return fail(store.error());
  auto written = store->write(k_key_service, provider, "lintaVARNO AI key (" + std::string(provider) + ")", trimmed);
  if (!written) return fail("API 키를 저장하지 못했습니다: " + written.error());
  if (*written == SecretChange::Locked) return fail(std::string(k_locked_keyring_text));
  return ok();
}

Result<void> delete_key(std::string_view provider) {
  if (auto known = check_provider(provider); !known) return known;
  auto store = open_store();
  if (!store) return fail(store.error());
  auto cleared = store->clear(k_key_service, provider);
  if (!cleared) return fail("API 키를 삭제하지 못했습니다: " + cleared.error());
  if (*cleared == SecretChange::Locked) return fail(std::string(k_locked_keyring_text));
  return ok();
}

Result<std::optional<std::string>> read_api_key() {
  auto store = open_store();
  if (!store) return fail(store.error());
  auto read = store->read(k_key_service, k_gemini);
  if (!read) return fail("API 키를 읽지 못했습니다: " + read.error());
  if (read->presence == SecretPresence::Locked) return fail(std::string(k_locked_keyring_text));
  // No key is a success with an empty optional, which lets a caller tell it from a keyring
  // failure.
  if (read->presence == SecretPresence::Absent) return std::optional<std::string>();
  const std::string& secret = read->value;
  // Sanitizing changes text that is not valid UTF-8, so a difference means the stored bytes can't
  // be used as they are.
  if (sanitize_utf8(secret) != secret) return fail("API 키를 읽지 못했습니다: invalid UTF-8");
  // Stored by an older build that did not check: never sent.
  if (has_control_character(secret)) return fail(std::string(k_unusable_key_text));
  return std::optional<std::string>(secret);
}

Result<KeyPresence> gemini_key_presence() {
  auto store = open_store();
  if (!store) return fail(store.error());
  auto presence = store->presence(k_key_service, k_gemini);
  if (!presence) return fail("API 키를 읽지 못했습니다: " + presence.error());
  // Absent gives {false, false}, a locked key {true, true}, and a readable one {true, false}.
  return KeyPresence{*presence != SecretPresence::Absent, *presence == SecretPresence::Locked};
}

Result<std::string> require_api_key() {
  auto key = read_api_key();
  if (!key) return fail(key.error());
  // The outer result was checked above; this tests the optional inside it, which is empty when no
  // key is stored.
  if (!*key) return fail("Gemini API 키가 없습니다. 설정 › AI › 음성에서 키를 저장하세요.");
  return **key;
}

}  // namespace quarrow::ai
