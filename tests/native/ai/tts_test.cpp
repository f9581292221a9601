// Speech synthesis: request bodies, reading the reply's audio, and the whole
// command through quarrow-headless against a loopback server, with the key in
// a private keyring.
#include <gtest/gtest.h>

#include "ai/tts.h"
#include "ai_fixtures.h"
#include "media/wav_fixtures.h"
#include "platform/base64.h"
#include "support/headless_client.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The model is a fixed "m" because the body does not contain it.
TtsRequest script(std::vector<TtsTurn> turns, std::map<std::string, std::string> voices) {
  return TtsRequest{std::move(turns), std::move(voices), "m"};
}

// The voice name goes in unchanged, so a test can expect its blanks to be kept.
json voice(const std::string& name) { return {{"prebuiltVoiceConfig", {{"voiceName", name}}}}; }

TEST(TtsBody, OneSpeakerIsOneTextOfTrimmedTurns) {
  // The blank second turn must leave no gap: the three others are joined by one blank line each,
  // and the ideographic space before "Third." is trimmed too.
  auto body = tts_body(script({{"N", "  First.\n"}, {"N", " \t "}, {"N", "Second."}, {"N", "\u3000Third. "}}, {{"N", "Kore"}}));
  ASSERT_TRUE(body) << body.error();
  // In these braces a list made up of pairs that start with a string becomes an object, and other
  // lists become arrays. An extra pair of braces is therefore what makes "contents" and "parts"
  // arrays of one object; removing one changes the expected JSON.
  json expected = {{"contents", {{{"parts", {{{"text", "First.\n\nSecond.\n\nThird."}}}}}}},
                   {"generationConfig", {{"responseModalities", {"AUDIO"}}, {"speechConfig", {{"voiceConfig", voice("Kore")}}}}}};
  EXPECT_EQ(*body, expected);
}

TEST(TtsBody, TwoSpeakersInOrderOfFirstSpeech) {
  // The third speaker says nothing, so only two count; voices are used as stored.
  auto body = tts_body(script({{"Man", "  "}, {"B", " Hi. "}, {"a", "Hello."}, {"Man", ""}, {"B", "Bye."}},
                              {{"a", " Puck "}, {"B", "Leda"}}));
  ASSERT_TRUE(body) << body.error();
  // With two speakers each turn stays a part of its own with its speaker's name, and the two turns
  // of "B" are not joined.
  json parts = {{{"text", "Hi."}, {"speechMetadata", {{"speaker", "B"}}}},
                {{"text", "Hello."}, {"speechMetadata", {{"speaker", "a"}}}},
                {{"text", "Bye."}, {"speechMetadata", {{"speaker", "B"}}}}};
  json speakers = {{{"speaker", "B"}, {"voiceConfig", voice("Leda")}}, {{"speaker", "a"}, {"voiceConfig", voice(" Puck ")}}};
  json expected = {{"contents", {{{"parts", parts}}}},
                   {"generationConfig",
                    {{"responseModalities", {"AUDIO"}},
                     {"speechConfig", {{"multiSpeakerVoiceConfig", {{"speakerVoiceConfigs", speakers}}}}}}}};
  EXPECT_EQ(*body, expected);
}

TEST(TtsBody, RefusedScripts) {
  struct Case {
    TtsRequest request;
    std::string error;
  };
  // The rows also fix the order of the checks: first whether any text is left, then the number of
  // speakers, then their voices. A voice of blanks counts as missing. When several voices are
  // missing, the speaker who talks first is named, here Anna.
  const std::vector<Case> cases = {
      {script({}, {{"A", "Kore"}}), "읽을 대본이 비어 있습니다."},
      {script({{"A", " "}, {"B", "\n"}}, {{"A", "Kore"}}), "읽을 대본이 비어 있습니다."},
      {script({{"A", "x"}, {"B", "y"}, {"C", "z"}}, {{"A", "Kore"}, {"B", "Puck"}, {"C", "Leda"}}),
       "Gemini 음성은 화자를 둘까지만 지원합니다."},
      // "A" and "a" are two speakers; the second one has no voice.
      {script({{"A", "x"}, {"a", "y"}}, {{"A", "Kore"}}), "화자 a의 목소리가 정해지지 않았습니다."},
      {script({{"A", "x"}, {"B", "y"}}, {{"A", "Kore"}, {"B", " \t"}}), "화자 B의 목소리가 정해지지 않았습니다."},
      {script({{"Anna", "x"}, {"B", "y"}}, {}), "화자 Anna의 목소리가 정해지지 않았습니다."},
  };
  for (const auto& c : cases) {
    auto body = tts_body(c.request);
    ASSERT_FALSE(body) << body->dump();
    EXPECT_EQ(body.error(), c.error);
  }
}

TEST(TtsModel, BlanksAndLeadingModelsRemoved) {
  // The blanks go first, then "models/" as often as it leads the name. The next line shows that it
  // stays when it stands further inside.
  EXPECT_EQ(*tts_model_id("  models/models/gemini-tts \n"), "gemini-tts");
  EXPECT_EQ(*tts_model_id("gemini-tts/models/x"), "gemini-tts/models/x");
  // Each of these is empty once blanks and prefixes are gone, so all of them give the error for a
  // model not chosen.
  for (const char* empty : {"", "  ", "models/", " models/models/ "})
    EXPECT_EQ(tts_model_id(empty).error(),
              "Gemini 음성 모델이 선택되지 않았습니다. 설정 › AI 첨삭 › 음성 엔진에서 골라 주십시오.")
        << empty;
}

TEST(TtsAudio, RateFromTheMimeType) {
  // Parameters are split at ";" and trimmed, and "rate=" must match exactly, in lower case. A plus
  // sign is accepted, while a minus sign or trailing letters make the value unreadable. 4294967296
  // is 2^32, one more than 32 bits can hold. An unreadable rate does not end the search:
  // "rate=abc;rate=11025" gives 11025. The fallback is 24000, and 192000 is the highest rate
  // taken.
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"audio/L16;codec=pcm;rate=16000", 16000},
      {"audio/L16; rate = 16000", 24000},  // "rate =" is not "rate="
      {"audio/L16;  rate=+8000 ;x", 8000},
      {"audio/L16;rate= 22050 ", 22050},
      {"audio/L16", 24000},
      {"", 24000},
      {"audio/L16;RATE=16000", 24000},
      {"audio/L16;rate=abc;rate=11025", 11025},
      {"audio/L16;rate=", 24000},
      {"audio/L16;rate=+", 24000},
      {"audio/L16;rate=-8000", 24000},
      {"audio/L16;rate=16000x", 24000},
      {"audio/L16;rate=4294967296", 24000},
      // No sound could come of these: they count as unreadable.
      {"audio/L16;rate=0", 24000},
      {"audio/L16;rate=192001", 24000},
      {"audio/L16;rate=192000", 192000},
      {"audio/L16;rate=0;rate=16000", 16000},
  };
  for (const auto& [mime, rate] : cases) EXPECT_EQ(pcm_rate_of(mime), rate) << mime;
}

// Parts passed in "before" stand ahead of the audio. The finish reason is always STOP, which is
// why the soundless replies built here are expected to report "(STOP)".
json audio_reply(const std::string& data, const std::string& mime, const json& before = json::array()) {
  json parts = before;
  parts.push_back({{"inlineData", {{"mimeType", mime}, {"data", data}}}});
  return {{"candidates", {{{"content", {{"parts", parts}}}, {"finishReason", "STOP"}}}}};
}

std::string b64(const std::string& bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(TtsAudio, RawPcmGetsAHeader) {
  std::string pcm = testing::tone_pcm(1, 16000, 0.5);
  // A text part comes before the audio here, so the reader has to search the parts and cannot take
  // the first one.
  auto audio = speech_from_reply(audio_reply(b64(pcm), "audio/L16;codec=pcm;rate=16000", {{{"text", "note"}}}).dump());
  ASSERT_TRUE(audio) << audio.error();
  std::string expected = testing::riff(testing::fmt_chunk(1, 16000) + testing::wav_chunk("data", pcm));
  EXPECT_EQ(std::string(audio->wav.begin(), audio->wav.end()), expected);
  // 16000 samples of two bytes each make 32000 bytes a second.
  EXPECT_DOUBLE_EQ(audio->duration, static_cast<double>(pcm.size()) / 32000);

  // Without a readable rate: 24 kHz. An odd byte count keeps its last byte.
  audio = speech_from_reply(audio_reply(b64("abc"), "").dump());
  ASSERT_TRUE(audio) << audio.error();
  // The header is 44 bytes and the sound 3, so 47 shows that no padding byte is added.
  EXPECT_EQ(audio->wav.size(), 47u);
  // A WAV header keeps the sample rate at offset 24 with its low byte first.
  EXPECT_EQ(audio->wav[24], 0xC0);  // 24000 = 0x5DC0
  EXPECT_EQ(audio->wav[25], 0x5D);
  // Three bytes count as one and a half samples: 1.5 / 24000 is 62.5 microseconds.
  EXPECT_DOUBLE_EQ(audio->duration, 3 * 0.5 / 24000);
}

TEST(TtsAudio, AWholeWavIsKept) {
  std::string wav = testing::tone_wav(1, 22050, 0.25);
  // The MIME type claims 8000 on purpose. The bytes are already a WAV, so they must come back
  // unchanged and the length must follow the 22050 of their own header.
  auto audio = speech_from_reply(audio_reply(b64(wav), "audio/wav;rate=8000").dump());
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(std::string(audio->wav.begin(), audio->wav.end()), wav);
  EXPECT_DOUBLE_EQ(audio->duration, static_cast<double>(wav.size() - 44) * 0.5 / 22050);
}

TEST(TtsAudio, RepliesWithoutSound) {
  const std::string no_sound = "Gemini가 음성을 보내지 않았습니다 (";
  struct Case {
    json reply;
    std::string error;
  };
  // Twelve bytes follow the empty data chunk. They are not samples, so a length worked out from
  // the size of the file would wrongly find sound here.
  std::string empty_wav = testing::riff(testing::fmt_chunk(1, 24000) + testing::wav_chunk("data", "") + "LIST" +
                                        std::string(8, '\0'));
  // A block reason outweighs the audio in the same reply.
  json blocked_with_audio = audio_reply(b64(testing::tone_pcm(1, 8000, 0.1)), "audio/L16");
  blocked_with_audio["promptFeedback"] = {{"blockReason", "OTHER"}};
  // A block reason that is not a string is ignored, and without a finish reason the message says
  // it is unknown. The single byte of "x" is less than one 16-bit sample and counts as no sound,
  // whereas text that is not base64 has an error of its own.
  const std::vector<Case> cases = {
      {{{"promptFeedback", {{"blockReason", "SAFETY"}}}}, "Gemini가 요청을 차단했습니다 (SAFETY)."},
      {blocked_with_audio, "Gemini가 요청을 차단했습니다 (OTHER)."},
      {json::object(), no_sound + "알 수 없음)."},
      {{{"promptFeedback", {{"blockReason", 3}}}}, no_sound + "알 수 없음)."},
      {{{"candidates", {{{"finishReason", "SAFETY"}}}}}, no_sound + "SAFETY)."},
      {{{"candidates", {{{"content", {{"parts", {{{"text", "only words"}}}}}}, {"finishReason", "MAX_TOKENS"}}}}},
       no_sound + "MAX_TOKENS)."},
      {{{"candidates", {{{"content", {{"parts", "not a list"}}}}}}}, no_sound + "알 수 없음)."},
      // Missing, empty or shorter than one sample.
      {{{"candidates", {{{"content", {{"parts", {{{"inlineData", {{"mimeType", "audio/L16"}}}}}}}}, {"finishReason", "STOP"}}}}},
       no_sound + "STOP)."},
      {audio_reply("", "audio/L16;rate=24000"), no_sound + "STOP)."},
      {audio_reply(b64("x"), "audio/L16;rate=24000"), no_sound + "STOP)."},
      {audio_reply(b64(empty_wav), "audio/wav"), no_sound + "STOP)."},
      {audio_reply("not base64!", "audio/L16"), "음성 데이터를 읽지 못했습니다: "},
  };
  for (const auto& c : cases) {
    auto audio = speech_from_reply(c.reply.dump());
    ASSERT_FALSE(audio) << c.reply.dump();
    // Only the start is compared, because the base64 error goes on after the colon with details
    // that are not fixed here.
    EXPECT_TRUE(audio.error().starts_with(c.error)) << audio.error();
  }
}

TEST(TtsReply, KeysInOrder) {
  // Compared as text to fix the order of the keys; "words" is there even though it is empty.
  EXPECT_EQ(tts_reply_json({"aud-x.mp3", 1.5}).dump(), R"({"name":"aud-x.mp3","duration":1.5,"words":""})");
}

// The command through the headless host: the check order, what is sent and
// what is stored.
class TtsCommand : public ::testing::Test {
 protected:
  using Server = testing::LoopbackServer;

  // The reply is chosen by the model id in the request's address.
  static Server::Response answer(const Server::Request& request) {
    // Cuts the id out of the address: "/v1beta/models/pcm16k:generateContent" loses its prefix by
    // length and everything from the colon on, leaving "pcm16k".
    auto model = request.target.substr(std::string("/v1beta/models/").size());
    model = model.substr(0, model.find(':'));
    std::string pcm = testing::tone_pcm(1, 16000, 1.0);
    if (model == "pcm16k") return {200, audio_reply(b64(pcm), "audio/L16;codec=pcm;rate=16000").dump()};
    if (model == "wav") return {200, audio_reply(b64(testing::tone_wav(1, 24000, 0.5)), "audio/wav").dump()};
    if (model == "silent") return {200, json{{"candidates", {{{"finishReason", "OTHER"}}}}}.dump()};
    if (model == "empty") return {200, audio_reply("", "audio/L16;rate=24000").dump()};
    if (model == "blocked") return {200, json{{"promptFeedback", {{"blockReason", "PROHIBITED_CONTENT"}}}}.dump()};
    // Starts like a WAV but has no valid header after it, so the failure comes after the base64
    // has been decoded.
    if (model == "not-wav") return {200, audio_reply(b64("RIFF" + std::string(60, 'x')), "audio/wav").dump()};
    if (model == "busy") return {503, R"({"error":{"message":"overloaded"}})"};
    // Any other id gets status 200 with a body that does not parse; the "garbage" model relies on
    // this.
    return {200, "not json"};
  }

  void SetUp() override {
    // The keyring and the server's address must be in place before the client is made. The
    // variable is removed right afterwards, so it does not linger in the environment of the test
    // process.
    keyring_ = std::make_unique<testing::PrivateKeyring>(home_.root());
    setenv("QUARROW_GEMINI_BASE_URL", server_.base().c_str(), 1);
    core_ = std::make_unique<testing::HeadlessClient>();
    core_->set_wait_limit(std::chrono::seconds(60));
    unsetenv("QUARROW_GEMINI_BASE_URL");
  }
  // The host must end with status 0 in every test, including those whose commands were refused.
  void TearDown() override { EXPECT_EQ(core_->finish(), 0); }

  json tts(const std::string& model, const json& turns, const json& voices) {
    // The whole reply is returned, and the caller looks at its "ok" or "err".
    return core_->call("ai_tts", {{"req", {{"model", model}, {"turns", turns}, {"voices", voices}}}});
  }
  std::size_t archived_files() const {
    fs::path raw = home_.data_dir() / "raw";
    // The folder may not exist before something is stored, and the iterator would throw on a
    // missing one.
    if (!fs::exists(raw)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(raw), fs::directory_iterator()));
  }

  // Members are destroyed in reverse order: the client goes first, then the keyring and the
  // server, and the home folder they use goes last.
  testing::TempHome home_;
  Server server_{answer};
  std::unique_ptr<testing::PrivateKeyring> keyring_;
  std::unique_ptr<testing::HeadlessClient> core_;
};

TEST_F(TtsCommand, ChecksComeBeforeAnyRequest) {
  // Used further down with a malformed voice, so that the voice is the one thing wrong in that
  // call.
  const json one = {{{"speaker", "N"}, {"text", "Hello."}}};
  const json voices = {{"N", "Kore"}};
  // The model, then the key, then the script.
  EXPECT_EQ(tts(" models/ ", json::array(), json::object())["err"],
            "Gemini 음성 모델이 선택되지 않았습니다. 설정 › AI 첨삭 › 음성 엔진에서 골라 주십시오.");
  // The script is empty as well, so getting the key's error proves that the key is checked before
  // the script.
  EXPECT_EQ(tts("pcm16k", json::array(), json::object())["err"],
            "Gemini API 키가 없습니다. 설정 › AI › 음성에서 키를 저장하세요.");
  // From here on a key is stored and the same model reaches the checks of the script.
  ASSERT_EQ(core_->call("ai_set_key", {{"provider", "gemini"}, {"key", "tts-key"}})["ok"], nullptr);
  EXPECT_EQ(tts("pcm16k", {{{"speaker", "N"}, {"text", " "}}}, voices)["err"], "읽을 대본이 비어 있습니다.");
  EXPECT_EQ(tts("pcm16k", {{{"speaker", "A"}, {"text", "x"}}, {{"speaker", "B"}, {"text", "y"}}, {{"speaker", "C"}, {"text", "z"}}},
                {{"A", "Kore"}, {"B", "Puck"}, {"C", "Leda"}})["err"],
            "Gemini 음성은 화자를 둘까지만 지원합니다.");
  EXPECT_EQ(tts("pcm16k", {{{"speaker", "A"}, {"text", "x"}}, {{"speaker", "B"}, {"text", "y"}}}, {{"A", "Kore"}})["err"],
            "화자 B의 목소리가 정해지지 않았습니다.");
  // Every refusal so far was made locally: the server has not been contacted.
  EXPECT_TRUE(server_.requests().empty());
  // Malformed arguments are the protocol's texts.
  auto bad = core_->call("ai_tts", {{"req", {{"model", "m"}, {"turns", {{{"speaker", 1}, {"text", "x"}}}}, {"voices", voices}}}});
  EXPECT_TRUE(bad["err"].get<std::string>().starts_with("invalid args `speaker` for command `ai_tts`")) << bad.dump();
  bad = core_->call("ai_tts", {{"req", {{"model", "m"}, {"turns", one}, {"voices", {{"N", 5}}}}}});
  EXPECT_TRUE(bad["err"].get<std::string>().starts_with("invalid args `voices` for command `ai_tts`")) << bad.dump();
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(archived_files(), 0u);
}

TEST_F(TtsCommand, SpeechIsArchivedAsMp3) {
  ASSERT_EQ(core_->call("ai_set_key", {{"provider", "gemini"}, {"key", "tts-key"}})["ok"], nullptr);
  // The model has blanks and a prefix, yet the address below must contain the bare id. Both turns
  // belong to one speaker and are sent as a single text.
  auto reply = tts(" models/pcm16k ", {{{"speaker", "N"}, {"text", " One. "}}, {{"speaker", "N"}, {"text", "Two."}}}, {{"N", "Kore"}});
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  // Exactly one second can only come from the PCM. MP3 frames at this rate hold 576 samples each,
  // and 16000 is not a multiple of that.
  EXPECT_EQ(reply["ok"]["duration"], 1.0);
  EXPECT_EQ(reply["ok"]["words"], "");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1beta/models/pcm16k:generateContent");
  // The key travels in a header; the exact comparison of the target above shows that it is not
  // part of the address.
  EXPECT_NE(requests[0].headers.find("x-goog-api-key: tts-key"), std::string::npos);
  EXPECT_EQ(json::parse(requests[0].body)["contents"][0]["parts"][0]["text"], "One.\n\nTwo.");

  // The stored file is an MP3 of the PCM's rate, named by its content.
  std::string name = reply["ok"]["name"];
  auto bytes = core_->call("read_audio", {{"name", name}});
  ASSERT_TRUE(bytes.contains("bytes")) << bytes.dump();
  auto mp3 = base64_decode(bytes["bytes"].get<std::string>());
  ASSERT_TRUE(mp3);
  auto frames = testing::mp3_frames(*mp3);
  // Without the check for an empty list the loop below could pass without looking at a single
  // frame.
  ASSERT_TRUE(frames && !frames->empty());
  for (const auto& frame : *frames) {
    EXPECT_EQ(frame.rate, 16000);
    EXPECT_EQ(frame.kbps, 64);
  }
  EXPECT_TRUE(name.starts_with("aud-") && name.ends_with(".mp3")) << name;

  // A whole WAV in the reply, for two speakers.
  reply = tts("wav", {{{"speaker", "A"}, {"text", "x"}}, {{"speaker", "B"}, {"text", "y"}}}, {{"A", "Kore"}, {"B", "Puck"}});
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  EXPECT_DOUBLE_EQ(reply["ok"]["duration"].get<double>(), 0.5);
  // One file for each of the two calls, since their sound differs.
  EXPECT_EQ(archived_files(), 2u);
}

TEST_F(TtsCommand, FailuresStoreNothing) {
  ASSERT_EQ(core_->call("ai_set_key", {{"provider", "gemini"}, {"key", "tts-key"}})["ok"], nullptr);
  const json turns = {{{"speaker", "N"}, {"text", "Hello."}}};
  const json voices = {{"N", "Kore"}};
  // The model id picks the server's answer, so each row is a different failure: no audio, empty
  // audio, a block, a broken WAV and a busy server.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"silent", "Gemini가 음성을 보내지 않았습니다 (OTHER)."},
      {"empty", "Gemini가 음성을 보내지 않았습니다 (STOP)."},
      {"blocked", "Gemini가 요청을 차단했습니다 (PROHIBITED_CONTENT)."},
      {"not-wav", "WAV 파일이 아닙니다."},
      {"busy", "제공사 서버가 혼잡합니다. 잠시 후 다시 시도해 주십시오. (overloaded)"},
  };
  for (const auto& [model, error] : cases) EXPECT_EQ(tts(model, turns, voices)["err"], error) << model;
  // The parser's own words follow the colon, so only the fixed beginning is compared.
  EXPECT_TRUE(tts("garbage", turns, voices)["err"].get<std::string>().starts_with("응답을 해석하지 못했습니다: "));
  // Five rows and "garbage" make six requests. Each call asks once, and the 503 of "busy" is not
  // tried again.
  EXPECT_EQ(server_.requests().size(), cases.size() + 1);
  // Every one of these failures has to end before anything is written to the archive.
  EXPECT_EQ(archived_files(), 0u);
}

}  // namespace
}  // namespace quarrow::ai
