#pragma once
// SQL text read as SQLite's tokenizer reads it: blanks, comments and quotes.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow {

// Where the blanks and comments starting at `at` end; `at` itself when none start there.
std::size_t skip_blanks_and_comments(std::string_view sql, std::size_t at);

// Every run of blanks and comments outside quotes becomes one space, and
// none is left at either end: two statements that differ only there are the same.
std::string fold_blanks(std::string_view sql);

}  // namespace quarrow
