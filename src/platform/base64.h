#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quarrow {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Encodes onto the end of `out` (room is made there, no other copy is made).
void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out);
// Decoding is strict: the standard alphabet, a length that is a multiple of
// four, and "=" only as the last one or two characters; anything else fails
// with the decoder's text ("invalid base64 length", "… padding" or "… text").
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);
// Decodes onto the end of `out`; on failure `out` is left as it was.
Result<void> base64_decode_append(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace quarrow
