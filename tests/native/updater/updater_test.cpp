// The self-updater against a loopback update server, with a key made here.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "updater/update_fixtures.h"
#include "updater/update_manifest.h"
#include "updater/updater.h"
#include "support/files.h"
#include "support/headless_client.h"
#include "support/proxy_variables.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

constexpr const char* k_manifest = "/updates/toefl/free/latest.json";
constexpr const char* k_package = "/pkg/quarrow-app-0.5.0";

// Byte i is (i * 131 + seed) % 251: seed 7 gives 7, 138, 18, 149 and so on. Seeds 7 and 9 give
// packages of equal length that differ in every byte, so the length cannot tell them apart.
std::string package_bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
  return bytes;
}

// The parts are pasted in without escaping, so none may hold a quote or backslash meant as text.
// `extra` goes in before the closing brace and must begin with its own comma.
std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature,
                          const std::string& extra = "") {
  return R"({"version":")" + version + R"(","url":")" + url + R"(","signature":")" + signature + "\"" + extra + "}";
}

// A program file in its own folder, an update server offering 0.5.0 for it and the key that signed it.
struct Scenario {
  // Member order matters: folder and target are derived from home, and home is destroyed last,
  // after the server's threads have been joined.
  TempHome home;
  fs::path folder = home.root() / "program";
  fs::path target = folder / "quarrow-app";
  UpdateServer server;
  SigningKey key;
  std::string package = package_bytes(4096, 7);
  UpdaterSettings settings;
  UpdaterLimits limits;

  Scenario() {
    write_bytes(target, "#!/bin/sh\necho old program\n");
    fs::permissions(target, fs::perms(0755));
    // The offered 0.5.0 is newer than the 0.4.0 given here as the running version. Tests change
    // these settings, or the limits, before they build their Updater.
    settings = {server.base(), key.setting(), target, "0.4.0"};
    // The signature covers the version and the package bytes but not the URL, so a test can change
    // the address and keep a valid signature.
    server.set(k_manifest, {200, manifest_json("0.5.0", server.base() + k_package, key.sign("0.5.0", package))});
    server.set(k_package, {200, package});
  }

  // Directory order is unspecified, so callers compare the number of names or a list of one.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }
};

// Tells a file that was replaced from one that was rewritten in place, which the contents alone
// cannot show. The zeroed struct makes the result 0 when stat fails.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// Check, download and install; the first failure's text, "" when installed.
std::string run_update(Updater& updater) {
  // check() has three outcomes: an error, success without an offer, and an offer. The middle one
  // gets a text of its own, so that it is not mistaken for the empty text of a finished install.
  auto offer = updater.check();
  if (!offer) return offer.error();
  if (!*offer) return "<no update offered>";
  auto downloaded = updater.download((*offer)->rid, [](const DownloadEvent&) {});
  if (!downloaded) return downloaded.error();
  auto installed = updater.install((*offer)->rid);
  return installed ? "" : installed.error();
}

// Runs `work` on a thread of its own whose file-permission overrides are
// dropped, so that a folder's mode holds even when the tests run as root.
void run_without_permission_overrides(const std::function<void()>& work) {
  // Linux keeps capabilities per thread, so dropping them here leaves the test's main thread and
  // the server threads as they were, and nothing has to be restored after the join.
  std::thread thread([&] {
    // Pid 0 means the calling thread. Version 3 of the interface spreads the capability bits over
    // two 32-bit words, hence the array of two below.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
      // cap / 32 picks the word and cap % 32 the bit: CAP_DAC_OVERRIDE is 1, so bit 1 of word 0 is
      // cleared. Only the effective set changes, which is the one the kernel consults for file
      // access.
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
      ::syscall(SYS_capset, &header, data);
    }
    work();
  });
  thread.join();
}

// A port that nothing listens on any more.
int closed_port() { return LoopbackListener().port(); }

const std::string k_no_response(k_update_no_response_text);
const std::string k_bad_manifest(k_update_bad_manifest_text);
const std::string k_incomplete(k_update_incomplete_text);
const std::string k_bad_signature(k_update_bad_signature_text);

// One way to make an update fail. `arrange` spoils a fresh Scenario before the Updater is built
// from it, `expected` is the exact text of the first failure, and `unwritable` asks for a thread
// on which folder modes hold even for root.
struct FailureCase {
  const char* name;
  std::function<void(Scenario&)> arrange;
  std::string expected;
  bool unwritable = false;
};

TEST(Updater, EveryFailureLeavesTheProgramFileAndNoTemporaryFile) {
  // Apart from the fault named in its row, each scenario is the working one, so the expected text
  // can be put down to that fault. The texts separate no response, a bad manifest, an incomplete
  // package, a bad signature and a failed installation.
  const std::vector<FailureCase> cases = {
      {"wrong key", [](Scenario& s) { s.settings.public_key = SigningKey().setting(); }, k_bad_signature},
      {"manifest newer than the signed version",
       [](Scenario& s) {
         // The manifest says 0.6.0 while the signed message begins with "quarrow-app 0.5.0", so
         // genuine package bytes under another version number must not verify.
         s.server.set(k_manifest, {200, manifest_json("0.6.0", s.server.base() + k_package, s.key.sign("0.5.0", s.package))});
       },
       k_bad_signature},
      {"package of another file",
       [](Scenario& s) { s.server.set(k_package, {200, package_bytes(4096, 9)}); }, k_bad_signature},
      {"cut short", [](Scenario& s) { s.server.set(k_package, {200, s.package, Route::Mode::CutShort}); }, k_incomplete},
      {"stalled",
       [](Scenario& s) {
         // The server sends 2048 of the 4096 bytes and then keeps the connection open, so only the
         // updater's own stall limit can end the download. One second keeps the test short.
         s.server.set(k_package, {200, s.package, Route::Mode::Stalled});
         s.limits.stall_time = std::chrono::seconds(1);
       },
       k_incomplete},
      {"package over the cap", [](Scenario& s) { s.limits.max_package = 4000; }, k_incomplete},
      {"package 404", [](Scenario& s) { s.server.set(k_package, {404, "gone"}); }, k_incomplete},
      {"refused", [](Scenario& s) { s.settings.server = "http://127.0.0.1:" + std::to_string(closed_port()); },
       k_no_response},
      {"silent server",
       [](Scenario& s) {
         // The connection is accepted and the request read, but no answer comes, so the limit on
         // the whole check has to end the wait.
         s.server.set(k_manifest, {200, "", Route::Mode::Silent});
         s.limits.check_total = std::chrono::milliseconds(800);
       },
       k_no_response},
      {"manifest 404", [](Scenario& s) { s.server.set(k_manifest, {404, "{}"}); }, k_bad_manifest},
      {"manifest over 64 KiB",
       [](Scenario& s) {
         // The padding alone is 65 * 1024 = 66560 bytes, above the 65536 of 64 KiB. The manifest
         // is otherwise valid JSON with a right signature, which leaves its size as the reason for
         // refusal.
         std::string padding = ",\"notes\":\"" + std::string(65 * 1024, 'x') + "\"";
         s.server.set(k_manifest, {200, manifest_json("0.5.0", s.server.base() + k_package, s.key.sign("0.5.0", s.package), padding)});
       },
       k_bad_manifest},
      {"file: url",
       [](Scenario& s) { s.server.set(k_manifest, {200, manifest_json("0.5.0", "file:///etc/passwd", s.key.sign("0.5.0", s.package))}); },
       k_bad_manifest},
      {"http to another host",
       [](Scenario& s) {
         // Plain http is accepted for the loopback server in the other tests; here the host is
         // what makes the address unacceptable.
         s.server.set(k_manifest, {200, manifest_json("0.5.0", "http://example.com/p", s.key.sign("0.5.0", s.package))});
       },
       k_bad_manifest},
      {"manifest without a signature",
       [](Scenario& s) { s.server.set(k_manifest, {200, R"({"version":"0.5.0","url":")" + s.server.base() + k_package + "\"}"}); },
       k_bad_manifest},
      {"unwritable folder", [](Scenario& s) { fs::permissions(s.folder, fs::perms(0555)); },
       "업데이트를 설치하지 못했습니다: 접근 권한이 없습니다.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    // Contents and inode are taken before `arrange` runs, so they describe the untouched program
    // file.
    const std::string before = bytes_of(s.target);
    const ino_t inode = inode_of(s.target);
    c.arrange(s);
    // Built after `arrange`, since several rows change the settings or limits passed here.
    Updater updater(s.settings, s.limits);
    std::string text;
    // Root may write into a 0555 folder through its capabilities, which would let this update
    // succeed; hence the thread without them.
    if (c.unwritable) run_without_permission_overrides([&] { text = run_update(updater); });
    else text = run_update(updater);
    // Makes the folder writable again, or an ordinary user's TempHome could not delete the file
    // inside it. For the rows that never touched the mode this does no harm.
    fs::permissions(s.folder, fs::perms(0755));
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(bytes_of(s.target), before);
    // Equal contents would also pass if the file had been replaced by an identical copy; the inode
    // rules that out.
    EXPECT_EQ(inode_of(s.target), inode);
    // The Updater still exists at this point, so a partial download has to be gone by the time the
    // failing call returns, not only once the Updater is destroyed.
    EXPECT_EQ(s.folder_names(), std::vector<std::string>{"quarrow-app"});
  }
}

TEST(Updater, InstallReplacesTheProgramFileInOneRename) {
  Scenario s;
  const ino_t inode = inode_of(s.target);
  Updater updater(s.settings, s.limits);
  auto offer = updater.check();
  // Both layers are checked: `offer` is false on an error, `*offer` when the check succeeded but
  // found nothing newer. The message tells the two apart.
  ASSERT_TRUE(offer && *offer) << (offer ? "no offer" : offer.error());
  EXPECT_EQ((*offer)->version, "0.5.0");
  EXPECT_EQ((*offer)->current_version, "0.4.0");
  std::vector<DownloadEvent> events;
  ASSERT_TRUE(updater.download((*offer)->rid, [&](const DownloadEvent& e) { events.push_back(e); }));
  // Downloaded and flushed beside the program, which is still the old one.
  EXPECT_EQ(s.folder_names().size(), 2u);
  EXPECT_EQ(inode_of(s.target), inode);
  ASSERT_TRUE(updater.install((*offer)->rid));
  EXPECT_EQ(bytes_of(s.target), s.package);
  // The old and the new file existed side by side after the download, so they cannot share an
  // inode; a different one shows that the downloaded file took over the name.
  EXPECT_NE(inode_of(s.target), inode);
  // The installed file must remain executable, with the same mode that the scenario gave the old
  // program.
  EXPECT_EQ(fs::status(s.target).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(s.folder_names(), std::vector<std::string>{"quarrow-app"});

  // Started, at least one Progress and Finished. How many Progress events there are depends on how
  // the bytes arrive, so only the minimum is fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, std::optional<std::uint64_t>(4096));
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t received = 0;
  // Walks the events between the first and the last: with five events, i runs from 1 to 3. The
  // chunk lengths must add up to the 4096 bytes announced by Started.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
    received += events[i].chunk_length;
  }
  EXPECT_EQ(received, 4096u);

  // The record's package is used up: a second install has nothing to rename.
  auto again = updater.install((*offer)->rid);
  ASSERT_FALSE(again);
  // Only the prefix is compared, which leaves the reason after it free to change.
  EXPECT_TRUE(again.error().starts_with(k_update_install_failed_prefix));
}

TEST(Updater, PackageWithoutAnnouncedLengthStartsWithNullLength) {
  Scenario s;
  // Without Content-Length the body ends when the server closes the connection. The download must
  // still succeed, and its length is reported as absent, not as 0.
  s.server.set(k_package, {200, s.package, Route::Mode::NoLength});
  Updater updater(s.settings, s.limits);
  auto offer = updater.check();
  ASSERT_TRUE(offer && *offer);
  std::vector<DownloadEvent> events;
  ASSERT_TRUE(updater.download((*offer)->rid, [&](const DownloadEvent& e) { events.push_back(e); }));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, std::nullopt);
}

TEST(Updater, ClosingARecordRemovesItsDownloadedFile) {
  Scenario s;
  Updater updater(s.settings, s.limits);
  auto offer = updater.check();
  ASSERT_TRUE(offer && *offer);
  ASSERT_TRUE(updater.download((*offer)->rid, [](const DownloadEvent&) {}));
  // The program and the downloaded package; the package stays beside the program until it is
  // installed or its record is closed.
  EXPECT_EQ(s.folder_names().size(), 2u);
  ASSERT_TRUE(updater.close((*offer)->rid));
  EXPECT_EQ(s.folder_names(), std::vector<std::string>{"quarrow-app"});
  // The rid no longer names a record, so installing it and closing it a second time are both
  // errors.
  EXPECT_FALSE(updater.install((*offer)->rid));
  EXPECT_FALSE(updater.close((*offer)->rid));
}

TEST(Updater, OffersOnlyANewerVersion) {
  struct Row {
    std::string offered;
    bool newer;
  };
  // Parts compare as numbers: 0.10.0 is newer than 0.4.0 although it sorts before it as text, and
  // 0.0.10 is older despite its larger last part. The running version itself, 0.4.0, is not
  // offered.
  for (const auto& [offered, newer] : std::vector<Row>{{"0.4.1", true}, {"0.10.0", true}, {"1.0.0", true},
                                                       {"0.4.0", false}, {"0.3.9", false}, {"0.0.10", false}}) {
    SCOPED_TRACE(offered);
    Scenario s;
    // Signed for the very version it offers, so that nothing but the version decides the outcome.
    s.server.set(k_manifest, {200, manifest_json(offered, s.server.base() + k_package, s.key.sign(offered, s.package))});
    Updater updater(s.settings, s.limits);
    auto offer = updater.check();
    // An older or equal version is no error: the check succeeds and holds no offer.
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(offer->has_value(), newer);
  }
}

TEST(Updater, NoServerSettingMeansNoCheck) {
  Scenario s;
  s.settings.server = "";
  Updater updater(s.settings, s.limits);
  auto offer = updater.check();
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->has_value());
  // The server is running and would have answered, so a count of 0 shows that no request was made
  // at all.
  EXPECT_EQ(s.server.requests(), 0);
}

TEST(UpdateManifest, VersionsAndKeys) {
  // Exactly three plain numbers are accepted: no sign, prefix, blank or missing part. 99999999999
  // would fit 64 bits, so the last row also shows that a part is held to a smaller range.
  for (const char* bad : {"", "0.4", "0.4.0.1", "v0.4.0", "0.4.x", "0..4", "0.4.0 ", "+1.0.0", "99999999999.0.0"})
    EXPECT_FALSE(parse_release_version(bad)) << bad;
  EXPECT_GT(*parse_release_version("0.10.0"), *parse_release_version("0.4.0"));
  EXPECT_LT(*parse_release_version("0.4.0"), *parse_release_version("0.4.1"));

  SigningKey key;
  EXPECT_TRUE(parse_update_public_key(key.setting()));
  // The base64 line of a 32-byte key. A valid setting is base64 of a whole text: a comment line,
  // then this line. The rows below break that form by leaving out the comment, shortening the key
  // to 31 bytes or adding a third line.
  std::string raw32 = base64_of(std::string(32, 'k'));
  for (const std::string& bad : {std::string("not base64!"), base64_of(raw32 + "\n"),
                                 base64_of("comment\n" + base64_of(std::string(31, 'k')) + "\n"),
                                 base64_of("comment\n" + raw32 + "\n" + raw32 + "\n"), std::string()})
    EXPECT_FALSE(parse_update_public_key(bad)) << bad;
}

// A quarrow-headless whose updater has the scenario's server, key and program file.
std::unique_ptr<HeadlessClient> updating_core(const Scenario& s) {
  ::setenv("QUARROW_UPDATE_SERVER", s.settings.server.c_str(), 1);
  ::setenv("QUARROW_UPDATE_PUBKEY", s.settings.public_key.c_str(), 1);
  ::setenv("QUARROW_UPDATE_TARGET", s.target.c_str(), 1);
  // The child takes its copy of the environment when it is forked in this constructor. The
  // variables must be set before it and can be removed right after, so that cores started later do
  // not inherit them.
  auto core = std::make_unique<HeadlessClient>();
  ::unsetenv("QUARROW_UPDATE_SERVER");
  ::unsetenv("QUARROW_UPDATE_PUBKEY");
  ::unsetenv("QUARROW_UPDATE_TARGET");
  return core;
}

// The whole protocol through quarrow-headless: events come before the reply.
// A proxy named by the environment sees none of it: the server is this machine.
TEST(Updater, HeadlessHostSpeaksTheUpdaterCalls) {
  Scenario s;
  // This second server has no routes and only counts: a request sent through it would get a 404
  // and raise requests().
  UpdateServer proxy;
  // Declared outside the block so that the core outlives the proxy variables. The child keeps its
  // own copy of them, while the test process gets its earlier values back at once.
  std::unique_ptr<HeadlessClient> started;
  {
    ProxyVariables variables(proxy.base());
    started = updating_core(s);
  }
  HeadlessClient& core = *started;

  auto offer = core.call("updater|check");
  ASSERT_TRUE(offer.contains("ok")) << offer.dump();
  EXPECT_EQ(offer["ok"]["version"], "0.5.0");
  EXPECT_EQ(offer["ok"]["currentVersion"], "0.4.0");
  auto rid = offer["ok"]["rid"];
  ASSERT_TRUE(rid.is_number());

  auto downloaded = core.call("updater|download", {{"rid", rid}});
  // A success without a result is `"ok": null`. The default "missing" keeps an absent "ok" from
  // passing as that null.
  EXPECT_EQ(downloaded.value("ok", nlohmann::json("missing")), nullptr) << downloaded.dump();
  // call() collects events only until the reply arrives, so finding them all here shows that they
  // were sent before it.
  auto events = core.events();
  ASSERT_GE(events.size(), 3u);
  // The whole payload is compared, so an extra or missing key fails as well; the Finished payload
  // has no contentLength.
  EXPECT_EQ(events.front()["payload"], (nlohmann::json{{"rid", rid}, {"event", "Started"}, {"contentLength", 4096}}));
  EXPECT_EQ(events.back()["payload"], (nlohmann::json{{"rid", rid}, {"event", "Finished"}}));
  for (const auto& e : events) EXPECT_EQ(e["event"], "updater-download");

  EXPECT_EQ(core.call("updater|install", {{"rid", rid}}).value("ok", nlohmann::json("missing")), nullptr);
  EXPECT_EQ(bytes_of(s.target), s.package);
  // Installing uses up the package but not the record, which can still be closed once.
  EXPECT_EQ(core.call("resources|close", {{"rid", rid}}).value("ok", nlohmann::json("missing")), nullptr);

  EXPECT_EQ(core.call("updater|download", nlohmann::json::object())["err"],
            "invalid args `rid` for command `updater|download`: command updater|download missing required key rid");
  EXPECT_EQ(core.call("updater|download_and_install")["err"], "Command updater|download_and_install not found");
  EXPECT_EQ(core.finish(), 0);
  // Read after the core has ended, when no late request can come any more.
  EXPECT_EQ(proxy.requests(), 0);
}

// A package address whose host only starts like a loopback address is no
// loopback address, and a record id is an integer of 64 bits or an error.
TEST(Updater, HeadlessHostRefusesLookalikeLoopbackHostsAndNonIntegerRids) {
  Scenario s;
  std::string lookalike = s.server.base();
  lookalike.replace(lookalike.find("127.0.0.1"), 9, "127.example.com");
  s.server.set(k_manifest, {200, manifest_json("0.5.0", lookalike + k_package, s.key.sign("0.5.0", s.package))});
  auto started = updating_core(s);
  HeadlessClient& core = *started;
  EXPECT_EQ(core.call("updater|check")["err"], k_bad_manifest);

  // The ids are written as JSON text because the parser picks the type: 2^63 up to 2^64 - 1 are
  // read as unsigned integers, while 2^64 and anything below -2^63 become floating point. That is
  // why neighbouring values get different messages, and why 1.0 is refused although it is whole.
  const std::vector<std::pair<std::string, std::string>> rids = {
      {"1.5", "invalid type: floating point `1.5`, expected i64"},
      {"1.0", "invalid type: floating point `1.0`, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
      {"\"1\"", "type must be number, but is string"},
  };
  for (const char* call : {"updater|download", "updater|install", "resources|close"}) {
    for (const auto& [rid, reason] : rids) {
      SCOPED_TRACE(std::string(call) + " " + rid);
      // The same id "r" can serve every request, as send_raw_line() takes the next line that is no
      // event, whatever its id, and one request is answered before the next is sent.
      auto reply = core.send_raw_line(R"({"id":"r","cmd":")" + std::string(call) + R"(","args":{"rid":)" + rid + "}}");
      EXPECT_EQ(reply.value("err", ""), "invalid args `rid` for command `" + std::string(call) + "`: " + reason);
    }
  }
  // The integers at both ends of the range reach the updater, which knows no such record.
  EXPECT_EQ(core.send_raw_line(R"({"id":"r","cmd":"resources|close","args":{"rid":9223372036854775807}})")["err"],
            "no update record 9223372036854775807");
  EXPECT_EQ(core.send_raw_line(R"({"id":"r","cmd":"resources|close","args":{"rid":-9223372036854775808}})")["err"],
            "no update record -9223372036854775808");
  // The manifest was refused during the check and no rid above named a record, so the program file
  // must still hold what the scenario wrote.
  EXPECT_EQ(bytes_of(s.target), "#!/bin/sh\necho old program\n");
  EXPECT_EQ(core.finish(), 0);
}

TEST(Updater, HeadlessHostWithoutTargetCannotDownload) {
  Scenario s;
  ::setenv("QUARROW_UPDATE_SERVER", s.settings.server.c_str(), 1);
  ::setenv("QUARROW_UPDATE_PUBKEY", s.settings.public_key.c_str(), 1);
  ::unsetenv("QUARROW_UPDATE_TARGET");
  // Started without a target: the check still works and returns a record, and the missing program
  // file is reported only when a download is asked for.
  HeadlessClient core;
  ::unsetenv("QUARROW_UPDATE_SERVER");
  ::unsetenv("QUARROW_UPDATE_PUBKEY");
  auto offer = core.call("updater|check");
  ASSERT_TRUE(offer["ok"].is_object()) << offer.dump();
  auto downloaded = core.call("updater|download", {{"rid", offer["ok"]["rid"]}});
  EXPECT_EQ(downloaded["err"], "업데이트를 설치하지 못했습니다: no program file to replace");
  EXPECT_EQ(core.finish(), 0);
}

}  // namespace
}  // namespace quarrow::testing

namespace quarrow::testing {
namespace {

// Runs `argv` and returns what it printed, with its exit status.
std::pair<std::string, int> run_program(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) return {"pipe failed", -1};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char chunk[4096];
  // Reads to the end before waiting: a child blocked on a full pipe would never exit. The end
  // comes only when the last holder of the write end has closed it, so output of a process the
  // child started on the same standard output is collected too.
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exit statuses run from 0 to 255, so -1 cannot be confused with one; it stands for a program
  // ended by a signal.
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Updater, AProgramInstallsOverItselfAndStartsTheNewFile) {
  Scenario s;
  // copy_file fails when its destination exists, so the scenario's shell script has to go first.
  fs::remove(s.target);
  fs::copy_file(QUARROW_UPDATE_HELPER_PATH, s.target);
  // The new release is the same program with a marker at its end, which the
  // restarted process reads back from its own file.
  const std::string release = bytes_of(s.target) + "\nrelease-0.5.0-marker\n";
  // Both routes replace those of the scenario, since the signature has to match the larger package
  // now being served.
  s.server.set(k_manifest, {200, manifest_json("0.5.0", s.server.base() + k_package, s.key.sign("0.5.0", release))});
  s.server.set(k_package, {200, release});
  const ino_t inode = inode_of(s.target);

  // The helper runs from the very path it is to replace and gets the server and the key as
  // arguments.
  auto [output, status] = run_program({s.target.string(), s.server.base(), s.key.setting()});
  EXPECT_EQ(status, 0) << output;
  auto installed_at = output.find("installed over " + s.target.string() + " from pid ");
  ASSERT_NE(installed_at, std::string::npos) << output;
  std::string pid = output.substr(installed_at + ("installed over " + s.target.string() + " from pid ").size());
  // Keeps what comes before the line end: "from pid 42" followed by a newline gives "42".
  pid = pid.substr(0, pid.find('\n'));
  // A new process runs the new file under the old name and tells the old one when it is ready.
  auto running = output.find("running " + s.target.string() + " pid ");
  ASSERT_NE(running, std::string::npos) << output;
  // The search starts at the "running" line, so the size and the marker must come after it. They
  // match only if the restarted process reads the new release as its own file.
  EXPECT_NE(output.find(" size " + std::to_string(release.size()) + " tail \nrelease-0.5.0-marker\n", running),
            std::string::npos)
      << output;
  // The old pid must not appear in a "running" line, so the new file runs in another process and
  // not through an exec in the old one. The space after the pid keeps 42 from matching 421.
  EXPECT_EQ(output.find("running " + s.target.string() + " pid " + pid + " "), std::string::npos) << output;
  EXPECT_NE(output.find("the new program is ready"), std::string::npos) << output;
  EXPECT_EQ(bytes_of(s.target), release);
  EXPECT_NE(inode_of(s.target), inode);
  EXPECT_EQ(s.folder_names(), std::vector<std::string>{"quarrow-app"});
}

}  // namespace
}  // namespace quarrow::testing
