#pragma once
// Files compiled into the executable: the built page, the migration texts and
// the window icon's PNGs.
#include <span>
#include <string_view>

namespace quarrow::embedded {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/0001_initial.sql", "/32x32.png", ...
  std::string_view data;
};

std::span<const EmbeddedFile> page_files();
std::span<const EmbeddedFile> migration_files();
std::span<const EmbeddedFile> icon_files();

}  // namespace quarrow::embedded
