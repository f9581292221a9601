#pragma once
// The desktop keyring (Secret Service through libsecret): one secret per
// service and user name, kept in the default collection. There is no
// fallback: without a Secret Service nothing is stored anywhere.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarrow {

// Where an item stands, learnt without unlocking anything.
enum class SecretPresence { Absent, Locked, Unlocked };

class SecretStore {
 public:
  // Connects with an encrypted session; the error is the system's text.
  static Result<SecretStore> open();
  ~SecretStore();
  SecretStore(SecretStore&&) noexcept;
  SecretStore& operator=(SecretStore&&) = delete;

  // Whether an item matches and can be read without an unlock. Never asks the
  // desktop to unlock the keyring, so it never shows a prompt or waits for one.
  Result<SecretPresence> presence(std::string_view service, std::string_view user) const;
  // The secret's bytes, or nothing when no item matches. A locked keyring is
  // unlocked first, which may show the desktop's prompt and wait for it.
  Result<std::optional<std::string>> read(std::string_view service, std::string_view user) const;
  // Creates or replaces the item.
  Result<void> write(std::string_view service, std::string_view user, std::string_view label, std::string_view secret) const;
  // Removes the item; none there is no error.
  Result<void> clear(std::string_view service, std::string_view user) const;

 private:
  explicit SecretStore(void* service) : service_(service) {}
  void* service_;  // SecretService*
};

}  // namespace quarrow
