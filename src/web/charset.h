#pragma once
// Text of a fetched body: the charset label of its content type looked up in
// the Encoding Standard's table, decoded with ICU, a byte-order mark winning
// over the label and malformed bytes becoming U+FFFD. Decoding never fails.
#include <optional>
#include <string>
#include <string_view>

namespace quarrow::web {

// The encoding's name in the Encoding Standard ("UTF-8", "windows-1252", "EUC-KR", ...)
// for a label, white space trimmed and case ignored; none for an unknown label.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The label of the first "charset=" parameter of an already lower-cased content
// type, double quotes around it removed; empty when there is none.
std::string charset_label(std::string_view content_type);

// The body as UTF-8 text.
std::string decode_body_text(std::string_view bytes, std::string_view content_type);

// `bytes` in the named encoding (a name given by encoding_for_label) as UTF-8 text.
std::string decode_with_encoding(std::string_view bytes, std::string_view encoding);

// The text with every leading and trailing `c` removed.
std::string_view trim_char(std::string_view text, char c);

}  // namespace quarrow::web
