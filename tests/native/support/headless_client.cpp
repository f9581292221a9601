/*
 * Runs quarrow-headless as a child with one pipe to its standard input and one from its standard
 * output, and exchanges one JSON object per line with it. Requests built here carry a rising id;
 * while a reply is awaited, events go to events_ and replies to other ids to early_replies_. All
 * reading passes through read_line(), which keeps what follows a newline in buffer_ for the next
 * call. finish() closes the input, drains the output and reaps the child, and the destructor calls
 * it when the test has not.
 */
#include "support/headless_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "platform/base64.h"

namespace quarrow::testing {
namespace {

// A type of its own lets finish() tell the end of the output from a timeout. read_reply() turns it
// into a plain runtime_error that names the request.
struct OutputClosed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

HeadlessClient::HeadlessClient(std::vector<std::string> args, std::vector<std::string> launcher) {
  // With SIGPIPE ignored, writing to a child that has ended makes write() fail, so write_all()
  // throws instead of the signal ending the whole test process.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // dup2 clears the close-on-exec flag on descriptors 0 and 1 alone; exec closes the rest.
  // Otherwise the child would hold the write end of its own input and never see it end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    std::vector<char*> argv;
    std::string program = QUARROW_HEADLESS_PATH;
    for (auto& part : launcher) argv.push_back(part.data());
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its copy of the output's write end, or read() would never report the end
  // of the output.
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

HeadlessClient::~HeadlessClient() {
  if (pid_ > 0) finish();
}

nlohmann::json HeadlessClient::read_line(int timeout_ms) {
  if (timeout_ms < 0) timeout_ms = static_cast<int>(wait_limit_.count());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The buffer is searched before the clock is checked, so a line that has already arrived is
    // returned even when the timeout is 0.
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return nlohmann::json::parse(line);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{from_child_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
      throw std::runtime_error("no line from quarrow-headless within " + std::to_string(timeout_ms) + " ms");
    char chunk[65536];
    ssize_t n = read(from_child_, chunk, sizeof chunk);
    if (n <= 0) throw OutputClosed("quarrow-headless closed its output");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

nlohmann::json HeadlessClient::read_reply(const nlohmann::json& id, int timeout_ms) {
  if (timeout_ms < 0) timeout_ms = static_cast<int>(wait_limit_.count());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The key is the id's JSON text, which keeps the number 1 and the string "1" apart.
  if (auto it = early_replies_.find(id.dump()); it != early_replies_.end()) {
    auto reply = it->second;
    early_replies_.erase(it);
    return reply;
  }
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    nlohmann::json line;
    try {
      // Time that has run out is clamped to 0, because read_line() takes a negative timeout as the
      // full wait limit.
      line = read_line(std::max<int>(0, static_cast<int>(left.count())));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("request " + id.dump() + ": " + e.what());
    }
    if (line.contains("event")) {
      events_.push_back(line);
      continue;
    }
    if (line["id"] == id) return line;
    early_replies_[line["id"].dump()] = line;
  }
}

static void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  // A pipe may take only part of a long line, so the rest is written from where the last write
  // stopped.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) throw std::runtime_error("could not write to quarrow-headless");
    done += static_cast<std::size_t>(n);
  }
}

nlohmann::json HeadlessClient::call(const std::string& cmd, const nlohmann::json& args) {
  return read_reply(send(cmd, args));
}

nlohmann::json HeadlessClient::send(const std::string& cmd, const nlohmann::json& args) {
  nlohmann::json id = next_id_++;
  write_all(to_child_, nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n");
  return id;
}

nlohmann::json HeadlessClient::call_bytes(const std::string& cmd, const std::string& raw) {
  nlohmann::json id = next_id_++;
  // Raw bytes need not be valid UTF-8, which dump() requires of strings, so they travel as base64.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
  write_all(to_child_, nlohmann::json{{"id", id}, {"cmd", cmd}, {"bytes", base64_encode(bytes)}}.dump() + "\n");
  return read_reply(id);
}

nlohmann::json HeadlessClient::send_raw_line(const std::string& line, int timeout_ms) {
  write_all(to_child_, line + "\n");
  for (;;) {
    auto reply = read_line(timeout_ms);
    if (reply.contains("event")) {
      events_.push_back(reply);
      continue;
    }
    return reply;
  }
}

nlohmann::json HeadlessClient::send_raw_request(const std::string& line, const nlohmann::json& id, int timeout_ms) {
  write_all(to_child_, line + "\n");
  return read_reply(id, timeout_ms);
}

int HeadlessClient::finish() {
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  // Collect what is still on the way (events, late replies) until the child ends.
  auto deadline = std::chrono::steady_clock::now() + wait_limit_;
  bool ended = false;
  try {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      try {
        auto line = read_line(std::max<int>(0, static_cast<int>(left.count())));
        if (line.contains("event")) events_.push_back(line);
      } catch (const nlohmann::json::exception&) {
        // Not a protocol line: the child goes on.
      }
    }
  } catch (const OutputClosed&) {
    ended = true;
  } catch (const std::exception&) {
  }
  if (!ended) {
    ADD_FAILURE() << "quarrow-headless (or what holds its output) did not end within " << wait_limit_.count()
                  << " ms after its input closed; killed";
    kill(pid_, SIGKILL);
  }
  int status = 0;
  // A signal can interrupt the wait; only another error or the child's end leaves the loop.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Marks the child as reaped, so that the destructor does not run finish() again.
  pid_ = -1;
  close(from_child_);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarrow::testing
