/*
 * Answers requests for the page's files from the data embedded in the program. A request path
 * loses its query and fragment, has its escapes decoded and must then equal a file's path exactly;
 * the content type follows from the extension of the file found. The two lookups share these steps
 * and differ only in searching a given list or an index of the built-in files. A default
 * PageResponse is the not-found answer.
 */
#include "shell/page_files.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quarrow {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the last component is searched, so the dot in "/v1.2/readme" is not taken for the start of
// an extension.
std::string_view extension_of(std::string_view path) {
  auto slash = path.find_last_of('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// The file path a request names: query and fragment cut, escapes decoded, "/" meaning the main page.
std::optional<std::string> file_path_of(std::string_view request_path) {
  std::string path;
  if (!percent_decode(request_path.substr(0, request_path.find_first_of("?#")), path)) return std::nullopt;
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path == "/") path = "/index.html";
  return path;
}

const embedded::EmbeddedFile* find_file(std::span<const embedded::EmbeddedFile> files, std::string_view path) {
  for (const auto& file : files)
    if (file.path == path) return &file;
  return nullptr;
}

}  // namespace

// `text` must not view `out`, which is cleared first. After a failure `out` holds the part decoded
// so far.
bool percent_decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two digits must follow the sign: in "a%4" i is 1 and the size 3, so 1 + 2 >= 3 refuses it
    // before anything is read past the end.
    if (i + 2 >= text.size()) return false;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // For "%2F" this is 2 * 16 + 15 = 47, a slash.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  }};
  std::string_view ext = extension_of(path);
  // The table's keys are in lower case, so "PNG" has to be folded to match.
  std::string lower(ext);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [key, type] : types)
    if (key == lower) return type;
  return "application/octet-stream";
}

PageResponse serve_page_file(std::span<const embedded::EmbeddedFile> files, std::string_view request_path) {
  auto path = file_path_of(request_path);
  // A broken escape leaves no path and ends as not found, like an unknown name.
  const auto* file = path ? find_file(files, *path) : nullptr;
  if (!file) return {};
  return {200, content_type_for(file->path), file->data};
}

PageResponse serve_page_file(std::string_view request_path) {
  // Built once, on the first call. The index holds pointers to the embedded entries, so these must
  // outlive it. Should a path occur twice, emplace keeps the first, as find_file does.
  static const auto index = [] {
    std::unordered_map<std::string_view, const embedded::EmbeddedFile*> map;
    for (const auto& file : embedded::page_files()) map.emplace(file.path, &file);
    return map;
  }();
  auto path = file_path_of(request_path);
  if (!path) return {};
  auto it = index.find(*path);
  if (it == index.end()) return {};
  return {200, content_type_for(it->second->path), it->second->data};
}

}  // namespace quarrow
