#pragma once
// Applying the migration list to an open database, with `applied_migration`
// as the record of what was applied and the SHA-384 of each text as shipped.
#include <sqlite3.h>

#include <vector>

#include "db/migrations.h"
#include "db/sqlite_error.h"

namespace quarrow {

// Refuses a database that records a version missing from `migrations`, a
// changed checksum or a half-applied migration; then applies every pending
// migration in version order, each with its bookkeeping row in one transaction.
SqlResult<void> apply_migrations(sqlite3* db, const std::vector<Migration>& migrations);

// The check `apply_migrations` makes before it applies anything, and more:
// every migration of `migrations` is recorded. A database that passes is
// loaded later by `apply_migrations` without any change.
SqlResult<void> check_fully_migrated(sqlite3* db, const std::vector<Migration>& migrations);

}  // namespace quarrow
