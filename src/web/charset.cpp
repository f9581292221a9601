/*
 * Decodes bytes of a named or announced character encoding into UTF-8. decode_body_text picks the
 * encoding from a byte order mark, then from the content type's charset, then falls back to UTF-8.
 * decode_with_encoding sends a few encodings to decoders written here and the others to ICU, whose
 * UTF-16 output is converted piece by piece. Bad input becomes U+FFFD instead of an error, so
 * callers get text in every case.
 */
#include "web/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace quarrow::web {
namespace {

// One row of the label table. Labels are stored in lower case because lookups lower the given
// label first.
struct LabelEntry {
  std::string_view label;
  std::string_view encoding;
};

// The Encoding Standard's labels, by encoding.
constexpr LabelEntry k_labels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"}, {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"}, {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"},
    {"gb_2312", "GBK"}, {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"}, {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"}, {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"}, {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"}, {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"}, {"ksc_5601", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"}, {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"}, {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// ICU's converter for each encoding whose decoder ICU provides; the standard's
// GBK decoder is its gb18030 decoder, EUC-KR is windows-949 and Big5 includes HKSCS.
constexpr std::pair<std::string_view, const char*> k_icu_names[] = {
    {"UTF-8", "UTF-8"}, {"IBM866", "IBM866"},
    {"ISO-8859-2", "ISO-8859-2"}, {"ISO-8859-3", "ISO-8859-3"}, {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"}, {"ISO-8859-6", "ISO-8859-6"}, {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"}, {"ISO-8859-8-I", "ISO-8859-8"}, {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"}, {"ISO-8859-15", "ISO-8859-15"},
    {"KOI8-R", "KOI8-R"}, {"KOI8-U", "KOI8-U"},
    {"macintosh", "macintosh"}, {"windows-874", "windows-874"},
    {"windows-1250", "windows-1250"}, {"windows-1251", "windows-1251"}, {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"}, {"windows-1254", "windows-1254"}, {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"}, {"windows-1257", "windows-1257"}, {"windows-1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"GBK", "gb18030"}, {"gb18030", "gb18030"},
    {"Big5", "Big5-HKSCS"}, {"EUC-JP", "EUC-JP"}, {"ISO-2022-JP", "ISO-2022-JP"},
    {"Shift_JIS", "windows-31j"}, {"EUC-KR", "windows-949"},
    {"UTF-16BE", "UTF-16BE"}, {"UTF-16LE", "UTF-16LE"},
};

constexpr char32_t k_replacement = 0xFFFD;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// Changes only A to Z and ignores the locale, so bytes of 0x80 and above stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Writes one to three bytes, so cp must be at most 0xFFFF and not a surrogate; the callers here
// keep to that. U+0104, for example, becomes C4 84.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// windows-1252's five bytes that ICU leaves unassigned decode to the C1 controls
// of the same value, as the standard's index has them.
bool is_1252_c1_hole(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// What the ICU callback needs to know about the encoding being decoded; ICU hands it back as an
// untyped pointer.
struct CallbackContext {
  bool windows_1252 = false;
};

// Malformed or unmapped input becomes one U+FFFD per ICU report (a maximal
// malformed subpart), which is the standard's replacement.
void replace_malformed(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                       UConverterCallbackReason reason, UErrorCode* error) {
  // The reasons are ordered, with unassigned, illegal and irregular first. The close call comes
  // from the converter's destructor, when the context next to it in decode_with_icu is no longer
  // to be used, so this must return before reading it.
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing
  const auto* own = static_cast<const CallbackContext*>(context);
  UChar replacement = static_cast<UChar>(k_replacement);
  // For windows-1252 a reported byte 0x81 becomes U+0081. The length test keeps this to single
  // bytes.
  if (own->windows_1252 && length == 1 && is_1252_c1_hole(static_cast<unsigned char>(units[0])))
    replacement = static_cast<UChar>(static_cast<unsigned char>(units[0]));
  *error = U_ZERO_ERROR;
  // Clearing the error first tells the converter to go on after the bad bytes. If the output
  // buffer is full, this call reports it through error, and the loop in decode_with_icu fetches
  // the rest.
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// Lets unique_ptr close the converter on every return path.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The comparison is exact, so it expects the spelling that encoding_for_label returns. Null means
// that the table has no ICU converter for the name, as for ISO-8859-16.
const char* icu_name(std::string_view encoding) {
  for (const auto& [name, icu] : k_icu_names)
    if (name == encoding) return icu;
  return nullptr;
}

std::string decode_x_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    // ASCII stays as it is and the upper half moves to the private use area: 0x80 becomes U+F780
    // and 0xFF becomes U+F7FF.
    append_utf8(out, byte < 0x80 ? byte : 0xF780 + byte - 0x80);
  }
  return out;
}

// ISO-8859-16, which this system's ICU data leaves out: Latin-1 but for these bytes.
constexpr std::pair<unsigned char, char16_t> k_iso_8859_16[] = {
    {0xA1, 0x0104}, {0xA2, 0x0105}, {0xA3, 0x0141}, {0xA4, 0x20AC}, {0xA5, 0x201E}, {0xA6, 0x0160},
    {0xA8, 0x0161}, {0xAA, 0x0218}, {0xAC, 0x0179}, {0xAE, 0x017A}, {0xAF, 0x017B}, {0xB2, 0x010C},
    {0xB3, 0x0142}, {0xB4, 0x017D}, {0xB5, 0x201D}, {0xB8, 0x017E}, {0xB9, 0x010D}, {0xBA, 0x0219},
    {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}, {0xBF, 0x017C}, {0xC3, 0x0102}, {0xC5, 0x0106},
    {0xD0, 0x0110}, {0xD1, 0x0143}, {0xD5, 0x0150}, {0xD7, 0x015A}, {0xD8, 0x0170}, {0xDD, 0x0118},
    {0xDE, 0x021A}, {0xE3, 0x0103}, {0xE5, 0x0107}, {0xF0, 0x0111}, {0xF1, 0x0144}, {0xF5, 0x0151},
    {0xF7, 0x015B}, {0xF8, 0x0171}, {0xFD, 0x0119}, {0xFE, 0x021B},
};

std::string decode_iso_8859_16(std::string_view bytes) {
  std::array<char16_t, 256> table;
  // Starts as Latin-1, where each byte equals its code point; the listed exceptions then overwrite
  // their entries, such as 0xA4 with U+20AC.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(i);
  for (auto [byte, cp] : k_iso_8859_16) table[byte] = cp;
  std::string out;
  out.reserve(bytes.size());
  // Without the unsigned cast, bytes from 0x80 up could be negative and index outside the table.
  for (char c : bytes) append_utf8(out, table[static_cast<unsigned char>(c)]);
  return out;
}

std::string replacement_text() {
  std::string out;
  append_utf8(out, k_replacement);
  return out;
}

// ICU's UTF-16 output in pieces, each appended to `out` as UTF-8.
class Utf8Appender {
 public:
  explicit Utf8Appender(std::string& out) : out_(out) {}
  // A lead surrogate at the end of a piece waits for its trail in the next one.
  void append(UChar* units, std::size_t count, bool last) {
    std::size_t usable = count;
    // Converting a lone lead would turn it into U+FFFD and its trail into another. In the last
    // piece no trail can follow, so the lead is converted and replaced.
    if (!last && usable > 0 && U16_IS_LEAD(units[usable - 1])) --usable;
    std::size_t at = out_.size();
    // Three bytes for each unit is the upper bound: a unit outside a surrogate pair needs at most
    // three, and a pair needs four for its two units.
    out_.resize(at + usable * 3);
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    // Unpaired surrogates are replaced too. Output that fills the space exactly gives only a
    // warning for the missing terminator, which U_SUCCESS accepts.
    u_strToUTF8WithSub(out_.data() + at, static_cast<int32_t>(usable * 3), &length, units,
                       static_cast<int32_t>(usable), static_cast<UChar32>(k_replacement), nullptr, &error);
    // Cuts the text back to what was written; if the conversion failed, this piece adds nothing.
    out_.resize(at + (U_SUCCESS(error) ? static_cast<std::size_t>(length) : 0));
    carried_ = usable < count;
    // Moves the held lead to the front of the caller's buffer, so the caller must write its next
    // units after carried() and pass the buffer from its start.
    if (carried_) units[0] = units[count - 1];
  }
  // Units kept at the start of the buffer for the next piece.
  std::size_t carried() const { return carried_ ? 1 : 0; }

 private:
  std::string& out_;
  bool carried_ = false;
};

// The standard's EUC-KR has no private-use mappings and no single byte 0x80;
// ICU's windows-949 maps both, so they become replacements here.
void replace_outside_euc_kr(UChar* units, std::size_t count) {
  // The range U+E000 to U+F8FF is the private use area. The change is made in UTF-16, one unit for
  // one, so the count stays valid.
  for (std::size_t i = 0; i < count; ++i)
    if (units[i] == 0x80 || (units[i] >= 0xE000 && units[i] <= 0xF8FF)) units[i] = static_cast<UChar>(k_replacement);
}

// Runs the input through an ICU converter in a loop, one buffer of UTF-16 at a time. name selects
// the converter, while encoding selects the corrections for windows-1252 and EUC-KR.
std::string decode_with_icu(std::string_view bytes, const char* name, std::string_view encoding) {
  UErrorCode error = U_ZERO_ERROR;
  Converter source(ucnv_open(name, &error));
  // A converter that cannot be opened gives a single U+FFFD for the whole input, even when that is
  // empty.
  if (U_FAILURE(error)) return replacement_text();
  CallbackContext context{encoding == "windows-1252"};
  error = U_ZERO_ERROR;
  // Without this callback ICU would use its default handling of bad input and not the windows-1252
  // exception.
  ucnv_setToUCallBack(source.get(), replace_malformed, &context, nullptr, nullptr, &error);

  std::string out;
  // Only a first guess to save reallocations; the appender grows the string when the text needs
  // more.
  out.reserve(bytes.size() + bytes.size() / 2 + 64);
  Utf8Appender appender(out);
  std::array<UChar, 32768> buffer;
  const char* in = bytes.data();
  const char* in_end = bytes.data() + bytes.size();
  for (;;) {
    // This is 1 when the previous piece ended in a lead surrogate. New units are then written
    // after it, so that the pair is joined again.
    std::size_t kept = appender.carried();
    UChar* target = buffer.data() + kept;
    error = U_ZERO_ERROR;
    // Flush is true on every call because all the input is given at once, so a sequence cut off at
    // the end is reported as malformed. ICU advances in, and the next round continues from there.
    ucnv_toUnicode(source.get(), &target, buffer.data() + buffer.size(), &in, in_end, nullptr, true, &error);
    auto count = static_cast<std::size_t>(target - buffer.data());
    // Tests the encoding and not the ICU name, and skips the carried unit, which was already
    // examined in the round before.
    if (encoding == "EUC-KR") replace_outside_euc_kr(buffer.data() + kept, count - kept);
    // A full buffer is the one result that means more output is waiting. Success or any other
    // error ends the loop, and the text decoded so far is kept.
    bool last = error != U_BUFFER_OVERFLOW_ERROR;
    appender.append(buffer.data(), count, last);
    if (last) break;
  }
  return out;
}

struct Bom {
  std::string_view encoding;
  std::size_t length;
};

// Returns the mark's length as well, so the caller can cut it off before decoding. Input shorter
// than a mark does not match it.
std::optional<Bom> sniff_bom(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return Bom{"UTF-8", 3};
  if (bytes.starts_with("\xFE\xFF")) return Bom{"UTF-16BE", 2};
  if (bytes.starts_with("\xFF\xFE")) return Bom{"UTF-16LE", 2};
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> encoding_for_label(std::string_view label) {
  // Built on the first call, which the language makes safe across threads. The map is never
  // destroyed, so it stays usable during program exit, and its views point at string literals.
  static const auto* table = [] {
    auto* map = new std::unordered_map<std::string_view, std::string_view>;
    for (const auto& entry : k_labels) map->emplace(entry.label, entry.encoding);
    return map;
  }();
  // Surrounding space and letter case do not matter: " UTF8 " finds "utf8" and gives "UTF-8". An
  // unknown or empty label gives no value.
  auto found = table->find(ascii_lower(trim_ascii_space(label)));
  if (found == table->end()) return std::nullopt;
  return found->second;
}

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// Returns the first charset parameter without its quotes: text/html; charset="euc-kr" gives
// euc-kr. Without one the result is empty, which encoding_for_label does not find.
std::string charset_label(std::string_view content_type) {
  constexpr std::string_view k_key = "charset=";
  while (true) {
    std::size_t end = content_type.find(';');
    std::string_view part = trim_ascii_space(content_type.substr(0, end));
    if (part.starts_with(k_key)) return std::string(trim_char(part.substr(k_key.size()), '"'));
    if (end == std::string_view::npos) return {};
    // Drops the part just read together with its semicolon, so the text gets shorter each round
    // and the loop ends.
    content_type.remove_prefix(end + 1);
  }
}

// Expects names as encoding_for_label returns them. Another spelling such as "euc-kr" matches
// nothing here and is decoded as UTF-8.
std::string decode_with_encoding(std::string_view bytes, std::string_view encoding) {
  // This encoding's content is not decoded at all: any non-empty input gives one U+FFFD, and empty
  // input stays empty.
  if (encoding == "replacement") return bytes.empty() ? std::string() : replacement_text();
  if (encoding == "x-user-defined") return decode_x_user_defined(bytes);
  const char* name = icu_name(encoding);
  // Must come before the ICU call, since name is null for this encoding and the fallback there
  // would read the bytes as UTF-8.
  if (encoding == "ISO-8859-16") return decode_iso_8859_16(bytes);
  return decode_with_icu(bytes, name ? name : "UTF-8", encoding);
}

std::string decode_body_text(std::string_view bytes, std::string_view content_type) {
  // A byte order mark wins over the declared charset. A body starting with FF FE is read as
  // UTF-16LE even if the header says euc-kr, and the mark is not part of the result.
  if (auto bom = sniff_bom(bytes)) return decode_with_encoding(bytes.substr(bom->length), bom->encoding);
  auto encoding = encoding_for_label(charset_label(content_type));
  return decode_with_encoding(bytes, encoding.value_or("UTF-8"));
}

}  // namespace quarrow::web
