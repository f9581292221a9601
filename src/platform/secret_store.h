#pragma once
// The desktop keyring (Secret Service through libsecret): one secret per
// service and user name, kept in the default collection. There is no
// fallback: without a Secret Service nothing is stored anywhere.
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarrow {

// How long an unlock waits for the desktop's prompt to be answered.
inline constexpr int k_unlock_wait_seconds = 120;

// Where an item stands, learnt without unlocking anything.
enum class SecretPresence { Absent, Locked, Unlocked };

// What reading found: the value when an item was there and could be unlocked;
// `presence` Locked when the keyring stayed locked (the prompt was dismissed,
// could not be shown or was not answered in time).
struct SecretRead {
  SecretPresence presence = SecretPresence::Absent;
  std::string value;
};

// A change to the keyring: done, or refused because it stayed locked.
enum class SecretChange { Done, Locked };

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
  // The secret's bytes. A locked keyring is unlocked first: the desktop shows
  // its own prompt, waited for at most k_unlock_wait_seconds.
  Result<SecretRead> read(std::string_view service, std::string_view user) const;
  // Creates or replaces the item in the default collection, unlocking it first.
  Result<SecretChange> write(std::string_view service, std::string_view user, std::string_view label,
                             std::string_view secret) const;
  // Removes the item, unlocking it first; none there is no error.
  Result<SecretChange> clear(std::string_view service, std::string_view user) const;

 private:
  explicit SecretStore(void* service) : service_(service) {}
  void* service_;  // SecretService*
};

}  // namespace quarrow
