#pragma once
// Files compiled into the executable: the built page and the migration texts.
#include <span>
#include <string_view>

namespace quarrow::embedded {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/0001_initial.sql", ...
  std::string_view data;
};

std::span<const EmbeddedFile> page_files();
std::span<const EmbeddedFile> migration_files();

}  // namespace quarrow::embedded
