/*
 * Sends requests to the Gemini API with libcurl and returns the body, parsed JSON or an error text
 * for the user. The request methods of `AiState` all go through `send`, which uses a new curl
 * handle for each hop and attaches it to the caches in `Shared`, so connections outlive single
 * requests. Redirects are followed by hand to keep the key header within one origin.
 * transport_text words failures of the connection and status_text those the server reports, while
 * parse_gemini_models reduces a model list to sorted names.
 */
#include "ai/gemini_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/huge_pages.h"
#include "platform/json_parse.h"
#include "platform/url.h"

namespace quarrow::ai {
namespace {

// Redirects followed after the first request, so one call makes at most eleven requests. A further
// 3xx is reported like any other failed status.
constexpr int k_max_redirects = 10;
constexpr std::string_view k_connect_text =
    "서버에 연결할 수 없습니다. 인터넷 연결이나 서버 주소, 서버가 켜져 있는지 확인해 주십시오.";

// curl_global_init has to precede other curl calls and should run once per process; call_once also
// makes a second thread wait until the first has finished it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The protocols a base address may use: https, or http for a loopback host.
std::optional<std::string> allowed_protocol(const std::string& base) {
  // The scheme returned later becomes the only protocol curl may use. With no value, every `send`
  // fails before it connects.
  auto origin = url_origin(base);
  if (!origin || !is_https_or_loopback_http(*origin)) return std::nullopt;
  return origin->scheme;
}

std::string transport_text(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "응답 시간이 초과되었습니다.";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return std::string(k_connect_text);
    default:
      // curl's own message for this transfer is preferred; an empty buffer falls back to the
      // general text for the code.
      return "연결 실패: " + std::string(detail && *detail ? detail : curl_easy_strerror(code));
  }
}

// Spare room after a reply's body, so that a decoder that reads past the end
// in wide steps can work on the text where it lies.
constexpr std::size_t k_decoder_padding = 64;

// Filled by position in `send`. The handle is carried along so that `collect` can ask it for the
// announced length.
struct Body {
  CURL* curl = nullptr;
  std::string text;
  std::size_t max = 0;
  bool too_large = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t n = size * count;
  // Returning fewer bytes than were offered makes curl abort the transfer, and the flag tells
  // `send` why. Exactly `max` bytes are allowed: with a limit of 100 and 90 held, a piece of 10 is
  // taken and one of 11 refused.
  if (body->text.size() + n > body->max) {
    body->too_large = true;
    return 0;
  }
  // A reply of megabytes (speech) is received into one buffer of its announced size.
  curl_off_t length = -1;
  // Asked only while nothing is stored yet. The length is -1 when the server gives none, and the
  // cap at `max` keeps a huge announced length from reserving more than the limit plus the
  // padding.
  if (body->text.empty() && curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0)
    reserve_large(body->text, std::min(static_cast<std::size_t>(length), body->max) + k_decoder_padding);
  body->text.append(data, n);
  return n;
}

struct Exchange {
  long status = 0;
  std::string body;
  std::string redirect;  // where a 3xx points, resolved against the request
};

}  // namespace

// The connection cache (and name and TLS session caches) shared by every request's handle.
struct AiState::Shared {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by curl's own enum.
  std::mutex locks[CURL_LOCK_DATA_LAST];
  std::optional<std::string> protocol;

  Shared() {
    share = curl_share_init();
    // The plus sign turns the lambda into a plain function pointer, which a variadic call like
    // this one needs. The access kind is ignored, so readers lock exclusively too.
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
      static_cast<Shared*>(user)->locks[data].lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
      static_cast<Shared*>(user)->locks[data].unlock();
    });
    // curl keeps this pointer for the lock callbacks, so the object must stay at one address;
    // AiState holds it through a unique_ptr.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    // Handles live for one hop only. Sharing connections lets the next handle reuse an open one
    // instead of connecting again.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // A share cannot be cleaned up while a handle still uses it, so all requests must have ended
  // before the AiState goes.
  ~Shared() { curl_share_cleanup(share); }
};

AiState::AiState(std::string base_url, HttpLimits limits)
    : base_url_(std::move(base_url)), limits_(limits), shared_() {
  // Has to come before Shared is built, because its constructor already calls curl; that is why
  // shared_ starts out empty.
  global_init();
  while (base_url_.ends_with('/')) base_url_.pop_back();
  shared_ = std::make_unique<Shared>();
  shared_->protocol = allowed_protocol(base_url_);
}

// Stands after the definition of Shared, since unique_ptr needs the complete type to delete it.
AiState::~AiState() = default;

std::unique_ptr<AiState> AiState::from_environment() {
  const char* base = std::getenv("QUARROW_GEMINI_BASE_URL");
  // An empty variable counts as unset. An address that is not allowed is not refused here but by
  // each `send`.
  return std::make_unique<AiState>(base && *base ? std::string(base) : std::string(k_gemini_public_base));
}

namespace {

Result<Json> decoded(Result<std::string> body) {
  if (!body) return fail(body.error());
  auto value = parse_json(*body);
  if (!value) return fail(undecodable_reply_text(value.error()));
  return value;
}

}  // namespace

Result<Json> AiState::gemini_get(std::string_view path, const std::string& key) const {
  return decoded(send(path, key, nullptr));
}

Result<Json> AiState::gemini_post(std::string_view path, const std::string& key, const std::string& body) const {
  return decoded(send(path, key, &body));
}

Result<std::string> AiState::gemini_post_text(std::string_view path, const std::string& key, const std::string& body) const {
  return send(path, key, &body);
}

// A null `body` means GET; any other, even an empty string, means POST.
Result<std::string> AiState::send(std::string_view path, const std::string& key, const std::string* body) const {
  if (!shared_->protocol) return fail("연결 실패: https 주소가 아닙니다: " + base_url_);
  std::string url = base_url_ + std::string(path);
  const auto origin = url_origin(url);
  const std::string key_header = "x-goog-api-key: " + key;
  // Kept apart from `body` because a redirect may turn the rest of the call into a GET.
  const std::string* post = body;
  for (int redirects = 0;; ++redirects) {
    Exchange exchange;
    CURL* curl = curl_easy_init();
    if (!curl) return fail("연결 실패: http client");
    curl_slist* headers = curl_slist_append(nullptr, key_header.c_str());
    if (post) headers = curl_slist_append(headers, "Content-Type: application/json");
    // A body of a megabyte or more (a recording) goes at once: with "Expect:
    // 100-continue" curl holds it back up to a second for a server that sends
    // no interim reply, and a round trip for one that does.
    if (post) headers = curl_slist_append(headers, "Expect:");
    Body received{curl, {}, limits_.max_body, false};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts, which is not sound in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, k_user_agent.data());
    // Both limits start anew with each hop, as each is a transfer of its own.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, shared_->protocol->c_str());
    // Left to itself, curl would send the custom key header on to the redirect's target as well.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The key header never goes to a proxy in clear text; remote hosts keep the learner's proxy settings.
    if (is_loopback_url(url)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L << 10);  // fewer steps for a reply of megabytes
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    if (post) {
      // curl does not copy these bytes, so the caller's string must last until the transfer ends.
      // The explicit size avoids a search for a terminating zero.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    CURLcode code = curl_easy_perform(curl);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    // The pointer belongs to the handle, so the text is copied before curl_easy_cleanup.
    if (location) exchange.redirect = location;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Looked at before `code`, because the abort in `collect` also shows up there as a general
    // write error. The shift gives whole MiB: 67108864 bytes print as 64.
    if (received.too_large)
      return fail("연결 실패: 응답이 " + std::to_string(limits_.max_body >> 20) + " MiB를 넘었습니다");
    if (code != CURLE_OK) return fail(transport_text(code, error));
    exchange.body = std::move(received.text);

    bool redirect = exchange.status >= 300 && exchange.status < 400 && !exchange.redirect.empty();
    // The key header goes only to the same scheme, host and port.
    if (redirect && redirects < k_max_redirects && origin && url_origin(exchange.redirect) == origin) {
      url = exchange.redirect;
      // These three go on as a GET without a body; other redirects, such as 307 and 308, repeat
      // the POST.
      if (exchange.status == 301 || exchange.status == 302 || exchange.status == 303) post = nullptr;
      continue;
    }
    // Redirects that were not followed, to another origin or beyond the limit, end here too.
    if (exchange.status < 200 || exchange.status > 299) return fail(status_text(exchange.status, exchange.body));
    return std::move(exchange.body);
  }
}

std::string path_segment(std::string_view id) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since a negative char would be invalid for isalnum and as a table index. "a/b"
  // becomes "a%2Fb": the slash is 0x2F, giving digits 2 and F. Text beyond ASCII is encoded byte
  // by byte.
  for (unsigned char c : id) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += k_hex[c >> 4];
      out += k_hex[c & 15];
    }
  }
  return out;
}

std::string undecodable_reply_text(std::string_view reason) { return "응답을 해석하지 못했습니다: " + std::string(reason); }

std::string status_text(long status, std::string_view body) {
  std::string base;
  switch (status) {
    case 401:
    case 403: base = "API 키가 올바르지 않거나 권한이 없습니다."; break;
    case 404: base = "모델 또는 주소를 찾을 수 없습니다. 모델 이름을 확인해 주십시오."; break;
    case 429: base = "요청 한도를 초과했거나 크레딧이 부족합니다. 잠시 후 다시 시도해 주십시오."; break;
    case 503:
    case 529: base = "제공사 서버가 혼잡합니다. 잠시 후 다시 시도해 주십시오."; break;
    default: base = "Gemini 요청 실패 (HTTP " + std::to_string(status) + ").";
  }
  // A body that is not JSON becomes null, which leaves `message` empty and the base text alone.
  Json value = parse_json(body).value_or(Json());
  std::string message;
  for (const char* pointer : {"/error/message", "/message"}) {
    if (!value.is_object()) break;
    Json::json_pointer at(pointer);
    // contains() goes first because at() throws when the path is missing. The first place with a
    // non-empty string wins; status 429 with the message "quota" gives the base text followed by "
    // (quota)".
    if (value.contains(at) && value.at(at).is_string() && !value.at(at).get<std::string>().empty()) {
      message = value.at(at).get<std::string>();
      break;
    }
  }
  return message.empty() ? base : base + " (" + message + ")";
}

namespace {

// Whether a model entry lists "generateContent" among its methods; the
// entry's values are looked at where they lie, never copied.
bool supports_generate_content(const Json& model) {
  auto methods = model.find("supportedGenerationMethods");
  if (methods == model.end() || !methods->is_array()) return false;
  return std::any_of(methods->begin(), methods->end(),
                     [](const Json& method) { return method.is_string() && method.get_ref<const std::string&>() == "generateContent"; });
}

}  // namespace

Result<std::vector<std::string>> parse_gemini_models(const Json& reply) {
  if (!reply.is_object()) return fail(undecodable_reply_text("the model list is not an object"));
  std::vector<std::string> models;
  auto list = reply.find("models");
  // A reply without `models` is an empty list, not an error; one of the wrong type is an error.
  if (list == reply.end()) return models;
  if (!list->is_array()) return fail(undecodable_reply_text("\"models\" is not a list"));
  for (const Json& model : *list) {
    // Unusable entries are skipped one at a time, so a single odd model does not cost the user the
    // whole list.
    if (!model.is_object()) continue;
    auto name_at = model.find("name");
    if (name_at == model.end() || !name_at->is_string() || !supports_generate_content(model)) continue;
    // The prefix "models/" has seven characters, so "models/abc" is listed as "abc".
    std::string name = name_at->get<std::string>();
    while (name.starts_with("models/")) name.erase(0, 7);
    models.push_back(std::move(name));
  }
  std::sort(models.begin(), models.end());
  return models;
}

}  // namespace quarrow::ai
