/*
 * Turns PDF bytes into text by running a separate helper process and mapping the way it ended to
 * the text or to one error message. extract_pdf_bytes checks the size and hands on to pdf_text,
 * which spawns the helper, registers it with the shared WebState so that stop() can kill it, feeds
 * it the PDF and captures its output. read_outcome then judges the captured run.
 */
#include "web/pdf_text.h"

#include <signal.h>

#include "platform/process.h"

namespace quarrow::web {
namespace {

constexpr std::size_t k_max_error_text = 500;

std::string failure(std::string_view reason) { return std::string(k_pdf_failure_prefix) + std::string(reason); }

// The helper's last standard-error line, bounded: poppler's own message.
std::string helper_error(const std::string& err, int code) {
  std::string_view text = err;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  if (auto newline = text.rfind('\n'); newline != std::string_view::npos) text.remove_prefix(newline + 1);
  if (text.size() > k_max_error_text) text = text.substr(0, k_max_error_text);
  if (text.empty()) return "exit status " + std::to_string(code);
  return std::string(text);
}

// The order decides the message: stopping comes first, since a helper killed by stop() would
// otherwise be reported as ended by a signal. A missing code counts as the time limit, and a
// negative one is a signal number, so -9 gives "ended by signal 9".
Result<std::string> read_outcome(CapturedRun& run, const PdfTextLimits& limits, bool stopped) {
  if (stopped) return fail(std::string(k_stopping_text));
  if (run.out.size() > limits.max_text) return fail(failure("text limit"));
  if (!run.failure.empty()) return fail(failure(run.failure));
  if (!run.code) return fail(failure("time limit"));
  int code = *run.code;
  if (code == 0) return std::move(run.out);
  if (code == k_pdf_helper_memory_exit) return fail(failure("memory limit"));
  if (code == -SIGXCPU) return fail(failure("time limit"));
  // poppler's allocator aborts when memory runs out.
  if (code == -SIGABRT && run.err.find("Out of memory") != std::string::npos) return fail(failure("memory limit"));
  if (code < 0) return fail(failure("ended by signal " + std::to_string(-code)));
  return fail(failure(helper_error(run.err, code)));
}

}  // namespace

std::filesystem::path default_pdf_helper() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path() : self.parent_path()) / "quarrow-pdf-text";
}

Result<std::string> pdf_text(WebState& state, std::string_view pdf, const PdfTextLimits& limits) {
  if (state.stopping()) return fail(std::string(k_stopping_text));
  SpawnSpec spec;
  spec.program = limits.helper.empty() ? default_pdf_helper() : limits.helper;
  auto child = ChildProcess::spawn(spec);
  if (!child) return fail(failure(child.error()));
  pid_t group = child->pid();
  // False means stop() has already gone through its set of children, so this one has to be killed
  // here. The capture below still runs.
  bool stopped = !state.track_child(group);
  if (stopped) (void)kill_process_group(group);

  CaptureOptions options;
  options.input = pdf;
  options.deadline = std::chrono::steady_clock::now() + limits.deadline;
  options.max_output = limits.max_text;
  // Once a child is reaped its number can be reused, and a late stop() could then kill a foreign
  // group.
  options.before_reap = [&] { state.untrack_child(group); };
  CapturedRun run = capture_run(*child, options);
  return read_outcome(run, limits, stopped || state.stopping());
}

Result<std::string> extract_pdf_bytes(WebState& state, std::string_view pdf, const PdfTextLimits& limits) {
  if (pdf.size() > k_max_source_bytes) return fail(std::string(k_too_large_text));
  return pdf_text(state, pdf, limits);
}

}  // namespace quarrow::web
