#include "db/sql_facility.h"

#include <functional>
#include <future>
#include <map>
#include <new>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/statements.h"
#include "platform/fs.h"
#include "platform/thread_pool.h"

namespace quarrow {
namespace {

std::string not_loaded(const std::string& url) { return "database " + url + " is not loaded"; }

// [rowsAffected, lastInsertId], the id null when nothing was inserted.
Json execute_answer(const ExecuteOutcome& outcome) {
  return Json::array({outcome.rows_affected, outcome.last_insert_id ? Json(*outcome.last_insert_id) : Json(nullptr)});
}

}  // namespace

// Connections are touched only on the worker thread.
struct SqlFacility::Impl {
  std::map<std::string, SqliteHandle> connections;
  // One thread, so that the page's statements reach the database in arrival
  // order. Declared last: joined before the connections close.
  ThreadPool worker{1};

  Result<Json> load(const std::string& url) {
    if (connections.contains(url)) return Json(url);
    auto target = resolve_connection_string(url);
    if (!target) return fail(target.error());
    auto handle = open_database(*target, target->is_study_database ? database_migrations() : std::vector<Migration>{});
    if (!handle) return fail(handle.error());
    connections.emplace(url, std::move(*handle));
    return Json(url);
  }

  Result<sqlite3*> connection(const std::string& url) {
    auto it = connections.find(url);
    if (it == connections.end()) return fail(not_loaded(url));
    return it->second.get();
  }

  Result<SqlAnswer> select(const std::string& url, const std::string& query, const Json& values,
                           const RowPieceSink& pieces) {
    auto db = connection(url);
    if (!db) return fail(db.error());
    auto rows = select_row_table_json(*db, query, values, pieces);
    if (!rows) return fail(rows.error());
    return SqlAnswer{nullptr, std::move(*rows)};
  }

  Result<Json> execute(const std::string& url, const std::string& query, const Json& values) {
    auto db = connection(url);
    if (!db) return fail(db.error());
    // Files renamed into place so far get durable names before a row can name them.
    if (auto flushed = flush_pending_folders(); !flushed) return fail(flushed.error());
    auto outcome = execute_statements(*db, query, values);
    if (!outcome) return fail(outcome.error());
    return execute_answer(*outcome);
  }

  // A batch answers one [rowsAffected, lastInsertId] pair per statement.
  Result<Json> execute_batch(const std::string& url, const std::vector<BatchStatement>& batch) {
    auto db = connection(url);
    if (!db) return fail(db.error());
    if (auto flushed = flush_pending_folders(); !flushed) return fail(flushed.error());
    auto outcomes = quarrow::execute_batch(*db, batch);
    if (!outcomes) return fail(outcomes.error());
    Json answer = Json::array();
    for (const auto& outcome : *outcomes) answer.push_back(execute_answer(outcome));
    return answer;
  }

  Result<Json> close(const std::optional<std::string>& url) {
    if (url) connections.erase(*url);
    else connections.clear();
    return Json(true);
  }

  Result<SqlAnswer> answer(const SqlCall& call) {
    auto value = [](Result<Json> json) -> Result<SqlAnswer> {
      if (!json) return fail(json.error());
      return SqlAnswer{std::move(*json), std::nullopt};
    };
    switch (call.kind) {
      case SqlCall::Kind::Load: return value(load(call.db.value_or("")));
      case SqlCall::Kind::Execute: return value(execute(call.db.value_or(""), call.query, call.values));
      case SqlCall::Kind::ExecuteBatch: return value(execute_batch(call.db.value_or(""), call.batch));
      case SqlCall::Kind::Select: return select(call.db.value_or(""), call.query, call.values, call.row_pieces);
      case SqlCall::Kind::Close: return value(close(call.db));
    }
    return fail("unknown SQL call");
  }

  // A statement that throws (an allocation that fails on a huge result) answers
  // its own call with an error; the connection and the worker go on.
  Result<SqlAnswer> run(const SqlCall& call) {
    try {
      return answer(call);
    } catch (const std::bad_alloc&) {
      return fail("out of memory while running the statement");
    } catch (const std::exception& e) {
      return fail(e.what());
    } catch (...) {
      return fail("the statement failed");
    }
  }
};

SqlFacility::SqlFacility() : impl_(std::make_unique<Impl>()) {}
SqlFacility::~SqlFacility() = default;

void SqlFacility::call(SqlCall call, SqlResponder reply) {
  impl_->worker.post([impl = impl_.get(), call = std::move(call), reply = std::move(reply)] { reply(impl->run(call)); });
}

bool SqlFacility::wait_idle_until(std::chrono::steady_clock::time_point deadline) {
  return impl_->worker.wait_idle_until(deadline);
}

void SqlFacility::close_all() {
  std::promise<void> closed;
  impl_->worker.post([impl = impl_.get(), &closed] {
    impl->connections.clear();
    closed.set_value();
  });
  closed.get_future().wait();
}

}  // namespace quarrow
