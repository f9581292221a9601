/*
 * Accepts connections on one thread and serves each on a thread of its own: read the request head,
 * log it, ask the handler, send the reply, close. The waiting loops poll for 50 ms at a time and
 * recheck stopping_, so the destructor can end stalled and endless replies and join the threads.
 * Handlers can run on several threads at once, so state they share needs its own protection.
 */
#pragma once
// A loopback HTTP/1.1 server bound to one 127.0.0.x address (one address per
// host name), answering each request from a handler with full control over
// the reply: missing or lying headers, a slow or endless body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarrow::testing {

class WebServer {
 public:
  using Clock = std::chrono::steady_clock;
  struct Request {
    std::string target;
    Clock::time_point at;
  };
  // A declared_length of 0 or more wins over send_length. With a value above the body's size and
  // hold_open set, the client keeps waiting for bytes that never come.
  struct Reply {
    int status = 200;
    std::string headers;  // each line ends with "\r\n"; no Content-Type unless given
    std::string body;
    bool send_length = true;          // a Content-Length header with body's size
    long long declared_length = -1;   // a Content-Length header with this value instead
    bool endless = false;             // after the body, repeat it until the client leaves
    bool hold_open = false;           // after the body, send nothing more but keep the connection
  };
  using Handler = std::function<Reply(const Request&)>;

  // The port is left at 0, so the kernel picks a free one and getsockname reads it back. The
  // accept thread starts last, once the socket listens and port_ is set.
  WebServer(std::string address, Handler handler) : address_(std::move(address)), handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &socket_address.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address);
    ::listen(listener_, 64);
    socklen_t length = sizeof socket_address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&socket_address), &length);
    port_ = ntohs(socket_address.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~WebServer() {
    // The flag must be set before the joins, or a held or endless reply would keep its thread
    // running. The accept thread is joined first because it adds to connections_, which must not
    // change during the loop below.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    for (auto& t : connections_) t.join();
  }

  std::string base() const { return "http://" + address_ + ":" + std::to_string(port_); }
  int port() const { return port_; }
  // Returns a copy made under the lock, since connection threads may append at the same time.
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return accepted_.load(); }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++accepted_;
      connections_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  }

  // Returns true only when all the data went out; a lost client or a stop partway gives false.
  // Empty data succeeds at once.
  bool send_all(int client, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size() && !stopping_) {
      pollfd p{client, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // send may take only part of the data, so the loop goes on from sent. MSG_NOSIGNAL turns a
      // write to a closed connection into an error instead of a SIGPIPE that would end the test
      // process.
      ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return sent == data.size();
  }

  void serve(int client) {
    std::string head;
    char chunk[4096];
    // The blank line may arrive split over two reads, so the whole head is searched each time. A
    // request body is not interpreted.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (stopping_) return;
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n <= 0) return;
      head.append(chunk, static_cast<std::size_t>(n));
    }
    auto first_space = head.find(' ');
    // For "GET /news HTTP/1.1" the spaces are at 3 and 9, so 5 characters from position 4 give
    // "/news".
    Request request{head.substr(first_space + 1, head.find(' ', first_space + 1) - first_space - 1), Clock::now()};
    {
      // Logged before the handler runs, so requests() also counts those whose reply is still
      // stalled. The lock is released before the handler is called.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    Reply reply = handler_(request);
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nConnection: close\r\n" + reply.headers;
    if (reply.declared_length >= 0) {
      text += "Content-Length: " + std::to_string(reply.declared_length) + "\r\n";
    } else if (reply.send_length && !reply.endless) {
      text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    text += "\r\n";
    if (!send_all(client, text) || !send_all(client, reply.body)) return;
    // An empty body would make this loop spin without sending anything, so it is skipped.
    while (reply.endless && !stopping_ && !reply.body.empty())
      if (!send_all(client, reply.body)) return;
    while (reply.hold_open && !stopping_) {
      pollfd p{client, POLLIN, 0};
      // Bytes the client still sends are dropped; a read of 0 or an error means it has left.
      if (::poll(&p, 1, 50) > 0 && ::read(client, chunk, sizeof chunk) <= 0) return;
    }
  }

  std::string address_;
  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace quarrow::testing
