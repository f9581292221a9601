#pragma once
// Applying the migration list to an open database, with `applied_migration`
// as the record of what was applied and the SHA-384 of each text as shipped.
#include <sqlite3.h>

#include <vector>

#include "db/migrations.h"
#include "platform/result.h"

namespace quarrow {

// Refuses a database that records a version missing from `migrations`, a
// changed checksum or a half-applied migration; then applies every pending
// migration in version order, each with its bookkeeping row in one transaction.
Result<void> apply_migrations(sqlite3* db, const std::vector<Migration>& migrations);

}  // namespace quarrow
