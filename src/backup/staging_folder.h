#pragma once
// The life of a restore's staging folder ("restore-staging" in the data
// folder): made afresh for each prepare, and, once it is no longer wanted
// (cancelled, stopped, refused, swapped in or left by a kill), moved aside in
// one rename into "restore-discarded" beside it, under a name of its own, and
// removed there in the background. Nothing waits for a removal, and nothing
// reads what is being removed: a commit and the swap at start read only
// "restore-staging". The removal stops when the program ends; the next start
// carries it on, in the background too.
#include <filesystem>

#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

// Written into the staging folder last by a successful prepare, holding that
// prepare's token; a commit needs it and names the token in its marker.
inline constexpr const char* k_prepared_mark = "prepared";

// Moves any staging folder at `staging` aside, then makes it anew with its
// empty "raw"; the system's error text when it cannot.
Result<void> make_fresh_staging(const fs::path& staging);

// Moves `staging` aside and has it removed in the background; nothing to do
// when there is none. When it cannot be moved, its prepared mark is removed,
// so that no commit takes it, and the error is returned; it stays for the
// next start.
Result<void> discard_staging(const fs::path& staging);

// Has whatever earlier runs moved aside in `data_dir` removed in the background.
void clear_discarded_later(const fs::path& data_dir);

}  // namespace quarrow::backup
