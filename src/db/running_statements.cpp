#include "db/running_statements.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace quarrow {
namespace {

// The mutex is held while a connection is interrupted and while one leaves
// the list, so that no connection closes under sqlite3_interrupt.
struct Registry {
  std::mutex mutex;
  std::unordered_set<sqlite3*> connections;
  std::atomic<bool> stopped{false};
};

Registry& registry() {
  // Never destroyed: connections of detached threads may still close after main returns.
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace

void register_connection(sqlite3* db) {
  if (!db) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.connections.insert(db);
  if (r.stopped) sqlite3_interrupt(db);
}

void close_connection(sqlite3* db) {
  if (!db) return;
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    r.connections.erase(db);
  }
  // An interrupt left on an idle connection would also cut short the
  // checkpoint that closing it runs, and leave the log behind. A checkpoint
  // call clears the interrupt when no statement runs (its own checkpoint may
  // be cut short; the close's then runs whole).
  if (statements_stopped()) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  sqlite3_close_v2(db);
}

void stop_all_statements() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.stopped = true;
  for (sqlite3* db : r.connections) sqlite3_interrupt(db);
}

bool statements_stopped() { return registry().stopped.load(); }

}  // namespace quarrow
