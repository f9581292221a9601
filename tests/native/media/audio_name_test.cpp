/*
 * Pins down how archived audio is named and recognised: a name is built from the SHA-256 of the
 * content plus an extension, parsed back strictly, and the extension itself is found from the
 * first bytes. The cases sit on the edges of each rule, one character or one byte away from being
 * accepted.
 */
#include "media/audio_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrow {
namespace {

using namespace std::string_literals;

// The span borrows the string's memory. A temporary passed in the tests lives until the end of the
// full expression, which covers the call using it.
std::span<const std::uint8_t> span_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Of the 64 hex digits of the digest the name keeps the first 32.
TEST(AudioNameTest, NameIsThePrefixOfTheSha256) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
  EXPECT_EQ(archived_audio_name(span_of("abc"), "mp3"), "aud-ba7816bf8f01cfea414140de5dae2223.mp3");
  // SHA-256("") = e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
  EXPECT_EQ(archived_audio_name(span_of(""), "wav"), "aud-e3b0c44298fc1c149afbf4c8996fb924.wav");

  // Hashing in pieces, with an empty piece between them, must give the same name as hashing "abc"
  // whole.
  Sha256 streamed;
  streamed.update(span_of("a"));
  streamed.update(span_of(""));
  streamed.update(span_of("bc"));
  EXPECT_EQ(archived_audio_name(streamed.finish(), "ogg"), "aud-ba7816bf8f01cfea414140de5dae2223.ogg");
}

TEST(AudioNameTest, ParsesOnlyExactNames) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  auto parsed = parse_archived_audio_name("aud-" + id + ".m4a");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->id, id);
  EXPECT_EQ(parsed->extension, "m4a");
  for (const char* ext : {"mp3", "ogg", "wav"}) EXPECT_TRUE(parse_archived_audio_name("aud-" + id + "." + ext));

  for (const std::string& bad : std::vector<std::string>{
           "aud-0123456789ABCDEF0123456789abcdef.mp3",  // upper-case hex
           "aud-" + id.substr(1) + ".mp3",              // 31 digits
           "aud-" + id + "0.mp3",                       // 33 digits
           "aud-" + id + ".MP3",
           "aud-" + id + ".flac",
           "aud-" + id + ".mp3x",
           "aud-" + id + ".mp",
           "aud-" + id + "mp3",
           "Aud-" + id + ".mp3",
           "aud-0123456789abcdeg0123456789abcdef.mp3",
           "",
       }) {
    EXPECT_FALSE(parse_archived_audio_name(bad)) << bad;
  }
}

TEST(AudioNameTest, SniffsKindsInOrder) {
  struct Case {
    std::string bytes;
    std::string kind;  // empty: none
  };
  // The s suffix keeps the zero bytes that a plain C string would end at, so this is 4 + 4 + 4 =
  // 12 bytes.
  const std::string riff12 = std::string("RIFF") + "\x10\0\0\0"s + "WAVE";
  // WAV and M4A need a byte beyond their 12-byte header, while "ID3" and "OggS" suffice alone. A
  // bare MP3 sync needs three bytes with the top three bits of the second set: 0xE0 passes, 0xDF
  // does not. The literals before "ftyp" are split because \x20 would otherwise take the following
  // "f" as another hex digit.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"ID", ""},
           {"\xFF\xE0", ""},
           {"ID3", "mp3"},
           {"abc", ""},
           {"\xFF\xE0\x00"s, "mp3"},
           {"\xFF\xDF\x00"s, ""},
           {"OggS", "ogg"},
           {"Ogg", ""},
           {"\0\0\0\x20" "ftypisom"s, ""},         // 12 bytes
           {"\0\0\0\x20" "ftypisom\0"s, "m4a"},    // 13 bytes
           {riff12, ""},
           {riff12 + "f", "wav"},
           {"RIFF\0\0\0\0AVI LIST"s, ""},
           {std::string(1000, 'x'), ""},
       }) {
    auto kind = sniff_audio_extension(span_of(c.bytes));
    EXPECT_EQ(kind.value_or(""), c.kind) << c.bytes.size() << " bytes";
  }
}

TEST(AudioNameTest, MimeTypes) {
  EXPECT_EQ(audio_mime_type("mp3"), "audio/mpeg");
  EXPECT_EQ(audio_mime_type("ogg"), "audio/ogg");
  EXPECT_EQ(audio_mime_type("m4a"), "audio/mp4");
  EXPECT_EQ(audio_mime_type("wav"), "audio/wav");
}

}  // namespace
}  // namespace quarrow
