#pragma once
// The page's SQL facility: load, execute, a batch of executes in one
// transaction, select and close; one connection per database, statements run
// in arrival order off the caller's thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/batch.h"
#include "db/statements.h"
#include "platform/json.h"
#include "platform/result.h"

namespace quarrow {

// One call to the facility, its arguments already decoded.
struct SqlCall {
  enum class Kind { Load, Execute, ExecuteBatch, Select, Close };
  Kind kind = Kind::Load;
  std::optional<std::string> db;  // the connection string; none closes every connection
  std::string query;
  Json values = Json::array();
  RowPieceSink row_pieces;  // a select hands large results here, ahead of its answer
  std::vector<BatchStatement> batch;  // the statements of an ExecuteBatch
};

// A JSON value (load, execute, a batch, close), or a select's rows as a row table.
struct SqlAnswer {
  Json value;
  std::optional<SelectedRows> rows;
};

// Answers one call; called exactly once, on the facility's worker thread.
using SqlResponder = std::function<void(Result<SqlAnswer>)>;

class SqlFacility {
 public:
  SqlFacility();
  ~SqlFacility();
  SqlFacility(const SqlFacility&) = delete;
  SqlFacility& operator=(const SqlFacility&) = delete;

  void call(SqlCall call, SqlResponder reply);
  // Waits until every queued statement has run or `deadline` comes; true when none is left.
  bool wait_idle_until(std::chrono::steady_clock::time_point deadline);
  // Closes every connection (exit sequence); waits for queued statements.
  void close_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarrow
