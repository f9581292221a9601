#pragma once
// The study database's migrations, built from the texts under migrations/
// that are compiled into the executable. A file "0002_practice_draft.sql"
// is version 2 with the description "practice_draft".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The connection string of the study database and the file it names in the data folder.
inline constexpr std::string_view k_study_database_url = "sqlite:vrno.db";
inline constexpr std::string_view k_connection_prefix = "sqlite:";

struct Migration {
  std::int64_t version = 0;
  std::string description;
  std::string sql;  // CRLF line ends
  std::string kind = "up";
};

// A fresh list, in version order, every text in CRLF form.
std::vector<Migration> database_migrations();

// "\r\n" → "\n", then every "\n" → "\r\n".
std::string normalize_line_endings(std::string_view text);
// Every "\n" → "\r\n"; callers pass LF text.
std::string to_crlf(std::string_view text);
// Every "\r\n" → "\n".
std::string to_lf(std::string_view text);

// The database file name of a connection string: the text after "sqlite:".
std::string database_file_name(std::string_view url);

}  // namespace quarrow
