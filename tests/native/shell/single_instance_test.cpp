// The single-instance guard with real sockets: hand-over between two processes,
// refusal of malformed, oversized, silent and foreign peers.
#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quarrow {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects what the running instance's handler receives.
class Inbox {
 public:
  // The handler keeps a pointer to this inbox, so the inbox must outlive the guard that holds the
  // handler. The tests declare it first, which destroys it last.
  InstanceGuard::Handler handler() {
    return [this](LaunchMessage m) {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(m));
      arrived_.notify_all();
    };
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so messages that came earlier count at once and
    // spurious wake-ups are ignored. The result is false if the count isn't reached in time.
    return arrived_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
  }
  std::vector<LaunchMessage> messages() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, because the handler may still be appending.
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LaunchMessage> messages_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Each test gets its own folder and instance name, so it can't meet a running app or another
  // test. The short read timeout keeps the tests with silent peers quick.
  void SetUp() override {
    dir_ = home_.root() / "run";
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    options_.dir = dir_;
    options_.name = instance_name(home_.data_dir());
    options_.read_timeout = 300ms;
    options_.claim_timeout = 1s;
  }

  // Opens a raw connection to the running instance's socket (-1 on failure).
  int connect_raw() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array and strcpy doesn't measure, so the temporary folder's path
    // has to stay short.
    std::strcpy(address.sun_path, instance_socket_path(options_).c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // True when the peer closed the connection without acknowledging.
  static bool closed_without_ack(int fd) {
    char byte = 0;
    // recv gives 0 on an orderly close and -1 on an error such as a reset; both mean no
    // acknowledgement, while one received byte means there was one. The call has no timeout of its
    // own and relies on the running instance to hang up.
    ssize_t n = recv(fd, &byte, 1, 0);
    close(fd);
    return n <= 0;
  }

  testing::TempHome home_;
  fs::path dir_;
  InstanceOptions options_;
};

TEST(SingleInstanceNames, DependOnTheDataFolderOnly) {
  // A trailing slash must not change the name, or two launches on the same data folder would miss
  // each other.
  EXPECT_EQ(instance_name("/home/a/.local/share/com.quarrow.app"), instance_name("/home/a/.local/share/com.quarrow.app/"));
  EXPECT_NE(instance_name("/home/a/.local/share/com.quarrow.app"), instance_name("/tmp/t/data/com.quarrow.app"));
  EXPECT_EQ(instance_name("/x").size(), std::string("quarrow-").size() + 16);
}

TEST(SingleInstanceMessages, RoundTripAndRefuseMalformedBodies) {
  LaunchMessage message{{"quarrow-app", "/sets/a.vrno", "b c.dedudozi"}, "/home/learner"};
  auto wire = encode_launch_message(message);
  ASSERT_TRUE(wire);
  // The first four bytes of the wire form are the length prefix; the decoder takes only the body
  // after it.
  auto decoded = decode_launch_message(std::string_view(*wire).substr(4));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->args, message.args);
  EXPECT_EQ(decoded->cwd, message.cwd);

  for (const char* bad : {"", "[]", "{\"args\":\"x\",\"cwd\":\"/\"}", "{\"args\":[1],\"cwd\":\"/\"}", "{\"args\":[]}", "{\"args\":[],\"cwd\":"}) {
    EXPECT_FALSE(decode_launch_message(bad)) << bad;
  }
  // The argument alone fills the limit, so the JSON around it pushes the message over.
  LaunchMessage huge{{std::string(k_max_launch_message, 'x')}, "/"};
  EXPECT_FALSE(encode_launch_message(huge));
}

TEST_F(SingleInstanceTest, FolderFallbackIsPrivateAndOwned) {
  const fs::path tmp_root = home_.root() / "tmp";
  fs::create_directories(tmp_root);
  // Without a runtime folder: <tmp>/quarrow-<uid>, created with mode 0700.
  auto made = instance_dir(nullptr, tmp_root);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, tmp_root / ("quarrow-" + std::to_string(geteuid())));
  struct stat st{};
  ASSERT_EQ(stat(made->c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A runtime folder of this user is used as it is; a relative one is not.
  EXPECT_EQ(*instance_dir(dir_.c_str(), tmp_root), dir_);
  // The relative folder is passed over in favour of the fallback, which already exists by now and
  // is accepted again.
  EXPECT_EQ(*instance_dir("relative/run", tmp_root), *made);
  // A folder others can enter, or a symbolic link in its place, is refused.
  fs::permissions(*made, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The execute bits alone, mode 0711, are enough for a refusal.
  EXPECT_FALSE(instance_dir(nullptr, tmp_root));
  fs::remove(*made);
  // The link leads to a private folder of the same user, so following it would find nothing to
  // object to; the link itself must be the reason for the refusal.
  fs::create_directory_symlink(dir_, *made);
  EXPECT_FALSE(instance_dir(nullptr, tmp_root));
}

TEST_F(SingleInstanceTest, LaterClaimHandsOverArgumentsAndWorkingFolder) {
  Inbox inbox;
  // A claim has three outcomes: an error, a guard for the running instance, or a null guard when
  // the arguments were handed over. Hence the separate checks of the result and of the pointer.
  auto first = claim_instance(options_, {{"quarrow-app"}, "/"}, inbox.handler());
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  // This handler belongs to the later launch, which must not receive messages, so a call to it
  // fails the test.
  auto later = claim_instance(options_, {{"quarrow-app", "b.vrno"}, "/home/learner/sets"}, [](LaunchMessage) { FAIL(); });
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, nullptr);  // handed over, not a second instance
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.messages()[0].args, (std::vector<std::string>{"quarrow-app", "b.vrno"}));
  EXPECT_EQ(inbox.messages()[0].cwd, "/home/learner/sets");

  // After release the next claim becomes the running instance, even with the old socket file gone.
  (*first)->release();
  EXPECT_FALSE(fs::exists(instance_socket_path(options_)));
  auto next = claim_instance(options_, {{"quarrow-app"}, "/"}, inbox.handler());
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*next, nullptr);
}

TEST_F(SingleInstanceTest, BadPeersNeverStopTheRunningInstance) {
  Inbox inbox;
  auto guard = claim_instance(options_, {{"quarrow-app"}, "/"}, inbox.handler());
  ASSERT_TRUE(guard && *guard);

  int oversized = connect_raw();
  ASSERT_GE(oversized, 0);
  // The prefix is big-endian, so this announces 0x40000000 bytes, one GiB. No body follows, so the
  // refusal has to come from the length or the timeout.
  const unsigned char gib[4] = {0x40, 0, 0, 0};
  send(oversized, gib, 4, MSG_NOSIGNAL);
  EXPECT_TRUE(closed_without_ack(oversized));

  int malformed = connect_raw();
  ASSERT_GE(malformed, 0);
  // The explicit length 4 keeps the zero bytes in the string. The prefix says 5 and five
  // characters follow, so the frame is complete and only its JSON is bad.
  const std::string junk = std::string("\0\0\0\x05", 4) + "{]}{[";
  send(malformed, junk.data(), junk.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(closed_without_ack(malformed));

  int truncated = connect_raw();
  ASSERT_GE(truncated, 0);  // promises 100 bytes, sends 3, then goes silent
  const std::string part = std::string("\0\0\0\x64", 4) + "{\"a";
  // MSG_NOSIGNAL turns a write to a closed socket into an error; otherwise SIGPIPE would end the
  // whole test program.
  send(truncated, part.data(), part.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(closed_without_ack(truncated));

  int silent = connect_raw();
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(closed_without_ack(silent));

  // After four bad peers a proper launch must still be served.
  auto later = claim_instance(options_, {{"quarrow-app", "x.vrno"}, "/"}, inbox.handler());
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, nullptr);
  ASSERT_TRUE(inbox.wait_for(1));
  // Exactly one message shows that nothing from the bad peers reached the handler.
  EXPECT_EQ(inbox.messages().size(), 1u);
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Inbox inbox;
  auto guard = claim_instance(options_, {{"quarrow-app"}, "/"}, inbox.handler());
  ASSERT_TRUE(guard && *guard);
  // Open the way for the other user, so that only the credential check can stop it.
  fs::permissions(home_.root(), fs::perms::all);
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(instance_socket_path(options_), fs::perms::all);
  auto wire = encode_launch_message({{"quarrow-app", "evil.vrno"}, "/"});
  pid_t child = fork();
  if (child == 0) {
    // The group has to change first, since a process that has given up root may no longer set it.
    // Exit codes 3 and 4 mark a failed setup, so they aren't mistaken for an acknowledged peer.
    // _exit skips destructors, which keeps the child from cleaning up the parent's folder.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = connect_raw();
    if (fd < 0) _exit(4);
    send(fd, wire->data(), wire->size(), MSG_NOSIGNAL);
    _exit(closed_without_ack(fd) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign peer was acknowledged";
  // Nothing should arrive, so this wait runs its full time and is kept short.
  EXPECT_FALSE(inbox.wait_for(1, 300ms));
}

// The later launch in its own process: run by the next test through this test program.
TEST(SingleInstanceChild, ForwardsAndExits) {
  const char* dir = std::getenv("QUARROW_TEST_INSTANCE_DIR");
  if (!dir) GTEST_SKIP() << "only run as the second process of TwoProcessesHandOver";
  InstanceOptions options;
  options.dir = dir;
  // Both variables must be set together, because a std::string can't be assigned from a null
  // pointer.
  options.name = std::getenv("QUARROW_TEST_INSTANCE_NAME");
  auto claimed = claim_instance(options, {{"quarrow-app", "/sets/a.VRNO"}, "/child/cwd"}, [](LaunchMessage) {});
  // The exit code carries the outcome to the parent: 0 for handed over, 1 for an error, 2 if this
  // process became the running instance itself.
  std::_Exit(!claimed ? 1 : (*claimed ? 2 : 0));
}

TEST_F(SingleInstanceTest, TwoProcessesHandOver) {
  Inbox inbox;
  auto guard = claim_instance(options_, {{"quarrow-app"}, "/"}, inbox.handler());
  ASSERT_TRUE(guard && *guard);
  pid_t child = fork();
  if (child == 0) {
    setenv("QUARROW_TEST_INSTANCE_DIR", options_.dir.c_str(), 1);
    setenv("QUARROW_TEST_INSTANCE_NAME", options_.name.c_str(), 1);
    // Starts this same program afresh with only the child test selected; the variables set above
    // survive the exec. Code 127 is reached only if the exec fails.
    execl("/proc/self/exe", "test_shell", "--gtest_filter=SingleInstanceChild.ForwardsAndExits", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Exit code 0 would also come from a skipped child test, so the arriving message is the real
  // proof of the hand-over.
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.messages()[0].args, (std::vector<std::string>{"quarrow-app", "/sets/a.VRNO"}));
  EXPECT_EQ(inbox.messages()[0].cwd, "/child/cwd");
}

}  // namespace
}  // namespace quarrow
