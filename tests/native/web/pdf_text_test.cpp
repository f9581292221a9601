/*
 * Runs the PDF text extraction against a real helper process and checks both the text it returns
 * and the wording of its failures. Small PDFs go through extract_pdf_bytes for content, size and
 * error cases. PDFs with a huge deflated page go to pdf_text, so that the helper is still running
 * when a deadline, a signal or a stop ends it. Those tests watch the helper through /proc, which
 * ties them to Linux. Each test makes its own WebState, so stopping one does not affect another.
 */
#include "web/pdf_text.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <future>
#include <thread>

#include "web/pdf_fixtures.h"

namespace {

using namespace std::chrono_literals;
using quarrow::testing::deflated_spaces;
using quarrow::testing::drawing_stream;
using quarrow::testing::make_pdf;
using quarrow::testing::text_stream;
using quarrow::web::PdfTextLimits;
using quarrow::web::WebState;
using Clock = std::chrono::steady_clock;

// The refusal of an oversized file has its own text without this prefix, so that test compares the
// whole message instead.
const std::string k_prefix = "PDF 텍스트 추출 실패: ";

// Only the helper path is set here; the other limits keep their defaults until a test lowers one.
// QUARROW_PDF_TEXT_PATH has to be defined by the build.
PdfTextLimits helper_limits() {
  PdfTextLimits limits;
  limits.helper = QUARROW_PDF_TEXT_PATH;
  return limits;
}

std::unique_ptr<WebState> make_state() { return std::move(*WebState::create(0ms)); }

// The pids of this process's children that run the helper.
std::vector<pid_t> helper_children() {
  // A stat line reads "pid (name) state parent ...". Linux cuts the name to 15 bytes, so the full
  // "quarrow-pdf-text" would never match, and the search uses a shorter beginning of it.
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes have no such line, and a process can exit during the
    // scan; both are skipped.
    if (!std::getline(stat, line)) continue;
    // The name may itself contain ")", so the last one ends it; the state letter starts two
    // characters later.
    auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(quarrow-pdf-te") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // A zombie has already ended and only waits to be reaped, so it does not count as running.
    if (parent == ::getpid() && state != 'Z') found.push_back(std::stoi(entry.path().filename()));
  }
  return found;
}

// Polls until the helper runs as a child of this process.
pid_t wait_for_helper() {
  // Gives up after 200 rounds of 10 ms, about 2 seconds, and then returns -1, which callers must
  // check before using the pid.
  for (int i = 0; i < 200; ++i) {
    if (auto children = helper_children(); !children.empty()) return children.front();
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

TEST(PdfText, GivesThePagesTextInOrder) {
  auto state = make_state();
  // Balanced parentheses may stand unescaped in a PDF string, so "(end)" needs no escaping in the
  // fixture.
  std::string pdf = make_pdf({text_stream("First reference page"), text_stream("Second page (end)")});
  auto text = quarrow::web::extract_pdf_bytes(*state, pdf, helper_limits());
  ASSERT_TRUE(text) << text.error();
  auto first = text->find("First reference page");
  auto second = text->find("Second page");
  ASSERT_NE(first, std::string::npos) << *text;
  ASSERT_NE(second, std::string::npos) << *text;
  EXPECT_LT(first, second);
}

TEST(PdfText, APageWithoutTextLayerGivesNoTextAndNoError) {
  auto state = make_state();
  auto text = quarrow::web::extract_pdf_bytes(*state, make_pdf({drawing_stream()}), helper_limits());
  ASSERT_TRUE(text) << text.error();
  // The extractor may still emit spaces, line ends and form feeds for an empty page, so the test
  // accepts these instead of requiring an empty string.
  EXPECT_EQ(text->find_first_not_of(" \n\f"), std::string::npos) << *text;
}

TEST(PdfText, FailuresCarryTheirReason) {
  auto state = make_state();
  struct Case {
    std::string pdf;
    PdfTextLimits limits;
    std::string reason;  // empty: any text after the prefix
  };
  PdfTextLimits small_text = helper_limits();
  // The page holds 30 characters, well over these 8 bytes.
  small_text.max_text = 8;
  PdfTextLimits missing = helper_limits();
  missing.helper = "/nonexistent/quarrow-pdf-text";
  std::vector<Case> cases = {
      {"this is not a PDF at all", helper_limits(), ""},
      {"%PDF-1.4\n1 0 obj << /Type /Catalog", helper_limits(), ""},
      {"", helper_limits(), ""},
      {make_pdf({text_stream("A text longer than eight bytes")}), small_text, "text limit"},
      {make_pdf({text_stream("x")}), missing, ""},
  };
  for (const auto& c : cases) {
    auto text = quarrow::web::extract_pdf_bytes(*state, c.pdf, c.limits);
    ASSERT_FALSE(text) << c.pdf.substr(0, 40);
    ASSERT_TRUE(text.error().starts_with(k_prefix)) << text.error();
    // A message equal to the bare prefix would give no reason, so something must follow it even
    // where the exact text is left open.
    EXPECT_GT(text.error().size(), k_prefix.size()) << text.error();
    if (!c.reason.empty()) {
      EXPECT_EQ(text.error(), k_prefix + c.reason);
    }
  }
}

// The helper path is invalid in both calls, so the error tells how far each got: one byte over the
// limit gives the size message, while exactly the limit passes the check and fails at the helper.
TEST(PdfText, SizeLimitIsCheckedBeforeExtracting) {
  auto state = make_state();
  PdfTextLimits missing = helper_limits();
  missing.helper = "/nonexistent/quarrow-pdf-text";  // reached only when the size passes
  std::string at_limit(quarrow::web::k_max_source_bytes, ' ');
  auto over = quarrow::web::extract_pdf_bytes(*state, at_limit + " ", missing);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "파일이 너무 큽니다 (30MB 초과).");
  auto exact = quarrow::web::extract_pdf_bytes(*state, at_limit, missing);
  ASSERT_FALSE(exact);
  EXPECT_TRUE(exact.error().starts_with(k_prefix)) << exact.error();
}

// Content that inflates to 384 MiB keeps poppler busy for far longer than the
// lowered deadline; the helper is killed and the call returns soon after it.
TEST(PdfText, DeadlineKillsTheHelper) {
  auto state = make_state();
  PdfTextLimits limits = helper_limits();
  limits.deadline = 300ms;
  std::string pdf = make_pdf({deflated_spaces(384)});
  auto started = Clock::now();
  auto text = quarrow::web::pdf_text(*state, pdf, limits);
  auto took = Clock::now() - started;
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), k_prefix + "time limit");
  // Ten times the deadline leaves room for a slow machine, yet still shows that the call did not
  // wait for the whole page.
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(helper_children().empty());
}

TEST(PdfText, AHelperKilledBySignalIsReported) {
  auto state = make_state();
  std::string pdf = make_pdf({deflated_spaces(384)});
  // The future is declared after state and pdf, so it is destroyed first. Its destructor waits for
  // the call, which keeps both references valid even when an ASSERT returns early.
  auto running = std::async(std::launch::async, [&] { return quarrow::web::pdf_text(*state, pdf, helper_limits()); });
  pid_t helper = wait_for_helper();
  // On a timeout the pid is -1, and kill with -1 signals all processes the user may signal, so the
  // test must end here.
  ASSERT_GT(helper, 0);
  ::kill(helper, SIGKILL);
  // get() would block without a bound, so the wait comes first.
  ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
  auto text = running.get();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), k_prefix + "ended by signal 9");
}

TEST(PdfText, StoppingKillsTheHelperAndRefusesNewWork) {
  auto state = make_state();
  std::string pdf = make_pdf({deflated_spaces(384)});
  auto running = std::async(std::launch::async, [&] { return quarrow::web::pdf_text(*state, pdf, helper_limits()); });
  ASSERT_GT(wait_for_helper(), 0);
  auto stopped_at = Clock::now();
  state->stop();
  ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
  EXPECT_LT(Clock::now() - stopped_at, 2s);
  EXPECT_FALSE(running.get());
  EXPECT_TRUE(helper_children().empty());
  // This PDF is small and valid, so only the earlier stop can explain the refusal.
  auto refused = quarrow::web::pdf_text(*state, make_pdf({text_stream("late")}), helper_limits());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), quarrow::web::k_stopping_text);
}

}  // namespace
