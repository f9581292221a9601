/*
 * Splits a URL with curl's parser and decides whether its host is this machine. url_origin gives
 * scheme, host and port, and the loopback tests work on that parsed host, not on the raw text.
 */
#include "platform/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "platform/text.h"

namespace quarrow {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  // curl allocates the text, so it is copied and then given back with curl_free.
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::optional<UrlOrigin> url_origin(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  std::string text(url);
  // Only absolute addresses: without a flag curl guesses no scheme.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
  auto host = url_part(handle.get(), CURLUPART_HOST);
  // The flag fills in the scheme's port: https without one gives "443", so it compares equal to
  // the same address with :443 written out.
  auto port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return UrlOrigin{ascii_lower(*scheme), std::move(*host), std::move(*port)};
}

bool is_loopback_host(std::string_view host) {
  if (ascii_lower(host) == "localhost") return true;
  // The URL parser keeps the brackets of an IPv6 host, but inet_pton takes none.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  std::string literal(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, literal.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

bool is_https_or_loopback_http(const UrlOrigin& origin) {
  return origin.scheme == "https" || (origin.scheme == "http" && is_loopback_host(origin.host));
}

bool is_loopback_url(std::string_view url) {
  auto origin = url_origin(url);
  return origin && is_loopback_host(origin->host);
}

}  // namespace quarrow
