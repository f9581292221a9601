#pragma once
// An update server on the loopback interface and a signing key made at test
// time: the manifest and package replies can be cut short, stalled, left
// without a length or never sent, as a broken network would.
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base64.h"
#include "support/loopback.h"

namespace quarrow::testing {

inline std::string base64_of(std::string_view text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// An Ed25519 key pair and the key setting that names its public half.
class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

  std::string setting() const {
    std::uint8_t raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
    std::string file = "untrusted comment: quarrow update key 5A1C0F3E\n" + base64_encode(std::span(raw, length)) + "\n";
    return base64_of(file);
  }

  // base64 of the signature of "quarrow-app {version}\n" followed by the package.
  std::string sign(const std::string& version, const std::string& package) const {
    std::string message = "quarrow-app " + version + "\n" + package;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    std::uint8_t signature[64];
    std::size_t length = sizeof signature;
    EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const std::uint8_t*>(message.data()),
                   message.size());
    return base64_encode(std::span(signature, length));
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// One reply of the server.
struct Route {
  enum class Mode {
    Whole,     // status, Content-Length and the body
    CutShort,  // announces the whole body, sends half and closes
    Stalled,   // sends half, then nothing more
    NoLength,  // no Content-Length: the body ends when the connection closes
    Silent,    // reads the request and never answers
  };
  int status = 200;
  std::string body;
  Mode mode = Mode::Whole;
};

// Answers GET {path} with its route, one request per connection; 404 for other paths.
class UpdateServer {
 public:
  UpdateServer() : thread_([this] { accept_loop(); }) {}
  ~UpdateServer() {
    stopping_ = true;
    listener_.shutdown();
    thread_.join();
    for (auto& t : connections_) t.join();
  }

  void set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  int requests() const { return requests_.load(); }

 private:
  void accept_loop() {
    while (!stopping_) {
      int client = listener_.accept(50);
      if (client >= 0) connections_.emplace_back([this, client] { serve(client); });
    }
  }

  bool send_all(int client, std::string_view bytes) {
    while (!bytes.empty() && !stopping_) {
      ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void hold_until_stopped() {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  void serve(int client) {
    std::string head;
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n <= 0) break;
      head.append(chunk, static_cast<std::size_t>(n));
    }
    ++requests_;
    std::string path = head.substr(4, head.find(' ', 4) - 4);
    Route route{404, "not here"};
    {
      std::lock_guard lock(mutex_);
      if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
    }
    respond(client, route);
    ::close(client);
  }

  void respond(int client, const Route& route) {
    using Mode = Route::Mode;
    if (route.mode == Mode::Silent) return hold_until_stopped();
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
    if (route.mode != Mode::NoLength) head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    head += "\r\n";
    std::string_view body = route.body;
    if (route.mode == Mode::CutShort || route.mode == Mode::Stalled) body = body.substr(0, body.size() / 2);
    if (!send_all(client, head) || !send_all(client, body)) return;
    if (route.mode == Mode::Stalled) hold_until_stopped();
  }

  LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::vector<std::thread> connections_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::thread thread_;  // last: it starts serving once everything above exists
};

}  // namespace quarrow::testing
