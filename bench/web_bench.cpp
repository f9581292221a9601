// Figures of the web module against the command-line tools on the same input:
//   fetch:  fetch_page of a 20 MiB page from loopback (its two transfers, and
//           peak memory above idle) against `curl` for robots.txt and the page;
//           an endless body against `curl` for 30 MiB from the same server.
//   decode: 20 MiB of EUC-KR against `iconv -f CP949 -t UTF-8`.
//   pdf:    extract_pdf_bytes of a PDF against `pdftotext`.
// The server runs in a forked child so its buffers stay out of our memory figures.
#include <signal.h>
#include <sys/resource.h>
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
constexpr std::size_t k_limit_bytes = 31'457'280;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// Wall and CPU seconds, each the best of several runs. The CPU figure holds up
// on a machine busy with other work, where the wall time does not.
struct Timing {
  double wall = 1e9;
  double cpu = 1e9;
  void keep(double w, double c) {
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
  }
};

double cpu_seconds() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  auto total = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return total(self) + total(children);
}

// Runs `work` `runs` times; the best wall and CPU time (this process and its reaped children).
template <class Work>
Timing measure(int runs, Work&& work) {
  Timing timing;
  for (int i = 0; i < runs; ++i) {
    double cpu = cpu_seconds();
    auto started = Clock::now();
    work();
    timing.keep(seconds(Clock::now() - started), cpu_seconds() - cpu);
  }
  return timing;
}

Timing best_of_command(const std::string& command, int runs) {
  return measure(runs, [&] {
    if (std::system(command.c_str()) != 0) {
      std::cerr << "failed: " << command << "\n";
      std::exit(1);
    }
  });
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t start_server(int& port) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  pid_t child = ::fork();
  if (child == 0) {
    std::string page = "<html><body>";
    while (page.size() < k_page_bytes - 32) page += "<p>Official notice text, line of the page. \xEC\x8B\x9C\xED\x97\x98</p>\n";
    page.resize(k_page_bytes - 15, ' ');
    page += "</body></html>";
    std::string big(k_limit_bytes, 'a');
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
    int own_port = server.port();
    (void)!::write(fds[1], &own_port, sizeof own_port);
    ::pause();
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
    auto state = std::move(*quarrow::web::WebState::create(0s));
    (void)quarrow::web::fetch_page(*state, base + "/robots.txt", limits);
  }
  long idle_kib = status_kib("VmRSS:");

  double best_transfers = 1e9;
  Timing call = measure(runs, [&] {
    auto state = std::move(*quarrow::web::WebState::create());
    quarrow::web::FetchTimings timings;
    auto page = quarrow::web::fetch_page(*state, base + "/page", limits, &timings);
    best_transfers = std::min(best_transfers, seconds(timings.robots + timings.page));
    // The reply as the host serialises it.
    std::string reply = quarrow::web::fetched_page_json(std::move(*page)).dump();
    if (reply.size() < k_page_bytes) std::cerr << "short reply\n";
  });
  long peak_kib = status_kib("VmHWM:");
  Timing curl_pair = best_of_command("curl -s -o /dev/null -o /dev/null " + base + "/robots.txt " + base + "/page", runs);
  Timing curl_big = best_of_command("curl -s -o /dev/null " + base + "/big30", runs);

  std::string endless_error;
  Timing endless = measure(runs, [&] {
    auto state = std::move(*quarrow::web::WebState::create());
    auto page = quarrow::web::fetch_page(*state, base + "/endless", limits);
    endless_error = page ? "accepted!" : page.error();
  });
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);

  double page_mib = k_page_bytes / 1048576.0;
  double peak_mib = static_cast<double>(peak_kib - idle_kib) / 1024.0;
  std::printf("fetch_page 20 MiB: two transfers %.3f s; curl robots.txt+page %.3f s (CPU %.3f s); "
              "limit 1 s + 1.2 x curl = %.3f s -> %s\n",
              best_transfers, curl_pair.wall, curl_pair.cpu, 1 + 1.2 * curl_pair.wall,
              best_transfers <= 1 + 1.2 * curl_pair.wall ? "ok" : "OVER");
  std::printf("  whole call with 1 s spacing, decoding and the reply's JSON text: %.3f s (CPU %.3f s)\n", call.wall,
              call.cpu);
  std::printf("fetch_page 20 MiB: peak memory above idle %.1f MiB; limit 3 x body + 32 = %.1f MiB -> %s\n", peak_mib,
              3 * page_mib + 32, peak_mib <= 3 * page_mib + 32 ? "ok" : "OVER");
  std::printf("endless body refused in %.3f s (\"%s\"); curl 30 MiB %.3f s; limit 1 s + 1.2 x curl = %.3f s -> %s\n",
              endless.wall, endless_error.c_str(), curl_big.wall, 1 + 1.2 * curl_big.wall,
              endless.wall <= 1 + 1.2 * curl_big.wall ? "ok" : "OVER");
  return 0;
}

int bench_decode(const std::string& path, int runs) {
  std::string bytes = read_file(path);
  std::size_t out = 0;
  Timing ours = measure(runs, [&] { out = quarrow::web::decode_body_text(bytes, "text/html; charset=euc-kr").size(); });
  Timing iconv = best_of_command("iconv -f CP949 -t UTF-8 '" + path + "' > /dev/null", runs);
  double mib = static_cast<double>(bytes.size()) / 1048576.0;
  std::printf("EUC-KR %.1f MiB -> %.1f MiB UTF-8: decode_body_text %.3f s (CPU %.3f s); iconv %.3f s (CPU %.3f s); "
              "speed %.0f %% of iconv by wall time, %.0f %% by CPU time (floor 80 %%) -> %s\n",
              mib, static_cast<double>(out) / 1048576.0, ours.wall, ours.cpu, iconv.wall, iconv.cpu,
              100 * iconv.wall / ours.wall, 100 * iconv.cpu / ours.cpu, iconv.wall / ours.wall >= 0.8 ? "ok" : "UNDER");
  return 0;
}

int bench_pdf(const std::string& path, const std::string& helper, int runs) {
  std::string pdf = read_file(path);
  auto state = std::move(*quarrow::web::WebState::create());
  quarrow::web::PdfTextLimits limits;
  limits.helper = helper;
  std::size_t chars = 0;
  Timing ours = measure(runs, [&] {
    auto text = quarrow::web::extract_pdf_bytes(*state, pdf, limits);
    if (!text) {
      std::cerr << text.error() << "\n";
      std::exit(1);
    }
    chars = text->size();
  });
  Timing floor = best_of_command("pdftotext '" + path + "' - > /dev/null", runs);
  std::printf("PDF %.1f MiB: extract_pdf_bytes %.3f s (CPU %.3f s, %zu bytes of text); pdftotext %.3f s (CPU %.3f s); "
              "ratio %.2f by wall time, %.2f by CPU time (limit 1.3) -> %s\n",
              static_cast<double>(pdf.size()) / 1048576.0, ours.wall, ours.cpu, chars, floor.wall, floor.cpu,
              ours.wall / floor.wall, ours.cpu / floor.cpu, ours.wall <= 1.3 * floor.wall ? "ok" : "OVER");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  int runs = std::atoi(std::getenv("ROUNDS") ? std::getenv("ROUNDS") : "3");
  if (mode == "fetch") return bench_fetch(runs);
  if (mode == "decode" && argc > 2) return bench_decode(argv[2], runs);
  if (mode == "pdf" && argc > 3) return bench_pdf(argv[2], argv[3], runs);
  std::cerr << "usage: web_bench fetch | decode FILE | pdf FILE HELPER\n";
  return 2;
}
