/*
 * Checks how the bytes of a fetched body become UTF-8 text. A parameterised table runs
 * decode_body_text on a body together with its content type and compares the whole result. The
 * other tests take the pieces separately: charset_label pulls a label out of a content type,
 * encoding_for_label turns a label into an encoding name, and decode_with_encoding applies a named
 * encoding. The last test also runs the system's iconv as a reference, so it needs that program
 * installed and a writable temporary folder.
 */
#include "web/charset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using quarrow::web::charset_label;
using quarrow::web::decode_body_text;
using quarrow::web::decode_with_encoding;
using quarrow::web::encoding_for_label;

struct Case {
  const char* name;
  // Holds NUL bytes in the UTF-16 cases, which therefore pass an explicit length: 6 for a two-byte
  // BOM and two code units.
  std::string bytes;
  const char* content_type;  // already lower-cased, as the fetch hands it over
  std::string text;
};

class BodyDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(BodyDecoding, GivesTheText) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_body_text(c.bytes, c.content_type), c.text) << c.name;
}

// U+FFFD in UTF-8. Being a std::string, it can be joined to literals with + in the table.
const std::string k_replacement = "\xEF\xBF\xBD";

// Some literals are split in two because a hex escape swallows all hex digits after it: \xFF
// directly followed by b would be read as one escape. Tests are named by index, since gtest
// accepts only letters, digits and underscores and the case names hold spaces; a row inserted
// higher up renumbers those below it.
INSTANTIATE_TEST_SUITE_P(
    Table, BodyDecoding,
    ::testing::Values(
        Case{"no charset is UTF-8", "h\xC3\xA9llo", "text/html", "h\xC3\xA9llo"},
        Case{"no content type is UTF-8", "abc", "", "abc"},
        Case{"latin1 is windows-1252", "\x80 \xE9", "text/plain; charset=latin1", "\xE2\x82\xAC \xC3\xA9"},
        Case{"ascii is windows-1252", "\x80", "text/plain; charset=ascii", "\xE2\x82\xAC"},
        Case{"windows-1252's holes are C1 controls", "\x81\x9D", "text/plain; charset=windows-1252", "\xC2\x81\xC2\x9D"},
        Case{"quoted euc-kr after other parameters", "\xC7\xD1\xB1\xDB", "text/html; q=1;  charset=\"euc-kr\"",
             "\xED\x95\x9C\xEA\xB8\x80"},
        Case{"euc-kr is windows-949 (UHC letters)", "\x81\x41", "text/html; charset=euc-kr", "\xEA\xB0\x82"},
        Case{"ks_c_5601-1987 names euc-kr", "\xC7\xD1", "text/html;charset=ks_c_5601-1987", "\xED\x95\x9C"},
        Case{"unknown label is UTF-8", "h\xC3\xA9", "text/html; charset=x-nonsense", "h\xC3\xA9"},
        Case{"UTF-8 BOM wins over a windows-1252 label", "\xEF\xBB\xBFh\xC3\xA9", "text/html; charset=windows-1252",
             "h\xC3\xA9"},
        Case{"UTF-16LE BOM wins over a UTF-8 label", std::string("\xFF\xFEh\0i\0", 6), "text/plain; charset=utf-8", "hi"},
        Case{"UTF-16BE BOM", std::string("\xFE\xFF\0h\0i", 6), "text/plain", "hi"},
        Case{"utf-16 label is little-endian", std::string("h\0i\0", 4), "text/plain; charset=utf-16", "hi"},
        Case{"bad UTF-8 bytes become U+FFFD", "a\xFF" "b\xC3", "text/plain", "a" + k_replacement + "b" + k_replacement},
        Case{"a broken sequence is one U+FFFD per maximal part", "\xE2\x82" "A", "text/plain",
             k_replacement + "A"},
        Case{"bad euc-kr bytes become U+FFFD", "\xC7\xD1\xFF", "text/plain; charset=euc-kr",
             "\xED\x95\x9C" + k_replacement},
        Case{"odd UTF-16 length", std::string("h\0i", 3), "text/plain; charset=utf-16le", "h" + k_replacement},
        Case{"replacement encoding", "\x1B$)C abc", "text/plain; charset=iso-2022-kr", k_replacement},
        Case{"x-user-defined", "a\x80\xFF", "text/plain; charset=x-user-defined", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        Case{"shift_jis", "\x82\xA0", "text/plain; charset=shift_jis", "\xE3\x81\x82"},
        Case{"gbk decodes as gb18030", "\xC4\xE3", "text/plain; charset=gb2312", "\xE4\xBD\xA0"},
        Case{"bytes outside the standard's euc-kr", "\x80\xFF\xC9\xA1", "text/plain; charset=euc-kr",
             k_replacement + k_replacement + k_replacement},
        Case{"a lead byte before ASCII", "\xC7 x", "text/plain; charset=euc-kr", k_replacement + " x"},
        Case{"iso-8859-16", "\xAA\xBA\xDE\xFE\xE9", "text/plain; charset=iso-8859-16",
             "\xC8\x98\xC8\x99\xC8\x9A\xC8\x9B\xC3\xA9"},
        Case{"empty body", "", "text/plain; charset=euc-kr", ""}),
    [](const ::testing::TestParamInfo<Case>& param) { return "case" + std::to_string(param.index); });

TEST(CharsetLabel, FindsTheFirstCharsetParameter) {
  EXPECT_EQ(charset_label("text/html; charset=\"euc-kr\""), "euc-kr");
  // With two charsets the first one counts, and the space before the semicolon does not hide it.
  EXPECT_EQ(charset_label("text/html ;charset=utf-8 ; charset=latin1"), "utf-8");
  EXPECT_EQ(charset_label("text/html; format=flowed"), "");
  EXPECT_EQ(charset_label("charset=\"\"koi8-r\"\""), "koi8-r");
}

TEST(EncodingLabels, AreLookedUpTrimmedAndWithoutCase) {
  EXPECT_EQ(encoding_for_label(" \tLATIN1\n"), "windows-1252");
  // Latin-1 labels name windows-1252, which is why the table above expects a euro sign for byte
  // 0x80 under latin1.
  EXPECT_EQ(encoding_for_label("ISO-8859-1"), "windows-1252");
  EXPECT_EQ(encoding_for_label("Windows-949"), "EUC-KR");
  EXPECT_EQ(encoding_for_label("iso-8859-9"), "windows-1254");
  EXPECT_EQ(encoding_for_label("utf8"), "UTF-8");
  EXPECT_FALSE(encoding_for_label("utf-7"));
  // charset_label returns an empty string when no charset is given, so that string must not name
  // an encoding.
  EXPECT_FALSE(encoding_for_label(""));
}

// Every encoding of the table has a working decoder: ASCII comes through as it
// is (the single-byte and CJK encodings all keep it), never as replacements.
TEST(EncodingLabels, EveryEncodingDecodes) {
  // UTF-16 is left out because it would pair up the ASCII bytes into other characters; the table
  // above covers it.
  const char* encodings[] = {"UTF-8", "IBM866", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5",
                             "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-8-I", "ISO-8859-10",
                             "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", "KOI8-R", "KOI8-U",
                             "macintosh", "windows-874", "windows-1250", "windows-1251", "windows-1252",
                             "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
                             "windows-1258", "x-mac-cyrillic", "GBK", "gb18030", "Big5", "EUC-JP", "ISO-2022-JP",
                             "Shift_JIS", "EUC-KR"};
  for (const char* encoding : encodings) EXPECT_EQ(decode_with_encoding("Plain text 123.", encoding), "Plain text 123.") << encoding;
  // ASCII alone would also pass through a decoder that copies its input, so this checks a high
  // byte.
  EXPECT_EQ(decode_with_encoding("\xC0", "KOI8-R"), "\xD1\x8E");
  // Every byte of the hand-made ISO-8859-16 table against glibc's iconv.
  std::string high;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and never end the
  // loop.
  for (int byte = 0xA0; byte <= 0xFF; ++byte) high += static_cast<char>(byte);
  auto folder = std::filesystem::temp_directory_path();
  auto input = folder / ("quarrow-8859-16-" + std::to_string(::getpid()));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before iconv opens it.
  std::ofstream(input, std::ios::binary) << high;
  std::string command = "iconv -f ISO-8859-16 -t UTF-8 '" + input.string() + "'";
  // popen starts a shell, so it succeeds even where iconv is missing; the output is then empty and
  // the comparison below fails.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string expected;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) expected.append(buffer, n);
  // The loop above ran to the end of iconv's output, so the input file is no longer needed.
  std::filesystem::remove(input);
  EXPECT_EQ(decode_with_encoding(high, "ISO-8859-16"), expected);
  EXPECT_EQ(decode_with_encoding("\xA4\x40", "Big5"), "\xE4\xB8\x80");
}

}  // namespace
