// The audio commands as the page reaches them: through a real quarrow-headless.
#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "platform/base64.h"
#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

using Json = nlohmann::json;

// The client is declared after the home, so it is destroyed first and the folder outlives it.
TEST(MediaCommandsTest, RecordingsAndSamplesRoundTrip) {
  TempHome home;
  HeadlessClient client;
  std::string wav = fake_audio("wav", 4000, 1);
  auto saved = client.call_bytes("save_recording", wav);
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  std::string name = saved["ok"];
  // The reply is the archive name, which the test works out independently from the same bytes.
  EXPECT_EQ(name, archived_audio_name(byte_span(wav), "wav"));
  EXPECT_EQ(file_text(home.data_dir() / "raw" / name), wav);

  auto read = client.call("read_audio", {{"name", name}});
  ASSERT_TRUE(read.contains("bytes")) << read.dump();
  // Audio comes back as base64 text under "bytes" and not under "ok", so it is decoded before
  // comparing.
  auto decoded = base64_decode(read["bytes"].get<std::string>());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), wav);

  std::string mp3 = fake_audio("mp3", 2000, 2);
  auto sample = client.call_bytes("archive_sample_audio", mp3);
  EXPECT_EQ(sample["ok"], archived_audio_name(byte_span(mp3), "mp3"));
}

// Each command accepts one kind of audio, WAV for recordings and MP3 for samples, and refuses the
// other's even though the archive can hold both. A JSON body counts as no data delivered, while an
// empty byte body counts as delivered but of the wrong format.
TEST(MediaCommandsTest, WrongBodiesGetTheirOwnTexts) {
  TempHome home;
  HeadlessClient client;
  std::string wav = fake_audio("wav", 100, 3);
  std::string mp3 = fake_audio("mp3", 100, 4);
  EXPECT_EQ(client.call("save_recording", {{"bytes", {1, 2, 3}}})["err"], "녹음 데이터가 전달되지 않았습니다.");
  EXPECT_EQ(client.call_bytes("save_recording", mp3)["err"], "녹음 형식이 올바르지 않습니다.");
  EXPECT_EQ(client.call_bytes("save_recording", "")["err"], "녹음 형식이 올바르지 않습니다.");
  EXPECT_EQ(client.call("archive_sample_audio", Json::object())["err"], "샘플 음성이 전달되지 않았습니다.");
  EXPECT_EQ(client.call_bytes("archive_sample_audio", wav)["err"], "샘플 음성 형식이 올바르지 않습니다.");
}

TEST(MediaCommandsTest, ReadAudioFailures) {
  TempHome home;
  HeadlessClient client;
  // A well-formed name of content that was never archived gets the "not found" text, which repeats
  // the name. "aud-x.mp3" fails on its form and gets a different one.
  std::string absent = archived_audio_name(byte_span("never stored"), "mp3");
  EXPECT_EQ(client.call("read_audio", {{"name", absent}})["err"], "보관된 음성을 찾을 수 없습니다: " + absent);
  EXPECT_EQ(client.call("read_audio", {{"name", "aud-x.mp3"}})["err"], "보관된 음성 파일 이름이 아닙니다.");
  // These two failures concern the arguments and not the audio: an object without the key, and a
  // raw byte body, which cannot carry named arguments at all.
  EXPECT_EQ(client.call("read_audio", Json::object())["err"],
            "invalid args `name` for command `read_audio`: command read_audio missing required key name");
  EXPECT_EQ(client.call_bytes("read_audio", "abc")["err"],
            "invalid args `name` for command `read_audio`: command read_audio expected a value for key name but the "
            "IPC call used a bytes payload");
}

}  // namespace
}  // namespace quarrow::testing
