/*
 * Checks the arguments of the opener commands before they reach the host. Both entry points read
 * one required text and hand its error back unchanged; a URL must also carry a scheme from a fixed
 * list before the host is asked to open it.
 */
#include "shell/opener.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quarrow {
namespace {

std::string url_scheme(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool valid = std::all_of(scheme.begin(), scheme.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
  return valid ? scheme : std::string{};
}

Result<std::string> text_arg(const Json& args, const char* key) {
  // The key is indexed last, since indexing a constant object by an absent key is undefined.
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return fail(std::string("missing required key ") + key);
  }
  return args[key].get<std::string>();
}

}  // namespace

Result<void> open_url_checked(Host& host, const Json& args) {
  auto url = text_arg(args, "url");
  if (!url) return fail(url.error());
  static const std::array<std::string, 4> allowed = {"mailto", "tel", "http", "https"};
  std::string scheme = url_scheme(*url);
  if (std::find(allowed.begin(), allowed.end(), scheme) == allowed.end()) {
    return fail("Not allowed to open url " + *url);
  }
  return host.open_url(*url);
}

Result<void> reveal_checked(Host& host, const Json& args) {
  auto path = text_arg(args, "path");
  if (!path) return fail(path.error());
  return host.reveal_item_in_dir(*path);
}

}  // namespace quarrow
