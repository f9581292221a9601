// The WAV reader, ID3 stripping, rate doubling and the LAME encoder, on bytes
// built in the test; the MP3s are read back frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "media/mp3.h"
#include "media/wav.h"
#include "media_fixtures.h"
#include "wav_fixtures.h"

namespace quarrow::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Texts expected by several cases of the table below.
const std::string k_no_data = "WAV 파일에 소리 데이터가 없습니다.";
const std::string k_bad_format = "WAV 형식 정보가 올바르지 않습니다.";

// The defaults let a failing case stop after its error text; the last three fields are compared
// only when the read succeeds.
struct WavCase {
  const char* what;
  std::string wav;
  std::string error;          // empty: the read succeeds
  std::string samples = "";   // expected PCM when it succeeds
  unsigned channels = 0;
  std::uint32_t rate = 0;
};

TEST(WavReaderTest, ReadsChunksAndRefusesWhatItCannotConvert) {
  const std::string pcm = "\x01\x02\x03\x04\x05\x06";
  const std::string fmt = fmt_chunk(1, 16000);
  // A "fmt " chunk counts when 16 bytes follow its header, whatever size it declares.
  std::string cut_fmt = "fmt " + std::string("\x10\0\0\0", 4) + std::string(10, '\0');
  // Some cases depend on their byte counts. The LIST chunk of 3 bytes carries a pad byte the
  // reader must skip to find "fmt ". The data chunk that declares 1000 bytes (E8 03) but has 6
  // yields those 6, while a LIST chunk running past the end just ends the search. The cut "fmt "
  // has 10 bytes after its header, too few to count, so the missing data is what gets reported.
  std::vector<WavCase> cases = {
      {"plain", riff(fmt + wav_chunk("data", pcm)), "", pcm, 1, 16000},
      {"odd LIST chunk before fmt", riff(wav_chunk("LIST", "abc") + fmt + wav_chunk("data", pcm)), "", pcm, 1, 16000},
      {"last of several fmt chunks counts", riff(fmt_chunk(2, 8000) + fmt + wav_chunk("data", pcm)), "", pcm, 1, 16000},
      {"declared size past the end", riff(fmt) + "data" + std::string("\xE8\x03\0\0", 4) + pcm, "", pcm, 1, 16000},
      {"stereo 48 kHz", riff(fmt_chunk(2, 48000) + wav_chunk("data", pcm)), "", pcm, 2, 48000},
      {"fmt chunk cut short at the end", riff(fmt + cut_fmt), k_no_data},
      {"data before fmt", riff(wav_chunk("data", pcm) + fmt), "WAV 형식 정보가 없습니다."},
      {"8-bit", riff(fmt_chunk(1, 8000, 8) + wav_chunk("data", pcm)), "16비트 PCM WAV만 변환할 수 있습니다."},
      {"float", riff(fmt_chunk(1, 8000, 16, 3) + wav_chunk("data", pcm)), "16비트 PCM WAV만 변환할 수 있습니다."},
      {"no data chunk", riff(fmt + wav_chunk("LIST", "abcd")), k_no_data},
      {"chunk running past the end", riff(fmt + wav_chunk("LIST", "ab", 4000)), k_no_data},
      {"half a chunk header", riff(fmt + "dat"), k_no_data},
      {"0 channels", riff(fmt_chunk(0, 16000) + wav_chunk("data", pcm)), k_bad_format},
      {"rate 0", riff(fmt_chunk(1, 0) + wav_chunk("data", pcm)), k_bad_format},
      {"rate above 192 kHz", riff(fmt_chunk(1, 192001) + wav_chunk("data", pcm)), k_bad_format},
      {"rate past 2^31", riff(fmt_chunk(1, 0x80000000u) + wav_chunk("data", pcm)), k_bad_format},
      {"not RIFF", "RIFX" + riff(fmt).substr(4), "WAV 파일이 아닙니다."},
      {"11 bytes", riff("").substr(0, 11), "WAV 파일이 아닙니다."},
  };
  for (const auto& c : cases) {
    auto read = read_wav_pcm(byte_span(c.wav));
    if (!c.error.empty()) {
      ASSERT_FALSE(read) << c.what;
      EXPECT_EQ(read.error(), c.error) << c.what;
      continue;
    }
    // The result has no value to compare here, so the case is recorded as failed and the loop goes
    // on to the next one.
    if (!read) {
      ADD_FAILURE() << c.what << ": " << read.error();
      continue;
    }
    EXPECT_EQ(std::string(read->samples.begin(), read->samples.end()), c.samples) << c.what;
    EXPECT_EQ(read->channels, c.channels) << c.what;
    EXPECT_EQ(read->rate, c.rate) << c.what;
  }
  // 192000 is the highest rate accepted, next to the refused 192001 in the table.
  EXPECT_EQ(read_wav_pcm(byte_span(riff(fmt_chunk(1, 192000) + wav_chunk("data", pcm))))->rate, 192000u);
}

// Builds a tag of 10 header bytes plus `size` filler bytes. The size field does not count the
// footer, which adds 10 more bytes.
std::string id3_tag(std::uint32_t size, bool footer) {
  std::string tag = "ID3";
  tag += '\x04';
  tag += '\0';
  tag += static_cast<char>(footer ? 0x10 : 0);
  // The size is stored with seven bits in each byte, highest first: 300 = 2 * 128 + 44 becomes 00
  // 00 02 2C.
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + std::string(size + (footer ? 10 : 0), 'x');
}

// Stripping repeats until what is left no longer starts with a tag, so tags of 30 and 310 bytes in
// a row both go. A tag that claims 60 bytes when only 30 are there takes everything and leaves an
// empty result.
TEST(Id3Test, StripsLeadingTags) {
  const std::string audio = "\xFF\xFB\x90\x64 frames";
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"two tags", id3_tag(20, false) + id3_tag(300, false) + audio, audio},
      {"footer adds 10 bytes", id3_tag(5, true) + audio, audio},
      {"9 bytes stay", "ID3\x04\0\0\0\0\x01", "ID3\x04\0\0\0\0\x01"},
      {"tag longer than the rest", id3_tag(50, false).substr(0, 30), ""},
      {"no tag", audio, audio},
      {"10 bytes left after a tag stay when not a tag", id3_tag(0, false) + "0123456789", "0123456789"},
  };
  for (const auto& c : cases) {
    auto out = strip_id3_tags(byte_span(c.in));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << c.what;
  }
}

// Joins little-endian byte pairs into signed samples, so FF FF becomes -1. An odd last byte is
// ignored.
std::vector<std::int16_t> samples_of(const Bytes& bytes) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return out;
}

// The inverse of samples_of, so that the cases can be written as sample values.
std::string samples_text(std::vector<std::int16_t> values) {
  std::string out;
  for (auto v : values) put_u16(out, static_cast<std::uint16_t>(v));
  return out;
}

// Each frame is followed by the midpoint between it and the next one, per channel, and the last
// frame is repeated. For 0, 10, -3 the midpoints are 5 and 3 (3.5 cut toward zero). For -1 and -4
// it is -2, where rounding down would give -3. Two samples of 32767 add up to more than 16 bits
// hold, so the sum needs a wider type.
TEST(RateDoublingTest, InterpolatesEachChannelApart) {
  struct Case {
    const char* what;
    std::string pcm;
    unsigned channels;
    std::vector<std::int16_t> doubled;
  } cases[] = {
      {"mono", samples_text({0, 10, -3}), 1, {0, 5, 10, 3, -3, -3}},
      {"toward zero", samples_text({-1, -4}), 1, {-1, -2, -4, -4}},
      {"stereo", samples_text({100, -100, 200, -300}), 2, {100, -100, 150, -200, 200, -300, 200, -300}},
      {"odd trailing bytes dropped", samples_text({4, 8}) + "\x07", 1, {4, 6, 8, 8}},
      {"one frame", samples_text({7, 9}), 2, {7, 9, 7, 9}},
      {"less than a frame", samples_text({7}), 2, {}},
      {"extremes", samples_text({32767, 32767, -32768}), 1, {32767, 32767, 32767, 0, -32768, -32768}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(samples_of(double_pcm_rate(PcmView{byte_span(c.pcm), static_cast<std::uint16_t>(c.channels), 8000})),
              c.doubled)
        << c.what;
  }
}

// Rates that MP3 lacks move to the nearest one it has: 7000 becomes 8000 and 96000 becomes 48000.
// The others in the table are kept.
TEST(Mp3EncoderTest, WritesCbr64FramesAtTheNearestMp3Rate) {
  struct Case {
    unsigned channels;
    std::uint32_t rate;
    double seconds;
    int mp3_rate;
  } cases[] = {
      {1, 24000, 3.3, 24000}, {2, 44100, 2.0, 44100}, {1, 11025, 1.0, 11025}, {2, 16000, 0.05, 16000},
      {1, 7000, 2.0, 8000},   {2, 96000, 1.5, 48000}, {1, 48000, 2.5, 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.rate) + " Hz");
    auto mp3 = wav_to_mp3(byte_span(tone_wav(c.channels, c.rate, c.seconds)));
    ASSERT_TRUE(mp3) << mp3.error();
    ASSERT_GE(mp3->size(), 4u);
    // Stripping removes nothing, so the output does not begin with an ID3 tag.
    EXPECT_EQ(strip_id3_tags(*mp3).size(), mp3->size());
    // Succeeds only if the whole output is an unbroken run of frames, so stray bytes anywhere fail
    // the test.
    auto frames = mp3_frames(*mp3);
    ASSERT_TRUE(frames);
    double duration = 0;
    for (const auto& f : *frames) {
      EXPECT_EQ(f.layer, 3);
      EXPECT_EQ(f.kbps, 64);
      EXPECT_EQ(f.rate, c.mp3_rate);
      // A frame lasts its samples divided by its rate, for example 576 / 24000 = 24 ms.
      duration += static_cast<double>(f.samples) / f.rate;
    }
    // The encoder works in whole frames and adds some padding, so the length matches only roughly.
    // For the 0.05 second case the tolerance is larger than the sound itself.
    EXPECT_NEAR(duration, c.seconds, 0.2);
    // The first frame carries sound, not an empty tag frame.
    std::string first(mp3->begin(), mp3->begin() + static_cast<long>(frames->front().length));
    // "Xing" and "Info" are the marks of the tag frame that LAME can put in front of the sound.
    EXPECT_EQ(first.find("Xing"), std::string::npos);
    EXPECT_EQ(first.find("Info"), std::string::npos);
  }
}

TEST(Mp3EncoderTest, ARefusedFormatIsRetriedAtTwiceTheRate) {
  // MP3 holds at most two channels, at any rate, so both tries fail.
  auto mp3 = wav_to_mp3(byte_span(tone_wav(3, 11025, 0.2)));
  // The message keeps both attempts, the first failure before the slash and the retry's after it.
  ASSERT_FALSE(mp3);
  EXPECT_EQ(mp3.error(), "MP3 변환 실패 (형식): 3 channels / 48 kHz 재시도: MP3 변환 실패 (형식): 3 channels");
}

TEST(Mp3EncoderTest, ConcurrentConversionsGiveTheBytesOfOneAtATime) {
  std::vector<std::string> wavs;
  std::vector<Bytes> alone;
  for (int i = 0; i < 16; ++i) {
    // Varies channels, rate and length from one conversion to the next, so state shared between
    // threads would show up as different bytes. For i = 0 it is mono at 24000 Hz for 1.0 s, for i
    // = 1 stereo at 22050 Hz for 1.1 s.
    wavs.push_back(tone_wav(1 + i % 2, i % 3 == 0 ? 24000 : 22050, 1.0 + 0.1 * i));
    alone.push_back(*wav_to_mp3(byte_span(wavs.back())));
  }
  std::vector<std::future<Result<Bytes>>> running;
  for (const auto& wav : wavs) {
    // launch::async forces real threads, where the default policy may run the work lazily in
    // get(). Each task refers to its element of `wavs`, so that vector must not change while they
    // run. The futures are declared later and wait when destroyed, so the strings outlive the
    // tasks even if an assertion ends the test early.
    running.push_back(std::async(std::launch::async, [&wav] { return wav_to_mp3(byte_span(wav)); }));
  }
  for (int i = 0; i < 16; ++i) {
    auto together = running[i].get();
    ASSERT_TRUE(together) << together.error();
    EXPECT_EQ(*together, alone[i]) << i;
  }
}

}  // namespace
}  // namespace quarrow::testing
