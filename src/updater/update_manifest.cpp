/*
 * Turns the texts an updater receives into checked values: the manifest's JSON, its version, its
 * address and the configured public key. It also builds the text that precedes the package in the
 * signed message and verifies that message with OpenSSL. Parsing stops at the first rule that
 * fails, so a returned manifest has a three-part version, an allowed address and a signature of
 * the right length; whether that signature matches is decided later by verify_update_signature.
 */
#include "updater/update_manifest.h"

#include <openssl/evp.h>

#include <charconv>
#include <memory>

#include "platform/base64.h"
#include "platform/json_parse.h"
#include "platform/url.h"

namespace quarrow {
namespace {

// Ten digits would already overflow the part; longer texts are not versions.
constexpr std::size_t k_max_version_length = 32;

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  if (text.empty() || text.size() > k_max_version_length) return std::nullopt;
  ReleaseVersion version;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < version.parts.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    if (at == end || *at < '0' || *at > '9') return std::nullopt;
    auto [next, error] = std::from_chars(at, end, version.parts[i]);
    // A part above 4294967295 does not fit its 32 bits and is refused rather than wrapped.
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return version;
}

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return fail("not JSON: " + parsed.error());
  if (!parsed->is_object()) return fail("not an object");
  // The pointers returned here point into parsed, so they hold only while it lives; the returned
  // manifest copies the strings.
  auto text_member = [&](const char* key) -> const std::string* {
    auto it = parsed->find(key);
    return it != parsed->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* version = text_member("version");
  const std::string* url = text_member("url");
  const std::string* signature = text_member("signature");
  if (!version || !url || !signature) return fail("version, url and signature must be texts");
  if (!parse_release_version(*version)) return fail("version is not N.N.N");
  if (!is_allowed_update_url(*url)) return fail("url must be https, or http to a loopback host");
  auto signature_bytes = base64_decode(*signature);
  if (!signature_bytes || signature_bytes->size() != 64) return fail("signature is not base64 of 64 bytes");
  return UpdateManifest{*version, *url, std::move(*signature_bytes)};
}

bool is_allowed_update_url(std::string_view url) {
  auto origin = url_origin(url);
  return origin && is_https_or_loopback_http(*origin);
}

Result<UpdatePublicKey> parse_update_public_key(std::string_view setting) {
  auto file = base64_decode(setting);
  if (!file) return fail("the update key is not base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto newline = text.find('\n');
  if (newline == std::string_view::npos || trim_line_end(text.substr(0, newline)).empty())
    return fail("the update key has no comment line");
  std::string_view key_line = trim_line_end(text.substr(newline + 1));
  // Trailing line ends are already trimmed from key_line, so a newline found here means that more
  // text follows the key.
  if (key_line.find('\n') != std::string_view::npos) return fail("the update key has more than two lines");
  auto raw = base64_decode(key_line);
  if (!raw || raw->size() != 32) return fail("the update key is not a 32-byte Ed25519 key");
  UpdatePublicKey key;
  std::copy(raw->begin(), raw->end(), key.begin());
  return key;
}

// The version goes in as written, not as parsed numbers: "1.02.3" and "1.2.3" compare equal but
// give different signed messages.
std::string update_signed_prefix(std::string_view version) {
  return "quarrow-app " + std::string(version) + "\n";
}

bool verify_update_signature(const UpdatePublicKey& key, std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> signature) {
  if (signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !context) return false;
  // No digest is named because Ed25519 does its own hashing. It also takes the message in one
  // call, so callers need prefix and package in one contiguous span.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a match; 0 and negative error results both count as a failed check.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace quarrow
