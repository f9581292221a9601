#pragma once
// AiState: the one HTTP client of the AI services, and the Gemini request
// conventions: addresses, the key header, redirects kept on the same origin,
// and the texts failed requests turn into.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace quarrow::ai {

inline constexpr std::string_view k_gemini_public_base = "https://generativelanguage.googleapis.com";
inline constexpr std::string_view k_user_agent = "QUARROW-Study-App/0.4.0";

struct HttpLimits {
  std::chrono::milliseconds total{300'000};
  std::chrono::milliseconds connect{15'000};
  std::size_t max_body = 128u << 20;
};

class AiState {
 public:
  // `base_url`: https, or http for a loopback host only.
  explicit AiState(std::string base_url, HttpLimits limits = {});
  ~AiState();
  AiState(const AiState&) = delete;
  AiState& operator=(const AiState&) = delete;

  // The public endpoint, or QUARROW_GEMINI_BASE_URL when set.
  static std::unique_ptr<AiState> from_environment();

  // GET or POST (with a JSON body) of base + path, with the key header; the
  // JSON of a 2xx reply (decoded by the bounded reader), or the texts of a failure.
  Result<Json> gemini_get(std::string_view path, const std::string& key) const;
  Result<Json> gemini_post(std::string_view path, const std::string& key, const std::string& body) const;
  // The same POST with the 2xx reply's body left undecoded, for a caller
  // that reads a large reply with a faster decoder.
  Result<std::string> gemini_post_text(std::string_view path, const std::string& key, const std::string& body) const;

  const std::string& base_url() const { return base_url_; }

 private:
  struct Shared;
  Result<std::string> send(std::string_view path, const std::string& key, const std::string* body) const;
  std::string base_url_;
  HttpLimits limits_;
  std::unique_ptr<Shared> shared_;
};

// A model id as one path segment of a request address: anything but
// unreserved characters is escaped, so that "/", "?", "#" or ".." in an id
// never reach another path, a query or a fragment.
std::string path_segment(std::string_view id);

// The text of a reply that is not JSON: "응답을 해석하지 못했습니다: {reason}".
std::string undecodable_reply_text(std::string_view reason);

// The text of a reply status outside 200-299, with the body's message when it has one.
std::string status_text(long status, std::string_view body);

// The sorted Gemini model ids that support generateContent; none for a reply
// without "models". A reply that is no object, or whose "models" is no list,
// is refused with the unreadable-reply text.
Result<std::vector<std::string>> parse_gemini_models(const Json& reply);

}  // namespace quarrow::ai
