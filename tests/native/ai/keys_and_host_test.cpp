// Through a real quarrow-headless: keys in a private keyring, Gemini models with
// the stored key, tool runs answered from their own threads, and the exit.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ai/keys.h"
#include "ai_fixtures.h"
#include "platform/secret_store.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(AiKeys, StoredInTheKeyringOnly) {
  TempHome home;
  LoopbackServer server([](const LoopbackServer::Request& request) {
    if (request.headers.find("x-goog-api-key: my-key") == std::string::npos)
      return LoopbackServer::Response{401, R"({"error":{"message":"bad key"}})"};
    return LoopbackServer::Response{
        200, R"({"models":[{"name":"models/z","supportedGenerationMethods":["generateContent"]},
                           {"name":"models/a","supportedGenerationMethods":["generateContent"]}]})"};
  });
  PrivateKeyring keyring(home.root());
  // The variable has to be set before the core starts and is removed right after, so that the
  // address of this test's server does not leak into cores started later by the same process.
  setenv("QUARROW_GEMINI_BASE_URL", server.base().c_str(), 1);
  HeadlessClient core;
  core.set_wait_limit(std::chrono::seconds(60));
  unsetenv("QUARROW_GEMINI_BASE_URL");

  EXPECT_EQ(core.call("ai_key_status")["ok"], json({{"gemini", false}, {"locked", false}}));
  EXPECT_EQ(core.call("ai_list_models", {{"provider", "gemini"}, {"cliPath", nullptr}})["err"],
            "Gemini API 키가 없습니다. 설정 › AI › 음성에서 키를 저장하세요.");
  EXPECT_EQ(core.call("ai_set_key", {{"provider", "codex-cli"}, {"key", ""}})["err"],
            "이 제공사는 API 키 대신 로그인된 CLI를 씁니다.");
  EXPECT_EQ(core.call("ai_set_key", {{"provider", "openai"}, {"key", "k"}})["err"], "알 수 없는 제공사: openai");
  // A space, a newline and U+3000, the ideographic space, all count as blank, so nothing is left
  // of this key after trimming.
  EXPECT_EQ(core.call("ai_set_key", {{"provider", "gemini"}, {"key", " \n\u3000 "}})["err"], "키가 비어 있습니다.");
  // The stored key must come out as plain my-key: with the leading U+3000 still in place the
  // server would not find its header text and would answer 401.
  ASSERT_EQ(core.call("ai_set_key", {{"provider", "gemini"}, {"key", "\u3000my-key\r\n"}})["ok"], nullptr);
  EXPECT_EQ(core.call("ai_key_status")["ok"], json({{"gemini", true}, {"locked", false}}));
  // The server sends z before a, so this also checks that the list is sorted.
  EXPECT_EQ(core.call("ai_list_models", {{"provider", "gemini"}, {"cliPath", nullptr}})["ok"], json({"a", "z"}));
  EXPECT_EQ(core.call("ai_delete_key", {{"provider", "gemini"}})["ok"], nullptr);
  // Deleting is idempotent: a key that is already gone still gives ok. A CLI provider is accepted
  // here too, although ai_set_key refuses one.
  EXPECT_EQ(core.call("ai_delete_key", {{"provider", "gemini"}})["ok"], nullptr);
  EXPECT_EQ(core.call("ai_delete_key", {{"provider", "claude-cli"}})["ok"], nullptr);
  EXPECT_EQ(core.call("ai_key_status")["ok"], json({{"gemini", false}, {"locked", false}}));
  // The core has to exit before the scan below, so that files it writes on its way out are
  // searched as well.
  EXPECT_EQ(core.finish(), 0);
  // Nothing of the key outside the keyring's own files.
  for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
    if (!entry.is_regular_file() || entry.path().string().find("keyrings") != std::string::npos) continue;
    EXPECT_EQ(bytes_of(entry.path()).find("my-key"), std::string::npos) << entry.path();
  }
}

// A control character would end the key header and start another one: such a
// key is never stored, and one an older build stored is never sent.
TEST(AiKeys, KeysWithControlCharactersAreNeitherStoredNorSent) {
  TempHome home;
  LoopbackServer server([](const LoopbackServer::Request&) { return LoopbackServer::Response{200, R"({"models":[]})"}; });
  PrivateKeyring keyring(home.root());
  setenv("QUARROW_GEMINI_BASE_URL", server.base().c_str(), 1);
  HeadlessClient core;
  core.set_wait_limit(std::chrono::seconds(60));
  unsetenv("QUARROW_GEMINI_BASE_URL");
  const std::string unusable = "API 키에 쓸 수 없는 문자가 있습니다.";
  // The length 4 keeps the NUL inside the string; without it the literal would end there and give
  // just "K", a valid key. The last two cases are DEL and U+0085, a control character that takes
  // two bytes in UTF-8, so a check for bytes below 0x20 alone would let both through.
  for (const std::string& key : std::vector<std::string>{"K1\r\nX-Injected: yes", "K1\nK2", "K\tey", std::string("K\0ey", 4), "K\x7f", "K\u0085ey"}) {
    EXPECT_EQ(core.call("ai_set_key", {{"provider", "gemini"}, {"key", key}})["err"], unusable) << json(key).dump();
    EXPECT_EQ(core.call("ai_key_status")["ok"]["gemini"], false) << json(key).dump();
  }

  // Writing straight to the store skips the checks of ai_set_key, which is the only way to get
  // such a key in place for the sending half of the test.
  auto store = SecretStore::open();
  ASSERT_TRUE(store) << store.error();
  auto written = store->write(ai::k_key_service, "gemini", "older build", "K1\r\nX-Injected: yes");
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(*written, SecretChange::Done);
  // The status tells whether an item is stored, not whether its key can be used.
  EXPECT_EQ(core.call("ai_key_status")["ok"]["gemini"], true);
  for (auto [cmd, args] : std::vector<std::pair<std::string, json>>{
           {"ai_list_models", {{"provider", "gemini"}, {"cliPath", nullptr}}},
           {"ai_tts", {{"req", {{"model", "tts"}, {"turns", {{{"speaker", "A"}, {"text", "Hi."}}}}, {"voices", {{"A", "Kore"}}}}}}}}) {
    auto reply = core.call(cmd, args);
    // The empty default turns an unexpected success into a readable mismatch, with the whole reply
    // printed beside it.
    EXPECT_EQ(reply.value("err", ""), unusable) << cmd << " " << reply.dump();
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(core.finish(), 0);
}

// Plain http only to this machine, decided on the parsed host: a name that
// starts like a loopback address gets no request and so never the key.
TEST(AiKeys, PlainHttpBaseOnlyToALoopbackHost) {
  TempHome home;
  LoopbackServer server([](const LoopbackServer::Request&) {
    return LoopbackServer::Response{200, R"({"models":[{"name":"models/a","supportedGenerationMethods":["generateContent"]}]})"};
  });
  PrivateKeyring keyring(home.root());
  std::string port = std::to_string(server.port());
  // The first two names begin with loopback text but are ordinary domain names; a check on the
  // prefix of the address would accept them.
  for (const std::string& host : {std::string("127.example.com"), std::string("127.0.0.1.example.com"), std::string("127.0.0.1")}) {
    SCOPED_TRACE(host);
    std::string base = "http://" + host + ":" + port;
    setenv("QUARROW_GEMINI_BASE_URL", base.c_str(), 1);
    HeadlessClient core;
    unsetenv("QUARROW_GEMINI_BASE_URL");
    ASSERT_EQ(core.call("ai_set_key", {{"provider", "gemini"}, {"key", "my-key"}})["ok"], nullptr);
    auto models = core.call("ai_list_models", {{"provider", "gemini"}, {"cliPath", nullptr}});
    if (host == "127.0.0.1") EXPECT_EQ(models["ok"], json({"a"})) << models.dump();
    else EXPECT_EQ(models["err"], "연결 실패: https 주소가 아닙니다: " + base) << models.dump();
    EXPECT_EQ(core.finish(), 0);
  }
  EXPECT_EQ(server.requests().size(), 1u);
}

// The key stored, then the login collection locked: on a bus without a
// display no unlock prompt can be shown, so every unlock asked for is
// dismissed. Reading, storing and deleting say that the keyring is locked;
// the key stays where it was.
TEST(AiKeys, ALockedKeyringIsNamedAsSuch) {
  TempHome home;
  PrivateKeyring keyring(home.root());
  // The store is opened while the collection is still unlocked, and the same handle is used again
  // after the lock.
  auto store = SecretStore::open();
  ASSERT_TRUE(store) << store.error();
  auto written = store->write(ai::k_key_service, "gemini", "test", "my-key");
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(*written, SecretChange::Done);
  // --print-reply makes dbus-send wait for the answer, so the collection is locked before the next
  // line runs. A nonzero result, such as a missing program, stops the test here.
  ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
                        "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"),
            0);

  EXPECT_EQ(store->presence(ai::k_key_service, "gemini"), SecretPresence::Locked);
  auto read = store->read(ai::k_key_service, "gemini");
  // A locked item is a successful read whose presence says Locked and whose value is empty, so
  // callers must look at the presence before they use the value.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->presence, SecretPresence::Locked);
  EXPECT_EQ(read->value, "");
  EXPECT_EQ(store->write(ai::k_key_service, "gemini", "test", "other-key"), SecretChange::Locked);
  EXPECT_EQ(store->clear(ai::k_key_service, "gemini"), SecretChange::Locked);
  // Nothing to unlock for an item that is not there.
  EXPECT_EQ(store->clear(ai::k_key_service, "claude-cli"), SecretChange::Done);

  const std::string locked(ai::k_locked_keyring_text);
  // These functions run in the test process rather than in a core, and turn the Locked outcome
  // into one shared text for reading, storing and deleting alike.
  EXPECT_EQ(ai::read_api_key().error(), locked);
  EXPECT_EQ(ai::require_api_key().error(), locked);
  EXPECT_EQ(ai::set_key("gemini", "other-key").error(), locked);
  EXPECT_EQ(ai::delete_key("gemini").error(), locked);
  auto presence = ai::gemini_key_presence();
  ASSERT_TRUE(presence) << presence.error();
  // Stored and locked are separate answers: a locked keyring still shows that the item exists, so
  // the key is not reported as missing.
  EXPECT_TRUE(presence->stored);
  EXPECT_TRUE(presence->locked);
}

TEST(AiKeys, NoSecretServiceNoKey) {
  TempHome home;
  // Nothing listens at this path inside the fresh home, so connecting to the bus fails and the
  // commands below have no secret service to reach.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.root() / "no-bus").string()).c_str(), 1);
  HeadlessClient core;
  for (auto [cmd, args] : std::vector<std::pair<std::string, json>>{
           {"ai_key_status", json::object()},
           {"ai_set_key", {{"provider", "gemini"}, {"key", "k"}}},
           {"ai_delete_key", {{"provider", "gemini"}}},
           {"ai_list_models", {{"provider", "gemini"}, {"cliPath", nullptr}}}}) {
    auto reply = core.call(cmd, args);
    ASSERT_TRUE(reply.contains("err")) << cmd;
    EXPECT_TRUE(reply["err"].get<std::string>().starts_with("자격 증명 저장소를 열 수 없습니다: ")) << reply.dump();
  }
  core.finish();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(AiCommands, RunsDoNotHoldThePoolAndEndWithTheCore) {
  StandinBin bin;
  bin.set("claude", "mode", "sleep 1000");
  HeadlessClient core;
  const json hanging = {{"req", {{"provider", "claude-cli"}, {"model", ""}, {"system", ""}, {"prompt", "p"}, {"job", "job-1"}}}};
  // More runs of one job than the pool has threads.
  const int runs = static_cast<int>(std::max(4u, std::thread::hardware_concurrency() * 2)) + 4;
  std::vector<json> ids;
  // send returns an id without waiting for the reply, so all the runs hang at the same time; the
  // ids are redeemed with wait_reply after the cancel.
  for (int i = 0; i < runs; ++i) ids.push_back(core.send("ai_complete", hanging));
  // The pool still answers while the runs wait.
  bin.set("codex", "out", R"({"type":"item.completed","item":{"type":"agent_message","text":"quick"}})");
  auto quick = core.call("ai_complete", {{"req", {{"provider", "codex-cli"}, {"model", ""}, {"system", ""}, {"prompt", "p"}}}});
  EXPECT_EQ(quick["ok"]["text"], "quick") << quick.dump();
  EXPECT_EQ(core.call("ai_complete", {{"req", {{"provider", "gemini"}, {"model", ""}, {"system", ""}, {"prompt", "p"}}}})["err"],
            "텍스트 제공사가 아닙니다: gemini");
  while (bin.calls("claude").size() < static_cast<std::size_t>(runs)) std::this_thread::sleep_for(20ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(core.call("ai_cancel_job", {{"job", "job-1"}})["ok"], nullptr);
  for (const auto& id : ids) EXPECT_EQ(core.wait_reply(id)["err"], "취소했습니다.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  // End of input while a tool runs: the tool is gone when the core has exited.
  core.send("ai_complete", {{"req", {{"provider", "claude-cli"}, {"model", ""}, {"system", ""}, {"prompt", "p"}}}});
  while (bin.calls("claude").size() < static_cast<std::size_t>(runs) + 1) std::this_thread::sleep_for(20ms);
  std::vector<pid_t> tools;
  for (const auto& entry : fs::directory_iterator(bin.bin() / "claude.calls")) tools.push_back(std::stoi(entry.path().filename()));
  EXPECT_EQ(core.finish(), 0);
  std::this_thread::sleep_for(100ms);
  // Signal 0 delivers nothing and only asks whether the process exists; ESRCH means it does not. A
  // tool that ended but was not reaped would still count as existing and fail this check.
  for (pid_t pid : tools) EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
}

TEST(AiCommands, EndAllJobsKeepsUntaggedRunsWorking) {
  StandinBin bin;
  bin.set("claude", "out", R"({"result":"fine"})");
  HeadlessClient core;
  const json untagged = {{"req", {{"provider", "claude-cli"}, {"model", ""}, {"system", ""}, {"prompt", "p"}}}};
  EXPECT_EQ(core.call("ai_complete", untagged)["ok"]["text"], "fine");
  EXPECT_EQ(core.call("ai_end_all_jobs")["ok"], nullptr);
  EXPECT_EQ(core.call("ai_complete", untagged)["ok"]["text"], "fine");
  // A page that sends the reserved key itself gets ok, but the key must not end up cancelled: the
  // untagged run two lines down would then be refused.
  EXPECT_EQ(core.call("ai_cancel_job", {{"job", "\x01untagged"}})["ok"], nullptr);
  EXPECT_EQ(core.call("ai_end_job", {{"job", "never-seen"}})["ok"], nullptr);
  EXPECT_EQ(core.call("ai_complete", untagged)["ok"]["text"], "fine");
  // An empty model is accepted in the requests above, but leaving the key out is an error that
  // names it.
  auto missing = core.call("ai_complete", {{"req", {{"provider", "claude-cli"}, {"system", ""}, {"prompt", "p"}}}});
  EXPECT_NE(missing["err"].get<std::string>().find("missing required key model"), std::string::npos) << missing.dump();
  core.finish();
}

}  // namespace
}  // namespace quarrow::testing
