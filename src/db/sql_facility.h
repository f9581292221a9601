#pragma once
// The page's SQL facility: sql|load, sql|execute, sql|select, sql|close.
// One connection per database, statements run in arrival order off the main thread.
#include <memory>
#include <string>

#include "shell/command.h"

namespace quarrow {

class SqlFacility {
 public:
  SqlFacility();
  ~SqlFacility();
  SqlFacility(const SqlFacility&) = delete;
  SqlFacility& operator=(const SqlFacility&) = delete;

  // `command` is "load", "execute", "select" or "close"; answers through
  // `reply`. A select hands large results to `row_pieces`, when given, ahead of it.
  void call(const std::string& command, Json args, Responder reply, RowTablePieceSink row_pieces = {});
  // Closes every connection (exit sequence); waits for queued statements.
  void close_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarrow
