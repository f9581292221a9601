#pragma once
// What an update server publishes and how a package is trusted: the manifest
// {"version", "url", "signature"}, version order, the signing key setting and
// the Ed25519 check of "quarrow-app {version}\n" followed by the package.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quarrow {

// A release version "N.N.N", compared part by part as numbers.
struct ReleaseVersion {
  std::array<std::uint32_t, 3> parts{};
  auto operator<=>(const ReleaseVersion&) const = default;
};
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

struct UpdateManifest {
  std::string version;
  std::string url;
  std::vector<std::uint8_t> signature;  // 64 bytes
};

// The manifest's JSON text; other members are ignored. The error says what is wrong.
Result<UpdateManifest> parse_update_manifest(std::string_view text);

// An address the updater may fetch: https, or http to a loopback host.
bool is_allowed_update_url(std::string_view url);

using UpdatePublicKey = std::array<std::uint8_t, 32>;

// The key setting: base64 of a two-line file, a comment naming the key id and
// then base64 of the raw 32-byte Ed25519 key.
Result<UpdatePublicKey> parse_update_public_key(std::string_view setting);

// The text signed in front of the package.
std::string update_signed_prefix(std::string_view version);

// True when `signature` is the key's Ed25519 signature of `message`.
bool verify_update_signature(const UpdatePublicKey& key, std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> signature);

}  // namespace quarrow
