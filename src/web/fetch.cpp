/*
 * Fetches one web page with curl and turns it into a kind and UTF-8 text. The URL is first parsed
 * into the address, a host key and the matching robots.txt address; robots.txt is then fetched and
 * judged, and the page itself is requested only if that allows it. Both requests wait for the
 * host's turn and run through the same transfer routine, whose callbacks write into a Transfer on
 * the caller's side and can end it early. The finished body goes to the PDF extractor or the
 * charset decoder. The shared WebState paces the requests and signals a stop, which a running
 * transfer polls.
 */
#include "web/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "web/charset.h"
#include "web/robots.h"

namespace quarrow::web {
namespace {

using Clock = std::chrono::steady_clock;

// Applied to the first request and to redirects alike, so a redirect to ftp or file fails the
// transfer instead of being followed.
constexpr const char* k_web_protocols = "http,https";
constexpr long k_receive_buffer = 128 * 1024;

// A URL taken apart by curl's URL API.
struct PageUrl {
  std::string url;         // as requested
  std::string host;        // lower-cased: the spacing key
  std::string robots_url;  // same scheme, host and port; path "/robots.txt"
  std::string path_query;  // what robots.txt rules are matched against
};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// An absent part, such as the query of a URL without one, gives none, and callers choose their own
// fallback. The text is allocated by curl, so it is copied and then released with curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

// Changes A to Z only and ignores the locale, so bytes of UTF-8 sequences pass through untouched.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Blanks and controls around the text go, tabs and line breaks inside it too,
// as a browser's address parser does before reading a URL.
std::string clean_url_text(std::string_view text) {
  // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
  // and would be trimmed as if they were controls.
  auto is_edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_edge(text.back())) text.remove_suffix(1);
  std::string clean;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') clean += c;
  return clean;
}

// The scheme a URL text starts with, lower-cased; empty when it has none.
std::string leading_scheme(std::string_view text) {
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !is_alpha(text.front())) return {};
  std::size_t end = 1;
  while (end < text.size() && (is_alpha(text[end]) || (text[end] >= '0' && text[end] <= '9') || text[end] == '+' ||
                               text[end] == '-' || text[end] == '.'))
    ++end;
  return end < text.size() && text[end] == ':' ? ascii_lower(std::string(text.substr(0, end))) : std::string();
}

Result<PageUrl> parse_page_url(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return fail("http client");
  std::string clean = clean_url_text(text);
  // Another scheme is refused as such, before curl, which knows only its own, judges the rest.
  if (std::string scheme = leading_scheme(clean); !scheme.empty() && scheme != "http" && scheme != "https")
    return fail("http/https 주소만 읽을 수 있습니다.");
  // The flag lets curl parse schemes it has no support for, so the scheme check below still
  // decides. Text with no scheme at all fails here, as no default scheme is requested.
  if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, clean.c_str(), CURLU_NON_SUPPORT_SCHEME); code != CURLUE_OK)
    return fail("잘못된 주소: " + std::string(curl_url_strerror(code)));
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return fail("http/https 주소만 읽을 수 있습니다.");
  PageUrl page;
  page.url = url_part(url.get(), CURLUPART_URL).value_or(clean);
  // The host part excludes the port, so two ports of one host share a single spacing key.
  page.host = ascii_lower(url_part(url.get(), CURLUPART_HOST).value_or(""));
  page.path_query = url_part(url.get(), CURLUPART_PATH).value_or("/");
  if (auto query = url_part(url.get(), CURLUPART_QUERY)) page.path_query += "?" + *query;

  UrlHandle robots(curl_url_dup(url.get()));
  if (!robots || curl_url_set(robots.get(), CURLUPART_PATH, "/robots.txt", 0) != CURLUE_OK) return fail("http client");
  curl_url_set(robots.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(robots.get(), CURLUPART_FRAGMENT, nullptr, 0);
  page.robots_url = url_part(robots.get(), CURLUPART_URL).value_or("");
  return page;
}

// Why the write callback ended a transfer early.
enum class CutShort { No, BadStatus, TooLarge, Truncated };

// Outcome of one request. A code other than CURLE_OK doesn't by itself mean failure, because a
// deliberate cut also makes curl report an error; read it together with `cut`, through
// transport_failed.
struct Transfer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string content_type;
  std::string body;
  std::string error;  // the client's text for a failed transfer
  bool body_started = false;
  CutShort cut = CutShort::No;
  bool stopped = false;
  Clock::duration took{};
};

// State of the write callback for one transfer. It points at the caller's Transfer and must stay
// alive until curl_easy_perform returns.
struct Receiver {
  CURL* curl = nullptr;
  Transfer* transfer = nullptr;
  std::size_t cap = 0;
  bool truncate = false;  // keep the first `cap` bytes, instead of refusing the body
  bool checked = false;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// The first call sees the final reply's headers: a failed status is not read
// on, and a declared length above the cap is refused before any byte of it.
bool check_reply(Receiver& receiver) {
  receiver.checked = true;
  long status = 0;
  curl_easy_getinfo(receiver.curl, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) {
    receiver.transfer->cut = CutShort::BadStatus;
    return false;
  }
  // Stays -1 when the server declares no length; such a body is admitted here and measured against
  // the cap chunk by chunk in receive.
  curl_off_t length = -1;
  curl_easy_getinfo(receiver.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > static_cast<curl_off_t>(receiver.cap) && !receiver.truncate) {
    receiver.transfer->cut = CutShort::TooLarge;
    return false;
  }
  // The declared length is only a hint for allocation, and the cap bounds it: a robots.txt
  // declaring more than the cap reserves just the cap.
  if (length > 0) receiver.transfer->body.reserve(std::min(static_cast<std::size_t>(length), receiver.cap));
  return true;
}

// Returning fewer bytes than were offered makes curl end the transfer with a write error, so the
// reason is recorded in `cut` first.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto& receiver = *static_cast<Receiver*>(user);
  std::size_t bytes = size * count;
  Transfer& transfer = *receiver.transfer;
  transfer.body_started = true;
  if (!receiver.checked && !check_reply(receiver)) return 0;
  // Cannot underflow, since the body never grows past the cap. With a cap of 100, 90 bytes held
  // and 20 arriving, room is 10: a truncating transfer keeps those 10 and ends, another is refused
  // as too large.
  std::size_t room = receiver.cap - transfer.body.size();
  if (bytes > room) {
    if (!receiver.truncate) {
      transfer.cut = CutShort::TooLarge;
      return 0;
    }
    transfer.body.append(data, room);
    transfer.cut = CutShort::Truncated;
    return 0;
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which get reports as
// `stopped`.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const WebState*>(user)->stopping() ? 1 : 0;
}

// One control or non-ASCII byte, tab excepted, discards the whole value; the page is then
// classified and decoded as if no content type had been sent.
std::string visible_lower_ascii(const char* value) {
  if (!value) return {};
  std::string text(value);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
  }
  return ascii_lower(std::move(text));
}

// Blocks until the transfer ends. The time limit covers one call with its redirects, not the wait
// for the host's turn, so a fetch can spend it twice.
Transfer get(WebState& state, const std::string& url, const FetchLimits& limits, std::size_t cap, bool truncate) {
  Transfer transfer;
  CURL* curl = curl_easy_init();
  if (!curl) {
    transfer.code = CURLE_FAILED_INIT;
    transfer.error = "http client";
    return transfer;
  }
  Receiver receiver{curl, &transfer, cap, truncate, false};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for timeouts, which is unsafe in a process with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, k_user_agent.data());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, k_web_protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, k_web_protocols);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, k_receive_buffer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  // curl leaves the progress callback uncalled unless this is switched off, and a stop request
  // would then go unnoticed during a transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

  auto started = Clock::now();
  transfer.code = curl_easy_perform(curl);
  transfer.took = Clock::now() - started;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
  char* content_type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
  // The pointer belongs to the curl handle, so the text is copied before cleanup.
  transfer.content_type = visible_lower_ascii(content_type);
  // Refusals by the write callback surface as a write error instead, so this code identifies a
  // stop request.
  transfer.stopped = transfer.code == CURLE_ABORTED_BY_CALLBACK;
  if (transfer.code != CURLE_OK) transfer.error = error[0] ? error : curl_easy_strerror(transfer.code);
  curl_easy_cleanup(curl);
  return transfer;
}

// A transfer that ended early only because the callback chose to is no failure.
bool transport_failed(const Transfer& transfer) {
  // TooLarge still counts as a failure here; get_page tests for it beforehand to give its own
  // message.
  return transfer.code != CURLE_OK && transfer.cut != CutShort::BadStatus && transfer.cut != CutShort::Truncated;
}

Result<void> check_robots(WebState& state, const PageUrl& page, const FetchLimits& limits, FetchTimings* timings) {
  if (auto turn = state.wait_host_turn(page.host); !turn) return turn;
  Transfer robots = get(state, page.robots_url, limits, limits.max_robots, true);
  if (timings) timings->robots = robots.took;
  // Tested before transport_failed, which is also true for a stopped transfer and would report it
  // as an unreachable robots.txt.
  if (robots.stopped) return fail(std::string(k_stopping_text));
  if (transport_failed(robots)) {
    if (robots.body_started) return fail(robots.error);
    return fail("robots.txt를 확인할 수 없습니다 (" + robots.error + ").");
  }
  // A successful reply is judged by its rules, even when cut at the size cap. A 4xx such as 404
  // means no restrictions, while whatever else remains, such as 503, refuses the page.
  if (is_success(robots.status)) {
    if (!robots_allows(robots.body, k_robots_token, page.path_query))
      return fail("robots.txt에서 허용하지 않는 페이지입니다.");
    return ok();
  }
  if (robots.status >= 400 && robots.status <= 499) return ok();
  return fail("robots.txt를 확인할 수 없습니다 (HTTP " + std::to_string(robots.status) + ").");
}

Result<Transfer> get_page(WebState& state, const PageUrl& page, const FetchLimits& limits, FetchTimings* timings) {
  // A second turn, separate from the one spent on robots.txt, so the two requests to the host are
  // spaced as well.
  if (auto turn = state.wait_host_turn(page.host); !turn) return fail(turn.error());
  Transfer transfer = get(state, page.url, limits, limits.max_body, false);
  if (timings) timings->page = transfer.took;
  if (transfer.stopped) return fail(std::string(k_stopping_text));
  if (transfer.cut == CutShort::TooLarge) return fail(std::string(k_too_large_text));
  if (transport_failed(transfer)) {
    // Once body data has arrived the connection evidently worked, so the message speaks of reading
    // the body rather than connecting.
    if (transfer.body_started) return fail("본문을 읽지 못했습니다: " + transfer.error);
    return fail("연결 실패: " + transfer.error);
  }
  if (!is_success(transfer.status)) return fail("HTTP " + std::to_string(transfer.status) + " 응답");
  return transfer;
}

}  // namespace

// Expects a lower-cased content type. PDF is tested first, so a body starting with "%PDF" counts
// as one even when labelled text/html; "xml" also catches application/xhtml+xml. An empty content
// type without that prefix gives "text".
std::string_view page_kind(std::string_view content_type, std::string_view body) {
  if (content_type.find("pdf") != std::string_view::npos || body.starts_with("%PDF")) return "pdf";
  if (content_type.find("html") != std::string_view::npos || content_type.find("xml") != std::string_view::npos)
    return "html";
  return "text";
}

Result<FetchedPage> fetch_page(WebState& state, std::string_view url, const FetchLimits& limits, FetchTimings* timings) {
  auto page = parse_page_url(url);
  if (!page) return fail(page.error());
  if (auto allowed = check_robots(state, *page, limits, timings); !allowed) return fail(allowed.error());
  auto transfer = get_page(state, *page, limits, timings);
  if (!transfer) return fail(transfer.error());

  FetchedPage fetched;
  fetched.kind = page_kind(transfer->content_type, transfer->body);
  if (fetched.kind == "pdf") {
    auto text = pdf_text(state, transfer->body, limits.pdf);
    if (!text) return fail(text.error());
    fetched.text = std::move(*text);
  } else {
    fetched.text = decode_body_text(transfer->body, transfer->content_type);
  }
  return fetched;
}

Json fetched_page_json(FetchedPage page) {
  Json reply = Json::object();
  reply["kind"] = std::move(page.kind);
  reply["text"] = std::move(page.text);
  return reply;
}

}  // namespace quarrow::web
