#include "db/sql_facility.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/statements.h"

namespace quarrow {
namespace {

// One thread that runs tasks in the order they were posted, so that the
// page's statements reach the database in arrival order, off the main thread.
class SerialWorker {
 public:
  SerialWorker() : thread_([this] { loop(); }) {}
  ~SerialWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

std::string not_loaded(const std::string& url) { return "database " + url + " is not loaded"; }

}  // namespace

// Connections are touched only on the worker thread.
struct SqlFacility::Impl {
  std::map<std::string, SqliteHandle> connections;
  SerialWorker worker;  // declared last: joined before the connections close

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
    auto outcome = execute_statements(*db, query, values);
    if (!outcome) return fail(outcome.error());
    Json last = outcome->last_insert_id ? Json(*outcome->last_insert_id) : Json(nullptr);
    return Json::array({outcome->rows_affected, last});
  }

  Result<Json> close(const std::optional<std::string>& url) {
    if (url) connections.erase(*url);
    else connections.clear();
    return Json(true);
  }

  Result<SqlAnswer> run(const SqlCall& call) {
    auto value = [](Result<Json> json) -> Result<SqlAnswer> {
      if (!json) return fail(json.error());
      return SqlAnswer{std::move(*json), std::nullopt};
    };
    switch (call.kind) {
      case SqlCall::Kind::Load: return value(load(call.db.value_or("")));
      case SqlCall::Kind::Execute: return value(execute(call.db.value_or(""), call.query, call.values));
      case SqlCall::Kind::Select: return select(call.db.value_or(""), call.query, call.values, call.row_pieces);
      case SqlCall::Kind::Close: return value(close(call.db));
    }
    return fail("unknown SQL call");
  }
};

SqlFacility::SqlFacility() : impl_(std::make_unique<Impl>()) {}
SqlFacility::~SqlFacility() = default;

void SqlFacility::call(SqlCall call, SqlResponder reply) {
  impl_->worker.post([impl = impl_.get(), call = std::move(call), reply = std::move(reply)] {
    reply(impl->run(call));
  });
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
