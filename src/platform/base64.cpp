#include "platform/base64.h"

#include <openssl/evp.h>

#include "platform/huge_pages.h"

namespace quarrow {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t before = out.size();
  const std::size_t length = 4 * ((bytes.size() + 2) / 3);
  out.resize_and_overwrite(before + length, [&](char* data, std::size_t) {
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(data + before), bytes.data(), static_cast<int>(bytes.size()));
    return before + static_cast<std::size_t>(n);
  });
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (auto decoded = base64_decode_append(text, out); !decoded) return fail(decoded.error());
  return out;
}

Result<void> base64_decode_append(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 4 != 0) return fail("invalid base64 length");
  const std::size_t before = out.size();
  if (out.capacity() - before < 3 * (text.size() / 4)) reserve_large(out, before + 3 * (text.size() / 4));
  out.resize(before + 3 * (text.size() / 4));
  int n = EVP_DecodeBlock(out.data() + before, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) {
    out.resize(before);
    return fail("invalid base64 text");
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(before + static_cast<std::size_t>(n) - padding);
  return ok();
}

}  // namespace quarrow
