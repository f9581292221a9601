/*
 * Gives tests fake AI command-line tools and a local HTTP server, and lets them read back how each
 * was called. StandinBin points PATH and TMPDIR into a temporary home; a test places files beside
 * a tool with set() and reads its recorded calls with calls(). LoopbackServer accepts connections
 * on one thread, serves each on its own thread, and stores each complete request before passing it
 * to the test's handler. Environment changes hold for the whole process, so a StandinBin must
 * exist before the programs meant to inherit them are started.
 */
#pragma once
// Stand-ins for the AI tools in a temporary bin folder that is the only one on
// PATH, and a loopback HTTP server in place of the Gemini API.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/loopback.h"
#include "support/private_keyring.h"
#include "support/temp_home.h"

namespace quarrow::testing {

namespace fs = std::filesystem;

// claude, codex and agy copies of tests/standins/ai-tool.sh; PATH holds only their folder.
class StandinBin {
 public:
  StandinBin() : bin_(home_.root() / "bin") {
    fs::create_directories(bin_);
    for (const char* name : {"claude", "codex", "agy"}) {
      fs::copy_file(fs::path(QUARROW_SOURCE_DIR) / "tests/standins/ai-tool.sh", bin_ / name);
      fs::permissions(bin_ / name, fs::perms::owner_all);
    }
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin_.c_str(), 1);
    setenv("TMPDIR", (home_.root() / "tmp").c_str(), 1);
    fs::create_directories(home_.root() / "tmp");
  }
  ~StandinBin() {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("TMPDIR");
  }

  const fs::path& bin() const { return bin_; }
  const TempHome& home() const { return home_; }
  fs::path tool(const std::string& name) const { return bin_ / name; }
  fs::path temp() const { return home_.root() / "tmp"; }

  // Writes `<tool>.<suffix>`, e.g. set("claude", "out", "{...}") or set("codex", "debug.out", ...).
  void set(const std::string& name, const std::string& suffix, const std::string& text) const {
    // The file sits beside the tool and is named after it: set("claude", "out", ...) writes
    // bin/claude.out.
    write_bytes(bin_ / (name + "." + suffix), text);
  }
  void clear(const std::string& name, const std::string& suffix) const { fs::remove(bin_ / (name + "." + suffix)); }

  struct Call {
    std::vector<std::string> args;
    std::string cwd;
    std::string env;
    std::string input;
  };
  // Every recorded call of the tool, in no particular order.
  std::vector<Call> calls(const std::string& name) const {
    std::vector<Call> calls;
    fs::path dir = bin_ / (name + ".calls");
    // No folder means no recorded call, which is also the state after reset_calls, so the result
    // is empty and not an error.
    if (!fs::exists(dir)) return calls;
    for (const auto& entry : fs::directory_iterator(dir)) {
      Call call;
      std::string args = bytes_of(entry.path() / "args");
      // Each argument ends with a NUL, so empty arguments and ones with blanks or newlines
      // survive. "a\0b\0" gives "a" from 0 to 1, then "b" from 2 to 3; the search from 4 finds
      // nothing and ends the loop.
      for (std::size_t start = 0, end; (end = args.find('\0', start)) != std::string::npos; start = end + 1)
        call.args.push_back(args.substr(start, end - start));
      call.cwd = bytes_of(entry.path() / "cwd");
      if (call.cwd.ends_with('\n')) call.cwd.pop_back();
      call.env = bytes_of(entry.path() / "env");
      call.input = bytes_of(entry.path() / "input");
      calls.push_back(std::move(call));
    }
    return calls;
  }
  // The only call of the tool since the last reset.
  Call only_call(const std::string& name) const {
    auto all = calls(name);
    // Throwing fails the test with the real count, where front() on an empty list would be
    // undefined.
    if (all.size() != 1) throw std::runtime_error(name + " was called " + std::to_string(all.size()) + " times");
    return all.front();
  }
  void reset_calls(const std::string& name) const { fs::remove_all(bin_ / (name + ".calls")); }

 private:
  // Declared before bin_, whose initialiser reads home_.root(); members are built in declaration
  // order.
  TempHome home_;
  fs::path bin_;
  std::string old_path_;
};

// A loopback HTTP/1.1 server: every request is answered by `handler` and recorded.
class LoopbackServer {
 public:
  struct Request {
    std::string method, target, headers, body;
  };
  struct Response {
    // Not explicit, so a handler can write return {200, "..."} and leave out the headers and the
    // delay.
    Response(int code = 200, std::string text = {}, std::string headers = {}, int delay = 0)
        : status(code), body(std::move(text)), extra_headers(std::move(headers)), delay_ms(delay) {}
    int status;
    std::string body;
    std::string extra_headers;  // each line ends with "\r\n"
    int delay_ms;
  };
  using Handler = std::function<Response(const Request&)>;

  // The thread starts in the body, when every member it uses has been built, including those
  // declared after thread_.
  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    thread_ = std::thread([this] { accept_loop(); });
  }
  // The accept thread is joined first because it alone appends to connections_; after that the
  // list can be walked without a lock. The connection threads leave their loops once they see
  // stopping_.
  ~LoopbackServer() {
    stopping_ = true;
    listener_.shutdown();
    thread_.join();
    for (auto& t : connections_) t.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  int port() const { return listener_.port(); }
  // Returns a copy made under the lock, as connection threads may be appending at the same moment.
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      int client = listener_.accept(100);
      if (client < 0) continue;
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    std::string buffer;
    char chunk[65536];
    while (!stopping_) {
      auto end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        // A wait of at most 100 ms per round lets an idle connection notice stopping_, so the
        // destructor's join can finish.
        if (::poll(&p, 1, 100) == 0) continue;
        ssize_t n = ::read(client, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      Request request;
      std::string head = buffer.substr(0, end);
      auto line_end = head.find("\r\n");
      std::string first = head.substr(0, line_end);
      request.method = first.substr(0, first.find(' '));
      // Takes what lies between the first and the last blank: in "POST /v1 HTTP/1.1" these are at
      // 4 and 8, so 3 characters from 5 give "/v1".
      request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
      request.headers = line_end == std::string::npos ? "" : head.substr(line_end + 2);
      std::size_t length = 0;
      std::string lower = request.headers;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The search runs on a lower-cased copy because header names ignore case. 15 is the length
      // of "content-length:", and stoul skips the blank after it. Without the header the body
      // counts as empty.
      if (auto at = lower.find("content-length:"); at != std::string::npos) length = std::stoul(lower.substr(at + 15));
      // A body that stops short ends the connection when the server stops.
      while (buffer.size() < end + 4 + length && !stopping_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 100) == 0) continue;
        ssize_t n = ::read(client, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (buffer.size() < end + 4 + length) break;
      request.body = buffer.substr(end + 4, length);
      // Bytes past this body belong to the next request on the same connection and stay in the
      // buffer.
      buffer.erase(0, end + 4 + length);
      {
        std::lock_guard lock(mutex_);
        // Stored before the handler runs, so a test that has its reply also finds the request in
        // requests().
        requests_.push_back(request);
      }
      // Called without the lock and on the connection's thread, so handlers may run at the same
      // time when several connections are open.
      Response response = handler_(request);
      if (response.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(response.delay_ms));
      std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nContent-Length: " +
                          std::to_string(response.body.size()) + "\r\n" + response.extra_headers + "\r\n" + response.body;
      // MSG_NOSIGNAL turns a client that has hung up into an error return; otherwise SIGPIPE could
      // end the test program.
      if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(client);
  }

  Handler handler_;
  LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace quarrow::testing
