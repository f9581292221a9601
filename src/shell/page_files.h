#pragma once
// The built page as the window's app:// origin serves it: each file under its
// path with the content type of its extension and the content security policy;
// anything else is not found.
#include <span>
#include <string>
#include <string_view>

#include "platform/embedded.h"

namespace quarrow {

inline constexpr std::string_view k_app_origin = "app://localhost";

// Scripts only from the origin (no inline script, no eval); styles from the
// origin and inline; images from the origin, data: and blob:; media from the
// origin and blob:; fonts and fetches from the origin; nothing else.
inline constexpr std::string_view k_content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "media-src 'self' blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'self'; "
    "frame-ancestors 'none'";

struct PageResponse {
  int status = 404;
  std::string_view content_type = "text/plain; charset=utf-8";
  std::string_view body = "not found";
};

// The content type for a file path, by its extension.
std::string_view content_type_for(std::string_view path);

// Looks up a request path ("/", "/assets/x.js?v=1", percent-encoded names) in `files`.
PageResponse serve_page_file(std::span<const embedded::EmbeddedFile> files, std::string_view request_path);
// The same over the page built into the executable.
PageResponse serve_page_file(std::string_view request_path);

// Decodes %XX escapes into `out`; false on a broken escape.
bool percent_decode(std::string_view text, std::string& out);

}  // namespace quarrow
