#pragma once
// Streaming SHA-256 over OpenSSL's EVP interface, so that large audio never
// has to sit in memory to be named.
#include <array>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace quarrow {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // Ends the computation; the object must not be updated afterwards.
  Digest finish();

  static Digest of(std::span<const std::uint8_t> bytes);

 private:
  ::evp_md_ctx_st* context_;
};

}  // namespace quarrow
