// `save_audio_as` through a real quarrow-headless: recordings and samples
// saved as the learner picks, and a failed save that leaves their file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "media_fixtures.h"
#include "support/headless_client.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "wav_fixtures.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

// Archives the bytes and returns their name. ASSERT cannot be used in a function that returns a
// value, so a failed call is recorded and gives an empty name.
std::string archived(HeadlessClient& client, const std::string& command, const std::string& bytes) {
  auto reply = client.call_bytes(command, bytes);
  EXPECT_TRUE(reply.contains("ok")) << reply.dump();
  return reply.value("ok", "");
}

nlohmann::json save(HeadlessClient& client, const std::string& name, const fs::path& dest) {
  return client.call("save_audio_as", {{"name", name}, {"dest", dest.string()}});
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Copies into unsigned bytes, the type that mp3_frames takes.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::string text = file_text(path);
  return {text.begin(), text.end()};
}

TEST(SaveAudioTest, RecordingGoesOutAsMp3OrUnchangedAsWav) {
  TempHome home;
  HeadlessClient client;
  std::string wav = tone_wav(1, 24000, 2.0);
  std::string name = archived(client, "save_recording", wav);

  fs::path mp3_path = home.root() / "answer.mp3";
  auto mp3_reply = save(client, name, mp3_path);
  ASSERT_TRUE(mp3_reply.contains("ok")) << mp3_reply.dump();
  // The reply is the number of bytes written to the destination, here the size of the converted
  // file.
  EXPECT_EQ(mp3_reply["ok"], fs::file_size(mp3_path));
  auto frames = mp3_frames(file_bytes(mp3_path));
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->front().kbps, 64);
  EXPECT_EQ(frames->front().rate, 24000);

  // The extension of the destination chooses the format whatever its case, so ".WAV" gets the
  // archived bytes unconverted.
  fs::path wav_path = home.root() / "answer.WAV";
  EXPECT_EQ(save(client, name, wav_path)["ok"], wav.size());
  EXPECT_EQ(file_text(wav_path), wav);
}

TEST(SaveAudioTest, ArchivedMp3LosesItsLeadingTags) {
  TempHome home;
  HeadlessClient client;
  std::string frames = "\xFF\xFB\x90\x64" + std::string(200, 'a');
  // Two tags precede the sound: 10 + 2 bytes, then a header of size 0 whose 0x10 flag announces a
  // 10-byte footer. That makes 32 bytes to drop and 204 to keep. The explicit lengths of 10 keep
  // the zero bytes in the headers.
  std::string tagged = std::string("ID3\x03\0\0\0\0\0\x02", 10) + "xy" + std::string("ID3\x04\0\x10\0\0\0\0", 10) +
                       std::string(10, 'f') + frames;
  std::string name = archived(client, "archive_sample_audio", tagged);
  fs::path dest = home.root() / "listening.mp3";
  EXPECT_EQ(save(client, name, dest)["ok"], frames.size());
  EXPECT_EQ(file_text(dest), frames);
}

TEST(SaveAudioTest, FailuresKeepTheChosenFileAndLeaveNothingBehind) {
  TempHome home;
  HeadlessClient client;
  fs::path folder = home.root() / "out";
  fs::create_directories(folder);
  fs::path dest = folder / "mine.mp3";
  // Every failing save below either aims at this file or must leave it alone, and its text is
  // compared once they are all done.
  write_text(dest, "the learner's earlier file");

  // Archiving looks at the kind of file and not at its format fields, so both broken recordings
  // are stored without error. They fail only when the save tries to convert them.
  std::string eight_bit = riff(fmt_chunk(1, 8000, 8) + wav_chunk("data", "abcd"));
  std::string bad = archived(client, "save_recording", eight_bit);
  EXPECT_EQ(save(client, bad, dest)["err"], "16비트 PCM WAV만 변환할 수 있습니다.");
  std::string no_rate = archived(client, "save_recording", riff(fmt_chunk(1, 0) + wav_chunk("data", "abcd")));
  EXPECT_EQ(save(client, no_rate, dest)["err"], "WAV 형식 정보가 올바르지 않습니다.");
  std::string absent = archived_audio_name(byte_span("never stored"), "wav");
  EXPECT_EQ(save(client, absent, dest)["err"], "음성 파일을 찾을 수 없습니다.");
  EXPECT_EQ(save(client, "aud-X.wav", dest)["err"], "보관된 음성 파일 이름이 아닙니다.");

  // A path below a regular file cannot be written, whoever runs the test.
  std::string good = archived(client, "save_recording", tone_wav(1, 16000, 0.5));
  EXPECT_EQ(save(client, good, dest / "below.mp3")["err"], "파일을 저장하지 못했습니다: 경로 중간에 폴더가 아닌 파일이 있습니다.");
  // Here the destination itself is an existing folder, which a file cannot replace.
  fs::create_directories(folder / "a-folder.mp3");
  EXPECT_TRUE(save(client, good, folder / "a-folder.mp3").contains("err"));

  EXPECT_EQ(file_text(dest), "the learner's earlier file");
  // The full listing also catches a working file left by any of the failed saves. Only the
  // learner's file and the folder made above may be there.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{"a-folder.mp3", "mine.mp3"}));

  // A save that succeeds replaces the file.
  ASSERT_TRUE(save(client, good, dest).contains("ok"));
  // The old text is no run of MP3 frames, so this passes only if the new sound took its place.
  EXPECT_TRUE(mp3_frames(file_bytes(dest)));
}

// Any name the folder takes, however long, is written.
TEST(SaveAudioTest, AnyNameTheFolderTakesIsWritten) {
  TempHome home;
  HeadlessClient client;
  std::string name = archived(client, "save_recording", tone_wav(1, 16000, 0.5));
  fs::path folder = home.root() / "out";
  fs::create_directories(folder);
  const auto names = long_file_names(".mp3");
  // A name already as long as the folder allows leaves no room for a suffix, so a working file
  // named by lengthening the destination's name would fail here.
  for (const auto& dest : names) {
    auto reply = save(client, name, folder / dest);
    // The size is printed because the length of the name is what matters in these cases.
    ASSERT_TRUE(reply.contains("ok")) << dest.size() << " bytes: " << reply.dump();
    EXPECT_TRUE(mp3_frames(file_bytes(folder / dest)));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::ranges::sort(left);
  // A sorted copy is compared, since neither the folder listing nor the list of names has to be in
  // sorted order.
  auto expected = names;
  std::ranges::sort(expected);
  EXPECT_EQ(left, expected) << "no working file is left";
}

}  // namespace
}  // namespace quarrow::testing
