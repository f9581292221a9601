#pragma once
// A batch of the page's statements run as one transaction, so that rows which
// only make sense together are stored all or not at all, without the page
// holding a transaction open across its awaits. A value of a later statement
// may name the row id inserted by an earlier one of the same batch, written
// {"lastInsertIdOf": k} with k that statement's position from 0; no other
// object is a value in a batch.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "db/statements.h"
#include "platform/json.h"
#include "platform/result.h"

namespace quarrow {

inline constexpr const char* k_insert_id_reference = "lastInsertIdOf";

struct BatchStatement {
  std::string query;
  Json values = Json::array();
};

// Why the batch's values cannot run: an object value that is not a reference
// to an earlier statement. Nothing when every value is well formed.
std::optional<std::string> batch_value_error(const std::vector<BatchStatement>& batch);

// Runs the statements in order inside one transaction and answers each one's
// outcome. A failing statement, a reference to a statement that inserted
// nothing, or a failed commit rolls the whole batch back and answers that
// error. Statements of the batch cannot begin, end or save transactions,
// attach or detach databases, or run PRAGMAs, so a failed batch leaves the
// connection as it was.
Result<std::vector<ExecuteOutcome>> execute_batch(sqlite3* db, const std::vector<BatchStatement>& batch);

}  // namespace quarrow
