// quarrow-pdf-text: reads one PDF on standard input and writes the text of its
// pages, as UTF-8, to standard output. It limits its own address space and
// CPU time before reading, so a hostile file ends only this process. On
// failure it writes poppler's last message to standard error and exits 1; an
// allocation that fails under the memory limit exits 3.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace {

constexpr rlim_t k_address_space = rlim_t{1} << 30;
constexpr rlim_t k_cpu_seconds = 60;
constexpr int k_memory_exit = 3;
constexpr std::size_t k_max_input = std::size_t{64} << 20;

void set_limits() {
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer (the sanitized test build) reserves terabytes of address
  // space for its shadow memory, so there the limit is left to the sanitizer.
  rlimit memory{k_address_space, k_address_space};
  setrlimit(RLIMIT_AS, &memory);
#endif
  // SIGXCPU at the soft limit, SIGKILL a second later.
  rlimit cpu{k_cpu_seconds, k_cpu_seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

void out_of_memory() {
  static const char message[] = "memory limit\n";
  (void)!write(STDERR_FILENO, message, sizeof message - 1);
  _exit(k_memory_exit);
}

std::string last_message;

void keep_message(const std::string& message, void*) { last_message = message; }

bool read_input(std::vector<char>& data) {
  char buffer[1 << 16];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    if (n == 0) return !std::ferror(stdin);
    if (data.size() + n > k_max_input) return false;
    data.insert(data.end(), buffer, buffer + n);
  }
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main() {
  set_limits();
  std::set_new_handler(out_of_memory);
  std::vector<char> data;
  if (!read_input(data)) return fail("the input could not be read or is larger than 64 MiB");
  poppler::set_debug_error_function(keep_message, nullptr);
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!document) return fail(last_message.empty() ? "the document could not be opened" : last_message);
  if (document->is_locked()) return fail("the document is encrypted");
  int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    poppler::byte_array text = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    if (index > 0) std::fputc('\n', stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  if (std::fflush(stdout) != 0) return fail("the text could not be written");
  return 0;
}
