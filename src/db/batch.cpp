#include "db/batch.h"

#include <cstdint>
#include <limits>

#include "db/connection.h"
#include "db/untrusted_sql.h"

namespace quarrow {
namespace {

std::string value_place(std::size_t statement, std::size_t value) {
  return "statement " + std::to_string(statement) + " of the batch, value $" + std::to_string(value + 1);
}

// The position a reference names, when it is {"lastInsertIdOf": k} with k a
// whole number below `before`.
std::optional<std::size_t> referenced_statement(const Json& value, std::size_t before) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto it = value.find(k_insert_id_reference);
  if (it == value.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto k = it->get<std::uint64_t>();
    if (k < before) return std::size_t(k);
    return std::nullopt;
  }
  auto k = it->get<std::int64_t>();
  if (k >= 0 && std::uint64_t(k) < before) return std::size_t(k);
  return std::nullopt;
}

// The statement's values with each reference replaced by the id it names.
Result<Json> resolved_values(const BatchStatement& statement, std::size_t index,
                             const std::vector<ExecuteOutcome>& done) {
  if (!statement.values.is_array()) return fail("values must be a list");
  Json values = statement.values;
  for (std::size_t v = 0; v < values.size(); ++v) {
    if (!values[v].is_object()) continue;
    auto k = referenced_statement(values[v], index);
    if (!k) return fail(value_place(index, v) + " is no reference to an earlier statement");
    if (!done[*k].last_insert_id)
      return fail(value_place(index, v) + " names statement " + std::to_string(*k) + ", which inserted no row");
    values[v] = *done[*k].last_insert_id;
  }
  return values;
}

// Statements of a batch run inside its transaction and must not end it, nor
// change what a rollback cannot undo: the attached databases and the
// connection's settings.
int refuse_outside_transaction(void* data, int action, const char* arg1, const char* arg2, const char* arg3,
                               const char* arg4) {
  switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
      return SQLITE_DENY;
    default:
      return untrusted_sql_authorizer(data, action, arg1, arg2, arg3, arg4);
  }
}

// The batch's transaction: rolled back unless committed, also when a
// statement throws.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    sqlite3_set_authorizer(db_, untrusted_sql_authorizer, nullptr);
    // SQLite may have rolled back already (a full disk, an I/O error).
    if (open_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  Result<void> begin() {
    // Taking the write lock first: a batch waits for another writer only here.
    if (auto begun = exec_sql(db_, "BEGIN IMMEDIATE"); !begun) return begun;
    open_ = true;
    sqlite3_set_authorizer(db_, refuse_outside_transaction, nullptr);
    return ok();
  }

  Result<void> commit() {
    sqlite3_set_authorizer(db_, untrusted_sql_authorizer, nullptr);
    auto committed = exec_sql(db_, "COMMIT");
    if (committed) open_ = false;
    return committed;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace

std::optional<std::string> batch_value_error(const std::vector<BatchStatement>& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Json& values = batch[i].values;
    if (!values.is_array()) return "statement " + std::to_string(i) + " of the batch: values must be a list";
    for (std::size_t v = 0; v < values.size(); ++v)
      if (values[v].is_object() && !referenced_statement(values[v], i))
        return value_place(i, v) + ": a reference is {\"" + k_insert_id_reference +
               "\": k} with k the position of an earlier statement, from 0";
  }
  return std::nullopt;
}

Result<std::vector<ExecuteOutcome>> execute_batch(sqlite3* db, const std::vector<BatchStatement>& batch) {
  if (auto refused = batch_value_error(batch)) return fail(*refused);
  std::vector<ExecuteOutcome> done;
  if (batch.empty()) return done;
  if (!sqlite3_get_autocommit(db)) return fail("a transaction is already open on this database");
  Transaction transaction(db);
  if (auto begun = transaction.begin(); !begun) return fail(begun.error());
  done.reserve(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto values = resolved_values(batch[i], i, done);
    if (!values) return fail(values.error());
    auto outcome = execute_statements(db, batch[i].query, *values);
    if (!outcome) return fail(outcome.error());
    done.push_back(*outcome);
  }
  if (auto committed = transaction.commit(); !committed) return fail(committed.error());
  return done;
}

}  // namespace quarrow
