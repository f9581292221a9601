#include "db/sql_facility.h"

#include <functional>
#include <future>
#include <map>
#include <new>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/statements.h"
#include "platform/thread_pool.h"
#include "shell/args.h"

namespace quarrow {
namespace {

std::string not_loaded(const std::string& url) { return "database " + url + " is not loaded"; }

struct StatementArgs {
  std::string db;
  std::string query;
  Json values;
};

Result<StatementArgs> statement_args(const CommandBody& body, const std::string& command) {
  Args args(body, command);
  auto db = args.required<std::string>("db");
  if (!db) return fail(db.error());
  auto query = args.required<std::string>("query");
  if (!query) return fail(query.error());
  auto values = args.optional<std::vector<Json>>("values");
  if (!values) return fail(values.error());
  return StatementArgs{std::move(*db), std::move(*query), Json(values->value_or(std::vector<Json>{}))};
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

  CommandReply select(const std::string& url, const std::string& query, const Json& values,
                      const RowTablePieceSink& pieces) {
    auto db = connection(url);
    if (!db) return CommandReply::failure(db.error());
    auto rows = select_row_table_json(*db, query, values, pieces);
    if (!rows) return CommandReply::failure(rows.error());
    return CommandReply::of_row_table(std::move(rows->table), rows->pieces_sent);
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

  // Decodes the arguments on the caller's thread; the work itself goes to the worker.
  using Work = std::function<CommandReply(Impl&)>;

  // A statement that throws (an allocation that fails on a huge result) answers
  // its own call with an error; the connection and the worker go on.
  CommandReply run(const Work& work) {
    try {
      return work(*this);
    } catch (const std::bad_alloc&) {
      return CommandReply::failure("out of memory while running the statement");
    } catch (const std::exception& e) {
      return CommandReply::failure(e.what());
    } catch (...) {
      return CommandReply::failure("the statement failed");
    }
  }

  static Result<Work> plan_call(const std::string& command, const CommandBody& body) {
    if (command == "load") {
      auto db = Args(body, command).required<std::string>("db");
      if (!db) return fail(db.error());
      return Work([db = *db](Impl& impl) { return reply_from(impl.load(db)); });
    }
    if (command == "select" || command == "execute") {
      auto args = statement_args(body, command);
      if (!args) return fail(args.error());
      bool select = command == "select";
      return Work([args = std::move(*args), select, pieces = body.row_pieces](Impl& impl) {
        return select ? impl.select(args.db, args.query, args.values, pieces)
                      : reply_from(impl.execute(args.db, args.query, args.values));
      });
    }
    if (command == "close") {
      auto db = Args(body, command).optional<std::string>("db");
      if (!db) return fail(db.error());
      return Work([db = *db](Impl& impl) { return reply_from(impl.close(db)); });
    }
    return fail("Command sql|" + command + " not found");
  }
};

SqlFacility::SqlFacility() : impl_(std::make_unique<Impl>()) {}
SqlFacility::~SqlFacility() = default;

void SqlFacility::call(const std::string& command, Json args, Responder reply, RowTablePieceSink row_pieces) {
  auto work = Impl::plan_call(command, CommandBody{std::move(args), std::move(row_pieces)});
  if (!work) {
    reply(CommandReply::failure(work.error()));
    return;
  }
  impl_->worker.post([impl = impl_.get(), work = std::move(*work), reply = std::move(reply)] { reply(impl->run(work)); });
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
