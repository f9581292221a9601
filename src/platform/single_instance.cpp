/*
 * Decides by a file lock whether this process becomes the running instance or hands its arguments
 * to the one that is. The process that gets the lock binds a socket and starts a thread that reads
 * one length-prefixed JSON message per connection, passes it to the handler and answers with one
 * byte. A process that finds the lock held connects, sends such a message and waits for that byte,
 * retrying until a deadline. The socket is created and removed only while the lock is held, so an
 * ending instance cannot unlink its successor's socket.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "platform/fs.h"
#include "platform/json_parse.h"

namespace quarrow {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr char k_ack = '1';

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  // -1 stands for no descriptor; reset and the destructor then do nothing.
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads errno when called, so it has to follow the failing call before anything else can change
// errno.
std::string errno_text(const std::string& what) { return what + ": " + system_error_detail(errno); }

// Never negative, because poll takes a negative timeout as "wait forever". A deadline 30 ms in the
// past gives 0, which makes poll check once and return.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes before `deadline`; a slow or silent peer cannot hold the caller longer.
Result<void> read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  // A stream may split data anywhere: a 4-byte header can come as 1 byte and then 3, taking two
  // rounds. The deadline covers all rounds together, so a trickling peer gains no time, and a size
  // of 0 succeeds without waiting.
  std::size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return fail("timed out");
    ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n == 0 ? "connection closed" : errno_text("read failed"));
    got += static_cast<std::size_t>(n);
  }
  return ok();
}

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE, which by
    // default ends the process. A partial send is continued with the rest.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(errno_text("write failed"));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

// The kernel supplies these credentials, so they do not depend on anything the peer sends. Both
// sides use this: serve_peer on the sender, forward on the listener.
Result<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return fail(errno_text("no peer credentials"));
  return cred.uid;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // Equality is refused too, because the copy below includes the terminating NUL: with Linux's
  // 108-byte sun_path the longest path is 107 bytes.
  if (text.size() >= sizeof address.sun_path) return fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Mask 077 covers the group's and others' bits: 0700 passes, while 0750 leaves 050 and is refused.
bool is_private_folder_of_user(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

// ---- messages -------------------------------------------------------------

Result<std::string> encode_launch_message(const LaunchMessage& message) {
  Json body = {{"args", message.args}, {"cwd", message.cwd}};
  // Arguments are not always UTF-8; the page only ever sees sanitised texts anyway.
  std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Measured after the dump, since escaping and the replacement of invalid bytes can make the text
  // longer than the arguments were.
  if (text.size() > k_max_launch_message) return fail("the arguments are too long to hand over");
  std::string wire(4, '\0');
  const auto size = static_cast<std::uint32_t>(text.size());
  // Highest byte first: a size of 300 (0x12C) becomes 0, 0, 1, 0x2C. serve_peer reverses this.
  for (int i = 0; i < 4; ++i) wire[i] = static_cast<char>((size >> (8 * (3 - i))) & 0xff);
  return wire + text;
}

// Takes the body without its length prefix. One wrong element rejects the whole message; unknown
// members are ignored and an empty args array is accepted.
Result<LaunchMessage> decode_launch_message(std::string_view body) {
  auto document = parse_json(body);
  if (!document || !document->is_object()) return fail("not a JSON object");
  const auto& parsed = *document;
  auto args = parsed.find("args");
  auto cwd = parsed.find("cwd");
  if (args == parsed.end() || !args->is_array()) return fail("args must be an array");
  if (cwd == parsed.end() || !cwd->is_string()) return fail("cwd must be a text");
  LaunchMessage message;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return fail("args must be texts");
    message.args.push_back(arg.get<std::string>());
  }
  message.cwd = cwd->get<std::string>();
  return message;
}

// ---- names and folders ----------------------------------------------------

Result<std::filesystem::path> instance_dir(const char* runtime_dir, const std::filesystem::path& tmp_root) {
  // A null, relative, missing or foreign folder is no error: it falls through to the folder under
  // tmp_root.
  if (runtime_dir && runtime_dir[0] == '/') {
    struct stat st{};
    if (::stat(runtime_dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      return std::filesystem::path(runtime_dir);
    }
  }
  std::filesystem::path dir = tmp_root / ("quarrow-" + std::to_string(::geteuid()));
  // An existing folder is accepted for now, since an earlier launch may have made it; the checks
  // below decide about it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("could not create " + dir.string()));
  struct stat st{};
  // lstat, not stat: a symbolic link put there under the expected name must show up as a link and
  // be refused, not be judged by its target.
  if (::lstat(dir.c_str(), &st) != 0) return fail(errno_text("could not inspect " + dir.string()));
  if (!is_private_folder_of_user(st)) {
    return fail(dir.string() + " is not a private folder of this user");
  }
  return dir;
}

std::string instance_name(const std::filesystem::path& data_dir) {
  // Works on the text alone, so "a/./b" and "a/b" share a name, but a relative path and its
  // absolute form, or a link and its target, do not.
  std::filesystem::path normal = data_dir.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();  // "a/b/" names "a/b"
  const std::string text = normal.string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string name = "quarrow-";
  // Eight bytes give 16 digits, high half first: 0xA7 adds "a7". With prefix and ".sock" the file
  // name is 29 characters, which leaves most of the socket path limit to the folder.
  for (int i = 0; i < 8; ++i) {
    name += hex[digest[i] >> 4];
    name += hex[digest[i] & 15];
  }
  return name;
}

std::filesystem::path instance_socket_path(const InstanceOptions& options) { return options.dir / (options.name + ".sock"); }
std::filesystem::path instance_lock_path(const InstanceOptions& options) { return options.dir / (options.name + ".lock"); }

// ---- the running instance -------------------------------------------------

struct InstanceGuard::State {
  InstanceOptions options;
  Handler handler;
  // Held as long as this process is the running instance; closing it lets the next launch take
  // over.
  Fd lock;
  Fd listener;
  // The pipe's two ends: release writes a byte to wake_write, and serve sees it on wake_read and
  // returns.
  Fd wake_read;
  Fd wake_write;
  // Uses this State through a raw pointer, so it has to be joined before the State is destroyed.
  std::thread thread;
  bool released = false;

  void serve();
  void serve_peer(int peer);
};

// Handles one connection at a time, so a slow peer or handler delays the next one.
void InstanceGuard::State::serve() {
  for (;;) {
    pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::cerr << errno_text("single instance: poll failed") << "\n";
      return;
    }
    // Tested before the listener, so that a release wins over launches that are still queued.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() >= 0) serve_peer(peer.get());
  }
}

// One later launch. Anything unexpected drops the connection and nothing else.
void InstanceGuard::State::serve_peer(int peer) {
  // Comes before the first read, so that nothing sent by another user is parsed.
  auto uid = peer_uid(peer);
  if (!uid || *uid != ::geteuid()) {
    std::cerr << "single instance: refused a peer of another user\n";
    return;
  }
  // One deadline for header and body: with the default 2000 ms, a header that took 1500 ms leaves
  // 500 ms for the body.
  const auto deadline = Clock::now() + options.read_timeout;
  unsigned char header[4];
  if (auto got = read_exact(peer, reinterpret_cast<char*>(header), 4, deadline); !got) return;
  // Big-endian: 0, 1, 0, 0 gives 65536. Unsigned bytes, widened before the shift, keep values from
  // 0x80 up from turning negative.
  const std::uint32_t size = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                             (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
  // Has to precede the allocation, because the sender chooses the size. Exactly
  // k_max_launch_message is still accepted.
  if (size > k_max_launch_message) {
    std::cerr << "single instance: refused a message of " << size << " bytes\n";
    return;
  }
  std::string body(size, '\0');
  if (auto got = read_exact(peer, body.data(), size, deadline); !got) return;
  auto message = decode_launch_message(body);
  if (!message) {
    std::cerr << "single instance: malformed message: " << message.error() << "\n";
    return;
  }
  // An exception must not leave the thread, which would end the program. The acknowledgement is
  // sent even then, so the later launch ends instead of delivering the message again.
  try {
    handler(std::move(*message));
  } catch (const std::exception& e) {
    std::cerr << "single instance: " << e.what() << "\n";
  }
  (void)write_all(peer, std::string_view(&k_ack, 1));
}

InstanceGuard::InstanceGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceGuard::~InstanceGuard() { release(); }

// Safe to repeat: the flag makes the destructor's call after an explicit one do nothing. It waits
// for a message being served and must not be called from the handler, which runs on the thread
// joined here.
void InstanceGuard::release() {
  if (!state_ || state_->released) return;
  state_->released = true;
  char byte = 1;
  // Has to come before the join, since the thread otherwise sits in a poll without a timeout.
  while (::write(state_->wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  if (state_->thread.joinable()) state_->thread.join();
  // Socket first, lock last: once the lock is free, a new instance may bind the same path, and a
  // later unlink would remove its socket.
  state_->listener.reset();
  ::unlink(instance_socket_path(state_->options).c_str());
  state_->lock.reset();  // closing the only descriptor drops the lock
}

namespace {

// Call only with `lock` held. Each early return closes it and so gives the claim up again.
Result<std::unique_ptr<InstanceGuard>> become_running_instance(const InstanceOptions& options, Fd lock,
                                                               InstanceGuard::Handler handler) {
  auto address = socket_address(instance_socket_path(options));
  if (!address) return fail(address.error());
  // A socket left by a crashed instance: the lock proves nobody listens on it.
  ::unlink(address->sun_path);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return fail(errno_text("socket failed"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return fail(errno_text("could not bind " + std::string(address->sun_path)));
  }
  ::chmod(address->sun_path, 0600);
  // Follows the chmod, so nobody can connect while the socket still has the mode it got from bind.
  // The backlog lets later launches queue while serve is busy.
  if (::listen(listener.get(), 16) != 0) return fail(errno_text("listen failed"));
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return fail(errno_text("pipe failed"));

  auto state = std::make_unique<InstanceGuard::State>();
  state->options = options;
  state->handler = std::move(handler);
  state->lock = std::move(lock);
  state->listener = std::move(listener);
  state->wake_read = Fd(wake[0]);
  state->wake_write = Fd(wake[1]);
  // Stays valid when `state` is moved into the guard, because only the owning pointer moves, not
  // the State.
  InstanceGuard::State* raw = state.get();
  state->thread = std::thread([raw] { raw->serve(); });
  return std::make_unique<InstanceGuard>(std::move(state));
}

// Hands `wire` to the running instance and waits for its acknowledgement.
Result<void> forward(const InstanceOptions& options, const std::string& wire) {
  auto address = socket_address(instance_socket_path(options));
  if (!address) return fail(address.error());
  Fd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (peer.get() < 0) return fail(errno_text("socket failed"));
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return fail(errno_text("could not connect"));
  }
  // Checked before sending, so that arguments and working folder go to no other user's process.
  auto uid = peer_uid(peer.get());
  if (!uid) return fail(uid.error());
  if (*uid != ::geteuid()) return fail("the socket belongs to another user");
  if (auto sent = write_all(peer.get(), wire); !sent) return sent;
  char ack = 0;
  // The answer comes after the handler has returned, so these five seconds also cover its run and
  // any peers served before.
  if (auto got = read_exact(peer.get(), &ack, 1, Clock::now() + std::chrono::seconds(5)); !got) return got;
  if (ack != k_ack) return fail("unexpected answer");
  return ok();
}

Result<Fd> open_lock_file(const std::filesystem::path& path) {
  // O_CLOEXEC matters for the lock: a flock lasts until all copies of the descriptor are closed,
  // so a program started from here could otherwise keep it. O_NOFOLLOW refuses a symbolic link as
  // the file.
  Fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return fail(errno_text("could not open " + path.string()));
  struct stat st{};
  if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail(path.string() + " is not a lock file of this user");
  }
  return lock;
}

}  // namespace

Result<std::unique_ptr<InstanceGuard>> claim_instance(const InstanceOptions& options, const LaunchMessage& message,
                                                      InstanceGuard::Handler handler) {
  // Encoded up front, so an oversized message fails before any lock is taken, for a first launch
  // too.
  auto wire = encode_launch_message(message);
  if (!wire) return fail(wire.error());
  const auto deadline = Clock::now() + options.claim_timeout;
  for (;;) {
    auto lock = open_lock_file(instance_lock_path(options));
    if (!lock) return fail(lock.error());
    // LOCK_NB returns at once instead of waiting for the holder to end. The lock file is never
    // deleted: otherwise two launches could each lock a different file of the same name.
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) == 0) return become_running_instance(options, std::move(*lock), std::move(handler));
    if (errno != EWOULDBLOCK) return fail(errno_text("could not lock " + instance_lock_path(options).string()));
    // The next round opens and tries the lock again, so this launch takes over if the holder has
    // ended meanwhile.
    lock->reset();
    // The holder may still be starting and not listen yet: try again until the deadline.
    auto sent = forward(options, *wire);
    if (sent) return std::unique_ptr<InstanceGuard>();
    // Checked after the attempt, so even a claim_timeout of 0 gets one try, and a last try can run
    // past the deadline while it waits for its answer.
    if (Clock::now() >= deadline) return fail("the running instance did not answer: " + sent.error());
    // A refused connection fails immediately; without the pause this loop would spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace quarrow
