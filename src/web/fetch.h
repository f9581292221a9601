#pragma once
// fetch_page: one public web page (or PDF) read politely: robots.txt obeyed for
// our agent token, one request per host and second, http and https only, the
// body capped while it is read, and plain text with a rough kind handed back.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"
#include "web/pdf_text.h"
#include "web/web_state.h"

namespace quarrow::web {

inline constexpr std::string_view k_user_agent = "QUARROW/0.4.0 (exam practice app; reads official notices)";
inline constexpr std::string_view k_robots_token = "QUARROW";

struct FetchLimits {
  std::chrono::milliseconds total{30'000};
  std::chrono::milliseconds connect{15'000};
  long max_redirects = 8;
  std::size_t max_body = k_max_source_bytes;
  std::size_t max_robots = 500u << 10;  // the rest of a longer robots.txt is ignored
  PdfTextLimits pdf;
};

struct FetchedPage {
  std::string kind;  // "pdf", "html" or "text"
  std::string text;
};

// How long the two transfers took (measured before any decoding).
struct FetchTimings {
  std::chrono::steady_clock::duration robots{};
  std::chrono::steady_clock::duration page{};
};

Result<FetchedPage> fetch_page(WebState& state, std::string_view url, const FetchLimits& limits = {},
                               FetchTimings* timings = nullptr);

// {"kind", "text"} in this order.
Json fetched_page_json(FetchedPage page);

// The kind of a body by its (lower-cased) content type and first bytes.
std::string_view page_kind(std::string_view content_type, std::string_view body);

}  // namespace quarrow::web
