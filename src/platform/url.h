#pragma once
// Absolute URLs taken apart by curl's URL parser, and the one test of whether
// an address names this machine, for every setting that allows plain http
// only to it.
#include <optional>
#include <string>
#include <string_view>

namespace quarrow {

struct UrlOrigin {
  std::string scheme;  // lower-case
  std::string host;    // as parsed: IPv4 literals normalised, IPv6 ones in brackets
  std::string port;    // the scheme's default when the URL names none
  bool operator==(const UrlOrigin&) const = default;
};

// None for a text that is no absolute URL.
std::optional<UrlOrigin> url_origin(std::string_view url);

// "localhost", an IPv4 literal in 127.0.0.0/8 or the IPv6 literal ::1 (with
// or without brackets); never decided on a name's first characters, so
// "127.example.com" is no loopback host.
bool is_loopback_host(std::string_view host);

// https, or http to a loopback host.
bool is_https_or_loopback_http(const UrlOrigin& origin);

// Whether an absolute URL's host is a loopback host. Requests to this machine
// never go through a proxy: one named by the environment could be any host,
// and would see a plain-http request whole, its headers included.
bool is_loopback_url(std::string_view url);

}  // namespace quarrow
