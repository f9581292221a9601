// Figures of the web module against the command-line tools on the same input:
//   fetch:  fetch_page of a 20 MiB page from loopback (its two transfers, and
//           peak memory above idle) against `curl` for robots.txt and the page;
//           an endless body against `curl` for 30 MiB from the same server.
//   decode: 20 MiB of EUC-KR against `iconv -f CP949 -t UTF-8`.
//   pdf:    extract_pdf_bytes of a PDF against `pdftotext`.
// The server runs in a forked child so its buffers stay out of our memory figures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "web/charset.h"
#include "web/fetch.h"
#include "web/pdf_text.h"
#include "web/web_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using quarrow::testing::WebServer;
using namespace std::chrono_literals;

constexpr std::size_t k_page_bytes = 20u << 20;
// 30 MiB, the size of the finite download whose curl time sets the limit for refusing the endless
// body.
constexpr std::size_t k_limit_bytes = 31'457'280;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads one figure from lines such as "VmRSS:   1234 kB": stol skips the blanks after the field
// name and stops before the unit. The field must include its colon. Returns -1 when no line starts
// with it.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// Best wall time of a shell command over `runs` runs.
double best_of_command(const std::string& command, int runs) {
  // The time includes starting the shell and the tool, which the in-process calls it is compared
  // with do not pay.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto started = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::cerr << "failed: " << command << "\n";
      std::exit(1);
    }
    best = std::min(best, seconds(Clock::now() - started));
  }
  return best;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Forks a child that serves until it is killed, and passes its port back through a pipe. Fork
// copies only the calling thread, so this belongs before anything in the process starts threads.
// The caller has to kill and reap the returned pid.
pid_t start_server(int& port) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  pid_t child = ::fork();
  if (child == 0) {
    std::string page = "<html><body>";
    while (page.size() < k_page_bytes - 32) page += "<p>Official notice text, line of the page. \xEC\x8B\x9C\xED\x97\x98</p>\n";
    // The loop may end short of this length or beyond it, so resize either pads with spaces or
    // cuts the last line. The 14 bytes of closing tags then bring the page to 20,971,519 bytes,
    // one under 20 MiB.
    page.resize(k_page_bytes - 15, ' ');
    page += "</body></html>";
    std::string big(k_limit_bytes, 'a');
    // The handler refers to page and big by reference; both stay alive because the child never
    // leaves this block.
    WebServer server("127.0.0.1", [&](const WebServer::Request& request) {
      if (request.target == "/robots.txt") return WebServer::Reply{200, "Content-Type: text/plain\r\n", "User-agent: *\nDisallow: /private\n"};
      if (request.target == "/page") return WebServer::Reply{200, "Content-Type: text/html; charset=utf-8\r\n", page};
      if (request.target == "/big30") return WebServer::Reply{200, "Content-Type: text/plain\r\n", big};
      if (request.target == "/endless") {
        WebServer::Reply reply{200, "Content-Type: text/plain\r\n", std::string(1u << 20, 'a')};
        reply.endless = true;
        return reply;
      }
      return WebServer::Reply{404, "", ""};
    });
    // Sent only once the server object exists, so the parent, blocked in its read, cannot make a
    // request before there is a port to reach.
    int own_port = server.port();
    (void)!::write(fds[1], &own_port, sizeof own_port);
    ::pause();
    // Ends the child without the exit handlers and the stdio flush that it inherited from the
    // parent.
    std::_Exit(0);
  }
  if (::read(fds[0], &port, sizeof port) != sizeof port) std::exit(1);
  ::close(fds[0]);
  ::close(fds[1]);
  return child;
}

int bench_fetch(int runs) {
  int port = 0;
  pid_t server = start_server(port);
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  quarrow::web::FetchLimits limits;
  limits.pdf.helper = "/nonexistent";  // no PDF here

  // Warm up the libraries once (a small page), then take the idle figure.
  {
    // The warm-up state gets a zero interval, while the timed runs use the default. It is
    // destroyed at the end of this block, before the idle figure is read.
    auto state = std::move(*quarrow::web::WebState::create(0s));
    (void)quarrow::web::fetch_page(*state, base + "/robots.txt", limits);
  }
  long idle_kib = status_kib("VmRSS:");

  double best_transfers = 1e9, best_wall = 1e9;
  for (int i = 0; i < runs; ++i) {
    // A new state for every run, so that nothing held by an earlier one carries over.
    auto state = std::move(*quarrow::web::WebState::create());
    quarrow::web::FetchTimings timings;
    auto started = Clock::now();
    auto page = quarrow::web::fetch_page(*state, base + "/page", limits, &timings);
    // The reply as the host serialises it.
    std::string reply = quarrow::web::fetched_page_json(std::move(*page)).dump();
    best_wall = std::min(best_wall, seconds(Clock::now() - started));
    // Adds up the two transfers alone, which leaves out the spacing between them that the whole
    // call includes.
    best_transfers = std::min(best_transfers, seconds(timings.robots + timings.page));
    if (reply.size() < k_page_bytes) std::cerr << "short reply\n";
  }
  // VmHWM is the highest resident size since the process began, so it is read here, before the
  // endless fetches could raise it.
  long peak_kib = status_kib("VmHWM:");
  // curl matches each -o to one address in order; with a single one, the page would go to standard
  // output.
  double curl_pair = best_of_command("curl -s -o /dev/null -o /dev/null " + base + "/robots.txt " + base + "/page", runs);
  double curl_big = best_of_command("curl -s -o /dev/null " + base + "/big30", runs);

  double best_endless = 1e9;
  std::string endless_error;
  for (int i = 0; i < runs; ++i) {
    auto state = std::move(*quarrow::web::WebState::create());
    auto started = Clock::now();
    auto page = quarrow::web::fetch_page(*state, base + "/endless", limits);
    best_endless = std::min(best_endless, seconds(Clock::now() - started));
    // A refusal is the expected outcome, and its text is printed with the time; a fetch that
    // succeeded shows up as "accepted!".
    endless_error = page ? "accepted!" : page.error();
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);

  double page_mib = k_page_bytes / 1048576.0;
  double peak_mib = static_cast<double>(peak_kib - idle_kib) / 1024.0;
  // With curl at 0.5 s, the limit is 1 + 1.2 x 0.5 = 1.6 s.
  std::printf("fetch_page 20 MiB: transfers %.3f s (whole call %.3f s, with 1 s spacing); curl robots.txt+page %.3f s; "
              "limit 1 s + 1.2 x curl = %.3f s -> %s\n",
              best_transfers, best_wall, curl_pair, 1 + 1.2 * curl_pair,
              best_transfers <= 1 + 1.2 * curl_pair ? "ok" : "OVER");
  // For the 20 MiB page the limit comes to about 3 x 20 + 32 = 92 MiB.
  std::printf("fetch_page 20 MiB: peak memory above idle %.1f MiB; limit 3 x body + 32 = %.1f MiB -> %s\n", peak_mib,
              3 * page_mib + 32, peak_mib <= 3 * page_mib + 32 ? "ok" : "OVER");
  std::printf("endless body refused in %.3f s (\"%s\"); curl 30 MiB %.3f s; limit 1 s + 1.2 x curl = %.3f s -> %s\n",
              best_endless, endless_error.c_str(), curl_big, 1 + 1.2 * curl_big,
              best_endless <= 1 + 1.2 * curl_big ? "ok" : "OVER");
  return 0;
}

int bench_decode(const std::string& path, int runs) {
  std::string bytes = read_file(path);
  double best = 1e9;
  std::size_t out = 0;
  for (int i = 0; i < runs; ++i) {
    auto started = Clock::now();
    std::string text = quarrow::web::decode_body_text(bytes, "text/html; charset=euc-kr");
    best = std::min(best, seconds(Clock::now() - started));
    out = text.size();
  }
  // iconv also reads the file within its time, whereas the bytes for decode_body_text were loaded
  // beforehand.
  double iconv = best_of_command("iconv -f CP949 -t UTF-8 '" + path + "' > /dev/null", runs);
  double mib = static_cast<double>(bytes.size()) / 1048576.0;
  // Speed is the inverse of time, so the share is iconv's time divided by ours: 0.08 s against
  // 0.10 s gives 80 %, just enough.
  std::printf("EUC-KR %.1f MiB -> %.1f MiB UTF-8: decode_body_text %.3f s (%.0f MiB/s); iconv %.3f s (%.0f MiB/s); "
              "speed %.0f %% of iconv (floor 80 %%) -> %s\n",
              mib, static_cast<double>(out) / 1048576.0, best, mib / best, iconv, mib / iconv, 100 * iconv / best,
              iconv / best >= 0.8 ? "ok" : "UNDER");
  return 0;
}

int bench_pdf(const std::string& path, const std::string& helper, int runs) {
  std::string pdf = read_file(path);
  // One state serves all runs here, unlike in bench_fetch.
  auto state = std::move(*quarrow::web::WebState::create());
  quarrow::web::PdfTextLimits limits;
  limits.helper = helper;
  double best = 1e9;
  std::size_t chars = 0;
  for (int i = 0; i < runs; ++i) {
    auto started = Clock::now();
    auto text = quarrow::web::extract_pdf_bytes(*state, pdf, limits);
    best = std::min(best, seconds(Clock::now() - started));
    if (!text) {
      std::cerr << text.error() << "\n";
      return 1;
    }
    chars = text->size();
  }
  double floor = best_of_command("pdftotext '" + path + "' - > /dev/null", runs);
  // Here the ratio is our time over the tool's, so lower is better: 1.0 s for pdftotext allows 1.3
  // s.
  std::printf("PDF %.1f MiB: extract_pdf_bytes %.3f s (%zu bytes of text); pdftotext %.3f s; ratio %.2f (limit 1.3) -> %s\n",
              static_cast<double>(pdf.size()) / 1048576.0, best, chars, floor, best / floor,
              best <= 1.3 * floor ? "ok" : "OVER");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a connection the other side has closed then returns an error instead of ending the
  // process. The forked server inherits this, which matters when a client drops a body halfway.
  std::signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  // atoi must not be given null, hence the default of 3 rounds when ROUNDS is unset.
  int runs = std::atoi(std::getenv("ROUNDS") ? std::getenv("ROUNDS") : "3");
  if (mode == "fetch") return bench_fetch(runs);
  if (mode == "decode" && argc > 2) return bench_decode(argv[2], runs);
  if (mode == "pdf" && argc > 3) return bench_pdf(argv[2], argv[3], runs);
  std::cerr << "usage: web_bench fetch | decode FILE | pdf FILE HELPER\n";
  return 2;
}
