/*
 * Turns bytes into base64 text and back with OpenSSL's block functions, writing straight onto the
 * end of the caller's buffer. The forms that return a value run the append forms on an empty
 * buffer. Decoding first passes the text through strict_padding, which both refuses malformed text
 * and gives the padding count needed to trim the decoder's output.
 */
#include "platform/base64.h"

#include <openssl/evp.h>

#include <array>

#include "platform/huge_pages.h"

namespace quarrow {
namespace {

constexpr std::array<bool, 256> standard_alphabet() {
  std::array<bool, 256> in{};
  for (char c = 'A'; c <= 'Z'; ++c) in[static_cast<unsigned char>(c)] = true;
  for (char c = 'a'; c <= 'z'; ++c) in[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) in[static_cast<unsigned char>(c)] = true;
  in['+'] = in['/'] = true;
  return in;
}

// The padding at the end ("", "=" or "=="), or why the text is not strict
// base64: the standard alphabet only, a length that is a multiple of four,
// and "=" only as the last one or two characters. (OpenSSL's block decoder
// alone takes "=" anywhere and blanks at either end.)
Result<std::size_t> strict_padding(std::string_view text) {
  static constexpr std::array<bool, 256> k_alphabet = standard_alphabet();
  if (text.size() % 4 != 0) return fail("invalid base64 length");
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // At most two "=" are taken off, so one left in the body is misplaced: "A===" leaves "A=" and
  // fails with the padding text.
  std::string_view body = text.substr(0, text.size() - padding);
  for (char c : body) {
    if (k_alphabet[static_cast<unsigned char>(c)]) continue;
    return fail(c == '=' ? "invalid base64 padding" : "invalid base64 text");
  }
  return padding;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t before = out.size();
  // Each started group of three bytes becomes four characters: 4 bytes give 4 * (6 / 3) = 8.
  const std::size_t length = 4 * ((bytes.size() + 2) / 3);
  out.resize_and_overwrite(before + length, [&](char* data, std::size_t) {
    // The count returned leaves out the zero byte that EVP_EncodeBlock writes after the text, so
    // the string ends with the last base64 character.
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
  auto padding = strict_padding(text);
  if (!padding) return fail(padding.error());
  const std::size_t before = out.size();
  if (out.capacity() - before < 3 * (text.size() / 4)) reserve_large(out, before + 3 * (text.size() / 4));
  out.resize(before + 3 * (text.size() / 4));
  int n = EVP_DecodeBlock(out.data() + before, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) {
    out.resize(before);
    return fail("invalid base64 text");
  }
  // The decoder counts padding as zero bytes: "QQ==" gives n = 3, and taking off 2 leaves the
  // single byte 0x41.
  out.resize(before + static_cast<std::size_t>(n) - *padding);
  return ok();
}

}  // namespace quarrow
